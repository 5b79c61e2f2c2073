#!/usr/bin/env python3
"""Checks of what a build makes: its properties, which tests/CMakeLists.txt registers as tests of
the builds that have them, and the release files, packages, logs and lists of tests that the CI's
rows make (.ci/rows.sh). Each exits 0 when what it checks holds, else 1, saying on standard error
what is wrong; tests/kontroly_test.py gives each inputs that it must refuse.

Usage:
  sestaveni.py elf READELF PROGRAM
      PROGRAM is position-independent, with RELRO, immediate binding, and a stack that is not
      executable, as READELF, the toolchain's readelf, shows its headers.
  sestaveni.py options COMPILE_COMMANDS SOURCES OPTION...
      every compile command in COMPILE_COMMANDS of a file in the directory SOURCES carries each
      OPTION, as a word of its own.
  sestaveni.py sanitizers NM LIBRARY
      LIBRARY calls both AddressSanitizer and UndefinedBehaviorSanitizer, as NM lists it.
  sestaveni.py install CMAKE BUILD PREFIX [MAN]
      `CMAKE --install BUILD --prefix PREFIX` installs the program, its manual page and its
      licence and README, and nothing else; with MAN, man-db's man, the page renders with
      neither a warning nor a missing section.
  sestaveni.py links READELF PROGRAM [LIBC]
      the Linux PROGRAM loads either nothing, being static, or the C library LIBC alone
      (libc.so.6 by default) beside its own interpreter. The interpreter, the dynamic loader, is
      loaded anyway, and on several targets glibc keeps the stack protector's guard in it, so
      the program names it there.
  sestaveni.py imports OBJDUMP PROGRAM
      the Windows PROGRAM imports only KERNEL32 and the system's C runtime, and ADVAPI32, another
      part of Windows itself, whose random numbers the stack protector's guard value is drawn
      from.
  sestaveni.py tarball TARBALL TOP [EMULATOR]
      the static program's TARBALL holds the prefix TOP/: bin/pole, its manual page, and its
      licence and README under share/doc/pole, and nothing else. Its program loads what links
      allows, and prints a right report with an empty environment, under EMULATOR where one is
      given, and else alone in an empty root too, where only a static program runs.
  sestaveni.py zip ZIP TOP [WINE]
      the Windows ZIP holds TOP/ with pole.exe, and LICENSE.txt and README.txt, whose every line
      ends with CRLF, and nothing else; with WINE, its program prints a right report with
      Windows line ends under it.
  sestaveni.py sums DIRECTORY PATTERN
      DIRECTORY/SHA256SUMS checks, and lists exactly the release files there that the shell
      PATTERN names.
  sestaveni.py image ARCHIVE VERSION TARBALL EMULATOR
      podman loads the OCI ARCHIVE as localhost/pole:VERSION, whose program, run by its name,
      prints a right report and exits 0. The archive's index lists linux/amd64 and linux/arm64,
      each with one layer; the arm64 image's program is the one of the static TARBALL, byte for
      byte, and prints a right report under EMULATOR, since this machine cannot run an arm64
      image: no binfmt_misc handler is registered here.
  sestaveni.py accounted BUILD [LISTING]
      CTest's JUnit file BUILD/junit.xml shows every test that the build registers, as CTest
      lists them (or its JSON LISTING of them), passed, or skipped as that build expects
      (tests/CMakeLists.txt): no test is left unrun, none runs unregistered, and no test's
      result is decided by a pattern over its output but a skip that its build expects.
  sestaveni.py emulated BUILD EMULATOR
      every unit and end-to-end test that the build registers runs the program under EMULATOR,
      as the command's first word or the end-to-end tests' first --emulator.
  sestaveni.py registers BUILD NAME...
      the build registers a test of each NAME.
  sestaveni.py labelled BUILD KEPT LEFT_OUT
      the build registers tests labelled KEPT, and none labelled LEFT_OUT.
  sestaveni.py compiler BUILD PACKAGE
      the build's C++ compiler, as CMake found its version, is the one of the Debian PACKAGE:
      its upstream version, without epoch or Debian revision. The compiler's own --version
      would follow a fault in the command that the build was given.
  sestaveni.py block GUIDE NAME [PREFIX]
      prints the commands of the block of GUIDE that the line "<!-- ci: NAME -->" stands above,
      so that the CI runs what a reader of the guide runs; with PREFIX, that prefix in place of
      the block's own, ~/.local or /usr/local, which the block must then name, and name no other
      place.
  sestaveni.py installs GUIDE KIND DIRECTORY
      GUIDE's blocks KIND-install-user and KIND-install-all, each run in DIRECTORY with a
      scratch prefix in place of its own, install pole there: the PATH finds PREFIX/bin/pole,
      which prints a right report, and man finds its page; then the blocks KIND-remove-user and
      KIND-remove-all leave the prefix as it was before, modes included. For one user, the
      prefix does not exist beforehand, as a ~/.local may not; for all users, it holds what a
      fresh Debian's /usr/local does of the directories that pole uses, bin and share/man, with
      a mode that tar's would differ from.
  sestaveni.py releases GUIDE
      prints the release files that GUIDE's section "Releases" says each command makes ("This
      makes" or "They make" a path under build/), and the SHA256SUMS beside each, as shell
      patterns, a <placeholder> standing for any text.
  sestaveni.py debian-flags LOG
      every compile line of src/ in the Debian package's build LOG carries only dpkg-buildflags'
      flags, -std=c++20, -fno-exceptions and -MD.
  sestaveni.py sbuild LOG check|nocheck
      sbuild's LOG of the package's build shows its upstream install, without a copyright or a
      changelog for dh to clash with, and the compile lines that debian-flags accepts. With
      check, the root held the tests' tools, libgtest-dev and python3, and the JUnit file and
      the list of tests that the log holds between its "====" marks account for every test;
      with nocheck, the root held neither, and no test ran.
  sestaveni.py lint PACKAGE...
      lintian, pedantic and with information tags, finds nothing in the binary and source
      packages named, whose other files are named too. lintian warns when it runs as root, so
      root has it run as nobody, on copies that nobody may read.
  sestaveni.py needs CACHE TRACE PACKAGE...
      every program that strace's TRACE of execve shows started, where a Debian package has it,
      comes from the PACKAGEs, from what they depend on, or from what every Debian has
      (Essential, of priority required, or apt), so that what the trace ran runs on a fresh
      machine with those packages too. APT's cache of packages is kept in the directory CACHE:
      where APT keeps none, as in Debian's container images, each call would make it anew, in
      about 2 s, and APT makes it anew where it no longer matches what is installed.
"""

