# The rows of .ci/run, sourced by it: row_KIND runs a row of that kind, with the row's arguments,
# in a shell of its own, with errexit, from the checkout's root, after what the row needs is
# installed, and fails by exiting with a status other than 0. Every row builds in trees that no
# other row writes.
. .ci/common.sh

# Runs the row of the kind given, with the arguments that follow, in a shell of its own, in
# which a failing command stops the row wherever it stands; the row has passed when that shell
# exits 0 having marked, last of all, that it came to its end.
# Where .ci/run gives the row's packages in POLE_NEEDS, the programs that the row starts are
# traced, and must come from them, from what they depend on, or from what every Debian has, so
# that the row runs on a fresh machine too.
row() {
    local ended=$scratch/ended trace=()
    [[ -z ${POLE_NEEDS-} ]] ||
        trace=(strace -f -qq --seccomp-bpf -e trace=execve -e signal=none -o "$scratch/trace")
    "${trace[@]}" bash -euo pipefail -c '. .ci/rows.sh; "row_$0" "${@:2}"; touch "$1"' "$1" \
        "$ended" "${@:2}" && [[ -e $ended ]] || return 1
    # shellcheck disable=SC2086 # the packages are words
    [[ -z ${POLE_NEEDS-} ]] || sestaveni needs "$scratch/trace" $POLE_NEEDS
}

# The workflow of the test preset given, whose build tree is build/PRESET, and the tests of its
# build's properties (tests/CMakeLists.txt) that must be among its tests, named after it.
row_preset() {
    tested "$1" "build/$1"
    sestaveni registers "build/$1" "${@:2}"
}

