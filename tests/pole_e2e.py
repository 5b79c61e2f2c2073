#!/usr/bin/env python3
"""End-to-end tests that run the built program as a user would.

Usage: pole_e2e.py [--emulator=ARG ...] [--windows | --musl] [--clock=LIBRARY] [--close=LIBRARY]
                   --draw=PATH_TO_LOS PATH_TO_POLE [TEST_NAME ...]
       pole_e2e.py --list

Each report is checked against the oracle in zprava.py, which recomputes it
from the listed elements. The listing itself is checked against the draws
that the program's C library makes for a given second, as the small program
los, built for the same target, prints them.

A program built for another platform is started through the emulator whose
command and arguments are given one --emulator each. With --windows, the
program is a Windows program: its text mode ends lines with CRLF, so what
it writes must end every line with CRLF. With --musl, the program is built
against musl's C library, into which glibc's stdbuf cannot be preloaded.
--clock names a library that pins the program's clock when it is preloaded,
and --close one that makes its fclose() fail, where the platform can
preload. All of these reach every test as one Settings. --list prints the
names of the tests, one per line, as Class.test_name.
"""

import argparse
import dataclasses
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

import zprava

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


@dataclasses.dataclass(frozen=True)
class Settings:
    """What the tests run, and how: the program and los, the emulator's
    command, the platform's kind, and the libraries to preload, if any."""
    pole: str
    draw: str
    clock: str | None = None
    close: str | None = None
    emulator: tuple[str, ...] = ()
    windows: bool = False
    musl: bool = False


def reason(settings, code):
    """What the program's C library says of the error code."""
    return MUSL_REASONS.get(code, os.strerror(code)) if settings.musl else os.strerror(code)


def command(settings, *args, program=None):
    """The command line that starts the program, or another one built for
    the same target, under its emulator if any."""
    return [*settings.emulator, program or settings.pole, *args]


def output_limit(limit, fail_writes=False):
    """What the child runs before it starts: a write that would take a file
    past limit kills it, or with fail_writes, fails with EFBIG. (subprocess
    resets SIGXFSZ to its default before this runs.)"""
    def limit_output():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        if fail_writes:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    return limit_output


def run(settings, args=(), stdin=subprocess.DEVNULL, stdout=None, program=None, env=None,
        wrapper=(), preexec=output_limit(OUTPUT_LIMIT), **kwargs):
    """Runs the program, behind the wrapper command if any, and returns what
    it did. Unless stdout says where, its output is captured in a temporary
    file, as its errors always are, each bounded by the limit that preexec
    sets."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run(
            [*wrapper, *command(settings, *args, program=program)], stdin=stdin,
            stdout=out if stdout is None else stdout, stderr=err, env=env,
            timeout=TIMEOUT, check=False, preexec_fn=preexec, **kwargs)
        out.seek(0)
        err.seek(0)
        result.stdout, result.stderr = out.read(), err.read()
    return result


def draws(settings, first, count):
    """The elements that the program draws when its clock reads each second
    from first on, for count seconds, as los prints them."""
    result = run(settings, (str(first), str(count)), program=settings.draw)
    if result.returncode != 0:
        raise AssertionError(f"los failed: {zprava.decode(result.stderr, settings.windows)}")
    table = {}
    for line in zprava.decode(result.stdout, settings.windows).splitlines():
        second, *values = map(int, line.split())
        table[second] = values
    if (sorted(table) != list(range(first, first + count))
            or any(len(values) != zprava.ELEMENTS for values in table.values())):
        raise AssertionError(f"los did not print {count} draws from second {first}")
    return table


def preloaded_environment(settings, library, **variables):
    """The environment that preloads library into the program, with the
    variables given: set for the program itself, or under qemu-user set by
    qemu for the program it runs. None where nothing can be preloaded here,
    or where library was not built."""
    if library is None:
        return None
    variables = {"LD_PRELOAD": library, **variables}
    environment = dict(os.environ)
    if not settings.emulator:
        environment.update(variables)
    elif os.path.basename(settings.emulator[0]).startswith("qemu-"):
        environment["QEMU_SET_ENV"] = ",".join(f"{k}={v}" for k, v in variables.items())
    else:
        return None
    return environment


class EndToEnd(unittest.TestCase):
    """A test of the program that its settings describe, which it is made
    with."""

    def __init__(self, method, settings):
        super().__init__(method)
        self.settings = settings

    def pole(self, **call):
        """Runs the program as run() does, with these tests' settings."""
        return run(self.settings, **call)

    def text(self, output):
        """What the program wrote, as text (zprava.decode)."""
        return zprava.decode(output, self.settings.windows)

    def elements(self, output):
        """The elements that a report the program wrote lists."""
        return zprava.listed_elements(zprava.lines_of(self.text(output)))

    def runs_within_one_second(self, *calls, attempts=10):
        """Runs the program once per set of run() arguments, all within one
        clock second so that every run gets the same seed; retries when the
        second changes in between, so the comparison never depends on luck.
        Where one run takes a second or more, no two runs can share a second,
        and the test is skipped."""
        for _ in range(attempts):
            start = time.time()
            results = [self.pole(**call) for call in calls]
            end = time.time()
            if int(end) == int(start - CLOCK_LAG):
                return results
            if (end - start) / len(calls) >= 1:
                self.skipTest(f"a run takes {(end - start) / len(calls):.1f} s here, "
                              "so two runs cannot start in the same second")
            time.sleep(0.05)
        raise AssertionError("the clock's second changed during every attempt")


