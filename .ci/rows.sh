# The rows of .ci/run, sourced by it: for each kind of row, needs_KIND prints the Debian
# packages that such a row needs, and row_KIND runs it, each with the row's arguments. A row
# runs in a shell of its own, with errexit, from the checkout's root, after what it needs is
# installed, and fails by exiting with a status other than 0. Every row builds in trees that no
# other row writes.
. .ci/common.sh

# Runs the row of the kind given, with the arguments that follow, in a shell of its own, in
# which a failing command stops the row wherever it stands; the row has passed when that shell
# exits 0 having marked, last of all, that it came to its end.
row() {
    local ended=$scratch/ended
    bash -euo pipefail -c '. .ci/rows.sh; "row_$0" "${@:2}"; touch "$1"' "$1" "$ended" "${@:2}" &&
        [[ -e $ended ]]
}

# What most rows build with.
base_packages="git cmake ninja-build g++ python3"

needs_test() { echo "$base_packages libgtest-dev"; }
row_test() {
    tested test
    ctest_accounted build/test
    # The developers' presets check the C++ library's preconditions.
    compiled_with build/test -D_GLIBCXX_ASSERTIONS
}

needs_clang() { echo "$base_packages clang libgtest-dev"; }
row_clang() {
    tested clang
    ctest_accounted build/clang
}

needs_sanitize() { echo "$base_packages clang libclang-rt-dev libgtest-dev"; }
row_sanitize() {
    # Built afresh, so that what is checked below is this build and no earlier one.
    rm -rf build/sanitize
    tested sanitize
    ctest_accounted build/sanitize
    # The routines' library must carry both sanitizers' calls, or the tests ran without them.
    local library=build/sanitize/librutiny.a symbols
    [[ -f $library ]] || fail "$library was not built"
    symbols=$(nm -u "$library")
    grep -q ' __asan_' <<<"$symbols" || fail "$library has no AddressSanitizer calls"
    grep -q ' __ubsan_handle_' <<<"$symbols" ||
        fail "$library has no UndefinedBehaviorSanitizer calls"
    echo "$library calls AddressSanitizer and UndefinedBehaviorSanitizer"
}

