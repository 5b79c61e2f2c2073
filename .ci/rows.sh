# The CI's rows and their helpers: row_KIND runs a row of that kind with its arguments, from the
# checkout's root, in trees that no other row writes; tests/sestaveni.py checks what they make.
# Stopped, a shell waits for its command to clean up and end. On exit the scratch directory goes,
# not into a mount, and again after a stopped program's last writes; row EXIT traps call on_exit.
scratch=$(mktemp -d)
on_exit() {
    rm -rf --one-file-system "$scratch" 2>/dev/null || { sleep 2; rm -rf --one-file-system "$scratch"; }
}
trap on_exit EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Runs a command with its output in a log of this shell's own, shown whole only if it fails.
quietly() {
    local log=$scratch/log.$BASHPID
    "$@" >"$log" 2>&1 || { cat "$log"; fail "$*"; }
}

# The same, then shows the log's lines that match the first argument: its status alone counts.
summarised() {
    quietly "${@:2}"
    grep -E "$1" "$scratch/log.$BASHPID" || true
}

# The test preset given, with the build tree given, configured afresh so that no cache keeps
# options that the preset dropped; its tests run as many at once as the row's share of POLE_JOBS,
# which the preset's own number would override; every test is accounted for, and the build must
# register the tests of its properties named after them (tests/CMakeLists.txt).
row_preset() {
    quietly cmake --preset "$1" --fresh
    quietly cmake --build --preset "$1"
    summarised 'tests passed|tests failed|\(Skipped\)' ctest --preset "$1" -j "$POLE_JOBS"
    sestaveni accounted "$2"
    sestaveni registers "$2" "${@:3}"
}

