# The rows of .ci/run, sourced by it: row_KIND runs a row of that kind, with the row's arguments,
# in a shell of its own, with errexit, from the checkout's root, after what the row needs is
# installed, and fails by exiting with a status other than 0. Every row builds in trees that no
# other row writes.
. .ci/common.sh

# Runs the row of the kind given, with the arguments that follow, in a shell of its own, in
# which a failing command stops the row wherever it stands; the row has passed when that shell
# exits 0 having marked, last of all, that it came to its end.
# Where .ci/run gives the row's packages in POLE_NEEDS, the programs that the row starts are
# traced, and must come from them (needs_cover).
row() {
    local ended=$scratch/ended trace=()
    [[ -z ${POLE_NEEDS-} ]] ||
        trace=(strace -f -qq --seccomp-bpf -e trace=execve -e signal=none -o "$scratch/trace")
    "${trace[@]}" bash -euo pipefail -c '. .ci/rows.sh; "row_$0" "${@:2}"; touch "$1"' "$1" \
        "$ended" "${@:2}" && [[ -e $ended ]] || return 1
    # shellcheck disable=SC2086 # the packages are words
    [[ -z ${POLE_NEEDS-} ]] || needs_cover "$scratch/trace" $POLE_NEEDS
}

# Fails unless every program that the trace given shows started, where a Debian package has it,
# comes from the packages named after it, from what they depend on, or from what every Debian
# has (Essential, of priority required, or apt), so that the row runs on a fresh machine too.
needs_cover() {
    python3 - "$@" <<'PY' || fail "$POLE_ROW runs programs of packages that its list lacks"
import os, re, subprocess, sys
trace, listed = sys.argv[1], sys.argv[2:]
def output(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout
have = {fields[0] for fields in (line.split("\t") for line in output(
            "dpkg-query", "-W", "-f=${Package}\t${Essential}\t${Priority}\n").splitlines())
        if fields[1] == "yes" or fields[2] == "required" or fields[0] == "apt"}
have |= {line.strip("<>").split(":")[0] for line in output(
             "apt-cache", "depends", "--recurse", "--installed", "--no-recommends",
             "--no-suggests", "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances",
             *listed).splitlines()
         if line and not line[0].isspace()}
with open(trace, encoding="utf-8", errors="replace") as lines:
    programs = {path for path in re.findall(r'execve\("([^"]+)"', lines.read())
                if os.path.isfile(path)}
# dpkg knows a file by the path that its package gives, which may be a link's, or /bin's where
# /bin is a link to /usr/bin.
paths = {program: {program, os.path.realpath(program)} for program in programs}
for program, known in paths.items():
    known |= {re.sub(r"^/usr/", "/", path) for path in known}
owners = {}
for line in output("dpkg", "-S", *set().union(*paths.values())).splitlines():
    packages, _, path = line.rpartition(": ")
    for package in packages.split(", ") if not line.startswith("diversion") else ():
        owners.setdefault(path, set()).add(package.split(":")[0])
used, lacking = set(), []
for program, known in sorted(paths.items()):
    found = set().union(*(owners.get(path, set()) for path in known))
    used |= found
    if found and not found & have:
        lacking.append(f"{program} (from {' or '.join(sorted(found))})")
if lacking:
    sys.exit("programs of packages that the row's list lacks: " + ", ".join(lacking))
print(f"the {len(programs)} programs that the row started come from {len(used)} packages, "
      "each in its list, what that depends on, or every Debian")
PY
}

# The workflow of the test preset given, whose build tree is build/PRESET, and the tests of its
# build's properties (tests/CMakeLists.txt) that must be among its tests, named after it.
row_preset() {
    tested "$1"
    ctest_accounted "build/$1"
    has_tests "build/$1" "${@:2}"
}

# Every C++ file that git tracks in the checkout, or in the tree given.
row_format() {
    local sources
    cd "${1:-.}"
    mapfile -t sources < <(git ls-files '*.cpp' '*.hpp')
    ((${#sources[@]} > 0)) || fail "no C++ files found to check"
    formatted "${sources[@]}"
}

# Fails unless every C++ file given is formatted as the .clang-format above it says.
formatted() {
    clang-format --dry-run --Werror "$@"
    echo "all $# C++ files formatted"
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

# The number of tests that the build in the directory given registers with the label given.
tests_labelled() {
    ctest --test-dir "$1" --show-only=json-v1 -L "^$2\$" |
        python3 -c 'import json, sys; print(len(json.load(sys.stdin)["tests"]))'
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
    for missing in GTest Python3; do
        build=$scratch/without-$missing
        if [[ $missing == GTest ]]; then kept=e2e left_out=unit; else kept=unit left_out=e2e; fi
        cmake -S . -B "$build" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_$missing=ON \
            >"$scratch/plain.log" 2>&1 || { cat "$scratch/plain.log"; fail "configuring without $missing"; }
        grep -q "which was not found" "$scratch/plain.log" || fail "no warning without $missing"
        quietly cmake --build "$build"
        summarised "$tests_summary" ctest --test-dir "$build" --no-tests=error --output-junit junit.xml
        ctest_accounted "$build"
        (($(tests_labelled "$build" $kept) > 0)) || fail "without $missing, the $kept tests are lost"
        (($(tests_labelled "$build" $left_out) == 0)) ||
            fail "without $missing, the $left_out tests, which need it, are kept"
        echo "without $missing: $(tests_labelled "$build" $kept) $kept tests, no $left_out test"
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
# that the CI adds. The upstream install must hold no copyright or changelog for dh to clash with.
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
    # the log between marks, for the checks below.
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
    sestaveni debian-flags "$log"
    grep -q '^-- Installing: ' "$log" || fail "$log shows no upstream install"
    ! grep -E '^-- Installing: .*/(copyright|changelog)$' "$log" ||
        fail "the upstream install holds files that dh installs itself"
    echo "the upstream install holds no copyright or changelog"
    if [[ $way == nocheck ]]; then
        ran_no_test "$log"
        return
    fi
    # The build with tests had the tests' tools, and wrote its JUnit file and its list of tests.
    [[ $(grep -c '^==== installed ' "$log") == 2 ]] || fail "the build's root lacks the tests' tools"
    grep -q '^==== junit.xml$' "$log" || fail "the build with tests shows no JUnit file"
    sed -n '/^==== junit.xml$/,/^==== registered$/p' "$log" | sed '1d;$d' >"$scratch/junit.xml"
    sed -n '/^==== registered$/,/^==== end$/p' "$log" | sed '1d;$d' >"$scratch/registered"
    tests_accounted "$scratch" cat "$scratch/registered"
    quietly blhc --bindnow "$log"
    echo "blhc: every compile and link line is hardened"
    lint "$source" "${source%.dsc}.tar.xz" "$package"
    # Its output goes into the row's scratch directory, which is removed when the row ends.
    quietly autopkgtest --output-dir="$scratch/autopkgtest" --setup-commands='apt-get update' \
        "$source" "$package" -- unshare --tarball "$(minbase_tarball)"
    echo "autopkgtest: the installed package's tests passed"
    installed_and_purged "$package"
}

# Fails unless the log given of a build without tests, read from its start, shows that no test
# ran, and that the root held none of the tests' tools.
ran_no_test() {
    grep -q '^sbuild (Debian sbuild) ' "$1" || fail "$1 is no log of sbuild's"
    ! grep -E '^(==== junit.xml|Test project )' "$1" || fail "the nocheck build ran tests"
    ! grep '^==== installed ' "$1" || fail "the nocheck build's root has the tests' tools"
    echo "nocheck: built without GoogleTest and Python 3, and ran no test"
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
    lint "$package"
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
    tested musl-x86_64
    ctest_accounted build/musl-x86_64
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
    check_report "$scratch/report"
    echo "podman loaded $archive; pole:$version printed a right report and exited 0"

    # The archive's OCI layout: its index, each platform's manifest, and the arm64 image's layer.
    sestaveni oci "$archive" "$scratch/arm64-pole"
    mkdir "$scratch/tarball"
    tar -xzf "build/musl-aarch64-release/pole-$version-aarch64-linux-musl.tar.gz" \
        --strip-components=1 -C "$scratch/tarball"
    cmp "$scratch/arm64-pole" "$scratch/tarball/bin/pole" ||
        fail "the arm64 image's program is not the aarch64 tarball's"
    qemu-aarch64 "$scratch/arm64-pole" >"$scratch/arm64-report"
    check_report "$scratch/arm64-report"
    echo "the arm64 image's program is the aarch64 tarball's, and prints a right report under qemu"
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
    ctest_accounted build/dist/distcheck/build
    sestaveni sums build/dist 'pole-*.tar.gz'
}

# Configures, builds and tests a test preset in the directory given, then builds the program
# alone with the matching release preset.
build_and_test() {
    local preset=$1
    tested "$preset"
    ctest_accounted "$2"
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
    at_exit /usr/lib/wine/wineserver64 --kill
    /usr/lib/wine/wineserver64 --persistent </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
    build_and_test mingw build/mingw
    sestaveni imports x86_64-w64-mingw32-objdump build/mingw-release/pole.exe
    # The zip, whose program prints a right report with Windows line ends.
    local top
    top=pole-$(project_version)-win64
    quietly cmake --workflow --preset mingw-package
    sestaveni zip "build/mingw-release/$top.zip" "$top"
    sestaveni sums build/mingw-release 'pole-*-win64.zip'
    mkdir "$scratch/zip"
    (cd "$scratch/zip" && cmake -E tar xf "$OLDPWD/build/mingw-release/$top.zip")
    /usr/lib/wine/wine64 "$scratch/zip/$top/pole.exe" >"$scratch/zip/report"
    check_report "$scratch/zip/report" --windows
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
        tested cross
        ctest_accounted "build/cross/$triplet"
        ran_under "build/cross/$triplet" "$emulator"
        has_tests "build/cross/$triplet" "${@:4}"
    fi
    quietly cmake --preset cross-release
    quietly cmake --build --preset cross-release
    sestaveni links readelf "build/cross/$triplet-release/pole" "$libc"
}

# A musl target: the processor, and the emulator that runs its programs ("-" for none).
# After them, the tests of its build's properties that must be among its tests.
# Tests the target's dynamic build, then makes its static release and its tarball, and checks
# the program from the tarball: static, and printing a right report with an empty environment,
# under the emulator where there is one. The x86_64 one runs, too, in a root that holds nothing
# but it, and is installed and removed by BUILDING.md's blocks, which man-db's man must find.
row_musl() {
    local arch=$1 emulator=$2 top tarball run=()
    [[ $emulator == - ]] || run=("$emulator")
    tested "musl-$arch"
    ctest_accounted "build/musl-$arch"
    [[ $emulator == - ]] || ran_under "build/musl-$arch" "$emulator"
    has_tests "build/musl-$arch" "${@:3}"
    quietly cmake --workflow --preset "musl-$arch-release"
    sestaveni sums "build/musl-$arch-release" 'pole-*.tar.gz'
    top=pole-$(project_version)-$arch-linux-musl
    tarball=build/musl-$arch-release/$top.tar.gz
    sestaveni tarball "$tarball" "$top"
    mkdir "$scratch/musl"
    tar -xzf "$tarball" -C "$scratch/musl"
    sestaveni links readelf "$scratch/musl/$top/bin/pole"
    env -i "${run[@]}" "$scratch/musl/$top/bin/pole" >"$scratch/musl/report"
    check_report "$scratch/musl/report"
    if [[ $emulator == - ]]; then
        mkdir "$scratch/musl/root"
        cp "$scratch/musl/$top/bin/pole" "$scratch/musl/root/"
        unshare --map-root-user --root="$scratch/musl/root" /pole >"$scratch/musl/root-report"
        check_report "$scratch/musl/root-report"
        echo "the program alone in an empty root prints a right report"
        # BUILDING.md's blocks, on a copy of the tarball and its SHA256SUMS alone, as a user has
        # them, for one user and for all users, as the install row has them.
        mkdir "$scratch/release"
        cp "$tarball" "build/musl-$arch-release/SHA256SUMS" "$scratch/release/"
        sestaveni installs BUILDING.md "$scratch/release" "$scratch/user" tarball-install-user \
            tarball-remove-user
        sestaveni installs BUILDING.md "$scratch/release" "$scratch/all" tarball-install-all \
            tarball-remove-all bin share/man
    fi
}

# Another C++ compiler: the command, and the Debian package that has it.
row_compiler() {
    export POLE_CXX=$1
    build_and_test compiler "build/compiler/$1"
    compiled_by "build/compiler/$1" "$2"
    compiled_by "build/compiler/$1-release" "$2"
    sestaveni links readelf "build/compiler/$1-release/pole"
}

# Fails unless the build in the directory given used the compiler of the Debian package named:
# the version that CMake found must be the package's upstream version. The compiler's own
# --version would follow a fault in the row's command.
compiled_by() {
    local found wanted
    found=$(sed -n 's/^set(CMAKE_CXX_COMPILER_VERSION "\(.*\)")$/\1/p' \
        "$1"/CMakeFiles/*/CMakeCXXCompiler.cmake)
    wanted=$(dpkg-query -W -f='${Version}' "$2")
    wanted=${wanted#*:}
    wanted=${wanted%%-*}
    [[ -n $found && $found == "$wanted" ]] ||
        fail "$1 was built by a compiler of version '$found', not $2's $wanted"
    echo "$1 was built by $2, version $wanted"
}

# The CI's own checks, each given an input that it must reject, through the code that the rows
# run: a check that says yes to everything would let every fault through.
row_checks() {
    local fixtures=$scratch/fixtures
    mkdir "$fixtures"
    # Reports that the program must never print, each but for one fault a right one.
    python3 -B - "$fixtures" <<'PY'
import sys
sys.path.insert(0, "tests")
import zprava
right = zprava.report([3] * 20)
sum_line = "Soucet prvku pole je 60"
faults = {
    "a wrong minimum": ("Minimum z prvku pole je 3", "Minimum z prvku pole je 4"),
    "a space too many in a statistics line": (sum_line, sum_line.replace(" 60", "  60")),
    "a space too few in a statistics line": (sum_line, sum_line.replace(" 60", "60")),
    "a prime line in the wrong format": (" 3   je prvocislo", " 3 je prvocislo"),
}
reports = {name: right.replace(*change, 1) for name, change in faults.items()}
reports["an element of 20"] = zprava.report([20] + [3] * 19)
reports["an element of -1"] = zprava.report([-1] + [3] * 19)
# A Windows report, checked as one, with one line ended by a bare LF.
reports["one bare LF, from Windows"] = right.replace("\n", "\r\n").replace("\r\n", "\n", 1)
for number, (name, text) in enumerate(reports.items()):
    assert text != right
    with open(f"{sys.argv[1]}/report-{number}", "w", encoding="ascii", newline="") as file:
        file.write(f"{name}\n{text}")
PY
    local report
    for report in "$fixtures"/report-*; do
        tail -n +2 "$report" >"$report.txt"
        rejects "the report check, given a report with $(head -n 1 "$report")" check_report \
            "$report.txt" $([[ $(head -n 1 "$report") != *Windows ]] || echo --windows)
    done
    echo '#include <iostream>
int main() { std::cout << "pole\n"; }' >"$fixtures/iostream.cpp"
    g++ -o "$fixtures/iostream" "$fixtures/iostream.cpp"
    rejects "the check of what a program loads, given one that needs libstdc++" \
        sestaveni links readelf "$fixtures/iostream"
    echo 'int main() { return 0; }' >"$fixtures/execstack.cpp"
    g++ -fPIE -pie -Wl,-z,relro,-z,now,-z,execstack -o "$fixtures/execstack" \
        "$fixtures/execstack.cpp"
    rejects "the ELF check, given a program hardened but for its executable stack" \
        sestaveni elf readelf "$fixtures/execstack"
    printf '[{"file": "/pole/src/a.cpp", "command": "c++ -fa -fb -c /pole/src/a.cpp"},
             {"file": "/pole/src/b.cpp", "command": "c++ -fb -c /pole/src/b.cpp"}]' \
        >"$fixtures/compile_commands.json"
    rejects "the compile options' check, given a unit without the first option" \
        sestaveni options "$fixtures/compile_commands.json" /pole/src -fa -fb
    echo '<testsuite><testcase name="ran" status="run"/></testsuite>' >"$fixtures/junit.xml"
    printf '%s\n' '{"tests": [{"name": "ran"}, {"name": "unrun"}]}' >"$fixtures/registered.json"
    rejects "the test accounting, given a registered test that did not run" \
        sestaveni accounted "$fixtures/junit.xml" "$fixtures/registered.json"
    printf '%s\n' '{"tests": []}' >"$fixtures/none.json"
    rejects "the test accounting, given a test that ran unregistered" \
        sestaveni accounted "$fixtures/junit.xml" "$fixtures/none.json"
    printf '%s\n' 'sbuild (Debian sbuild) 0.85.0' 'Test project /build/obj' \
        >"$fixtures/nocheck.build"
    rejects "the nocheck build's check, given a log in which tests ran" \
        ran_no_test "$fixtures/nocheck.build"
    rejects "the nocheck build's check, given no log" ran_no_test "$fixtures/no.build"
    printf '%s\n' '{"tests": [{"name": "a", "command": ["/usr/bin/qemu-aarch64", "testy"],' \
        '"properties": [{"name": "LABELS", "value": ["unit"]}]}, {"name": "b", "command":' \
        '["python3", "e2e.py", "pole"], "properties": [{"name": "LABELS", "value": ["e2e"]}]}]}' \
        >"$fixtures/emulated.json"
    rejects "the emulator check, given an end-to-end test run without it" \
        sestaveni emulated "$fixtures/emulated.json" qemu-aarch64
    mkdir "$fixtures/sums"
    touch "$fixtures/sums/pole-1.tar.gz" "$fixtures/sums/pole-2.tar.gz"
    (cd "$fixtures/sums" && sha256sum pole-1.tar.gz >SHA256SUMS)
    rejects "the SHA256SUMS check, given a release file that it does not list" \
        sestaveni sums "$fixtures/sums" 'pole-*.tar.gz'
    echo 'cd /b && /usr/bin/c++ -g -O2 -fextra -o a.o -c /b/src/a.cpp' >"$fixtures/build.log"
    rejects "the Debian flags' check, given a compile line with a flag of its own" \
        sestaveni debian-flags "$fixtures/build.log"
    # Figures above the benchmark's bounds: 20% more instructions, and more memory than 1.10
    # times the naive program's or four pages more, whichever is larger, for a static musl
    # program and for one with glibc, each with the naive program's figures first.
    rejects "the benchmark's bounds, given 20% more instructions" within_bounds 1000 1200 56 56
    rejects "the benchmark's bounds, given 64 KiB more of a static program" \
        within_bounds 1000 1000 56 120
    rejects "the benchmark's bounds, given 300 KiB more with glibc" \
        within_bounds 1000 1000 1604 1904
    within_bounds 1000 1090 1604 1700 >/dev/null ||
        fail "the benchmark's bounds refuse figures within them"
    mkdir "$fixtures/tree"
    cp .clang-format "$fixtures/tree/"
    cp src/main.cpp "$fixtures/tree/formatted.cpp"
    printf 'int  main( ) {return 0;}\n' >"$fixtures/tree/misformatted.hpp"
    git -C "$fixtures/tree" init -q && git -C "$fixtures/tree" add .
    rejects "the format check, given a tree whose one misformatted file is a header" \
        row_format "$fixtures/tree"
    local kind
    lint_fixture "$fixtures/clean"
    lint "$fixtures/clean.deb" >/dev/null || fail "lint refuses a package with nothing to report"
    for kind in warning info pedantic; do
        lint_fixture "$fixtures/$kind" $kind
        rejects "lint, given a package with one $kind tag" lint "$fixtures/$kind.deb"
    done
    # Selecting a group chooses every row that has it, whatever other groups a row has.
    printf '%s\n' 'both | first second | unchecked | | | a row of two groups' \
        'one | first | unchecked | | | a row of one group' >"$fixtures/groups"
    local second first
    second=$(.ci/run --rows "$fixtures/groups" --list second | cut -d ' ' -f 1 | xargs) || true
    first=$(.ci/run --rows "$fixtures/groups" --list first | cut -d ' ' -f 1 | xargs) || true
    [[ $second == both && $first == "both one" ]] ||
        fail "selecting a group does not choose every row that has it"
    echo "the runner, given a row of two groups, chooses it by either"
    echo '1 execve("/usr/bin/man", ["man", "pole"], 0x1 /* 1 vars */) = 0' >"$fixtures/trace"
    rejects "the package lists' check, given a program of a package that the list lacks" \
        needs_cover "$fixtures/trace" git
    # POLE_JOBS, shared among rows that run side by side, caps the jobs that they are given.
    printf 'busy%s | | busy | '"$fixtures"'/busy.log | | a row that is busy for a second\n' 1 2 3 \
        >"$fixtures/busy"
    POLE_JOBS=4 quietly .ci/run --rows "$fixtures/busy"
    jobs_within "$fixtures/busy.log" 4
    printf '%s\n' '1.0 start 3' '1.5 start 3' '2.0 end 3' '2.5 end 3' >"$fixtures/over.log"
    rejects "the cap's check, given rows side by side with more jobs than the cap" \
        jobs_within "$fixtures/over.log" 4
    printf 'unchecked | | unchecked | | | a row that goes on after a failed command\n' \
        >"$fixtures/rows"
    rejects "the runner, given a row that fails without calling fail" \
        .ci/run --rows "$fixtures/rows"
}

# Applies the benchmark's bounds (bench/startup) to the naive program's and pole's instructions
# per run, then their peak memory in KiB.
within_bounds() {
    python3 -B - "$@" <<'PY'
import sys
from importlib.machinery import SourceFileLoader
startup = SourceFileLoader("startup", "bench/startup").load_module()
figures = [int(figure) for figure in sys.argv[1:]]
sys.exit(0 if startup.within_bounds(figures[:2], figures[2:]) else 1)
PY
}

# Fails unless the check given, run as the rows run it, in a shell of its own with errexit,
# fails.
rejects() {
    local what=$1
    shift
    if bash -euo pipefail -c '. .ci/rows.sh; "$@"' check "$@" >"$scratch/rejects.log" 2>&1; then
        cat "$scratch/rejects.log"
        fail "$what: accepted"
    fi
    echo "$what: rejected"
}

# Makes DIR.deb, a package of a note and its documentation, whose copyright, changelog and
# maintainer are the Debian package's own, and in which lintian finds nothing, but one tag of
# the kind given, if any:
#   warning   a synopsis that starts with an article (description-synopsis-starts-with-article);
#   info      a licence file beside the copyright (extra-license-file);
#   pedantic  a comma followed by no space in the description (odd-mark-in-description).
lint_fixture() {
    local doc=$1/usr/share/doc/pole-fixture synopsis="package that the CI lints" comma=", "
    mkdir -p "$1/DEBIAN" "$doc" "$1/usr/share/pole-fixture"
    cp packaging/debian/copyright "$doc/"
    sed '1s/^pole /pole-fixture /' packaging/debian/changelog | gzip -9n >"$doc/changelog.gz"
    echo "a note" >"$1/usr/share/pole-fixture/note"
    case ${2-} in
    warning) synopsis="a $synopsis" ;;
    info) cp LICENSE "$doc/" ;;
    pedantic) comma="," ;;
    esac
    printf '%s\n' "Package: pole-fixture" "Version: $(project_version)" "Architecture: all" \
        "$(grep '^Maintainer: ' packaging/debian/control)" "Installed-Size: 8" \
        "Section: utils" "Priority: optional" "Description: $synopsis" \
        " It holds a note and its documentation${comma}which lintian checks as any package's," \
        " to show that the CI's lint fails on every kind of tag." >"$1/DEBIAN/control"
    (cd "$1" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
    chmod -R go-w "$1"
    quietly dpkg-deb --root-owner-group -b "$1" "$1.deb"
}

# Fails unless the rows that the log given records ("TIME start|end JOBS"), of which two or more
# ran side by side, were given no more jobs at once than the cap given.
jobs_within() {
    sort -n "$1" | awk -v cap="$2" '
        { jobs += ($2 == "start" ? $3 : -$3); rows += ($2 == "start" ? 1 : -1) }
        jobs > most { most = jobs } rows > side { side = rows }
        END { if (side < 2 || most > cap) {
            print most " jobs at most, in " side " rows side by side, with a cap of " cap
            exit 1 } }' ||
        fail "the rows side by side in $1 were not capped as POLE_JOBS says"
    echo "rows side by side were given no more jobs at once than POLE_JOBS, $2"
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
