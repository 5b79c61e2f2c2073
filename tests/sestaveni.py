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
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys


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
    expected = ["bin/pole", "share/doc/pole/LICENSE", "share/doc/pole/README.md",
                "share/man/man1/pole.1"]
    if files != expected:
        sys.exit(f"cmake --install installed {files}, not {expected}")
    print(f"cmake --install installed {' '.join(files)}")
    if man:
        page = subprocess.run([man, "--warnings", "-l", f"{prefix}/share/man/man1/pole.1"],
                              capture_output=True, text=True, check=False,
                              env=dict(os.environ, MANWIDTH="80"))
        if page.returncode or page.stderr or "EXIT STATUS" not in page.stdout:
            sys.exit(f"the manual page does not render cleanly (status {page.returncode}):\n"
                     f"{page.stderr}")
        print("its manual page renders, without a warning")


if __name__ == "__main__":
    checks = {"elf": elf, "options": options, "sanitizers": sanitizers, "install": install}
    if len(sys.argv) < 3 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    try:
        checks[sys.argv[1]](*sys.argv[2:])
    except (OSError, subprocess.CalledProcessError, TypeError) as error:
        sys.exit(f"{sys.argv[1]}: {error}")
