# Helpers of the CI scripts, sourced by each of them: a scratch directory
# that is removed on exit, commands whose output is kept back unless they
# fail, the checks of a program and its report, and the cap on parallel
# work. This file owns the EXIT trap: a script that needs something done on
# exit gives it to at_exit.

scratch=$(mktemp -d)
exit_commands=()

# Runs a command when the script exits, however it ends, before the scratch
# directory is removed; the last one given runs first.
at_exit() {
    exit_commands=("$*" "${exit_commands[@]}")
}

on_exit() {
    local command
    for command in "${exit_commands[@]}"; do
        eval "$command" || true
    done
    rm -rf "$scratch"
}
trap on_exit EXIT

gate() {
    printf '\n==== %s\n' "$*"
}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Runs a command with its output in a log of this process's own, which is
# shown whole only when the command fails.
quietly() {
    local log=$scratch/log.$BASHPID
    if ! "$@" >"$log" 2>&1; then
        cat "$log"
        fail "$*"
    fi
}

# The same, and when the command passes, shows the log's lines that match
# the pattern in the first argument.
summarised() {
    local pattern=$1
    shift
    local log=$scratch/log.$BASHPID
    quietly "$@"
    grep -E "$pattern" "$log" || true
}

# Installs those of the Debian packages named that are not installed yet. A
# package for another processor, named as package:architecture, comes
# through multiarch, which must know that architecture before the package
# lists are read.
install_missing() {
    local package missing=()
    for package in "$@"; do
        if [[ $package == *:* ]] &&
            ! dpkg --print-foreign-architectures | grep -qx "${package#*:}"; then
            dpkg --add-architecture "${package#*:}"
            rm -f "$scratch/apt-updated"
        fi
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if ((${#missing[@]} == 0)); then
        echo "all present"
        return
    fi
    echo "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # The package lists are read once per run.
    if [[ ! -e $scratch/apt-updated ]]; then
        quietly apt-get -o DPkg::Lock::Timeout=600 update
        touch "$scratch/apt-updated"
    fi
    quietly apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
}

# That the report in the file named first is right, as the oracle of the
# end-to-end tests checks it; with --windows, with CRLF line ends.
check_report() {
    python3 tests/zprava.py "${@:2}" "$1" || fail "the report in $1 is not right"
}

# Has lintian check the Debian package named, pedantic and with information
# tags. lintian warns when it runs as root, so it runs as nobody, in a
# directory that nobody may enter, on a copy that nobody may read.
lint() {
    install -m 644 "$1" "$scratch/"
    chmod 755 "$scratch"
    (cd "$scratch" && setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$scratch" \
        lintian --pedantic --display-info --fail-on error,warning,info,pedantic "${1##*/}") ||
        fail "lintian"
    echo "lintian, pedantic and with information tags: nothing to report"
}

# POLE_JOBS caps how many compilers and tests the CI runs at once; it defaults
# to the number of cores. The builds and the tests of one script take it from
# CMake's and CTest's own variables; .ci/matrix shares it among its legs.
POLE_JOBS=${POLE_JOBS:-$(nproc)}
[[ $POLE_JOBS =~ ^[1-9][0-9]*$ ]] || { echo "POLE_JOBS must be a count, not '$POLE_JOBS'" >&2; exit 2; }
export POLE_JOBS CMAKE_BUILD_PARALLEL_LEVEL=$POLE_JOBS CTEST_PARALLEL_LEVEL=$POLE_JOBS

# The test summary that CTest prints last.
tests_summary='tests passed|tests failed'