sestaveni() { python3 -B tests/sestaveni.py "$@" || fail "sestaveni.py $1"; }
project_version() { sed -n 's/^project(pole VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt; }

# Installs the Debian packages named that are missing, without what they recommend, leaving what
# is installed as it is. Where none is missing it calls no apt-get, so that a user who is not
# root runs the CI on a machine that has them all, and is told what is missing otherwise. Lists
# too old to fetch a package are read anew. A package:architecture comes through multiarch, which
# must know that architecture first.
install_packages() {
    local package architecture missing=() install
    for package in "$@"; do
        architecture=${package#*:}
        [[ $package == *:* ]] || architecture="$(dpkg --print-architecture)|all"
        dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$package" 2>/dev/null |
            grep -qE "^installed ($architecture)\$" || missing+=("$package")
    done
    ((${#missing[@]})) || { echo "installed already: $*" && return; }
    ((EUID == 0)) || fail "these packages are missing: ${missing[*]}; as root, install them with" \
        "apt-get install --no-install-recommends ${missing[*]}"
    for architecture in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*://p' | sort -u); do
        dpkg --print-foreign-architectures | grep -qx "$architecture" ||
            { dpkg --add-architecture "$architecture" && echo "dpkg now has $architecture"; }
    done
    export DEBIAN_FRONTEND=noninteractive
    install=(apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends --no-upgrade)
    "${install[@]}" "${missing[@]}" >"$scratch/apt.log" 2>&1 || {
        echo "reading the package lists"
        quietly apt-get -o DPkg::Lock::Timeout=600 update
        quietly "${install[@]}" "${missing[@]}"
    }
    echo "installed: ${missing[*]}"
}

# Goes into a clone of the checkout, with its uncommitted changes, in the scratch directory.
into_clone() {
    git diff HEAD --binary >"$scratch/changes"
    quietly git clone --quiet --no-local . "$scratch/pole"
    cd "$scratch/pole"
    [[ ! -s $scratch/changes ]] || quietly git apply --binary "$scratch/changes"
}

# For the tools that make roots in user namespaces: adds a subordinate id range above every other
# for the user, as root, where there is none; another user is told the command that adds it.
subordinate_ids() {
    local user range
    user=$(id -un)
    ! grep -q "^$user:" /etc/subuid || ! grep -q "^$user:" /etc/subgid || return 0
    range=$(awk -F: '$2 + $3 > end { end = $2 + $3 }
        END { if (end < 100000) end = 100000; print end "-" end + 65535 }' /etc/subuid /etc/subgid)
    ((EUID == 0)) || fail "$user has no subordinate id range in /etc/subuid and /etc/subgid:" \
        "as root, run usermod --add-subuids $range --add-subgids $range $user"
    usermod --add-subuids "$range" --add-subgids "$range" "$user"
    echo "added the subordinate ids $range for $user"
}

# The Debian release that this machine runs, of which the CI makes its Debian roots, and the
# user's cache, which keeps those roots and APT's cache of packages from one run to the next.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/pole-ci

# Makes the tarball NAME of a Debian root in the user's cache once, with mmdebstrap and the
# options given, and prints its path. It is made under a lock, so that a second run waits for
# it rather than make it again, and under another name, renamed only when it is whole.
cached_tarball() {
    local name=$1
    mkdir -p "$cache"
    (
        flock 9
        [[ -e $cache/$name ]] || {
            echo "making $cache/$name" >&2
            rm -f "$cache/part-$name"
            quietly mmdebstrap --mode=unshare "${@:2}" "$codename" "$cache/part-$name" >&2
            mv "$cache/part-$name" "$cache/$name"
        }
    ) 9>"$cache/$name.lock" || fail "$cache/$name was not made"
    echo "$cache/$name"
}

# POLE_JOBS caps how many compilers and tests run at once, the number of cores unless given;
# .ci/run shares it among the rows, whose builds and tests take it from CMake's and CTest's.
POLE_JOBS=${POLE_JOBS:-$(nproc)}
[[ $POLE_JOBS =~ ^[1-9][0-9]*$ ]] || { echo "POLE_JOBS must be a count, not '$POLE_JOBS'" >&2; exit 2; }
export POLE_JOBS CMAKE_BUILD_PARALLEL_LEVEL=$POLE_JOBS CTEST_PARALLEL_LEVEL=$POLE_JOBS

# Runs the row of the kind given with the arguments that follow, in a shell of its own in which
# a failing command stops the row; it has passed when that shell exits 0 having marked, last, that
# it came to its end. The programs that it starts must come from POLE_NEEDS, where it is given.
row() {
    local ended=$scratch/ended trace=()
    [[ -z ${POLE_NEEDS-} ]] ||
        trace=(strace -f -qq --seccomp-bpf -e trace=execve -e signal=none -o "$scratch/trace")
    "${trace[@]}" bash -euo pipefail -c '. .ci/rows.sh; "row_$0" "${@:2}"; touch "$1"' "$1" \
        "$ended" "${@:2}" && [[ -e $ended ]] || return 1
    # shellcheck disable=SC2086 # the packages are words
    [[ -z ${POLE_NEEDS-} ]] || sestaveni needs "$cache" "$scratch/trace" $POLE_NEEDS
}

# Every C++ file that git tracks in the checkout, or in the tree given, each as the
# .clang-format above it says.
row_format() {
    local sources
    cd "${1:-.}"
    mapfile -t sources < <(git ls-files '*.cpp' '*.hpp')
    ((${#sources[@]} > 0)) || fail "no C++ files found to check"
    clang-format --dry-run --Werror "${sources[@]}"
    echo "all ${#sources[@]} C++ files formatted"
}

row_tidy() {
    local units
    mapfile -t units < <(git ls-files '*.cpp')
    # The commands of a clang++ build, whose options were checked against this Clang.
    quietly cmake --preset clang -B build/tidy
    # It counts the warnings it suppressed even when it reports none; only findings are shown.
    quietly clang-tidy -p build/tidy --quiet "${units[@]}"
    echo "no findings in ${#units[@]} C++ units"
}

# The README's build, as a user makes it, whose compile options are the test builds' tests.
row_hardening() {
    quietly cmake --preset default
    quietly cmake --build --preset default
    # It must find PIE, stack protector, fortified functions, RELRO and immediate binding.
    # Control-flow protection is used only where the linked program keeps its marking, which on
    # Debian 12 it cannot (cmake/hardening.cmake). It cannot see stack clash protection in a
    # program without large frames, nor tell fortification's level 3 from 2: the tests show them.
    summarised ':' hardening-check --nocfprotection build/default/pole
    sestaveni elf readelf build/default/pole
}

# The Debian package, built by sbuild, check or nocheck, from its source package, in a root that
# holds what Build-Depends names and nothing that the CI adds, unpacked from a tarball in a user
# namespace, so that nothing is mounted on this machine.
row_debian() {
    local way=$1 version buildd source log options="parallel=$POLE_JOBS" profiles=()
    version=$(project_version)
    subordinate_ids
    buildd=$(cached_tarball "$codename-buildd.tar.zst" --variant=buildd --include=debhelper,cmake)
    quietly cmake --preset package -B "$scratch/package"
    quietly cmake --build "$scratch/package" --target deb-source
    source=$scratch/package/deb-source/pole_$version.dsc
    [[ $way == check ]] || { options+=" nocheck" && profiles=(--profiles=nocheck); }
    mkdir "$scratch/$way"
    log=$scratch/$way/pole_${version}_$(dpkg --print-architecture).build
    # Once it is built, which of the tests' tools the root holds, and after a build with tests its
    # JUnit file and CTest's list of its tests, go into the log between marks, for sestaveni.py.
    # sbuild says only that the build failed; its log says why, before it cleans up.
    DEB_BUILD_OPTIONS=$options sbuild --chroot-mode=unshare --chroot="$buildd" \
        --dist=unstable --build-dir="$scratch/$way" --no-run-lintian --no-run-autopkgtest \
        --no-run-piuparts --no-apt-upgrade --no-apt-distupgrade "${profiles[@]}" \
        --finished-build-commands='for tool in libgtest-dev python3; do
                ! dpkg -s $tool >/dev/null 2>&1 || echo "==== installed $tool"; done
            cd %SBUILD_PKGBUILD_DIR/obj-* && ! test -e junit.xml ||
            { echo "==== junit.xml"; cat junit.xml; echo;
              echo "==== registered"; ctest --show-only=json-v1; echo; echo "==== end"; }' \
        "$source" >"$scratch/sbuild.log" 2>&1 ||
        { cat "$scratch/sbuild.log"; grep -A3 '^CMake Error' "$log"; sed "/^| Cleanup /q" "$log" |
            tail -n 15; fail "sbuild"; }
    [[ -f ${log%.build}.deb ]] || fail "sbuild made no ${log%.build}.deb"
    sestaveni sbuild "$log" "$way"
    [[ $way == check ]] || return 0
    quietly blhc --bindnow "$log"
    echo "blhc: every compile and link line is hardened"
    sestaveni lint "$source" "${source%.dsc}.tar.xz" "${log%.build}.deb"
    package_tested "${log%.build}.deb" "$source" "${log%.build}.deb"
}

# autopkgtest runs the package's tests in a fresh root, with the arguments after the package
# named, its output in the scratch directory; then piuparts installs and purges the package in
# another, finding nothing left. It needs root, and mounts in a mount namespace that ends with it.
package_tested() {
    local minbase
    minbase=$(cached_tarball "$codename-minbase.tgz" --variant=minbase)
    quietly autopkgtest --output-dir="$scratch/autopkgtest" --setup-commands='apt-get update' \
        "${@:2}" -- unshare --tarball "$minbase"
    echo "autopkgtest: the installed package's tests passed"
    quietly unshare --mount --propagation private \
        piuparts --basetgz="$minbase" --distribution="$codename" "$1"
    echo "piuparts: installed and purged $1 in a fresh root, with nothing left"
}

# The install tree itself and its manual page are the test builds' own tests.
row_install() {
    quietly cmake --preset default -B "$scratch/build"
    quietly cmake --build "$scratch/build"
    sestaveni installs BUILDING.md cmake "$scratch"
}

row_bench() {
    local preset
    for preset in default clang-release musl-x86_64-release; do
        quietly cmake --preset $preset -B build/bench/$preset
        echo "$preset:"
        bench/startup build/bench/$preset
    done
}

# The release's Debian package, made with BUILDING.md's packaging command, checked as sbuild's.
# autopkgtest takes the tests from the tree that the package was built in, and installs no
# package itself (-B): BUILDING.md's install block has, again after its removal block, and the
# tests' dependency on it holds.
row_package() {
    local package install remove
    quietly env -u SOURCE_DATE_EPOCH cmake --workflow --preset package
    package=$(echo build/package/deb/pole_*.deb)
    [[ -f $package ]] || fail "expected one package in build/package/deb, found: $package"
    sestaveni sums build/package/deb 'pole_*.deb'
    sestaveni lint "$package"
    subordinate_ids
    install -m 644 -Dt "$scratch/release" "$package" build/package/deb/SHA256SUMS
    install=$(sestaveni block BUILDING.md deb-install)
    remove=$(sestaveni block BUILDING.md deb-remove)
    package_tested "$package" -B --copy="$scratch/release:/tmp/release" \
        --setup-commands="cd /tmp/release && $install && $remove && ! dpkg -s pole && $install" \
        build/package/deb/pole-"$(project_version)"/
}

# The image, made with BUILDING.md's commands in a clone of the checkout with its uncommitted
# changes. Its program's sources are the musl rows', whose end-to-end tests pin the clock to the
# seconds that expose each fault, which nothing can do to a static program.
row_image() {
    local version
    into_clone
    quietly cmake --workflow --preset musl-x86_64-release
    quietly cmake --workflow --preset musl-aarch64-release
    quietly env -u SOURCE_DATE_EPOCH cmake --workflow --preset image
    version=$(project_version)
    sestaveni sums build/image 'pole-*-oci.tar'
    sestaveni image "build/image/pole-$version-oci.tar" "$version" \
        "build/musl-aarch64-release/pole-$version-aarch64-linux-musl.tar.gz" qemu-aarch64
}

# Has reprotest make every release file with BUILDING.md's commands, from a clone of the
# checkout with its uncommitted changes, SOURCE_DATE_EPOCH unset as the commands leave it, and
# require the same bytes of every build, showing diffoscope's account where they differ. After a
# control build, it varies everything that it knows but the user (BUILDING.md lists them), then
# the user and group too, as pole-builder, but not the order of directories: disorderfs would
# then run as that user, whom /dev/fuse, open to root alone here, refuses. The package is built
# without its tests, and the source tarball by the target dist without distcheck's, which change
# none of the bytes: faketime keeps a file open in every program that it runs, in place of a
# closed standard output, so that the test of a closed output cannot pass under it.
row_reproduce() {
    local build artifacts
    build="env DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck \
        cmake --workflow --preset package && cmake --workflow --preset mingw-package &&
        cmake --preset dist && cmake --build build/dist --target dist &&
        cmake --workflow --preset musl-x86_64-release &&
        cmake --workflow --preset musl-aarch64-release && cmake --workflow --preset image"
    # The release files that BUILDING.md names, so that none is left out of the comparison.
    artifacts=$(sestaveni releases BUILDING.md | xargs)
    into_clone
    # reprotest runs its commands as another user, and its own as root, through sudo, to which it
    # gives "-h localhost"; Debian 12's sudo refuses that, so a sudo of the CI's own, first on the
    # PATH, runs each as reprotest asks with setpriv, the CI being root.
    install -D /dev/stdin "$scratch/bin/sudo" <<'SH'
#!/bin/sh
user= group=
while getopts h:Eu:g: option; do
    case $option in u) user=$OPTARG ;; g) group=$OPTARG ;; esac
done
shift $((OPTIND - 1))
[ -z "$user" ] || exec setpriv --reuid="$user" --regid="$group" --init-groups "$@"
exec "$@"
SH
    id pole-builder >/dev/null 2>&1 ||
        useradd --system --user-group --no-create-home --home-dir /nonexistent pole-builder
    # buildah, and unshare for the zip, run as another user in a user namespace of their own,
    # which the kernel gives no process in a chroot: there the build as another user is left out.
    local another=(--extra-build=+user_group,user_group.available+=pole-builder:pole-builder,-fileordering)
    setpriv --reuid=pole-builder --regid=pole-builder --init-groups \
        unshare --map-root-user true 2>/dev/null ||
        { another=() && echo "no build as pole-builder, who may make no user namespace here"; }
    quietly env -u SOURCE_DATE_EPOCH PATH="$scratch/bin:$PATH" reprotest \
        --variations=+all,domain_host.use_sudo=1,-user_group "${another[@]}" \
        --store-dir="$scratch/artifacts" "$build" "$artifacts"
    cat "$scratch/artifacts/SHA256SUMS"
    echo "made $((${#another[@]} + 2)) times, every release file the same: $artifacts"
}

row_dist() {
    summarised "distcheck:|Wrote" cmake --workflow --preset dist
    sestaveni accounted build/dist/distcheck/build
    sestaveni sums build/dist 'pole-*.tar.gz'
}

# A test preset, whose build tree is the directory given, then its release preset's program.
build_and_test() {
    row_preset "$1" "$2"
    quietly cmake --preset "$1-release"
    quietly cmake --build --preset "$1-release"
}

row_libcxx() {
    build_and_test libcxx build/libcxx
    sestaveni links readelf build/libcxx-release/pole
    bench/startup build/libcxx-release
}

row_mingw() {
    local top
    # A Wine of the row's own, quiet, in the scratch directory, whose server and services stay up
    # between the programs it starts, which would otherwise start them anew, for about two seconds;
    # without the script's output, which they would hold open, and stopped however the row ends.
    export WINEPREFIX=$scratch/wine WINEDEBUG=-all TMPDIR=$scratch
    quietly /usr/lib/wine/wine64 wineboot --init
    /usr/lib/wine/wineserver64 --wait
    trap '/usr/lib/wine/wineserver64 --kill; on_exit' EXIT
    /usr/lib/wine/wineserver64 --persistent </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
    build_and_test mingw build/mingw
    sestaveni imports x86_64-w64-mingw32-objdump build/mingw-release/pole.exe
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
    export POLE_TRIPLET=$triplet POLE_EMULATOR=${emulator#-}
    # A row may lack an emulator only where doc/platforms.md says why its tests cannot run.
    if grep -q "^| \`$POLE_ROW\` .* | not run: " doc/platforms.md; then
        [[ -z $POLE_EMULATOR ]] ||
            fail "$POLE_ROW has an emulator, yet doc/platforms.md says it cannot run"
        quietly cmake --preset cross
        quietly cmake --build --preset cross
    else
        [[ -n $POLE_EMULATOR ]] ||
            fail "$POLE_ROW has no emulator, which doc/platforms.md does not explain"
        row_preset cross "build/cross/$triplet" "${@:4}"
        sestaveni emulated "build/cross/$triplet" "$emulator"
    fi
    quietly cmake --preset cross-release
    quietly cmake --build --preset cross-release
    sestaveni links readelf "build/cross/$triplet-release/pole" "$libc"
}

# A musl target: the processor, the emulator that runs its programs ("-" for none), and the tests
# of its build's properties that it must register. BUILDING.md's blocks install and remove the
# x86_64 tarball from a copy of it and its SHA256SUMS alone, as a user has them.
row_musl() {
    local arch=$1 emulator=${2#-} release=build/musl-$1-release top
    row_preset "musl-$arch" "build/musl-$arch" "${@:3}"
    [[ -z $emulator ]] || sestaveni emulated "build/musl-$arch" "$emulator"
    quietly cmake --workflow --preset "musl-$arch-release"
    sestaveni sums "$release" 'pole-*.tar.gz'
    top=pole-$(project_version)-$arch-linux-musl
    sestaveni tarball "$release/$top.tar.gz" "$top" ${emulator:+"$emulator"}
    [[ -z $emulator ]] || return 0
    install -m 644 -Dt "$scratch/release" "$release/$top.tar.gz" "$release/SHA256SUMS"
    sestaveni installs BUILDING.md tarball "$scratch/release"
}

# Another C++ compiler: the command, and the Debian package that has it.
row_compiler() {
    export POLE_CXX=$1
    build_and_test compiler "build/compiler/$1"
    sestaveni compiler "build/compiler/$1" "$2"
    sestaveni compiler "build/compiler/$1-release" "$2"
    sestaveni links readelf "build/compiler/$1-release/pole"
}

# The Python tests named, whose temporary files go into the row's scratch directory, which is
# removed however the row ends, and through which nobody, as whom lint runs, may pass.
row_python() {
    chmod 711 "$scratch" && mkdir -m 711 "$scratch/tmp"
    TMPDIR=$scratch/tmp summarised '^(Ran|OK)' python3 -B "$@"
}

# The runner's own fixture: a row that is busy for a second, recording when it starts and ends,
# with its share of POLE_JOBS, into the log given.
row_busy() {
    echo "$EPOCHREALTIME start $POLE_JOBS" >>"$1"
    sleep 1
    echo "$EPOCHREALTIME end $POLE_JOBS" >>"$1"
}
