# Helpers of the CI, sourced by .ci/run and its rows: a scratch directory that is removed on
# exit, commands whose output is kept back unless they fail, the one way to install Debian's
# packages, the cached tarballs of Debian roots, the project's version, the checks of a report,
# of a package and of the tests that a build ran, and the cap on parallel work.
# This file owns the EXIT trap: a row that needs something done on exit gives it to at_exit.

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
    # Never into another file system mounted inside it.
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

# The workflow of the test preset given: configures afresh, so that no cache of an earlier
# configure keeps options that the preset no longer gives, builds and runs the tests, as many at
# once as the row's share of POLE_JOBS, which the preset's own number of jobs would override.
tested() {
    quietly cmake --preset "$1" --fresh
    quietly cmake --build --preset "$1"
    summarised "$tests_summary" ctest --preset "$1" -j "$POLE_JOBS"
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

# The checks of a build's outputs, which tests/CMakeLists.txt registers as tests where they
# are properties of a build (tests/sestaveni.py).
sestaveni() {
    python3 -B tests/sestaveni.py "$@"
}

# The version that project() gives in CMakeLists.txt.
project_version() {
    sed -n 's/^project(pole VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt
}

# The tarball of a minimal Debian root, which autopkgtest and piuparts start from.
minbase_tarball() {
    cached_tarball "$codename-minbase.tgz" --variant=minbase
}

# Has piuparts install and purge the package named in a fresh root, and find nothing left. It
# needs root, and mounts what it needs in a mount namespace of its own, whose mounts end with it.
installed_and_purged() {
    local base
    base=$(minbase_tarball)
    quietly unshare --mount --propagation private \
        piuparts --basetgz="$base" --distribution="$codename" "$1"
    echo "piuparts: installed and purged $1 in a fresh root, with nothing left"
}

# That the report in the file named first is right, as the oracle of the end-to-end tests
# checks it; with --windows, with CRLF line ends.
check_report() {
    python3 tests/zprava.py "${@:2}" "$1" || fail "the report in $1 is not right"
}

# Has lintian check the Debian packages named, binary packages and source packages, whose other
# files are named too, pedantic and with information tags. lintian warns when it runs as root,
# so it runs as nobody, in a directory that nobody may enter, on copies that nobody may read.
lint() {
    local file packages=()
    mkdir -m 755 "$scratch/lint"
    for file in "$@"; do
        install -m 644 "$file" "$scratch/lint/"
        [[ $file != *.@(deb|dsc) ]] || packages+=("${file##*/}")
    done
    chmod 755 "$scratch"
    (cd "$scratch/lint" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env HOME="$scratch/lint" lintian --pedantic --display-info \
        --fail-on error,warning,info,pedantic "${packages[@]}") || fail "lintian"
    rm -r "$scratch/lint"
    echo "lintian, pedantic and with information tags, on ${packages[*]}: nothing to report"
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

# Fails unless CTest's JUnit file in the build directory given shows every test that the build
# registers, as the command given lists them, passed, or skipped as the build itself expects.
tests_accounted() {
    "${@:2}" >"$scratch/registered.json"
    sestaveni accounted "$1/junit.xml" "$scratch/registered.json" ||
        fail "the tests of $1 are not as expected"
}

# tests_accounted for a build that CTest on this machine lists.
ctest_accounted() {
    tests_accounted "$1" ctest --test-dir "$1" --show-only=json-v1
}

# Fails unless every unit and end-to-end test of the build in the directory given runs under the
# emulator named.
ran_under() {
    ctest --test-dir "$1" --show-only=json-v1 >"$scratch/emulated.json"
    sestaveni emulated "$scratch/emulated.json" "$2"
}

# Fails unless the build in the directory given registers each test named after it.
has_tests() {
    local name listed
    listed=$(ctest --test-dir "$1" -N)
    for name in "${@:2}"; do
        grep -qE "Test +#[0-9]+: $name\$" <<<"$listed" || fail "$1 has no test $name"
    done
    (($# == 1)) || echo "$1 has the tests ${*:2}"
}

# POLE_JOBS caps how many compilers and tests the CI runs at once; it defaults to the number of
# cores. Each row's builds and tests take it from CMake's and CTest's own variables; .ci/run
# shares it among the rows it runs at once.
POLE_JOBS=${POLE_JOBS:-$(nproc)}
[[ $POLE_JOBS =~ ^[1-9][0-9]*$ ]] || { echo "POLE_JOBS must be a count, not '$POLE_JOBS'" >&2; exit 2; }
export POLE_JOBS CMAKE_BUILD_PARALLEL_LEVEL=$POLE_JOBS CTEST_PARALLEL_LEVEL=$POLE_JOBS
