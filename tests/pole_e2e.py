#!/usr/bin/env python3
"""End-to-end tests that run the built program as a user would.

Usage: pole_e2e.py PATH_TO_POLE [TEST_NAME ...]

The expected report is recomputed here from the listed elements, with
Python's own integers and formatting, so it shares no code with the program.
"""

import errno
import os
import re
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

    def test_closed_output(self):
        result = subprocess.run(
            ["sh", "-c", 'exec "$0" >&-', POLE], stdin=subprocess.DEVNULL,
            stderr=subprocess.PIPE, timeout=30, check=False)
        self.assert_failed_with(result, errno.EBADF)


if __name__ == "__main__":
    POLE = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[2:]])
