# Helpers of the CI scripts, sourced by each of them: a scratch directory
# that is removed on exit, and commands whose output is kept back unless
# they fail. This file owns the EXIT trap: a script that needs something
# done on exit gives it to at_exit.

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

# Installs those of the Debian packages named that are not installed yet.
install_missing() {
    local package missing=()
    for package in "$@"; do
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

# A Linux program may name as needed shared libraries only the C library,
# given as the second argument (libc.so.6 by default), and its own
# interpreter, the dynamic loader, which is loaded anyway.
needs_only_libc() {
    local program=$1 libc=${2:-libc.so.6} interpreter needed library
    [[ -f $program ]] || fail "$program was not built"
    interpreter=$(readelf -lW "$program" | sed -n 's/.*program interpreter: \(.*\)\]/\1/p')
    [[ -n $interpreter ]] || fail "$program names no interpreter"
    needed=$(readelf -dW "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    grep -qx "$libc" <<<"$needed" || fail "$program does not name $libc"
    for library in $needed; do
        [[ $library == "$libc" || $library == "${interpreter##*/}" ]] ||
            fail "$program needs $library, besides $libc and its loader"
    done
    echo "$program needs only" $needed
}

# The test summary that CTest prints last.
tests_summary='tests passed|tests failed'