import fnmatch
import glob
import hashlib
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from xml.etree import ElementTree

import zprava


# What an installation prefix holds of pole, from cmake --install and in the static tarball.
PREFIX_FILES = ["bin/pole", "share/doc/pole/LICENSE", "share/doc/pole/README.md",
                "share/man/man1/pole.1"]


def output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def right_report(command, windows=False, **options):
    """Runs the command, which must exit 0 having printed a right report."""
    try:
        zprava.check(zprava.decode(subprocess.run(command, check=True, capture_output=True,
                                                  **options).stdout, windows))
    except (zprava.WrongReport, UnicodeDecodeError) as fault:
        sys.exit(f"{' '.join(command)}: not a right report: {fault}")


def tests_of(build):
    """The tests that the build in the directory given registers, as CTest lists them."""
    return json.loads(output("ctest", "--test-dir", build, "--show-only=json-v1"))["tests"]


def labels_of(test):
    return [value for prop in test.get("properties", []) if prop["name"] == "LABELS"
            for value in prop["value"]]


def elf(readelf, program):
    segments = output(readelf, "-lW", program)
    dynamic = output(readelf, "-dW", program)
    flags = {name: set(words.replace("Flags:", "").split())
             for name, words in re.findall(r"\((FLAGS|FLAGS_1)\)\s+(.*)", dynamic)}
    stack = [line.split()[6] for line in segments.splitlines() if line.split()[:1] == ["GNU_STACK"]]
    faults = []
    if "Elf file type is DYN" not in segments or "PIE" not in flags.get("FLAGS_1", ()):
        faults.append("is not position-independent")
    if not re.search(r"^\s*GNU_RELRO\s", segments, re.MULTILINE):
        faults.append("has no RELRO segment")
    if "BIND_NOW" not in flags.get("FLAGS", ()) and "NOW" not in flags.get("FLAGS_1", ()):
        faults.append("does not bind immediately")
    if stack != ["RW"]:
        faults.append(f"has a stack segment with the flags {stack}, not RW")
    if faults:
        sys.exit(f"{program} " + "; ".join(faults))
    print(f"{program}: position-independent, RELRO, immediate binding, a stack not executable")


