# Helpers of the CI, sourced by .ci/run and its rows: a scratch directory that is removed on
# exit, commands whose output is kept back unless they fail, the test presets' workflow, the one
# way to install Debian's packages, the cached tarballs of Debian roots, the project's version,
# and the cap on parallel work. The checks of what the rows make are tests/sestaveni.py's.
# This file sets the EXIT trap; a row that needs more done on exit sets its own, which ends with
# on_exit.

scratch=$(mktemp -d)
# Never into another file system mounted inside it.
on_exit() {
    rm -rf --one-file-system "$scratch"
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

# The workflow of the test preset given, whose build tree is the directory given: configures
# afresh, so that no cache of an earlier configure keeps options that the preset no longer
# gives, builds and runs the tests, as many at once as the row's share of POLE_JOBS, which the
# preset's own number of jobs would override; then every test must be accounted for.
tested() {
    quietly cmake --preset "$1" --fresh
    quietly cmake --build --preset "$1"
    summarised "$tests_summary" ctest --preset "$1" -j "$POLE_JOBS"
    sestaveni accounted "$2"
}

# Installs the Debian packages named that are missing, with what they need but not what they
# recommend. Where none is missing it calls no apt-get, so that a user who is not root runs the
# CI on a machine that has them all; for such a user, it stops, naming the missing ones. apt-get
# leaves what is installed as it is; where the lists are too old to fetch a package, they are
# read anew and it is tried again. A package for another processor, named package:architecture,
# comes through multiarch, which must know that architecture first.
install_packages() {
    local package architecture missing=()
    for package in "$@"; do
        architecture=${package#*:}
        [[ $package == *:* ]] || architecture="$(dpkg --print-architecture)|all"
        dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$package" 2>/dev/null |
            grep -qE "^installed ($architecture)\$" || missing+=("$package")
    done
    if ((${#missing[@]} == 0)); then
        echo "installed already: $*"
        return
    fi
    ((EUID == 0)) || fail "these packages are missing: ${missing[*]}; as root, install them with" \
        "apt-get install --no-install-recommends ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    for package in "${missing[@]}"; do
        if [[ $package == *:* ]] &&
            ! dpkg --print-foreign-architectures | grep -qx "${package#*:}"; then
            dpkg --add-architecture "${package#*:}"
            echo "added the dpkg architecture ${package#*:}"
        fi
    done
    local install=(apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends --no-upgrade
                   "${missing[@]}")
    if ! "${install[@]}" >"$scratch/apt.log" 2>&1; then
        echo "reading the package lists"
        quietly apt-get -o DPkg::Lock::Timeout=600 update
        quietly "${install[@]}"
    fi
    echo "installed: ${missing[*]}"
}

# Makes a clone of the checkout's HEAD in the directory given, with the work tree's uncommitted
# changes to tracked files, for a row that builds in trees of its own.
clone_work_tree() {
    git diff HEAD --binary >"$scratch/changes"
    quietly git clone --quiet --no-local . "$1"
    [[ ! -s $scratch/changes ]] || quietly git -C "$1" apply --binary "$scratch/changes"
}

# The checks of what a row makes, which tests/CMakeLists.txt registers as tests too where they
# are properties of a build (tests/sestaveni.py).
sestaveni() {
    python3 -B tests/sestaveni.py "$@" || fail "sestaveni.py $1"
}

# The version that project() gives in CMakeLists.txt.
project_version() {
    sed -n 's/^project(pole VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt
}

# Adds a subordinate id range for the user who runs the CI, as root, where there is none, above
# every range given so far, for the tools that make roots in user namespaces; or, for another
# user, stops, naming the range missing and the command that adds it.
subordinate_ids() {
    local user start
    user=$(id -un)
    if grep -q "^$user:" /etc/subuid && grep -q "^$user:" /etc/subgid; then
        return
    fi
    start=$(awk -F: '$2 + $3 > end { end = $2 + $3 } END { print (end > 100000 ? end : 100000) }' \
        /etc/subuid /etc/subgid)
    ((EUID == 0)) || fail "$user has no subordinate id range in /etc/subuid and /etc/subgid:" \
        "as root, run usermod --add-subuids $start-$((start + 65535))" \
        "--add-subgids $start-$((start + 65535)) $user"
    usermod --add-subuids "$start-$((start + 65535))" --add-subgids "$start-$((start + 65535))" \
        "$user"
    echo "added the subordinate ids $start to $((start + 65535)) for $user"
}

# The Debian release that this machine runs, of which the CI makes its Debian roots.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

# Makes the tarball NAME of a Debian root in the user's cache once, with mmdebstrap and the
# options given, and prints its path. It is made under a lock, so that a second run waits for
# it rather than make it again, and under another name, renamed only when it is whole.
cached_tarball() {
    local cache=${XDG_CACHE_HOME:-$HOME/.cache}/pole-ci name=$1 part
    shift
    mkdir -p "$cache"
    part=$cache/part-$name
    (
        flock 9
        if [[ ! -e $cache/$name ]]; then
            echo "making $cache/$name" >&2
            rm -f "$part"
            quietly mmdebstrap --mode=unshare "$@" "$codename" "$part" >&2
            mv "$part" "$cache/$name"
        fi
    ) 9>"$cache/$name.lock"
    echo "$cache/$name"
}

# POLE_JOBS caps how many compilers and tests the CI runs at once; it defaults to the number of
# cores. Each row's builds and tests take it from CMake's and CTest's own variables; .ci/run
# shares it among the rows it runs at once.
POLE_JOBS=${POLE_JOBS:-$(nproc)}
[[ $POLE_JOBS =~ ^[1-9][0-9]*$ ]] || { echo "POLE_JOBS must be a count, not '$POLE_JOBS'" >&2; exit 2; }
export POLE_JOBS CMAKE_BUILD_PARALLEL_LEVEL=$POLE_JOBS CTEST_PARALLEL_LEVEL=$POLE_JOBS
