#!/usr/bin/env python3
"""Checks of a build's properties, which tests/CMakeLists.txt registers as tests of the builds
that have them, and the CI runs on its release builds too. Each exits 0 when the property holds,
else 1, saying on standard error what is wrong.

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
  sestaveni.py tarball TARBALL TOP
      the static program's TARBALL holds the prefix TOP/: bin/pole, its manual page, and its
      licence and README under share/doc/pole, and nothing else.
  sestaveni.py zip ZIP TOP
      the Windows ZIP holds TOP/ with pole.exe, and LICENSE.txt and README.txt, whose every line
      ends with CRLF, and nothing else.
  sestaveni.py sums DIRECTORY PATTERN
      DIRECTORY/SHA256SUMS checks, and lists exactly the release files there that the shell
      PATTERN names.
  sestaveni.py oci ARCHIVE OUT
      the OCI ARCHIVE's index lists linux/amd64 and linux/arm64, each with one layer; the arm64
      image's program is written to OUT.
  sestaveni.py accounted JUNIT LISTING
      CTest's JUnit file shows every test that CTest's JSON LISTING of a build registers passed,
      or skipped as that build expects (tests/CMakeLists.txt): no test is left unrun, none runs
      unregistered, and no test's result is decided by a pattern over its output but a skip
      that its build expects.
  sestaveni.py emulated LISTING EMULATOR
      every unit and end-to-end test in CTest's JSON LISTING of a build runs the program under
      EMULATOR, as the command's first word or the end-to-end tests' first --emulator.
  sestaveni.py block GUIDE NAME [PREFIX]
      prints the commands of the block of GUIDE that the line "<!-- ci: NAME -->" stands above,
      so that the CI runs what a reader of the guide runs; with PREFIX, that prefix in place of
      the block's own, ~/.local or /usr/local, which the block must then name, and name no other
      place.
  sestaveni.py installs GUIDE DIRECTORY PREFIX INSTALL REMOVE [DIRECTORY_IN_PREFIX...]
      GUIDE's block INSTALL, run in DIRECTORY with PREFIX in place of its own, installs pole
      there: the PATH finds PREFIX/bin/pole, which prints a right report, and man finds its
      page; then its block REMOVE leaves PREFIX as it was before, modes included. PREFIX holds
      beforehand only the directories named after them, made with a mode that tar's would
      differ from.
  sestaveni.py releases GUIDE
      prints the release files that GUIDE's section "Releases" says each command makes ("This
      makes" or "They make" a path under build/), and the SHA256SUMS beside each, as shell
      patterns, a <placeholder> standing for any text.
  sestaveni.py debian-flags LOG
      every compile line of src/ in the Debian package's build LOG carries only dpkg-buildflags'
      flags, -std=c++20, -fno-exceptions and -MD.
"""

import fnmatch
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from xml.etree import ElementTree


# What an installation prefix holds of pole, from cmake --install and in the static tarball.
PREFIX_FILES = ["bin/pole", "share/doc/pole/LICENSE", "share/doc/pole/README.md",
                "share/man/man1/pole.1"]


def output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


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


def tarball(path, top):
    with tarfile.open(path) as archive:
        files = [member.name for member in archive.getmembers() if member.isfile()]
    holds(path, files, [f"{top}/{file}" for file in PREFIX_FILES])


def zip_(path, top):
    with zipfile.ZipFile(path) as archive:
        files = [name for name in archive.namelist() if not name.endswith("/")]
        holds(path, files, [f"{top}/LICENSE.txt", f"{top}/README.txt", f"{top}/pole.exe"])
        for name in ("LICENSE.txt", "README.txt"):
            lines = archive.read(f"{top}/{name}").split(b"\n")[:-1]
            crlf = sum(line.endswith(b"\r") for line in lines)
            if not lines or crlf != len(lines):
                sys.exit(f"{name} has {len(lines)} lines, of which {crlf} end with CRLF")
    print("LICENSE.txt and README.txt end every line with CRLF")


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


def oci(path, out):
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
        with tarfile.open(fileobj=blob(layer["digest"])) as files, open(out, "wb") as program:
            program.write(files.extractfile("pole").read())
    os.chmod(out, 0o755)
    print("the index lists linux/amd64 and linux/arm64")


def emulated(listing, emulator):
    with open(listing, encoding="utf-8") as tests:
        tests = json.load(tests)["tests"]
    faults, checked = [], 0
    for test in tests:
        labels = [value for prop in test.get("properties", []) if prop["name"] == "LABELS"
                  for value in prop["value"]]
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
        sys.exit("\n".join(faults) or f"{listing} has no unit or end-to-end test")
    print(f"all {checked} unit and end-to-end tests run under {emulator}")


def accounted(junit, listing):
    with open(listing, encoding="utf-8") as tests:
        tests = json.load(tests)["tests"]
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


def installs(guide, directory, prefix, install_block, remove_block, *present):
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
    report = subprocess.run([found], check=True, capture_output=True).stdout
    subprocess.run([sys.executable, "-B", os.path.join(os.path.dirname(__file__), "zprava.py"),
                    "-"], input=report, check=True)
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
              "oci": oci, "accounted": accounted, "emulated": emulated,
              "block": lambda *words: print(block(*words)),
              "installs": installs, "releases": releases, "debian-flags": debian_flags}
    if len(sys.argv) < 3 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    try:
        checks[sys.argv[1]](*sys.argv[2:])
    except (OSError, ValueError, KeyError, subprocess.CalledProcessError, TypeError) as error:
        sys.exit(f"{sys.argv[1]}: {error}")