def options(path, sources, *wanted):
    with open(path, encoding="utf-8") as commands:
        units = [unit for unit in json.load(commands)
                 if os.path.dirname(unit["file"]) == os.path.normpath(sources)]
    if not units:
        sys.exit(f"{path} holds no command of a file in {sources}")
    for unit in units:
        words = shlex.split(unit["command"])
        missing = [option for option in wanted if option not in words]
        if missing:
            sys.exit(f"{unit['file']} is compiled without {' '.join(missing)}")
    print(f"{len(units)} units of {sources} compiled with {' '.join(wanted)}")


def sanitizers(nm, library):
    undefined = output(nm, "-u", library)
    for runtime, prefix in (("AddressSanitizer", "__asan_"),
                            ("UndefinedBehaviorSanitizer", "__ubsan_handle_")):
        if not re.search(rf"\s{prefix}", undefined):
            sys.exit(f"{library} has no {runtime} calls")
    print(f"{library} calls AddressSanitizer and UndefinedBehaviorSanitizer")


def install(cmake, build, prefix, man=None):
    shutil.rmtree(prefix, ignore_errors=True)
    output(cmake, "--install", build, "--prefix", prefix)
    files = sorted(os.path.relpath(os.path.join(directory, name), prefix)
                   for directory, _, names in os.walk(prefix) for name in names)
    if files != PREFIX_FILES:
        sys.exit(f"cmake --install installed {files}, not {PREFIX_FILES}")
    print(f"cmake --install installed {' '.join(files)}")
    if man:
        page = subprocess.run([man, "--warnings", "-l", f"{prefix}/share/man/man1/pole.1"],
                              capture_output=True, text=True, check=False,
                              env=dict(os.environ, MANWIDTH="80"))
        if page.returncode or page.stderr or "EXIT STATUS" not in page.stdout:
            sys.exit(f"the manual page does not render cleanly (status {page.returncode}):\n"
                     f"{page.stderr}")
        print("its manual page renders, without a warning")


def links(readelf, program, libc="libc.so.6"):
    interpreter = re.findall(r"program interpreter: (.*)\]", output(readelf, "-lW", program))
    needed = re.findall(r"\(NEEDED\).*\[(.*)\]", output(readelf, "-dW", program))
    if not interpreter and not needed:
        print(f"{program} is static: it needs no shared library")
        return
    if not interpreter:
        sys.exit(f"{program} names shared libraries but no interpreter: {' '.join(needed)}")
    if libc not in needed:
        sys.exit(f"{program} does not name {libc}")
    others = [library for library in needed
              if library not in (libc, os.path.basename(interpreter[0]))]
    if others:
        sys.exit(f"{program} needs {' '.join(others)}, besides {libc} and its loader")
    print(f"{program} needs only {' '.join(needed)}")


def imports(objdump, program):
    dlls = re.findall(r"DLL Name: (\S+)", output(objdump, "-p", program))
    if not dlls:
        sys.exit(f"{program} imports nothing, which cannot be")
    system = re.compile(r"(KERNEL32|ADVAPI32|msvcrt|ucrtbase|api-ms-win-crt-.*)\.dll")
    others = [dll for dll in dlls if not system.fullmatch(dll)]
    if others:
        sys.exit(f"{program} imports {' '.join(others)}")
    print(f"{program} imports only {' '.join(dlls)}")


