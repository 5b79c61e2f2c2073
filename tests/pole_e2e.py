#!/usr/bin/env python3
"""End-to-end tests that run the built program as a user would.

Usage: pole_e2e.py [--emulator=ARG ...] [--windows | --musl] [--clock=LIBRARY] [--close=LIBRARY]
                   --draw=PATH_TO_LOS PATH_TO_POLE [TEST_NAME ...]
       pole_e2e.py --list
       pole_e2e.py [--windows] --check-report FILE

The expected report is recomputed here from the listed elements, with
Python's own integers and formatting, so it shares no code with the program.
The listing itself is checked against the draws that the program's C library
makes for a given second, as the small program los, built for the same
target, prints them.

A program built for another platform is started through the emulator whose
command and arguments are given one --emulator each. With --windows, the
program is a Windows program: its text mode ends lines with CRLF, so what
it writes must end every line with CRLF. With --musl, the program is built
against musl's C library, into which glibc's stdbuf cannot be preloaded.
--clock names a library that pins
the program's clock when it is preloaded, and --close one that makes its
fclose() fail, where the platform can preload. --list prints the names of
the tests, one per line.

--check-report checks a report that the program printed, read from FILE
(- for standard input), with the same checks as the tests: that it has the
report's 47 lines, lists 20 elements in range, and states their statistics
and primes as the oracle does. It exits 1 and says what is wrong otherwise.
"""

import argparse
import errno
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

POLE = ""
DRAW = ""
CLOCK = None
CLOSE = None
EMULATOR = []
WINDOWS = False
MUSL = False

ELEMENTS = 20
REPORT_LINES = 47
LISTING = re.compile(r"x\[([ \d]\d)\]=([ \d]{2}\d)")
WRITE_FAILED = "pole: zapis na standardni vystup selhal"
# The clock that the program reads, which the C library may take from a
# coarse source, can lag the one read here by a tick of the kernel's timer.
CLOCK_LAG = 0.05
# What a run may write to a file: a report is under 1 KiB, and a runaway
# program is stopped here rather than filling the disk.
OUTPUT_LIMIT = 16 << 20
TIMEOUT = 60


# The texts of musl's strerror that differ from glibc's, which Python's os.strerror gives here.
MUSL_REASONS = {errno.EIO: "I/O error"}


def reason(code):
    """What the program's C library says of the error code."""
    return MUSL_REASONS.get(code, os.strerror(code)) if MUSL else os.strerror(code)


def command(*args, program=None):
    """The command line that starts the program, or another one built for
    the same target, under its emulator if any."""
    return [*EMULATOR, program or POLE, *args]


def output_limit(limit, fail_writes=False):
    """What the child runs before it starts: a write that would take a file
    past limit kills it, or with fail_writes, fails with EFBIG. (subprocess
    resets SIGXFSZ to its default before this runs.)"""
    def limit_output():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        if fail_writes:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    return limit_output


