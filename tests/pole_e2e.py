#!/usr/bin/env python3
"""End-to-end tests that run the built program as a user would.

Usage: pole_e2e.py PATH_TO_POLE [TEST_NAME ...]

The expected report is recomputed here from the listed elements, with
Python's own integers and formatting, so it shares no code with the program.
The listing itself is checked against the draws of the C library that the
program runs with, called through ctypes.
"""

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

ELEMENTS = 20
LISTING = re.compile(r"x\[([ \d]\d)\]=([ \d]{2}\d)")
WRITE_FAILED = "pole: zapis na standardni vystup selhal: "


def run(args=(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, **kwargs):
    return subprocess.run(
        [POLE, *args], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
        timeout=30, check=False, **kwargs)


def listed_elements(report):
    """The values of the listing lines in a report, in order."""
    return [int(value) for _, value in LISTING.findall(report.decode("ascii"))]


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


def runs_within_one_second(*calls, attempts=10):
    """Runs the program once per set of run() arguments, all within one clock
    second so that every run gets the same seed; retries when the second
    changes in between, so the comparison never depends on luck."""
    for _ in range(attempts):
        start = int(time.time())
        results = [run(**call) for call in calls]
        if int(time.time()) == start:
            return results
        time.sleep(0.05)
    raise AssertionError("the clock's second changed during every attempt")


class Report(unittest.TestCase):
    def setUp(self):
        result = run()
        self.assertEqual(result.returncode, 0)
        self.report = result.stdout.decode("ascii")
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
        library = c_library()
        if library is None:
            self.skipTest("the C library's generator cannot be reached from Python here")
        first_second = int(time.time())
        result = run()
        last_second = int(time.time())
        draws = [c_library_draw(library, t) for t in range(first_second, last_second + 1)]
        self.assertIn(listed_elements(result.stdout), draws)

    def test_different_seconds_give_different_listings(self):
        first = run()
        # The next run starts in a later second than the first one did.
        time.sleep(1 - time.time() % 1 + 0.01)
        second = run()
        self.assertEqual(len(listed_elements(first.stdout)), ELEMENTS)
        self.assertNotEqual(listed_elements(first.stdout), listed_elements(second.stdout))

    def test_same_second_gives_same_report(self):
        first, second = runs_within_one_second({}, {})
        self.assertEqual(first.stdout, second.stdout)

    def test_arguments_and_input_are_ignored(self):
        plain, busy = runs_within_one_second(
            {}, {"args": ("--help", "-x", "7"), "stdin": None,
                 "input": b"1 2 3\nquit\n"})
        self.assertEqual(busy.returncode, 0)
        self.assertEqual(busy.stdout, plain.stdout)

    def test_normal_run_succeeds_silently(self):
        result = run()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")


class WriteFailure(unittest.TestCase):
    def assert_failed_with(self, result, code):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         WRITE_FAILED + os.strerror(code) + "\n")

    def test_full_device(self):
        with open("/dev/full", "wb") as full:
            self.assert_failed_with(run(stdout=full), errno.ENOSPC)

    def test_full_device_written_line_by_line_or_unbuffered(self):
        # The writes fail before the final flush, which then has nothing left
        # to write and succeeds.
        stdbuf = shutil.which("stdbuf")
        if stdbuf is None:
            self.skipTest("stdbuf, which sets the program's buffering, is not installed")
        for mode in ("-oL", "-o0"):
            with self.subTest(mode=mode), open("/dev/full", "wb") as full:
                result = subprocess.run(
                    [stdbuf, mode, POLE], stdin=subprocess.DEVNULL, stdout=full,
                    stderr=subprocess.PIPE, timeout=30, check=False)
                self.assert_failed_with(result, errno.ENOSPC)

    def test_hung_up_terminal(self):
        # A terminal's output is line-buffered; with the other side of the
        # pseudo-terminal closed, every line's write fails.
        controller, terminal = os.openpty()
        os.close(controller)
        try:
            self.assert_failed_with(run(stdout=terminal), errno.EIO)
        finally:
            os.close(terminal)

    def test_closed_output(self):
        result = subprocess.run(
            ["sh", "-c", 'exec "$0" >&-', POLE], stdin=subprocess.DEVNULL,
            stderr=subprocess.PIPE, timeout=30, check=False)
        self.assert_failed_with(result, errno.EBADF)


if __name__ == "__main__":
    POLE = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[2:]])