def holds(archive, files, expected):
    if sorted(files) != sorted(expected):
        sys.exit(f"{archive} holds {sorted(files)}, not {sorted(expected)}")
    print(f"{archive} holds {' '.join(sorted(files))}")


def tarball(path, top, emulator=None):
    with tarfile.open(path) as archive, tempfile.TemporaryDirectory() as directory:
        files = [member.name for member in archive.getmembers() if member.isfile()]
        holds(path, files, [f"{top}/{file}" for file in PREFIX_FILES])
        archive.extractall(directory)
        program = f"{directory}/{top}/bin/pole"
        links("readelf", program)
        right_report([emulator, program] if emulator else [program], env={})
        print(f"its program prints a right report with an empty environment"
              f"{', under ' + emulator if emulator else ''}")
        if not emulator:
            os.mkdir(f"{directory}/root")
            shutil.copy(program, f"{directory}/root/")
            right_report(["unshare", "--map-root-user", f"--root={directory}/root", "/pole"])
            print("and alone in an empty root")


def zip_(path, top, wine=None):
    with zipfile.ZipFile(path) as archive, tempfile.TemporaryDirectory() as directory:
        files = [name for name in archive.namelist() if not name.endswith("/")]
        holds(path, files, [f"{top}/LICENSE.txt", f"{top}/README.txt", f"{top}/pole.exe"])
        for name in ("LICENSE.txt", "README.txt"):
            lines = archive.read(f"{top}/{name}").split(b"\n")[:-1]
            crlf = sum(line.endswith(b"\r") for line in lines)
            if not lines or crlf != len(lines):
                sys.exit(f"{name} has {len(lines)} lines, of which {crlf} end with CRLF")
        print("LICENSE.txt and README.txt end every line with CRLF")
        if wine:
            archive.extract(f"{top}/pole.exe", directory)
            right_report([wine, f"{directory}/{top}/pole.exe"], windows=True)
            print(f"its pole.exe prints a right report with Windows line ends under {wine}")


def sums(directory, pattern):
    listed = {}
    with open(os.path.join(directory, "SHA256SUMS"), encoding="utf-8") as lines:
        for line in lines:
            digest, name = line.rstrip("\n").split("  ", 1)
            listed[name] = digest
    files = sorted(fnmatch.filter(os.listdir(directory), pattern))
    if sorted(listed) != files:
        sys.exit(f"{directory}/SHA256SUMS lists {sorted(listed)}, not {files}")
    for name, digest in listed.items():
        with open(os.path.join(directory, name), "rb") as data:
            if hashlib.sha256(data.read()).hexdigest() != digest:
                sys.exit(f"{directory}/SHA256SUMS does not check: {name}")
    print(f"{directory}/SHA256SUMS checks, and lists {' '.join(files)}")


def podman(archive, version):
    # podman keeps what it loads in a store of its own. The CI's root has no cgroup v2
    # delegation, so podman runs here with runc, whose cgroups need none, rather than crun, with
    # cgroupfs and a file for its events, and with limits below its defaults, which it may not
    # set here. A user's podman needs none of these. The container has no network, which the
    # program does not use, so that podman makes no network device or firewall chain for it.
    with tempfile.TemporaryDirectory() as store:
        engine = ["podman", "--root", f"{store}/root", "--runroot", f"{store}/run",
                  "--storage-driver", "vfs", "--runtime", "runc", "--cgroup-manager", "cgroupfs",
                  "--events-backend", "file"]
        loaded = output(*engine, "load", "-q", "-i", archive).strip()
        if loaded != f"Loaded image: localhost/pole:{version}":
            sys.exit(f"podman load said: {loaded}")
        right_report([*engine, "run", "--rm", "--network", "none", "--ulimit", "nofile=1024:1024",
                      "--ulimit", "nproc=1024:1024", f"pole:{version}"])
    print(f"podman loaded {archive}; pole:{version} printed a right report and exited 0")