class Report(EndToEnd):
    """One run's report, each of its parts checked by a test of its own."""

    def setUp(self):
        result = self.pole()
        self.assertEqual(result.returncode, 0)
        self.lines = zprava.lines_of(self.text(result.stdout))

    def test_has_47_lines(self):
        zprava.check_length(self.lines)

    def test_lists_20_elements_in_range(self):
        zprava.listed_elements(self.lines)

    def test_statistics_and_primes_match_oracle(self):
        zprava.check_statistics(self.lines, zprava.listed_elements(self.lines))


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


def telling_seconds(settings):
    """A second for each telling draw, and the second whose product has the
    most digits, which a lost digit cannot leave right."""
    table = draws(settings, *SEARCHED_SECONDS)
    chosen = {}
    for name, telling in TELLING_DRAWS.items():
        found = [second for second, elements in table.items() if telling(elements)]
        if not found:
            raise AssertionError(f"no draw among the searched seconds is {name}")
        chosen[name] = found[0]
    chosen["longest_product"] = max(table, key=lambda second: digits_of_product(table[second]))
    return {name: (second, table[second]) for name, second in chosen.items()}


class PinnedClock(EndToEnd):
    """Runs with the clock pinned to seconds chosen here, so that every run
    checks the draws that expose a fault."""

    def setUp(self):
        if self.settings.clock is None:
            self.skipTest("this platform cannot preload a library into a program, "
                          "so its clock cannot be pinned")
        if preloaded_environment(self.settings, self.settings.clock) is None:
            self.skipTest(f"nothing can be preloaded into a program run by "
                          f"{self.settings.emulator[0]}")

    def run_at(self, second):
        environment = preloaded_environment(self.settings, self.settings.clock,
                                            POLE_CAS=str(second))
        result = self.pole(env=environment)
        self.assertEqual(result.returncode, 0, self.text(result.stderr))
        return self.text(result.stdout)

    def test_reports_of_telling_draws_match_oracle(self):
        for name, (second, elements) in telling_seconds(self.settings).items():
            with self.subTest(name, second=second):
                self.assertEqual(self.run_at(second), zprava.report(elements))

    def test_same_second_gives_same_report_and_next_second_another(self):
        first, second, later = self.run_at(12345), self.run_at(12345), self.run_at(12346)
        self.assertEqual(first, second)
        self.assertNotEqual(zprava.listed_elements(zprava.lines_of(first)),
                            zprava.listed_elements(zprava.lines_of(later)))


class Runs(EndToEnd):
    def test_listing_is_the_draw_of_the_clocks_second(self):
        first_second = int(time.time() - CLOCK_LAG)
        result = self.pole()
        last_second = int(time.time())
        possible = draws(self.settings, first_second, last_second - first_second + 1).values()
        self.assertIn(self.elements(result.stdout), list(possible))

    def test_different_seconds_give_different_listings(self):
        first = self.pole()
        # The next run starts in a later second than the first one did.
        time.sleep(1 - time.time() % 1 + CLOCK_LAG)
        second = self.pole()
        self.assertNotEqual(self.elements(first.stdout), self.elements(second.stdout))

    def test_same_second_gives_same_report(self):
        first, second = self.runs_within_one_second({}, {})
        self.assertEqual(first.stdout, second.stdout)

    def test_arguments_and_input_are_ignored(self):
        plain, busy = self.runs_within_one_second(
            {}, {"args": ("--help", "-x", "7"), "stdin": None, "input": b"1 2 3\nquit\n"})
        self.assertEqual(busy.returncode, 0)
        self.assertEqual(busy.stdout, plain.stdout)

    def test_normal_run_succeeds_silently(self):
        result = self.pole()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")