# Every C++ file that git tracks in the checkout, or in the tree given.
row_format() {
    local sources
    cd "${1:-.}"
    mapfile -t sources < <(git ls-files '*.cpp' '*.hpp')
    ((${#sources[@]} > 0)) || fail "no C++ files found to check"
    # Each as the .clang-format above it says.
    clang-format --dry-run --Werror "${sources[@]}"
    echo "all ${#sources[@]} C++ files formatted"
}

row_tidy() {
    local units
    mapfile -t units < <(git ls-files '*.cpp')
    ((${#units[@]} > 0)) || fail "no C++ units found to check"
    # It reads the commands of a clang++ build, whose options were checked against this Clang,
    # configured in a tree of its own.
    quietly cmake --preset clang -B build/tidy
    # clang-tidy counts the warnings it suppressed on standard error even when it reports none;
    # only findings are worth showing.
    quietly clang-tidy -p build/tidy --quiet "${units[@]}"
    echo "no findings in ${#units[@]} C++ units"
}

# The README's build, as a user makes it. Its compile options and ELF headers are the test
# builds' own tests (tests/CMakeLists.txt); the release build is checked here by hardening-check
# and by the same check of its ELF headers.
row_hardening() {
    local pole=build/default/pole
    quietly cmake --preset default
    quietly cmake --build --preset default
    [[ -x $pole ]] || fail "$pole was not built"
    # PIE, stack protector, fortified functions, RELRO and immediate binding must all be found.
    # Control-flow protection is used only where the linked program keeps its marking
    # (cmake/hardening.cmake), which on Debian 12 it cannot. hardening-check cannot see stack
    # clash protection in a program without large frames, nor tell level 3 of fortification
    # from 2, which the test builds' compile commands show.
    summarised ':' hardening-check --nocfprotection "$pole"
    sestaveni elf readelf "$pole"
}

row_plain() {
    # Without a build type, a plain build is optimised, as Release.
    local type build=$scratch/build
    quietly cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=OFF
    grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" ||
        fail "a plain build without a build type is not a Release build"
    echo "a plain build without a build type builds Release"
    # None uses the builder's flags alone, as Debian's packages are built.
    for type in Release Debug None; do
        build=$scratch/build-$type
        quietly cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=$type -DBUILD_TESTING=OFF
        quietly cmake --build "$build"
        sestaveni links readelf "$build/pole"
    done
    # Without GoogleTest, a plain build warns and keeps the end-to-end tests alone; without
    # Python 3, the unit tests alone. A test preset stops instead, naming what is missing.
    local missing kept left_out
    for missing in GTest:e2e:unit Python3:unit:e2e; do
        IFS=: read -r missing kept left_out <<<"$missing"
        build=$scratch/without-$missing
        cmake -S . -B "$build" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_$missing=ON \
            >"$scratch/plain.log" 2>&1 || { cat "$scratch/plain.log"; fail "configuring without $missing"; }
        grep -q "which was not found" "$scratch/plain.log" || fail "no warning without $missing"
        quietly cmake --build "$build"
        summarised "$tests_summary" ctest --test-dir "$build" --no-tests=error --output-junit junit.xml
        sestaveni accounted "$build"
        sestaveni labelled "$build" "$kept" "$left_out"
    done
    local tool
    for missing in GTest:GoogleTest "Python3:Python 3"; do
        tool=${missing#*:} missing=${missing%%:*}
        if cmake --preset test -B "$scratch/test-without-$missing" \
            -DCMAKE_DISABLE_FIND_PACKAGE_$missing=ON >"$scratch/preset.log" 2>&1 ||
            ! grep -q "need $tool," "$scratch/preset.log"; then
            cat "$scratch/preset.log"
            fail "the test preset without $tool did not stop, naming it"
        fi
        echo "the test preset without $tool stops, naming it"
    done
}

# Builds the Debian package with sbuild, check or nocheck, from its source package, in a root
# that sbuild unpacks from a tarball in a user namespace (cached_tarball, subordinate_ids), so
# that nothing is mounted on this machine, and that holds what Build-Depends names and nothing
# that the CI adds.
row_debian() {
    local way=$1 version buildd source out=$scratch/$1 options="parallel=$POLE_JOBS" profiles=()
    local log package
    version=$(project_version)
    subordinate_ids
    buildd=$(cached_tarball "$codename-buildd.tar.zst" --variant=buildd --include=debhelper,cmake)
    quietly cmake --preset package -B "$scratch/package"
    quietly cmake --build "$scratch/package" --target deb-source
    source=$scratch/package/deb-source/pole_$version.dsc
    if [[ $way == nocheck ]]; then
        options+=" nocheck"
        profiles=(--profiles=nocheck)
    fi
    # Once it is built, which of the tests' tools the root holds, and after a build with tests,
    # the build's JUnit file and CTest's list of the tests that it registered, are written into
    # the log between marks, for sestaveni.py's check of the log.
    mkdir "$out"
    log=$out/pole_${version}_$(dpkg --print-architecture).build
    # sbuild says only that the build failed; its log says why, in CMake's errors and before it
    # cleans up.
    DEB_BUILD_OPTIONS=$options sbuild --chroot-mode=unshare --chroot="$buildd" \
        --dist=unstable --build-dir="$out" --no-run-lintian --no-run-autopkgtest \
        --no-run-piuparts --no-apt-upgrade --no-apt-distupgrade "${profiles[@]}" \
        --finished-build-commands='for tool in libgtest-dev python3; do
                ! dpkg -s $tool >/dev/null 2>&1 || echo "==== installed $tool"; done
            cd %SBUILD_PKGBUILD_DIR/obj-* && ! test -e junit.xml ||
            { echo "==== junit.xml"; cat junit.xml; echo;
              echo "==== registered"; ctest --show-only=json-v1; echo; echo "==== end"; }' \
        "$source" >"$scratch/sbuild.log" 2>&1 ||
        { cat "$scratch/sbuild.log"; grep -A3 '^CMake Error' "$log"; sed "/^| Cleanup /q" "$log" |
            tail -n 15; fail "sbuild"; }
    package=${log%.build}.deb
    [[ -f $package ]] || fail "sbuild made no $package"
    echo "$way: sbuild --chroot-mode=unshare with DEB_BUILD_OPTIONS='$options'"
    sestaveni sbuild "$log" "$way"
    [[ $way == check ]] || return 0
    quietly blhc --bindnow "$log"
    echo "blhc: every compile and link line is hardened"
    sestaveni lint "$source" "${source%.dsc}.tar.xz" "$package"
    # Its output goes into the row's scratch directory, which is removed when the row ends.
    quietly autopkgtest --output-dir="$scratch/autopkgtest" --setup-commands='apt-get update' \
        "$source" "$package" -- unshare --tarball "$(minbase_tarball)"
    echo "autopkgtest: the installed package's tests passed"
    installed_and_purged "$package"
}

# Installs into scratch prefixes with BUILDING.md's blocks, which check the installed program,
# for one user who has no ~/.local yet, and for all users in a /usr/local that holds what a
# fresh Debian's does of the directories that pole uses. The install tree itself and its manual
# page are the test builds' own tests (tests/CMakeLists.txt).
row_install() {
    local build=$scratch/build
    quietly cmake --preset default -B "$build"
    quietly cmake --build "$build"
    sestaveni installs BUILDING.md "$scratch" "$scratch/user" cmake-install-user \
        cmake-remove-user
    sestaveni installs BUILDING.md "$scratch" "$scratch/all" cmake-install-all \
        cmake-remove-all bin share/man
}

row_bench() {
    local preset
    # Each in a tree of its own, built with the preset's options.
    for preset in default clang-release musl-x86_64-release; do
        quietly cmake --preset $preset -B build/bench/$preset
        echo "$preset:"
        bench/startup build/bench/$preset
    done
}

# The release's Debian package, made with BUILDING.md's packaging command (row_reproduce makes
# it again), checked as row_debian checks sbuild's.
row_package() {
    local packages package install remove
    quietly env -u SOURCE_DATE_EPOCH cmake --workflow --preset package
    shopt -s nullglob
    packages=(build/package/deb/pole_*.deb)
    ((${#packages[@]} == 1)) || fail "expected one package in build/package/deb, found ${#packages[@]}"
    package=${packages[0]}
    echo "built $package"
    sestaveni sums build/package/deb 'pole_*.deb'
    sestaveni lint "$package"
    # autopkgtest takes the tests from the tree that the package was built in, and installs no
    # package itself (-B): BUILDING.md's install block has, once more after its removal block took
    # it away, and the tests' dependency on it holds.
    subordinate_ids
    mkdir "$scratch/release"
    cp "$package" build/package/deb/SHA256SUMS "$scratch/release/"
    install=$(sestaveni block BUILDING.md deb-install)
    remove=$(sestaveni block BUILDING.md deb-remove)
    quietly autopkgtest -B --output-dir="$scratch/autopkgtest" \
        --copy="$scratch/release:/tmp/release" --setup-commands='apt-get update' \
        --setup-commands="cd /tmp/release && $install && $remove && ! dpkg -s pole && $install" \
        build/package/deb/pole-"$(project_version)"/ -- unshare --tarball "$(minbase_tarball)"
    echo "autopkgtest: BUILDING.md's blocks installed, removed and installed it again;" \
        "the installed package's tests passed"
    installed_and_purged "$package"
}

# The image, made with BUILDING.md's commands in a clone of the checkout, with its uncommitted
# changes, and checked with a real engine: podman loads it and runs its amd64 image by its name.
# The arm64 image's program must be the aarch64 tarball's, byte for byte, and is run under
# qemu-aarch64: this machine cannot run an arm64 image, since no binfmt_misc handler is
# registered here.
#
# podman keeps what it loads in a store of its own under the scratch directory. The CI's root has
# no cgroup v2 delegation, so podman runs here with runc, whose cgroups need none, rather than
# crun, with cgroupfs and a file for its events, and with limits below its defaults, which it
# may not set here. A user's podman needs none of these. The container has no network, which the
# program does not use, so that podman makes no network device or firewall chain for it.
row_image() {
    local version archive podman loaded
    clone_work_tree "$scratch/pole"
    cd "$scratch/pole"
    # One run's report shows a fault only where that second's draw exposes it, and nothing can
    # pin the clock of a static program; the end-to-end tests of the same sources, built with
    # musl's shared C library, pin it to the seconds that expose each fault, before the image is
    # made.
    tested musl-x86_64 build/musl-x86_64
    quietly cmake --workflow --preset musl-x86_64-release
    quietly cmake --workflow --preset musl-aarch64-release
    quietly env -u SOURCE_DATE_EPOCH cmake --workflow --preset image
    version=$(project_version)
    archive=build/image/pole-$version-oci.tar
    [[ -f $archive ]] || fail "$archive was not made"
    sestaveni sums build/image 'pole-*-oci.tar'

    podman=(podman --root "$scratch/podman" --runroot "$scratch/podman-run" --storage-driver vfs
            --runtime runc --cgroup-manager cgroupfs --events-backend file)
    loaded=$("${podman[@]}" load -q -i "$archive")
    [[ $loaded == "Loaded image: localhost/pole:$version" ]] || fail "podman load said: $loaded"
    "${podman[@]}" run --rm --network none --ulimit nofile=1024:1024 --ulimit nproc=1024:1024 \
        "pole:$version" >"$scratch/report" || fail "podman run pole:$version exited with status $?"
    python3 tests/zprava.py "$scratch/report"
    echo "podman loaded $archive; pole:$version printed a right report and exited 0"
    # The archive's OCI layout: its index, each platform's manifest, and the arm64 image's layer.
    sestaveni oci "$archive" "build/musl-aarch64-release/pole-$version-aarch64-linux-musl.tar.gz" \
        qemu-aarch64
}

# Has reprotest make every release file with BUILDING.md's commands, from a clone of the
# checkout with its uncommitted changes, and require the same bytes from every build; where they
# differ, reprotest shows diffoscope's account of it. SOURCE_DATE_EPOCH is unset, as the
# documented commands leave it.
#
# reprotest builds once as a control, then twice more. The first varies everything that it
# knows but the user (BUILDING.md lists them). The second varies the user and group too,
# building as pole-builder, but not the order of directories, since disorderfs would then run as
# that user, whom /dev/fuse, open to root alone here, refuses; it is left out where pole-builder
# may make no user namespace, as in a chroot (below).
#
# The package is built without its tests, which change none of its bytes: faketime keeps a file
# open in every program it runs, which takes the place of a closed standard output, so that the
# test of a closed output cannot pass under it. The source tarball is made by the target dist
# alone, without distcheck's tests, for the same reason.
row_reproduce() {
    local commands artifacts build as_another_user builds
    clone_work_tree "$scratch/pole"
    # reprotest runs its commands as another user, and its own as root, through sudo, to which it
    # gives "-h localhost"; Debian 12's sudo refuses that, so a sudo of the CI's own, first on the
    # PATH, runs each as reprotest asks with setpriv, the CI being root.
    mkdir "$scratch/bin"
    cat >"$scratch/bin/sudo" <<'SH'
#!/bin/sh
user= group=
while :; do
    case $1 in
    -h) shift 2 ;;
    -E) shift ;;
    -u) user=$2; shift 2 ;;
    -g) group=$2; shift 2 ;;
    *) break ;;
    esac
done
[ -z "$user" ] || exec setpriv --reuid="$user" --regid="$group" --init-groups "$@"
exec "$@"
SH
    chmod +x "$scratch/bin/sudo"
    id pole-builder >/dev/null 2>&1 ||
        useradd --system --user-group --no-create-home --home-dir /nonexistent pole-builder

    commands=(
        "env DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck cmake --workflow --preset package"
        "cmake --workflow --preset mingw-package"
        "cmake --preset dist"
        "cmake --build build/dist --target dist"
        "cmake --workflow --preset musl-x86_64-release"
        "cmake --workflow --preset musl-aarch64-release"
        "cmake --workflow --preset image"
    )
    # The release files that BUILDING.md names, as reprotest's patterns, so that none is left
    # out of the comparison.
    artifacts=$(sestaveni releases BUILDING.md)
    build=$(printf ' && %s' "${commands[@]}")

    # buildah, and unshare for the zip, run as another user in a user namespace of their own,
    # which the kernel gives no process in a chroot: there the build as another user is left
    # out.
    as_another_user=(--extra-build=+user_group,user_group.available+=pole-builder:pole-builder,-fileordering)
    builds="as a control, under every variation but the user, and as another user with every"
    builds+=" variation but the directories' order"
    if ! setpriv --reuid=pole-builder --regid=pole-builder --init-groups \
        unshare --map-root-user true 2>/dev/null; then
        as_another_user=()
        builds="as a control and under every variation but the user, which is left out:"
        builds+=" pole-builder may make no user namespace here, as in a chroot"
    fi

    cd "$scratch/pole"
    quietly env -u SOURCE_DATE_EPOCH PATH="$scratch/bin:$PATH" reprotest \
        --variations=+all,domain_host.use_sudo=1,-user_group "${as_another_user[@]}" \
        --store-dir="$scratch/artifacts" "${build# && }" "$(tr -s " \n" "  " <<<"$artifacts")"
    cat "$scratch/artifacts/SHA256SUMS"
    echo "made $builds: every release file the same:" $artifacts
}

row_dist() {
    summarised "distcheck:|Wrote" cmake --workflow --preset dist
    sestaveni accounted build/dist/distcheck/build
    sestaveni sums build/dist 'pole-*.tar.gz'
}

# Configures, builds and tests a test preset in the directory given, then builds the program
# alone with the matching release preset.
build_and_test() {
    local preset=$1
    tested "$preset" "$2"
    quietly cmake --preset "$preset-release"
    quietly cmake --build --preset "$preset-release"
}

row_libcxx() {
    build_and_test libcxx build/libcxx
    sestaveni links readelf build/libcxx-release/pole
    bench/startup build/libcxx-release
}

row_mingw() {
    # A Wine of its own for this row, quiet, and with its server and services kept running
    # between the programs it starts, each of which would otherwise start them anew, for about
    # two seconds. They are started with no output of the script's, which they would hold open,
    # and stopped however the script ends.
    export WINEPREFIX=$scratch/wine WINEDEBUG=-all
    quietly /usr/lib/wine/wine64 wineboot --init
    /usr/lib/wine/wineserver64 --wait
    trap '/usr/lib/wine/wineserver64 --kill; on_exit' EXIT
    /usr/lib/wine/wineserver64 --persistent </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
    build_and_test mingw build/mingw
    sestaveni imports x86_64-w64-mingw32-objdump build/mingw-release/pole.exe
    local top
    top=pole-$(project_version)-win64
    quietly cmake --workflow --preset mingw-package
    sestaveni zip "build/mingw-release/$top.zip" "$top" /usr/lib/wine/wine64
    sestaveni sums build/mingw-release 'pole-*-win64.zip'
}

# A cross target: Debian's triplet, the qemu-user emulator that runs its programs ("-" where
# none can), and the name of its C library; after them, the tests of its build's properties
# that must be among its tests. Without an emulator its tests are built, not run.
row_cross() {
    local triplet=$1 emulator=$2 libc=$3
    export POLE_TRIPLET=$triplet POLE_EMULATOR=
    # A row may lack an emulator only where doc/platforms.md says why its tests cannot run.
    local not_run=0
    grep -q "^| \`$POLE_ROW\` .* | not run: " doc/platforms.md && not_run=1
    if [[ $emulator == - ]]; then
        ((not_run)) || fail "$POLE_ROW has no emulator, which doc/platforms.md does not explain"
        quietly cmake --preset cross
        quietly cmake --build --preset cross
        echo "$triplet: built with its tests, which are not run here"
    else
        ((!not_run)) || fail "$POLE_ROW has an emulator, yet doc/platforms.md says it cannot run"
        POLE_EMULATOR=$emulator
        echo "$triplet, under $emulator:"
        tested cross "build/cross/$triplet"
        sestaveni emulated "build/cross/$triplet" "$emulator"
        sestaveni registers "build/cross/$triplet" "${@:4}"
    fi
    quietly cmake --preset cross-release
    quietly cmake --build --preset cross-release
    sestaveni links readelf "build/cross/$triplet-release/pole" "$libc"
}

# A musl target: the processor, and the emulator that runs its programs ("-" for none).
# After them, the tests of its build's properties that must be among its tests.
# Tests the target's dynamic build, then makes its static release and its tarball, whose program
# sestaveni.py runs, under the emulator where there is one, and else alone in an empty root too.
# The x86_64 one is installed and removed by BUILDING.md's blocks, which man-db's man must find,
# on a copy of the tarball and its SHA256SUMS alone, as a user has them, for one user and for
# all users, as the install row has them.
row_musl() {
    local arch=$1 emulator=$2 release=build/musl-$1-release top
    tested "musl-$arch" "build/musl-$arch"
    [[ $emulator == - ]] || sestaveni emulated "build/musl-$arch" "$emulator"
    sestaveni registers "build/musl-$arch" "${@:3}"
    quietly cmake --workflow --preset "musl-$arch-release"
    sestaveni sums "$release" 'pole-*.tar.gz'
    top=pole-$(project_version)-$arch-linux-musl
    if [[ $emulator != - ]]; then
        sestaveni tarball "$release/$top.tar.gz" "$top" "$emulator"
        return
    fi
    sestaveni tarball "$release/$top.tar.gz" "$top"
    mkdir "$scratch/release"
    cp "$release/$top.tar.gz" "$release/SHA256SUMS" "$scratch/release/"
    sestaveni installs BUILDING.md "$scratch/release" "$scratch/user" tarball-install-user \
        tarball-remove-user
    sestaveni installs BUILDING.md "$scratch/release" "$scratch/all" tarball-install-all \
        tarball-remove-all bin share/man
}

# Another C++ compiler: the command, and the Debian package that has it.
row_compiler() {
    export POLE_CXX=$1
    build_and_test compiler "build/compiler/$1"
    sestaveni compiler "build/compiler/$1" "$2"
    sestaveni compiler "build/compiler/$1-release" "$2"
    sestaveni links readelf "build/compiler/$1-release/pole"
}

# The CI's own checks, each given an input that it must reject (tests/kontroly_test.py).
row_checks() {
    summarised '^(Ran|OK)' python3 -B tests/kontroly_test.py
}

# The runner's own fixtures: a row that is busy for a second, recording when it starts and
# ends, with its share of POLE_JOBS, into the log given; and a row that goes on after a command
# that failed.
row_busy() {
    echo "$EPOCHREALTIME start $POLE_JOBS" >>"$1"
    sleep 1
    echo "$EPOCHREALTIME end $POLE_JOBS" >>"$1"
}

row_unchecked() {
    false
    echo "went on after a failed command"
}