def image(path, version, static_tarball, emulator):
    podman(path, version)
    with tarfile.open(path) as archive:
        members = {os.path.normpath(member.name): member for member in archive.getmembers()}
        def blob(digest):
            return archive.extractfile(members[f"blobs/{digest.replace(':', '/')}"])
        (index,) = json.load(archive.extractfile(members["index.json"]))["manifests"]
        platforms = {f"{m['platform']['os']}/{m['platform']['architecture']}": m
                     for m in json.load(blob(index["digest"]))["manifests"]}
        if sorted(platforms) != ["linux/amd64", "linux/arm64"]:
            sys.exit(f"the index lists {sorted(platforms)}, not linux/amd64 and linux/arm64")
        (layer,) = json.load(blob(platforms["linux/arm64"]["digest"]))["layers"]
        with tarfile.open(fileobj=blob(layer["digest"])) as files:
            image_program = files.extractfile("pole").read()
    print("the index lists linux/amd64 and linux/arm64")
    with tarfile.open(static_tarball) as archive:
        (member,) = [member for member in archive.getmembers() if member.name.endswith("/bin/pole")]
        if archive.extractfile(member).read() != image_program:
            sys.exit(f"the arm64 image's program is not the one of {static_tarball}")
    with tempfile.TemporaryDirectory() as directory:
        with open(f"{directory}/pole", "wb") as program:
            program.write(image_program)
        os.chmod(f"{directory}/pole", 0o755)
        right_report([emulator, f"{directory}/pole"])
    print(f"the arm64 image's program is the tarball's, and prints a right report under {emulator}")


def emulated(build, emulator):
    faults, checked = [], 0
    for test in tests_of(build):
        labels = labels_of(test)
        if "unit" in labels:
            runner = test["command"][0]
        elif "e2e" in labels:
            runner = next((word.split("=", 1)[1] for word in test["command"]
                           if word.startswith("--emulator=")), "")
        else:
            continue
        checked += 1
        if os.path.basename(runner) != emulator:
            faults.append(f"{test['name']} runs under '{runner}', not {emulator}")
    if faults or not checked:
        sys.exit("\n".join(faults) or f"{build} has no unit or end-to-end test")
    print(f"all {checked} unit and end-to-end tests run under {emulator}")


def accounted(build, listing=None):
    if listing is None:
        tests = tests_of(build)
    else:
        with open(listing, encoding="utf-8") as text:
            tests = json.load(text)["tests"]
    junit = os.path.join(build, "junit.xml")
    registered = {test["name"] for test in tests}
    cases = {case.get("name"): case for case in ElementTree.parse(junit).getroot().iter("testcase")}
    # A test's exit status alone says whether it passed.
    deciding = ("PASS_REGULAR_EXPRESSION", "FAIL_REGULAR_EXPRESSION", "WILL_FAIL")
    faults = [f"{test['name']} has {prop['name']}" for test in tests
              for prop in test.get("properties", []) if prop["name"] in deciding]
    faults += [f"registered, not run: {name}" for name in sorted(registered - set(cases))]
    faults += [f"run, not registered: {name}" for name in sorted(set(cases) - registered)]
    faults += [f"failed: {name}" for name, case in sorted(cases.items())
               if case.get("status") == "fail"]
    if faults:
        sys.exit("\n".join(faults))
    skipped = sum(case.find("skipped") is not None for case in cases.values())
    print(f"{len(cases) - skipped} tests passed and {skipped} skipped, as the build expects, "
          f"of {len(registered)} registered")


def registers(build, *names):
    missing = set(names) - {test["name"] for test in tests_of(build)}
    if missing:
        sys.exit(f"{build} registers no test {' '.join(sorted(missing))}")
    if names:
        print(f"{build} registers {' '.join(names)}")