class WriteFailure(EndToEnd):
    def full_device(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("there is no /dev/full here")
        return open("/dev/full", "wb")  # pylint: disable=consider-using-with

    def assert_failed_with(self, result, code):
        """Exit status 1 and the message with the reason for the error code;
        with code None, any reason; with code 0, none."""
        self.assertEqual(result.returncode, 1)
        message = self.text(result.stderr)
        if code is None:
            self.assertRegex(message, "^" + re.escape(WRITE_FAILED) + r": \S.*\n\Z")
        elif code == 0:
            self.assertEqual(message, WRITE_FAILED + "\n")
        else:
            self.assertEqual(message, f"{WRITE_FAILED}: {reason(self.settings, code)}\n")

    def stdbuf(self):
        """stdbuf, which sets the buffering of a program run here."""
        stdbuf = shutil.which("stdbuf")
        if stdbuf is None:
            self.skipTest("stdbuf, which sets the program's buffering, is not installed")
        if self.settings.emulator:
            self.skipTest("stdbuf cannot set the buffering of a program under an emulator")
        if self.settings.musl:
            self.skipTest("stdbuf's library is built for glibc and cannot be preloaded into a "
                          "musl program")
        return stdbuf

    def run_line_by_line_into_a_file(self, stdbuf, environment, limit):
        """Runs the program line-buffered, with the environment given, into a file that may grow
        to limit bytes, past which a write fails with EFBIG; gives what it did and the file's
        bytes."""
        with tempfile.TemporaryFile() as out:
            result = self.pole(wrapper=(stdbuf, "-oL"), stdout=out, env=environment,
                               preexec=output_limit(limit, fail_writes=True))
            out.seek(0)
            return result, out.read()

    def test_full_device(self):
        with self.full_device() as full:
            self.assert_failed_with(self.pole(stdout=full), errno.ENOSPC)

    def test_full_device_written_line_by_line_or_unbuffered(self):
        # The writes fail before the final flush, which then has nothing left
        # to write and succeeds.
        stdbuf = self.stdbuf()
        for mode in ("-oL", "-o0"):
            with self.subTest(mode=mode), self.full_device() as full:
                self.assert_failed_with(self.pole(wrapper=(stdbuf, mode), stdout=full),
                                        errno.ENOSPC)

    def test_hung_up_terminal(self):
        # A terminal's output is line-buffered; with the other side of the
        # pseudo-terminal closed, every line's write fails. A Windows program
        # knows no such terminal, and the error it is given is Wine's choice.
        controller, terminal = os.openpty()
        os.close(controller)
        try:
            self.assert_failed_with(self.pole(stdout=terminal),
                                    None if self.settings.windows else errno.EIO)
        finally:
            os.close(terminal)

    def test_closed_output(self):
        shell = shutil.which("sh")
        if shell is None:
            self.skipTest("there is no POSIX shell here to close the output")
        result = subprocess.run(
            [shell, "-c", 'exec "$@" >&-', "sh", *command(self.settings)],
            stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=TIMEOUT, check=False)
        self.assert_failed_with(result, errno.EBADF)

    def test_first_failure_during_the_prime_lines(self):
        # Line by line into a file that may grow only one byte past the
        # "Prvocisla" line: every line before it is written whole, and the
        # first failed write is a prime line's, after the driver's last look
        # at the stream and before the final flush, which has nothing left.
        stdbuf = self.stdbuf()
        environment = preloaded_environment(self.settings, self.settings.clock, POLE_CAS="12345")
        if environment is None:
            self.skipTest("the clock cannot be pinned here, so the report's layout is unknown")
        report = zprava.report(draws(self.settings, 12345, 1)[12345])
        limit = report.index("Prvocisla\n") + len("Prvocisla\n") + 1
        result, written = self.run_line_by_line_into_a_file(stdbuf, environment, limit)
        self.assert_failed_with(result, errno.EFBIG)
        self.assertEqual(written, report[:limit].encode())

    def test_close_fails_after_a_write_failed(self):
        # Line by line into a file whose size limit lies below the report's length, so that a
        # write fails during the report; then the close fails too, with a reason of its own,
        # which is the one the program must give.
        stdbuf = self.stdbuf()
        environment = preloaded_environment(self.settings, self.settings.close,
                                            POLE_CHYBA=str(errno.EIO))
        if environment is None:
            self.skipTest("nothing can be preloaded into the program here, "
                          "so its fclose cannot be made to fail")
        limit = 100
        result, written = self.run_line_by_line_into_a_file(stdbuf, environment, limit)
        self.assert_failed_with(result, errno.EIO)
        self.assertEqual(len(written), limit)

    def test_close_fails_after_every_write(self):
        # As a close can fail on a network file system: with a reason, and
        # with none.
        if preloaded_environment(self.settings, self.settings.close) is None:
            self.skipTest("nothing can be preloaded into the program here, "
                          "so its fclose cannot be made to fail")
        for code in (errno.EIO, 0):
            with self.subTest(code=code):
                environment = preloaded_environment(self.settings, self.settings.close,
                                                    POLE_CHYBA=str(code))
                result = self.pole(env=environment)
                self.assert_failed_with(result, code)
                zprava.check(self.text(result.stdout))


def test_classes():
    """Every class of tests defined here, in the order of definition. A class with tests that is
    not an EndToEnd, which the harness would not see, stops the script, whatever it derives
    from."""
    classes = [value for value in globals().values()
               if isinstance(value, type) and value.__module__ == __name__]
    unseen = [case.__name__ for case in classes if not issubclass(case, EndToEnd)
              and any(name.startswith("test") for name in dir(case))]
    if unseen:
        sys.exit(f"classes of tests that do not derive from EndToEnd: {' '.join(unseen)}")
    return [case for case in classes if issubclass(case, EndToEnd) and case is not EndToEnd]


def test_names():
    """Every test of every class here, as unittest's loader finds them, as
    Class.test_name."""
    return [f"{case.__name__}.{method}" for case in test_classes()
            for method in unittest.defaultTestLoader.getTestCaseNames(case)]


def suite(settings, names):
    """The tests named, or every test, each made with the settings."""
    classes = {case.__name__: case for case in test_classes()}
    tests = unittest.TestSuite()
    for name in names or test_names():
        case, _, method = name.partition(".")
        tests.addTest(classes[case](method, settings))
    return tests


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
    parser.add_argument("--expected-skip", action="append", default=[], metavar="TEST",
                        help="a test that this build cannot run, which must skip; every other "
                             "test must run")
    parser.add_argument("pole", nargs="?", help="the program to test")
    parser.add_argument("tests", nargs="*", help="the tests to run, as Class.test_name; all by "
                                                 "default")
    options = parser.parse_args()
    if options.list:
        print("\n".join(test_names()))
        return 0
    if options.pole is None or options.draw is None:
        parser.error("the program to test, or the program that prints the draws, is missing")
    unknown = sorted(set(options.tests) - set(test_names()))
    if unknown:
        parser.error(f"no such test: {' '.join(unknown)}")
    settings = Settings(pole=options.pole, draw=options.draw, clock=options.clock,
                        close=options.close, emulator=tuple(options.emulator),
                        windows=options.windows, musl=options.musl)
    tests = suite(settings, options.tests)
    names = [name_of(test) for test in tests]
    result = unittest.TextTestRunner(verbosity=2).run(tests)
    as_expected = skips_as_expected(names, result.skipped, set(options.expected_skip))
    return 0 if result.wasSuccessful() and as_expected else 1


def name_of(test):
    """A test's name, as Class.test_name."""
    return test.id().partition(".")[2]


def skips_as_expected(names, skipped, expected):
    """Whether, of the tests named, those that skipped are those that the build expected to skip,
    and no other; says of each test that did otherwise what it did. A skip that nobody expected
    would otherwise pass for a test that ran."""
    reasons = {name_of(test): why for test, why in skipped}
    wrong = [f"{name} skipped, which this build expected it to run: {why}"
             for name, why in reasons.items() if name not in expected]
    wrong += [f"{name} ran, which this build expected it to skip"
              for name in names if name in expected and name not in reasons]
    for line in wrong:
        print(line, file=sys.stderr)
    return not wrong


if __name__ == "__main__":
    sys.exit(main())
