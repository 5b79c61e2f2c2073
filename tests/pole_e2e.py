#!/usr/bin/env python3
"""End-to-end tests that run the built program as a user would.

Usage: pole_e2e.py [--emulator=ARG ...] [--windows] [--clock=LIBRARY]
                   --draw=PATH_TO_LOS PATH_TO_POLE [TEST_NAME ...]
       pole_e2e.py --list

The expected report is recomputed here from the listed elements, with
Python's own integers and formatting, so it shares no code with the program.
The listing itself is checked against the draws that the program's C library
makes for a given second, as the small program los, built for the same
target, prints them.

A program built for another platform is started through the emulator whose
command and arguments are given one --emulator each. With --windows, the
program is a Windows program: its text mode ends lines with CRLF, so what
it writes is read with either line end. --clock names a library that pins
the program's clock when it is preloaded, where the platform can preload.
--list prints the names of the tests, one per line.
"""

import argparse
import errno
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

POLE = ""
DRAW = ""
CLOCK = None
EMULATOR = []
WINDOWS = False

ELEMENTS = 20
LISTING = re.compile(r"x\[([ \d]\d)\]=([ \d]{2}\d)")
WRITE_FAILED = "pole: zapis na standardni vystup selhal: "
# The clock that the program reads, which the C library may take from a
# coarse source, can lag the one read here by a tick of the kernel's timer.
CLOCK_LAG = 0.05
# What a run may write to a file: a report is under 1 KiB, and a runaway
# program is stopped here rather than filling the disk.
OUTPUT_LIMIT = 16 << 20
TIMEOUT = 60


def command(*args, program=None):
    """The command line that starts the program, or another one built for
    the same target, under its emulator if any."""
    return [*EMULATOR, program or POLE, *args]


def limit_output():
    """Run in the child before it starts: a write that takes a file past
    OUTPUT_LIMIT kills it."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_LIMIT, OUTPUT_LIMIT))


def run(args=(), stdin=subprocess.DEVNULL, stdout=None, program=None, env=None, **kwargs):
    """Runs the program and returns what it did. Unless stdout says where,
    its output is captured in a temporary file, as its errors always are,
    each bounded by OUTPUT_LIMIT."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run(
            command(*args, program=program), stdin=stdin,
            stdout=out if stdout is None else stdout, stderr=err, env=env,
            timeout=TIMEOUT, check=False, preexec_fn=limit_output, **kwargs)
        out.seek(0)
        err.seek(0)
        result.stdout, result.stderr = out.read(), err.read()
    return result


def text(output):
    """What the program wrote, with a Windows program's CRLF line ends read
    as newlines. A carriage return anywhere else stays, and fails the test
    that meets it."""
    decoded = output.decode("ascii")
    return decoded.replace("\r\n", "\n") if WINDOWS else decoded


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


def pinned_environment(second):
    """The environment that pins the program's clock to second, by
    preloading the clock library: set for the program itself, or under
    qemu-user set by qemu for the program it runs. None where nothing can
    be preloaded here."""
    if CLOCK is None:
        return None
    settings = {"LD_PRELOAD": CLOCK, "POLE_CAS": str(second)}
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
        self.report = text(result.stdout)
        self.lines = self.report.split("\n")
        self.assertEqual(self.lines.pop(), "", "the report ends with a newline")

    def elements(self):
        values = []
        for position, line in enumerate(self.lines[1:1 + ELEMENTS], start=1):
            match = LISTING.fullmatch(line)
            self.assertIsNotNone(match, line)
            self.assertEqual(int(match.group(1)), position)
            values.append(int(match.group(2)))
            self.assertEqual(line, f"x[{position:2d}]={values[-1]:3d}")
        return values

    def test_has_47_lines(self):
        self.assertEqual(len(self.lines), 47)

    def test_lists_20_elements_in_range(self):
        self.assertEqual(self.lines[0], "Generovane prvky pole")
        self.assertTrue(all(0 <= v <= 19 for v in self.elements()))

    def test_statistics_and_primes_match_oracle(self):
        self.assertEqual(self.lines[1 + ELEMENTS:], expected_tail(self.elements()))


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
        if pinned_environment(0) is None:
            self.skipTest(f"nothing can be preloaded into a program run by {EMULATOR[0]}")

    def run_at(self, second):
        result = run(env=pinned_environment(second))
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
        with code None, any reason."""
        self.assertEqual(result.returncode, 1)
        message = text(result.stderr)
        if code is None:
            self.assertRegex(message, "^" + re.escape(WRITE_FAILED) + r"\S.*\n\Z")
        else:
            self.assertEqual(message, WRITE_FAILED + os.strerror(code) + "\n")

    def test_full_device(self):
        with self.full_device() as full:
            self.assert_failed_with(run(stdout=full), errno.ENOSPC)

    def test_full_device_written_line_by_line_or_unbuffered(self):
        # The writes fail before the final flush, which then has nothing left
        # to write and succeeds.
        stdbuf = shutil.which("stdbuf")
        if stdbuf is None:
            self.skipTest("stdbuf, which sets the program's buffering, is not installed")
        if EMULATOR:
            self.skipTest("stdbuf cannot set the buffering of a program under an emulator")
        for mode in ("-oL", "-o0"):
            with self.subTest(mode=mode), self.full_device() as full:
                result = subprocess.run(
                    [stdbuf, mode, POLE], stdin=subprocess.DEVNULL, stdout=full,
                    stderr=subprocess.PIPE, timeout=TIMEOUT, check=False)
                self.assert_failed_with(result, errno.ENOSPC)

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


def test_names():
    loader = unittest.TestLoader()
    return [f"{case.__name__}.{name}" for case in (Report, PinnedClock, Runs, WriteFailure)
            for name in loader.getTestCaseNames(case)]


def main():
    parser = argparse.ArgumentParser(description="End-to-end tests of pole.")
    parser.add_argument("--list", action="store_true", help="print the tests' names")
    parser.add_argument("--emulator", action="append", default=[], metavar="ARG",
                        help="a word of the command that runs the program")
    parser.add_argument("--windows", action="store_true",
                        help="the program is a Windows program, which writes CRLF line ends")
    parser.add_argument("--draw", metavar="LOS", help="the program that prints the draws")
    parser.add_argument("--clock", metavar="LIBRARY",
                        help="the library that pins the program's clock when preloaded")
    parser.add_argument("pole", nargs="?", help="the program to test")
    parser.add_argument("tests", nargs="*", help="the tests to run; all by default")
    options = parser.parse_args()
    if options.list:
        print("\n".join(test_names()))
        return
    if options.pole is None or options.draw is None:
        parser.error("the program to test, or the program that prints the draws, is missing")
    global POLE, DRAW, CLOCK, EMULATOR, WINDOWS  # pylint: disable=global-statement
    POLE, DRAW, CLOCK = options.pole, options.draw, options.clock
    EMULATOR, WINDOWS = options.emulator, options.windows
    unittest.main(argv=[sys.argv[0], "-v", *options.tests])


if __name__ == "__main__":
    main()