def labelled(build, kept, left_out):
    tests = tests_of(build)
    counts = {label: sum(label in labels_of(test) for test in tests) for label in (kept, left_out)}
    if not counts[kept] or counts[left_out]:
        sys.exit(f"{build} registers {counts[kept]} {kept} tests and {counts[left_out]} "
                 f"{left_out} tests, which need what it lacks")
    print(f"{build} registers {counts[kept]} {kept} tests, and no {left_out} test")


def compiler(build, package):
    found = set()
    for path in glob.glob(f"{build}/CMakeFiles/*/CMakeCXXCompiler.cmake"):
        with open(path, encoding="utf-8") as text:
            found |= set(re.findall(r'^set\(CMAKE_CXX_COMPILER_VERSION "(.*)"\)$', text.read(),
                                    re.MULTILINE))
    wanted = output("dpkg-query", "-W", "-f=${Version}", package)
    wanted = wanted.split(":", 1)[-1].split("-", 1)[0]
    if found != {wanted}:
        sys.exit(f"{build} was built by a compiler of version {sorted(found)}, "
                 f"not {package}'s {wanted}")
    print(f"{build} was built by {package}, version {wanted}")


def debian_flags(log):
    # sbuild writes the build's directory as <<PKGBUILDDIR>> in its log, where dpkg-buildflags
    # names it in the flag that maps it away; the flags are taken in a directory whose name is
    # then put in its place. This machine's dpkg is the root's.
    with tempfile.TemporaryDirectory() as directory:
        environment = dict(os.environ, DEB_BUILD_MAINT_OPTIONS="hardening=+all")
        flags = [subprocess.run(["dpkg-buildflags", "--get", name], cwd=directory, check=True,
                                env=environment, capture_output=True, text=True).stdout
                 for name in ("CXXFLAGS", "CPPFLAGS")]
        allowed = set(" ".join(flags).replace(directory, "/<<PKGBUILDDIR>>").split())
    allowed |= {"-std=c++20", "-fno-exceptions", "-MD"}
    line_of_src = re.compile(r"(cd \S* && )?/usr/bin/c\+\+ .* -c /\S*/src/[a-z]+\.cpp")
    with open(log, encoding="utf-8", errors="replace") as lines:
        commands = [line.rstrip("\n") for line in lines if line_of_src.fullmatch(line.rstrip("\n"))]
    if not commands:
        sys.exit(f"no compile line of src/ found in {log}")
    for command in commands:
        words = command.split(" && ")[-1].split()[1:]
        taken = [word for before, word in zip([None] + words, words)
                 if not re.fullmatch(r"-(MT|MF|o|c)", word)
                 and not re.fullmatch(r"-(MT|MF|o|c)", before or "")]
        extra = [word for word in taken if not word.startswith("-I") and word not in allowed]
        if extra:
            sys.exit(f"a compile line carries {' '.join(extra)}: {command}")
    print(f"{len(commands)} compile lines of src/ carry dpkg-buildflags' flags, -std=c++20 and "
          "-fno-exceptions alone")


def sbuild(log, way):
    with open(log, encoding="utf-8", errors="replace") as text:
        text = text.read()
    if not re.search(r"^sbuild \(Debian sbuild\) ", text, re.MULTILINE):
        sys.exit(f"{log} is no log of sbuild's")
    tools = re.findall(r"^==== installed (\S+)$", text, re.MULTILINE)
    marked = dict(re.findall(r"^==== (junit.xml|registered)\n(.*?)\n(?=^==== )", text,
                             re.MULTILINE | re.DOTALL))
    if way == "nocheck":
        if tools or marked or re.search(r"^Test project ", text, re.MULTILINE):
            sys.exit(f"the nocheck build ran tests, or its root had their tools: {tools}")
        print("nocheck: built without GoogleTest and Python 3, and ran no test")
    else:
        if sorted(tools) != ["libgtest-dev", "python3"] or len(marked) != 2:
            sys.exit(f"the build with tests had the tools {tools}, and wrote {sorted(marked)}")
        with tempfile.TemporaryDirectory() as directory:
            for name, content in marked.items():
                with open(os.path.join(directory, name), "w", encoding="utf-8") as file:
                    file.write(content)
            accounted(directory, os.path.join(directory, "registered"))
    installed = re.findall(r"^-- Installing: (.*)$", text, re.MULTILINE)
    if not installed or any(re.search(r"/(copyright|changelog)$", path) for path in installed):
        sys.exit(f"the upstream install is not there, or holds files that dh installs itself: "
                 f"{installed}")
    print("the upstream install holds no copyright or changelog")
    debian_flags(log)


