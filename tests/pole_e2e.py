#!/usr/bin/env python3
"""End-to-end tests that run the built program as a user would.

Usage: pole_e2e.py [--emulator=ARG ...] [--windows] PATH_TO_POLE [TEST_NAME ...]
       pole_e2e.py --list

The expected report is recomputed here from the listed elements, with
Python's own integers and formatting, so it shares no code with the program.
The listing itself is checked against the draws of the C library that the
program runs with, called through ctypes.

A program built for another platform is started through the emulator whose
command and arguments are given one --emulator each. With --windows, the
program is a Windows program: its text mode ends lines with CRLF, so what
it writes is read with either line end. --list prints the names of the tests, one per line.
"""

import argparse
import ctypes
import ctypes.util
import errno
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

POLE = ""
EMULATOR = []
WINDOWS = False

ELEMENTS = 20
LISTING = re.compile(r"x\[([ \d]\d)\]=([ \d]{2}\d)")
WRITE_FAILED = "pole: zapis na standardni vystup selhal: "
# The clock that the program reads, which the C library may take from a
# coarse source, can lag the one read here by a tick of the kernel's timer.
CLOCK_LAG = 0.05


def command(*args):
    """The command line that starts the program, under its emulator if any."""
    return [*EMULATOR, POLE, *args]


def run(args=(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, **kwargs):
    return subprocess.run(
        command(*args), stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
        timeout=60, check=False, **kwargs)


def text(output):
    """What the program wrote, with a Windows program's CRLF line ends read
    as newlines. A carriage return anywhere else stays, and fails the test
    that meets it."""
    decoded = output.decode("ascii")
    return decoded.replace("\r\n", "\n") if WINDOWS else decoded


def listed_elements(report):
    """The values of the listing lines in a report, in order."""
    return [int(value) for _, value in LISTING.findall(text(report))]


def c_library():
    """The C library that programs here run with, or None where ctypes
    cannot find it."""
    name = ctypes.util.find_library("c")
    return ctypes.CDLL(name) if name else None


def c_library_draw(library, seed):
    """The elements that rand() % 20 gives after srand(seed)."""
    library.srand(ctypes.c_uint(seed))
    return [library.rand() % 20 for _ in range(ELEMENTS)]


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


class Runs(unittest.TestCase):
    def test_listing_is_the_c_librarys_draw_seeded_with_the_clock(self):
        if EMULATOR:
            self.skipTest("the program runs under an emulator, with a C library that "
                          "Python cannot call here")
        library = c_library()
        if library is None:
            self.skipTest("the C library's generator cannot be reached from Python here")
        first_second = int(time.time() - CLOCK_LAG)
        result = run()
        last_second = int(time.time())
        draws = [c_library_draw(library, t) for t in range(first_second, last_second + 1)]
        self.assertIn(listed_elements(result.stdout), draws)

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
                    stderr=subprocess.PIPE, timeout=30, check=False)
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
            stderr=subprocess.PIPE, timeout=60, check=False)
        self.assert_failed_with(result, errno.EBADF)


def test_names():
    loader = unittest.TestLoader()
    return [f"{case.__name__}.{name}" for case in (Report, Runs, WriteFailure)
            for name in loader.getTestCaseNames(case)]


def main():
    parser = argparse.ArgumentParser(description="End-to-end tests of pole.")
    parser.add_argument("--list", action="store_true", help="print the tests' names")
    parser.add_argument("--emulator", action="append", default=[], metavar="ARG",
                        help="a word of the command that runs the program")
    parser.add_argument("--windows", action="store_true",
                        help="the program is a Windows program, which writes CRLF line ends")
    parser.add_argument("pole", nargs="?", help="the program to test")
    parser.add_argument("tests", nargs="*", help="the tests to run; all by default")
    options = parser.parse_args()
    if options.list:
        print("\n".join(test_names()))
        return
    if options.pole is None:
        parser.error("the program to test is missing")
    global POLE, EMULATOR, WINDOWS  # pylint: disable=global-statement
    POLE, EMULATOR, WINDOWS = options.pole, options.emulator, options.windows
    unittest.main(argv=[sys.argv[0], "-v", *options.tests])


if __name__ == "__main__":
    main()