def run(args=(), stdin=subprocess.DEVNULL, stdout=None, program=None, env=None,
        wrapper=(), preexec=output_limit(OUTPUT_LIMIT), **kwargs):
    """Runs the program, behind the wrapper command if any, and returns what
    it did. Unless stdout says where, its output is captured in a temporary
    file, as its errors always are, each bounded by the limit that preexec
    sets."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run(
            [*wrapper, *command(*args, program=program)], stdin=stdin,
            stdout=out if stdout is None else stdout, stderr=err, env=env,
            timeout=TIMEOUT, check=False, preexec_fn=preexec, **kwargs)
        out.seek(0)
        err.seek(0)
        result.stdout, result.stderr = out.read(), err.read()
    return result


def text(output):
    """What the program wrote, with a Windows program's CRLF line ends read
    as newlines; such a program's line that ends without CR fails. A
    carriage return anywhere else stays, and fails the test that meets it."""
    decoded = output.decode("ascii")
    if not WINDOWS:
        return decoded
    if decoded.count("\n") != decoded.count("\r\n"):
        raise AssertionError(f"a Windows program ended a line without CRLF: {decoded!r}")
    return decoded.replace("\r\n", "\n")


def listed_elements(report):
    """The values of the listing lines in a report, in order."""
    return [int(value) for _, value in LISTING.findall(text(report))]


def draws(first, count):
    """The elements that the program draws when its clock reads each second
    from first on, for count seconds, as los prints them."""
    result = run((str(first), str(count)), program=DRAW)
    if result.returncode != 0:
        raise AssertionError(f"los failed: {text(result.stderr)}")
    table = {}
    for line in text(result.stdout).splitlines():
        second, *values = map(int, line.split())
        table[second] = values
    if (sorted(table) != list(range(first, first + count))
            or any(len(values) != ELEMENTS for values in table.values())):
        raise AssertionError(f"los did not print {count} draws from second {first}")
    return table


def preloaded_environment(library, **settings):
    """The environment that preloads library into the program, with the
    variables of settings: set for the program itself, or under qemu-user set
    by qemu for the program it runs. None where nothing can be preloaded
    here, or where library was not built."""
    if library is None:
        return None
    settings = {"LD_PRELOAD": library, **settings}
    environment = dict(os.environ)
    if not EMULATOR:
        environment.update(settings)
    elif os.path.basename(EMULATOR[0]).startswith("qemu-"):
        environment["QEMU_SET_ENV"] = ",".join(f"{k}={v}" for k, v in settings.items())
    else:
        return None
    return environment


def expected_listing(elements):
    """Lines 1 to 21 of the report for the given elements."""
    return ["Generovane prvky pole",
            *(f"x[{i:2d}]={v:3d}" for i, v in enumerate(elements, start=1))]


def is_prime(v):
    return v > 1 and all(v % d for d in range(2, int(v ** 0.5) + 1))


def expected_tail(elements):
    """Lines 22 to 47 of the report for the given elements."""
    product = 1
    for v in elements:
        product *= v
    lines = [
        f"Minimum z prvku pole je {min(elements)}",
        f"Maximum z prvku pole je {max(elements)}",
        f"Soucet prvku pole je {sum(elements)}",
        f"Soucin prvku pole je {product}",
        "Prumer prvku pole je %f" % (sum(elements) / len(elements)),
        "Prvocisla",
    ]
    for v in elements:
        word = "je" if is_prime(v) else "neni"
        lines.append(f"{v:2d} {word:>4} prvocislo")
    return lines


def report_lines(report):
    """The lines of a report as the program wrote it, which must have 47
    lines, each ended by a newline."""
    lines = text(report).split("\n")
    if lines.pop() != "":
        raise AssertionError("the report does not end with a newline")
    if len(lines) != REPORT_LINES:
        raise AssertionError(f"the report has {len(lines)} lines, not {REPORT_LINES}")
    return lines


def report_elements(lines):
    """The elements that a report's header and listing lines give, which
    must be 20, each at its position and from 0 to 19."""
    if lines[0] != "Generovane prvky pole":
        raise AssertionError(f"the report's first line is {lines[0]!r}")
    values = []
    for position, line in enumerate(lines[1:1 + ELEMENTS], start=1):
        match = LISTING.fullmatch(line)
        if match is None or int(match.group(1)) != position:
            raise AssertionError(f"line {position + 1} does not list position {position}: {line!r}")
        values.append(int(match.group(2)))
    if lines[:1 + ELEMENTS] != expected_listing(values):
        raise AssertionError(f"the listing is not laid out as it must be: {lines[1:1 + ELEMENTS]}")
    if not all(0 <= v <= 19 for v in values):
        raise AssertionError(f"an element lies outside 0 to 19: {values}")
    return values


def check_tail(lines, elements):
    """That a report's statistics and prime lines are the oracle's for the
    elements."""
    for number, (line, expected) in enumerate(
            zip(lines[1 + ELEMENTS:], expected_tail(elements)), start=2 + ELEMENTS):
        if line != expected:
            raise AssertionError(f"line {number} is {line!r}, not {expected!r}")
    if len(lines) != REPORT_LINES:
        raise AssertionError(f"the report has {len(lines)} lines, not {REPORT_LINES}")


def check_report(report):
    """That report, as the program wrote it, is a right report."""
    lines = report_lines(report)
    check_tail(lines, report_elements(lines))


def runs_within_one_second(test, *calls, attempts=10):
    """Runs the program once per set of run() arguments, all within one clock
    second so that every run gets the same seed; retries when the second
    changes in between, so the comparison never depends on luck. Where one
    run takes a second or more, no two runs can share a second, and the test
    is skipped."""
    for _ in range(attempts):
        start = time.time()
        results = [run(**call) for call in calls]
        end = time.time()
        if int(end) == int(start - CLOCK_LAG):
            return results
        if (end - start) / len(calls) >= 1:
            test.skipTest(f"a run takes {(end - start) / len(calls):.1f} s here, "
                          "so two runs cannot start in the same second")
        time.sleep(0.05)
    raise AssertionError("the clock's second changed during every attempt")


class Report(unittest.TestCase):
    def setUp(self):
        result = run()
        self.assertEqual(result.returncode, 0)
        self.report = result.stdout

    def test_has_47_lines(self):
        report_lines(self.report)

    def test_lists_20_elements_in_range(self):
        report_elements(report_lines(self.report))

    def test_statistics_and_primes_match_oracle(self):
        check_report(self.report)


# Draws that a fault in a routine or in the driver cannot print right, each
# with the property that makes it so: a value computed without the first or
# the last element, or a product that lost a digit, differs from the true
# one on these.
TELLING_DRAWS = {
    "last_is_the_only_minimum": lambda e: e[-1] < min(e[:-1]),
    "last_is_the_only_maximum": lambda e: e[-1] > max(e[:-1]),
    "first_is_the_only_minimum": lambda e: e[0] < min(e[1:]),
    "first_is_the_only_maximum": lambda e: e[0] > max(e[1:]),
    "no_zero_and_last_above_one": lambda e: 0 not in e and e[-1] > 1,
    "no_zero_and_first_above_one": lambda e: 0 not in e and e[0] > 1,
    "only_zero_is_the_last": lambda e: e.count(0) == 1 and e[-1] == 0,
    "only_zero_is_the_first": lambda e: e.count(0) == 1 and e[0] == 0,
}
# The seconds searched for telling draws: each property above holds for
# about one draw in twenty or more.
SEARCHED_SECONDS = (1_000_000, 4000)


def digits_of_product(elements):
    product = 1
    for v in elements:
        product *= v
    return len(str(product)) if product else 0


def telling_seconds():
    """A second for each telling draw, and the second whose product has the
    most digits, which a lost digit cannot leave right."""
    table = draws(*SEARCHED_SECONDS)
    chosen = {}
    for name, telling in TELLING_DRAWS.items():
        found = [second for second, elements in table.items() if telling(elements)]
        if not found:
            raise AssertionError(f"no draw among the searched seconds is {name}")
        chosen[name] = found[0]
    chosen["longest_product"] = max(table, key=lambda second: digits_of_product(table[second]))
    return {name: (second, table[second]) for name, second in chosen.items()}


class PinnedClock(unittest.TestCase):
    """Runs with the clock pinned to seconds chosen here, so that every run
    checks the draws that expose a fault."""

    def setUp(self):
        if CLOCK is None:
            self.skipTest("this platform cannot preload a library into a program, "
                          "so its clock cannot be pinned")
        if preloaded_environment(CLOCK) is None:
            self.skipTest(f"nothing can be preloaded into a program run by {EMULATOR[0]}")

    def run_at(self, second):
        result = run(env=preloaded_environment(CLOCK, POLE_CAS=str(second)))
        self.assertEqual(result.returncode, 0, text(result.stderr))
        return text(result.stdout)

    def test_reports_of_telling_draws_match_oracle(self):
        for name, (second, elements) in telling_seconds().items():
            with self.subTest(name, second=second):
                self.assertEqual(self.run_at(second).split("\n"),
                                 [*expected_listing(elements), *expected_tail(elements), ""])

    def test_same_second_gives_same_report_and_next_second_another(self):
        first, second, later = self.run_at(12345), self.run_at(12345), self.run_at(12346)
        self.assertEqual(first, second)
        self.assertNotEqual(listed_elements(first.encode()), listed_elements(later.encode()))


class Runs(unittest.TestCase):
    def test_listing_is_the_draw_of_the_clocks_second(self):
        first_second = int(time.time() - CLOCK_LAG)
        result = run()
        last_second = int(time.time())
        possible = draws(first_second, last_second - first_second + 1).values()
        self.assertIn(listed_elements(result.stdout), list(possible))

    def test_different_seconds_give_different_listings(self):
        first = run()
        # The next run starts in a later second than the first one did.
        time.sleep(1 - time.time() % 1 + CLOCK_LAG)
        second = run()
        self.assertEqual(len(listed_elements(first.stdout)), ELEMENTS)
        self.assertNotEqual(listed_elements(first.stdout), listed_elements(second.stdout))

    def test_same_second_gives_same_report(self):
        first, second = runs_within_one_second(self, {}, {})
        self.assertEqual(first.stdout, second.stdout)

    def test_arguments_and_input_are_ignored(self):
        plain, busy = runs_within_one_second(
            self, {}, {"args": ("--help", "-x", "7"), "stdin": None,
                 "input": b"1 2 3\nquit\n"})
        self.assertEqual(busy.returncode, 0)
        self.assertEqual(busy.stdout, plain.stdout)

    def test_normal_run_succeeds_silently(self):
        result = run()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")


class WriteFailure(unittest.TestCase):
    def full_device(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("there is no /dev/full here")
        return open("/dev/full", "wb")  # pylint: disable=consider-using-with

    def assert_failed_with(self, result, code):
        """Exit status 1 and the message with the reason for the error code;
        with code None, any reason; with code 0, none."""
        self.assertEqual(result.returncode, 1)
        message = text(result.stderr)
        if code is None:
            self.assertRegex(message, "^" + re.escape(WRITE_FAILED) + r": \S.*\n\Z")
        elif code == 0:
            self.assertEqual(message, WRITE_FAILED + "\n")
        else:
            self.assertEqual(message, f"{WRITE_FAILED}: {reason(code)}\n")

    def stdbuf(self):
        """stdbuf, which sets the buffering of a program run here."""
        stdbuf = shutil.which("stdbuf")
        if stdbuf is None:
            self.skipTest("stdbuf, which sets the program's buffering, is not installed")
        if EMULATOR:
            self.skipTest("stdbuf cannot set the buffering of a program under an emulator")
        if MUSL:
            self.skipTest("stdbuf's library is built for glibc and cannot be preloaded into a "
                          "musl program")
        return stdbuf

    def test_full_device(self):
        with self.full_device() as full:
            self.assert_failed_with(run(stdout=full), errno.ENOSPC)

    def test_full_device_written_line_by_line_or_unbuffered(self):
        # The writes fail before the final flush, which then has nothing left
        # to write and succeeds.
        stdbuf = self.stdbuf()
        for mode in ("-oL", "-o0"):
            with self.subTest(mode=mode), self.full_device() as full:
                self.assert_failed_with(run(wrapper=(stdbuf, mode), stdout=full), errno.ENOSPC)

    def test_hung_up_terminal(self):
        # A terminal's output is line-buffered; with the other side of the
        # pseudo-terminal closed, every line's write fails. A Windows program
        # knows no such terminal, and the error it is given is Wine's choice.
        controller, terminal = os.openpty()
        os.close(controller)
        try:
            self.assert_failed_with(run(stdout=terminal), None if WINDOWS else errno.EIO)
        finally:
            os.close(terminal)

    def test_closed_output(self):
        shell = shutil.which("sh")
        if shell is None:
            self.skipTest("there is no POSIX shell here to close the output")
        result = subprocess.run(
            [shell, "-c", 'exec "$@" >&-', "sh", *command()], stdin=subprocess.DEVNULL,
            stderr=subprocess.PIPE, timeout=TIMEOUT, check=False)
        self.assert_failed_with(result, errno.EBADF)

    def test_first_failure_during_the_prime_lines(self):
        # Line by line into a file that may grow only one byte past the
        # "Prvocisla" line: every line before it is written whole, and the
        # first failed write is a prime line's, after the driver's last look
        # at the stream and before the final flush, which has nothing left.
        stdbuf = self.stdbuf()
        environment = preloaded_environment(CLOCK, POLE_CAS="12345")
        if environment is None:
            self.skipTest("the clock cannot be pinned here, so the report's layout is unknown")
        elements = draws(12345, 1)[12345]
        report = "\n".join([*expected_listing(elements), *expected_tail(elements), ""])
        limit = report.index("Prvocisla\n") + len("Prvocisla\n") + 1
        with tempfile.TemporaryFile() as out:
            result = run(wrapper=(stdbuf, "-oL"), stdout=out, env=environment,
                         preexec=output_limit(limit, fail_writes=True))
            out.seek(0)
            written = out.read()
        self.assert_failed_with(result, errno.EFBIG)
        self.assertEqual(written, report[:limit].encode())

    def test_close_fails_after_every_write(self):
        # As a close can fail on a network file system: with a reason, and
        # with none.
        if preloaded_environment(CLOSE) is None:
            self.skipTest("nothing can be preloaded into the program here, "
                          "so its fclose cannot be made to fail")
        for code in (errno.EIO, 0):
            with self.subTest(code=code):
                result = run(env=preloaded_environment(CLOSE, POLE_CHYBA=str(code)))
                self.assert_failed_with(result, code)
                check_report(result.stdout)


def test_names():
    """Every test of every TestCase class here, found as unittest finds
    them, as Class.test_name."""
    def names(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                yield from names(test)
            else:
                yield test.id().partition(".")[2]
    return list(names(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])))


def check_report_file(path):
    """--check-report: 0 when the report in path is right, else 1."""
    with (open(path, "rb") if path != "-" else sys.stdin.buffer) as report:
        output = report.read()
    try:
        check_report(output)
    except AssertionError as fault:
        print(f"{path}: not a right report: {fault}", file=sys.stderr)
        return 1
    print(f"{path}: a right report of {REPORT_LINES} lines")
    return 0


def main():
    parser = argparse.ArgumentParser(description="End-to-end tests of pole.")
    parser.add_argument("--list", action="store_true", help="print the tests' names")
    parser.add_argument("--emulator", action="append", default=[], metavar="ARG",
                        help="a word of the command that runs the program")
    parser.add_argument("--windows", action="store_true",
                        help="the program is a Windows program, which writes CRLF line ends")
    parser.add_argument("--musl", action="store_true",
                        help="the program is built against musl's C library")
    parser.add_argument("--draw", metavar="LOS", help="the program that prints the draws")
    parser.add_argument("--clock", metavar="LIBRARY",
                        help="the library that pins the program's clock when preloaded")
    parser.add_argument("--close", metavar="LIBRARY",
                        help="the library that makes the program's fclose fail when preloaded")
    parser.add_argument("--check-report", metavar="FILE",
                        help="check the report in FILE (- for standard input), and run no test")
    parser.add_argument("pole", nargs="?", help="the program to test")
    parser.add_argument("tests", nargs="*", help="the tests to run; all by default")
    options = parser.parse_args()
    global POLE, DRAW, CLOCK, CLOSE, EMULATOR, WINDOWS, MUSL  # pylint: disable=global-statement
    WINDOWS = options.windows
    if options.list:
        print("\n".join(test_names()))
        return 0
    if options.check_report is not None:
        return check_report_file(options.check_report)
    if options.pole is None or options.draw is None:
        parser.error("the program to test, or the program that prints the draws, is missing")
    POLE, DRAW, CLOCK, CLOSE = options.pole, options.draw, options.clock, options.close
    EMULATOR, MUSL = options.emulator, options.musl
    unittest.main(argv=[sys.argv[0], "-v", *options.tests])
    return 0


if __name__ == "__main__":
    sys.exit(main())