def lint(*files):
    with tempfile.TemporaryDirectory() as directory:
        os.chmod(directory, 0o755)
        for path in files:
            shutil.copy(path, directory)
            os.chmod(os.path.join(directory, os.path.basename(path)), 0o644)
        packages = [os.path.basename(path) for path in files if path.endswith((".deb", ".dsc"))]
        # lintian leaves files in its temporary directory, which is this one's, and nobody's.
        os.mkdir(f"{directory}/tmp")
        as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        if os.geteuid() == 0:
            shutil.chown(f"{directory}/tmp", "nobody", "nogroup")
        run = subprocess.run([*(as_nobody if os.geteuid() == 0 else []), "env",
                              f"HOME={directory}", f"TMPDIR={directory}/tmp", "lintian",
                              "--pedantic", "--display-info", "--fail-on",
                              "error,warning,info,pedantic", *packages],
                             cwd=directory, check=False, capture_output=True, text=True)
    if run.returncode:
        sys.exit(f"{run.stdout}{run.stderr}lintian found the above in {' '.join(packages)}")
    print(f"lintian, pedantic and with information tags, on {' '.join(packages)}: "
          "nothing to report")


def needs(cache, trace, *listed):
    def lines(*command):
        return subprocess.run(command, capture_output=True, text=True,
                              check=False).stdout.splitlines()
    have = {fields[0] for fields in (line.split("\t") for line in lines(
                "dpkg-query", "-W", "-f=${Package}\t${Essential}\t${Priority}\n"))
            if fields[1] == "yes" or fields[2] == "required" or fields[0] == "apt"}
    os.makedirs(cache, exist_ok=True)
    have |= {line.strip("<>").split(":")[0] for line in lines(
                 "apt-cache", "-o", f"Dir::Cache::pkgcache={os.path.abspath(cache)}/pkgcache.bin",
                 "depends", "--recurse", "--installed", "--no-recommends",
                 "--no-suggests", "--no-conflicts", "--no-breaks", "--no-replaces",
                 "--no-enhances", *listed)
             if line and not line[0].isspace()}
    with open(trace, encoding="utf-8", errors="replace") as text:
        programs = {path for path in re.findall(r'execve\("([^"]+)"', text.read())
                    if os.path.isfile(path)}
    # dpkg knows a file by the path that its package gives, which may be a link's, or /bin's
    # where /bin is a link to /usr/bin.
    paths = {program: {program, os.path.realpath(program)} for program in programs}
    for known in paths.values():
        known |= {re.sub(r"^/usr/", "/", path) for path in known}
    owners = {}
    for line in lines("dpkg", "-S", *set().union(*paths.values())):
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
        sys.exit("programs of packages that the list lacks: " + ", ".join(lacking))
    print(f"the {len(programs)} programs started come from {len(used)} packages, each in the "
          "list, what that depends on, or every Debian")


def block(guide, name, prefix=None):
    with open(guide, encoding="utf-8") as text:
        lines = text.read().split("\n")
    mark = f"<!-- ci: {name} -->"
    if mark not in lines or not lines[lines.index(mark) + 1].startswith("```"):
        sys.exit(f"{guide} has no block under {mark}")
    start = lines.index(mark) + 2
    commands = "\n".join(lines[start:lines.index("```", start)])
    if prefix is not None:
        if "~/.local" not in commands and "/usr/local" not in commands:
            sys.exit(f"{guide}'s {name} block names no prefix")
        commands = commands.replace("~/.local", prefix).replace("/usr/local", prefix)
        if any(place in commands for place in ("~", "$HOME", "/usr/")):
            sys.exit(f"{guide}'s {name} block names another place")
    return commands


