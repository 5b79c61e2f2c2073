# Helpers of the CI, sourced by each of its scripts: a scratch directory that is removed on
# exit, commands whose output is kept back unless they fail, the one way to install Debian's
# packages, the cached Debian roots, the project's version, the checks of a report and of a
# package, and the cap on parallel work. This file owns the EXIT trap: a script that needs
# something done on exit gives it to at_exit.

scratch=$(mktemp -d)
# The commands that at_exit was given, their words one after another, and how many each has.
exit_words=()
exit_lengths=()

# Runs a command when the script exits, however it ends, before the scratch directory is
# removed; the last one given runs first.
at_exit() {
    exit_lengths+=($#)
    exit_words+=("$@")
}

on_exit() {
    local i end=${#exit_words[@]}
    for ((i = ${#exit_lengths[@]} - 1; i >= 0; i--)); do
        end=$((end - exit_lengths[i]))
        "${exit_words[@]:end:exit_lengths[i]}" || true
    done
    rm -rf "$scratch"
}
trap on_exit EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Runs a command with its output in a log of this process's own, which is shown whole only when
# the command fails.
quietly() {
    local log=$scratch/log.$BASHPID
    if ! "$@" >"$log" 2>&1; then
        cat "$log"
        fail "$*"
    fi
}

# The same, and when the command passes, shows the log's lines that match the pattern in the
# first argument, for the reader: whether it passed is its exit status alone.
summarised() {
    local pattern=$1
    shift
    local log=$scratch/log.$BASHPID
    quietly "$@"
    grep -E "$pattern" "$log" || true
}

# The lines of CTest's summary, shown by summarised.
tests_summary='tests passed|tests failed|\(Skipped\)'

# Installs the Debian packages named, with what they need but not what they recommend. apt-get
# leaves what is installed as it is, so a machine that has them all needs no package lists;
# where one is missing, or the lists are too old to fetch it, they are read anew and it is tried
# again. A package for another processor, named package:architecture, comes through multiarch,
# which must know that architecture first.
install_packages() {
    local package
    export DEBIAN_FRONTEND=noninteractive
    for package in "$@"; do
        if [[ $package == *:* ]] &&
            ! dpkg --print-foreign-architectures | grep -qx "${package#*:}"; then
            dpkg --add-architecture "${package#*:}"
        fi
    done
    local install=(apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends --no-upgrade
                   "$@")
    if ! "${install[@]}" >"$scratch/apt.log" 2>&1; then
        echo "reading the package lists"
        quietly apt-get -o DPkg::Lock::Timeout=600 update
        quietly "${install[@]}"
    fi
    echo "installed: $*"
}

# Makes a clone of the checkout's HEAD in the directory given, with the work tree's uncommitted
# changes to tracked files, for a row that builds in trees of its own.
clone_work_tree() {
    git diff HEAD --binary >"$scratch/changes"
    quietly git clone --quiet --no-local . "$1"
    [[ ! -s $scratch/changes ]] || quietly git -C "$1" apply --binary "$scratch/changes"
}

# The version that project() gives in CMakeLists.txt.
project_version() {
    sed -n 's/^project(pole VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt
}

# Makes the Debian root NAME in the user's cache, once, with the command given, which makes it
# in the directory that ends its arguments, and prints its path. It is made under a temporary
# name and renamed when it is complete, so that an interrupted run leaves no root that looks
# whole; what such a run left is removed. Every run works on a fresh copy of it.
cached_root() {
    local name=$1 cache=${XDG_CACHE_HOME:-$HOME/.cache}/pole-ci new
    shift
    if [[ ! -e $cache/$name/.complete ]]; then
        echo "making $cache/$name" >&2
        rm -rf "${cache:?}/$name" "$cache/$name".new.*
        mkdir -p "$cache"
        new=$(mktemp -d "$cache/$name.new.XXXXXX")
        "$@" "$new" >&2
        touch "$new/.complete"
        mv "$new" "$cache/$name"
    fi
    echo "$cache/$name"
}

# That the report in the file named first is right, as the oracle of the end-to-end tests
# checks it; with --windows, with CRLF line ends.
check_report() {
    python3 tests/zprava.py "${@:2}" "$1" || fail "the report in $1 is not right"
}

# Has lintian check the Debian package named, pedantic and with information tags. lintian warns
# when it runs as root, so it runs as nobody, in a directory that nobody may enter, on a copy
# that nobody may read.
lint() {
    install -m 644 "$1" "$scratch/"
    chmod 755 "$scratch"
    (cd "$scratch" && setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$scratch" \
        lintian --pedantic --display-info --fail-on error,warning,info,pedantic "${1##*/}") ||
        fail "lintian"
    echo "lintian, pedantic and with information tags: nothing to report"
}

# POLE_JOBS caps how many compilers and tests the CI runs at once; it defaults to the number of
# cores. Each script's builds and tests take it from CMake's and CTest's own variables; .ci/run
# shares it among the rows it runs at once.
POLE_JOBS=${POLE_JOBS:-$(nproc)}
[[ $POLE_JOBS =~ ^[1-9][0-9]*$ ]] || { echo "POLE_JOBS must be a count, not '$POLE_JOBS'" >&2; exit 2; }
export POLE_JOBS CMAKE_BUILD_PARALLEL_LEVEL=$POLE_JOBS CTEST_PARALLEL_LEVEL=$POLE_JOBS
