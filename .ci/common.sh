# Helpers of the CI scripts, sourced by each of them: a scratch directory
# that is removed on exit, and commands whose output is kept back unless
# they fail. The sourcing script must not set its own EXIT trap.

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

gate() {
    printf '\n==== %s\n' "$*"
}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Runs a command with its output in a log, which is shown whole only when
# the command fails.
quietly() {
    if ! "$@" >"$scratch/log" 2>&1; then
        cat "$scratch/log"
        fail "$*"
    fi
}

# The same, and when the command passes, shows the log's lines that match
# the pattern in the first argument.
summarised() {
    local pattern=$1
    shift
    quietly "$@"
    grep -E "$pattern" "$scratch/log" || true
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
        quietly apt-get update
        touch "$scratch/apt-updated"
    fi
    quietly apt-get install -y --no-install-recommends "${missing[@]}"
}

# The test summary that CTest prints last.
tests_summary='tests passed|tests failed'