def listing(prefix):
    return sorted(f"{directory} {oct(os.lstat(directory).st_mode)}"
                  for directory in [prefix] + [os.path.join(top, name)
                                               for top, names, files in os.walk(prefix)
                                               for name in names + files]
                  if os.path.lexists(directory))


def releases(guide):
    with open(guide, encoding="utf-8") as text:
        section = text.read().partition("\n## Releases\n")[2].partition("\n## ")[0]
    files = [re.sub(r"<[a-z]+>", "*", path)
             for path in re.findall(r"(?:This makes|They make) `(build/[^`]+)`", section)]
    if not files:
        sys.exit(f"{guide} names no release file under Releases")
    for path in files:
        print(path)
        print(os.path.join(os.path.dirname(path), "SHA256SUMS"))


def run_block(name, commands, directory):
    run = subprocess.run(["bash", "-e", "-c", commands], cwd=directory, check=False,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode:
        sys.exit(f"{run.stdout}the {name} block failed, with status {run.returncode}")


def installs(guide, kind, directory):
    with tempfile.TemporaryDirectory() as prefixes:
        installed_and_removed(guide, directory, f"{prefixes}/user", f"{kind}-install-user",
                              f"{kind}-remove-user")
        installed_and_removed(guide, directory, f"{prefixes}/all", f"{kind}-install-all",
                              f"{kind}-remove-all", "bin", "share/man")


def installed_and_removed(guide, directory, prefix, install_block, remove_block, *present):
    install_commands = block(guide, install_block, prefix)
    remove_commands = block(guide, remove_block, prefix)
    for name in present:
        os.makedirs(os.path.join(prefix, name), exist_ok=True)
        os.chmod(os.path.join(prefix, name), 0o2775)
    before = listing(prefix)
    path = f"{prefix}/bin:{os.environ['PATH']}"
    run_block(install_block, install_commands, directory)
    found = shutil.which("pole", path=path)
    if found != f"{prefix}/bin/pole":
        sys.exit(f"after {install_block}, the PATH finds pole at {found}")
    right_report([found])
    environment = {name: value for name, value in os.environ.items() if name != "MANPATH"}
    page = subprocess.run(["man", "-w", "pole"], env=dict(environment, PATH=path),
                          capture_output=True, text=True, check=False)
    found = (page.stdout + page.stderr).strip()
    if found != f"{prefix}/share/man/man1/pole.1":
        sys.exit(f"after {install_block}, man finds '{found}'")
    run_block(remove_block, remove_commands, directory)
    if listing(prefix) != before:
        sys.exit(f"after {remove_block}, the prefix is not as it was before {install_block}")
    print(f"{guide}'s {install_block} block installed pole, which the PATH and man find; "
          f"{remove_block} removed it all")


if __name__ == "__main__":
    checks = {"elf": elf, "options": options, "sanitizers": sanitizers, "install": install,
              "links": links, "imports": imports, "tarball": tarball, "zip": zip_, "sums": sums,
              "image": image, "accounted": accounted, "emulated": emulated, "registers": registers,
              "labelled": labelled, "compiler": compiler,
              "block": lambda *words: print(block(*words)), "installs": installs,
              "releases": releases, "debian-flags": debian_flags, "sbuild": sbuild, "lint": lint,
              "needs": needs}
    if len(sys.argv) < 3 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    # Stopped, a check ends as it would on a fault, removing its temporary files.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(f"{sys.argv[1]}: stopped"))
    try:
        checks[sys.argv[1]](*sys.argv[2:])
    except (OSError, ValueError, KeyError, subprocess.CalledProcessError, TypeError) as error:
        sys.exit(f"{sys.argv[1]}: {error}")
