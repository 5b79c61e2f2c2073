# The rows of .ci/run, sourced by it: for each kind of row, needs_KIND prints the Debian
# packages that such a row needs, and row_KIND runs it, each with the row's arguments. A row
# runs in a shell of its own, with errexit, from the checkout's root, after what it needs is
# installed, and fails by exiting with a status other than 0. Every row builds in trees that no
# other row writes.
. .ci/common.sh

# What most rows build with.
base_packages="git cmake ninja-build g++ python3"

needs_test() { echo "$base_packages libgtest-dev"; }
row_test() {
    summarised "$tests_summary" cmake --workflow --preset test
}

needs_clang() { echo "$base_packages clang libgtest-dev"; }
row_clang() {
    summarised "$tests_summary" cmake --workflow --preset clang
}

needs_sanitize() { echo "$base_packages clang libclang-rt-dev libgtest-dev"; }
row_sanitize() {
    # Built afresh, so that what is checked below is this build and no earlier one.
    rm -rf build/sanitize
    summarised "$tests_summary" cmake --workflow --preset sanitize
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
    clang-format --dry-run --Werror "${sources[@]}"
    echo "all ${#sources[@]} C++ files formatted"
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

needs_hardening() { echo "$base_packages devscripts binutils"; }
row_hardening() {
    quietly cmake --preset default
    quietly cmake --build --preset default
    local pole=build/default/pole
    [[ -x $pole ]] || fail "$pole was not built"
    # PIE, stack protector, fortified functions, RELRO and immediate binding must all be found.
    # Control-flow protection is used only where the linked program keeps its marking
    # (cmake/hardening.cmake), which on Debian 12 it cannot.
    summarised ':' hardening-check --nocfprotection "$pole"
    readelf -lW "$pole" | grep -q 'GNU_STACK .* RW ' || fail "$pole has an executable stack"
    echo "non-executable stack: yes"
}

# The number of tests that the build in the directory given registers with the label given.
tests_labelled() {
    ctest --test-dir "$1" --show-only=json-v1 -L "^$2\$" |
        python3 -c 'import json, sys; print(len(json.load(sys.stdin)["tests"]))'
}

needs_plain() { echo "$base_packages libgtest-dev"; }
row_plain() {
    # None uses the builder's flags alone, as Debian's packages are built.
    local type build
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
        summarised "$tests_summary" ctest --test-dir "$build" --no-tests=error
        (($(tests_labelled "$build" $kept) > 0)) || fail "without $missing, the $kept tests are lost"
        (($(tests_labelled "$build" $left_out) == 0)) ||
            fail "without $missing, the $left_out tests, which need it, are kept"
        echo "without $missing: $(tests_labelled "$build" $kept) $kept tests, no $left_out test"
    done
    if cmake --preset test -B "$scratch/test-without-gtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        >"$scratch/preset.log" 2>&1 || ! grep -q GoogleTest "$scratch/preset.log"; then
        cat "$scratch/preset.log"
        fail "the test preset without GoogleTest did not stop, naming it"
    fi
    echo "the test preset without GoogleTest stops, naming it"
}

needs_debian() { echo "$base_packages debootstrap lintian blhc"; }
row_debian() {
    .ci/debian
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
    "$prefix/bin/pole" >"$scratch/report"
    check_report "$scratch/report"
    page="$prefix/share/man/man1/pole.1"
    if ! MANWIDTH=80 man --warnings -l "$page" >"$scratch/man" 2>"$scratch/man-warnings" ||
        [[ -s "$scratch/man-warnings" ]] || ! grep -q 'EXIT STATUS' "$scratch/man"; then
        cat "$scratch/man-warnings"
        fail "the manual page does not render cleanly"
    fi
    echo "installed pole, which prints a right report, and its manual page, which renders"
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
    echo "$base_packages build-essential debhelper libgtest-dev lintian debootstrap"
}
row_package() {
    .ci/package
}

# The static programs' tarballs and the image, made in a clone of their own (image_clone).
needs_image() {
    echo "$base_packages $(needs_musl x86_64 -) $(needs_musl aarch64 qemu-aarch64) buildah podman runc"
}
row_image() {
    .ci/image
}

# unzip's zipinfo gives diffoscope its account of a zip's entries.
needs_reproduce() {
    echo "$base_packages build-essential debhelper libgtest-dev g++-mingw-w64-x86-64-posix" \
        "$(needs_musl x86_64 -) $(needs_musl aarch64 -) buildah reprotest diffoscope-minimal" \
        "disorderfs fuse faketime unzip"
}
row_reproduce() {
    .ci/reproduce
}

needs_dist() { echo "$base_packages libgtest-dev"; }
row_dist() {
    summarised "distcheck:|Wrote" cmake --workflow --preset dist
}

# Configures, builds and tests a test preset, then builds the program alone with the matching
# release preset.
build_and_test() {
    local preset=$1
    summarised "$tests_summary" cmake --workflow --preset "$preset"
    quietly cmake --preset "$preset-release"
    quietly cmake --build --preset "$preset-release"
}

needs_libcxx() { echo "$base_packages clang libc++-dev libc++abi-dev googletest valgrind"; }
row_libcxx() {
    build_and_test libcxx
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
    build_and_test mingw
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
        summarised "$tests_summary" cmake --workflow --preset cross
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
    x86_64) echo "musl-dev musl" ;;
    aarch64) echo "musl-dev:arm64 musl:arm64 libgcc-12-dev-arm64-cross qemu-user" ;;
    esac
}
# Tests the target's dynamic build, then makes its static release and its tarball, and checks
# the program from the tarball: static, and printing a right report with an empty environment,
# under the emulator where there is one. The x86_64 one runs, too, in a root that holds nothing
# but it.
row_musl() {
    local arch=$1 emulator=$2 top tarball run=()
    [[ $emulator == - ]] || run=("$emulator")
    summarised "$tests_summary" cmake --workflow --preset "musl-$arch"
    quietly cmake --workflow --preset "musl-$arch-release"
    top=pole-$(project_version)-$arch-linux-musl
    tarball=build/musl-$arch-release/$top.tar.gz
    [[ -f $tarball ]] || fail "$tarball was not made"
    mkdir "$scratch/musl"
    tar -xzf "$tarball" -C "$scratch/musl"
    [[ $(cd "$scratch/musl" && find . -type f | sort | tr '\n' ' ') == \
        "./$top/LICENSE ./$top/README.md ./$top/doc/pole.1 ./$top/pole " ]] ||
        fail "$tarball holds: $(cd "$scratch/musl" && find . | sort | tr '\n' ' ')"
    .ci/links "$scratch/musl/$top/pole"
    env -i "${run[@]}" "$scratch/musl/$top/pole" >"$scratch/musl/report"
    check_report "$scratch/musl/report"
    if [[ $emulator == - ]]; then
        mkdir "$scratch/musl/root"
        cp "$scratch/musl/$top/pole" "$scratch/musl/root/"
        chroot "$scratch/musl/root" /pole >"$scratch/musl/root-report"
        check_report "$scratch/musl/root-report"
        echo "the program alone in an empty root prints a right report"
    fi
}

# Another C++ compiler: the command, and the Debian package that has it.
needs_compiler() { echo "$base_packages $2 libgtest-dev"; }
row_compiler() {
    export POLE_CXX=$1
    build_and_test compiler
    .ci/links "build/compiler/$1-release/pole"
}