needs_format() { echo "git clang-format"; }
row_format() {
    local sources
    mapfile -t sources < <(git ls-files '*.cpp' '*.hpp')
    ((${#sources[@]} > 0)) || fail "no C++ files found to check"
    formatted "${sources[@]}"
}

# Fails unless every C++ file given is formatted as the .clang-format above it says.
formatted() {
    clang-format --dry-run --Werror "$@"
    echo "all $# C++ files formatted"
}

needs_tidy() { echo "$base_packages clang clang-tidy libgtest-dev"; }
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

# Fails unless every compile command of src/ in the build directory given, which exported its
# commands, carries each option given, as a word of its own.
compiled_with() {
    python3 - "$1/compile_commands.json" "${@:2}" <<'EOF' || fail "$1 is not compiled as it must be"
import json, shlex, sys
path, wanted = sys.argv[1], sys.argv[2:]
with open(path, encoding="utf-8") as commands:
    units = [unit for unit in json.load(commands) if "/src/" in unit["file"]]
if not units:
    sys.exit(f"{path} holds no command of src/")
for unit in units:
    missing = [option for option in wanted if option not in shlex.split(unit["command"])]
    if missing:
        sys.exit(f"{unit['file']} is compiled without {' '.join(missing)}")
print(f"{len(units)} units of src/ compiled with {' '.join(wanted)}")
EOF
}

# Fails unless the link line of pole in the Ninja build directory given carries each option given,
# a -z option of the linker as -Wl,-z,OPTION, which clang's lines write as -Xlinker words.
linked_with() {
    local flags
    flags=" $(sed -n '/^build pole: /,/^$/s/^  LINK_FLAGS = //p' "$1/build.ninja" |
        sed 's/-Xlinker -z -Xlinker \([^ ]*\)/-Wl,-z,\1/g') "
    [[ -n ${flags// /} ]] || fail "$1/build.ninja has no link line of pole"
    for option in "${@:2}"; do
        [[ $flags == *" $option "* ]] || fail "pole is linked in $1 without $option"
    done
    echo "pole linked with ${*:2}"
}

# Fails unless the program's stack segment is readable and writable, and not executable.
stack_not_executable() {
    local flags
    flags=$(readelf -lW "$1" | awk '$1 == "GNU_STACK" { print $7 }')
    [[ $flags == RW ]] || fail "$1 has a stack segment with the flags '$flags', not RW"
    echo "$1: a stack that is not executable"
}

needs_hardening() {
    echo "$base_packages devscripts binutils g++-aarch64-linux-gnu $(needs_musl aarch64)"
}
# The options of BUILDING.md's hardening list, as each toolchain takes them, are written here,
# not taken from the build's own probes.
row_hardening() {
    local pole=build/default/pole
    quietly cmake --preset default -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    quietly cmake --build --preset default
    [[ -x $pole ]] || fail "$pole was not built"
    compiled_with build/default -fstack-protector-strong -fstack-clash-protection \
        -ftrivial-auto-var-init=zero -D_FORTIFY_SOURCE=3 -fno-strict-overflow \
        -fno-strict-aliasing -fno-delete-null-pointer-checks -fno-semantic-interposition
    linked_with build/default -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack -pie
    # PIE, stack protector, fortified functions, RELRO and immediate binding must all be found.
    # Control-flow protection is used only where the linked program keeps its marking
    # (cmake/hardening.cmake), which on Debian 12 it cannot. hardening-check cannot see stack
    # clash protection in a program without large frames, nor tell level 3 of fortification
    # from 2, which the compile commands above show.
    summarised ':' hardening-check --nocfprotection "$pole"
    stack_not_executable "$pole"
    # The release builds for 64-bit Arm, configured in trees of their own: glibc's with g++, and
    # musl's with clang, which uses neither stack clash protection there nor, in version 14, the
    # zeroing of variables, and with no fortified functions in musl.
    POLE_TRIPLET=aarch64-linux-gnu quietly cmake --preset cross-release \
        -B build/hardening/aarch64-linux-gnu -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    compiled_with build/hardening/aarch64-linux-gnu -mbranch-protection=standard \
        -fstack-protector-strong -fstack-clash-protection -ftrivial-auto-var-init=zero \
        -D_FORTIFY_SOURCE=3
    linked_with build/hardening/aarch64-linux-gnu -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack
    quietly cmake --preset musl-aarch64-release -B build/hardening/musl-aarch64 \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    compiled_with build/hardening/musl-aarch64 -mbranch-protection=standard \
        -fstack-protector-strong
    linked_with build/hardening/musl-aarch64 -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack
}

# The number of tests that the build in the directory given registers with the label given.
tests_labelled() {
    ctest --test-dir "$1" --show-only=json-v1 -L "^$2\$" |
        python3 -c 'import json, sys; print(len(json.load(sys.stdin)["tests"]))'
}

needs_plain() { echo "$base_packages libgtest-dev"; }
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
        .ci/links "$build/pole"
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

needs_debian() {
    echo "$base_packages sbuild mmdebstrap uidmap zstd autopkgtest piuparts lintian blhc"
}
row_debian() {
    .ci/debian "$@"
}

needs_install() { echo "$base_packages man-db groff-base"; }
row_install() {
    local build=$scratch/build prefix=$scratch/prefix page
    quietly cmake --preset default -B "$build"
    quietly cmake --build "$build"
    quietly cmake --install "$build" --prefix "$prefix"
    [[ -f $prefix/share/doc/pole/LICENSE ]] || fail "LICENSE was not installed"
    ! grep -E '/(copyright|changelog)' "$build/install_manifest.txt" ||
        fail "the plain install installed the Debian package's own files"
    page="$prefix/share/man/man1/pole.1"
    if ! MANWIDTH=80 man --warnings -l "$page" >"$scratch/man" 2>"$scratch/man-warnings" ||
        [[ -s "$scratch/man-warnings" ]] || ! grep -q 'EXIT STATUS' "$scratch/man"; then
        cat "$scratch/man-warnings"
        fail "the manual page does not render cleanly"
    fi
    echo "installed pole with its licence, and its manual page, which renders"
    # BUILDING.md's blocks, which check the installed program, for one user who has no ~/.local
    # yet, and for all users in a /usr/local that holds what a fresh Debian's does of the
    # directories that pole uses.
    installs_and_removes "$scratch" "$scratch/user" cmake-install-user cmake-remove-user
    installs_and_removes "$scratch" "$scratch/all" cmake-install-all cmake-remove-all bin share/man
}

needs_bench() { echo "$base_packages clang valgrind lld llvm-14 libc++-dev musl-dev"; }
row_bench() {
    local preset
    # Each in a tree of its own, built with the preset's options.
    for preset in default clang-release musl-x86_64-release; do
        quietly cmake --preset $preset -B build/bench/$preset
        echo "$preset:"
        bench/startup build/bench/$preset
    done
}

needs_package() {
    echo "$base_packages build-essential debhelper libgtest-dev lintian autopkgtest piuparts" \
        "mmdebstrap uidmap"
}
row_package() {
    .ci/package
}

# The static programs' tarballs and the image, made in a clone of their own (.ci/image).
needs_image() {
    echo "$base_packages $(needs_musl x86_64) $(needs_musl aarch64) buildah podman runc"
}
row_image() {
    .ci/image
}

# unzip's zipinfo gives diffoscope its account of a zip's entries.
needs_reproduce() {
    echo "$base_packages build-essential debhelper libgtest-dev g++-mingw-w64-x86-64-posix" \
        "$(needs_musl x86_64) $(needs_musl aarch64) buildah reprotest diffoscope-minimal" \
        "disorderfs fuse faketime unzip"
}
row_reproduce() {
    .ci/reproduce
}

needs_dist() { echo "$base_packages libgtest-dev"; }
row_dist() {
    summarised "distcheck:|Wrote" cmake --workflow --preset dist
    ctest_accounted build/dist/distcheck/build
    sums_check build/dist 'pole-*.tar.gz'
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

needs_libcxx() { echo "$base_packages clang libc++-dev libc++abi-dev googletest valgrind"; }
row_libcxx() {
    build_and_test libcxx build/libcxx
    .ci/links build/libcxx-release/pole
    bench/startup build/libcxx-release
}

needs_mingw() { echo "$base_packages g++-mingw-w64-x86-64-posix wine64 googletest"; }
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
    imports_only_the_system build/mingw-release/pole.exe
    windows_zip_runs
}

# The Windows program may import only KERNEL32 and the system's C runtime, and ADVAPI32, another
# part of Windows itself, whose random numbers the stack protector's guard value is drawn from.
imports_only_the_system() {
    local program=$1 dll dlls
    [[ -f $program ]] || fail "$program was not built"
    dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/.*DLL Name: //p')
    [[ -n $dlls ]] || fail "$program imports nothing, which cannot be"
    for dll in $dlls; do
        [[ $dll =~ ^(KERNEL32|ADVAPI32|msvcrt|ucrtbase|api-ms-win-crt-.*)\.dll$ ]] ||
            fail "$program imports $dll"
    done
    echo "$program imports only" $dlls
}

# The Windows zip holds one directory with the program, and the licence and the README with
# Windows line ends; the program from it prints a right report with Windows line ends.
windows_zip_runs() {
    local top zip file lines crlf
    quietly cmake --workflow --preset mingw-package
    top=pole-$(project_version)-win64
    zip=build/mingw-release/$top.zip
    [[ -f $zip ]] || fail "$zip was not made"
    mkdir "$scratch/zip"
    (cd "$scratch/zip" && cmake -E tar xf "$OLDPWD/$zip")
    [[ $(cd "$scratch/zip" && find . -type f | sort | tr '\n' ' ') == \
        "./$top/LICENSE.txt ./$top/README.txt ./$top/pole.exe " ]] ||
        fail "$zip holds: $(cd "$scratch/zip" && find . | sort | tr '\n' ' ')"
    for file in LICENSE.txt README.txt; do
        lines=$(wc -l <"$scratch/zip/$top/$file")
        crlf=$(grep -c $'\r$' "$scratch/zip/$top/$file" || true)
        ((lines > 0 && crlf == lines)) ||
            fail "$file has $lines lines, of which $crlf end with Windows line ends"
    done
    /usr/lib/wine/wine64 "$scratch/zip/$top/pole.exe" >"$scratch/zip/report"
    check_report "$scratch/zip/report" --windows
    sums_check build/mingw-release 'pole-*-win64.zip'
    echo "$zip holds $top/ with pole.exe, and LICENSE.txt and README.txt with CRLF line ends"
}

# A cross target: Debian's triplet, the qemu-user emulator that runs its programs ("-" where
# none can), and the name of its C library. Without an emulator its tests are built, not run.
needs_cross() { echo "$base_packages g++-${1//_/-} qemu-user googletest"; }
row_cross() {
    local triplet=$1 emulator=$2 libc=$3
    export POLE_TRIPLET=$triplet POLE_EMULATOR=
    if [[ $emulator == - ]]; then
        quietly cmake --preset cross
        quietly cmake --build --preset cross
        echo "$triplet: built with its tests, which are not run here"
    else
        POLE_EMULATOR=$emulator
        echo "$triplet, under $emulator:"
        tested cross
        ctest_accounted "build/cross/$triplet"
    fi
    quietly cmake --preset cross-release
    quietly cmake --build --preset cross-release
    .ci/links "build/cross/$triplet-release/pole" "$libc"
}

# A musl target: the processor, and the emulator that runs its programs ("-" for none).
# aarch64's packages come through multiarch.
needs_musl() {
    echo "$base_packages clang lld llvm-14 libc++-dev"
    case $1 in
    x86_64) echo "musl-dev musl man-db" ;;
    aarch64) echo "musl-dev:arm64 musl:arm64 libgcc-12-dev-arm64-cross qemu-user" ;;
    esac
}
# Tests the target's dynamic build, then makes its static release and its tarball, and checks
# the program from the tarball: static, and printing a right report with an empty environment,
# under the emulator where there is one. The x86_64 one runs, too, in a root that holds nothing
# but it, and is installed and removed by BUILDING.md's blocks, which man-db's man must find.
row_musl() {
    local arch=$1 emulator=$2 top tarball files run=()
    [[ $emulator == - ]] || run=("$emulator")
    tested "musl-$arch"
    ctest_accounted "build/musl-$arch"
    quietly cmake --workflow --preset "musl-$arch-release"
    sums_check "build/musl-$arch-release" 'pole-*.tar.gz'
    top=pole-$(project_version)-$arch-linux-musl
    tarball=build/musl-$arch-release/$top.tar.gz
    [[ -f $tarball ]] || fail "$tarball was not made"
    mkdir "$scratch/musl"
    tar -xzf "$tarball" -C "$scratch/musl"
    files="./$top/bin/pole ./$top/share/doc/pole/LICENSE ./$top/share/doc/pole/README.md"
    files+=" ./$top/share/man/man1/pole.1 "
    [[ $(cd "$scratch/musl" && find . -type f | sort | tr '\n' ' ') == "$files" ]] ||
        fail "$tarball holds: $(cd "$scratch/musl" && find . | sort | tr '\n' ' ')"
    .ci/links "$scratch/musl/$top/bin/pole"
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
        installs_and_removes "$scratch/release" "$scratch/user" tarball-install-user \
            tarball-remove-user
        installs_and_removes "$scratch/release" "$scratch/all" tarball-install-all \
            tarball-remove-all bin share/man
    fi
}

# Another C++ compiler: the command, and the Debian package that has it.
needs_compiler() { echo "$base_packages $2 libgtest-dev"; }
row_compiler() {
    export POLE_CXX=$1
    build_and_test compiler "build/compiler/$1"
    .ci/links "build/compiler/$1-release/pole"
}

# The CI's own checks, each given an input that it must reject, through the code that the rows
# run: a check that says yes to everything would let every fault through.
needs_checks() { echo "$base_packages clang-format lintian"; }
row_checks() {
    local fixtures=$scratch/fixtures
    mkdir "$fixtures"
    python3 -B -c 'import sys; sys.path.insert(0, "tests"); import zprava
sys.stdout.write(zprava.report([3] * 20).replace("Minimum z prvku pole je 3", "Minimum z prvku pole je 4"))' \
        >"$fixtures/report"
    rejects "the report check, given a report with a wrong minimum" check_report "$fixtures/report"
    echo '#include <iostream>
int main() { std::cout << "pole\n"; }' >"$fixtures/iostream.cpp"
    g++ -o "$fixtures/iostream" "$fixtures/iostream.cpp"
    rejects ".ci/links, given a program that needs libstdc++" .ci/links "$fixtures/iostream"
    echo 'int main() { return 0; }' >"$fixtures/execstack.cpp"
    g++ -Wl,-z,execstack -o "$fixtures/execstack" "$fixtures/execstack.cpp"
    rejects "the stack check, given a program with an executable stack" \
        stack_not_executable "$fixtures/execstack"
    cp .clang-format "$fixtures/"
    printf 'int  main( ) {return 0;}\n' >"$fixtures/misformatted.cpp"
    rejects "the format check, given a misformatted file" formatted "$fixtures/misformatted.cpp"
    lint_fixture "$fixtures/lint"
    rejects "lint, given a package with warnings but no error" lint "$fixtures/lint.deb"
    printf 'unchecked | | unchecked | | a row that goes on after a failed command\n' \
        >"$fixtures/rows"
    rejects "the runner, given a row that fails without calling fail" \
        .ci/run --rows "$fixtures/rows"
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

# Makes DIR.deb, a package that holds only its documentation, of which lintian warns twice
# (description-synopsis-starts-with-article, empty-binary-package) and errs nowhere. Its
# copyright, changelog and maintainer are the Debian package's own.
lint_fixture() {
    local doc=$1/usr/share/doc/pole-fixture
    mkdir -p "$1/DEBIAN" "$doc"
    cp packaging/debian/copyright "$doc/"
    sed '1s/^pole /pole-fixture /' packaging/debian/changelog | gzip -9n >"$doc/changelog.gz"
    printf '%s\n' "Package: pole-fixture" "Version: $(project_version)" "Architecture: all" \
        "$(grep '^Maintainer: ' packaging/debian/control)" "Installed-Size: 8" \
        "Section: utils" "Priority: optional" "Description: a package that the CI lints" \
        " It holds nothing but its documentation." >"$1/DEBIAN/control"
    chmod -R go-w "$1"
    quietly dpkg-deb --root-owner-group -b "$1" "$1.deb"
}

# The runner's own fixture: a row that goes on after a command that failed.
needs_unchecked() { :; }
row_unchecked() {
    false
    echo "went on after a failed command"
}
