#!/usr/bin/env python3
"""The oracle of pole's report: recomputes what the report must say from
the elements it lists, with Python's own integers and formatting, so that
it shares no code with the program, and checks a report against it.

Usage: zprava.py [--windows] FILE     (- for standard input)

Checks the report in FILE: that it has 47 lines, each ended by a newline,
lists 20 elements from 0 to 19 at their positions, and states their
minimum, maximum, sum, product, mean and primes as recomputed here. With
--windows, the report is a Windows program's, whose every line ends with
CRLF. Exits 0 for a right report, else 1, saying on standard error what is
wrong.

The end-to-end tests import it, and so does the CI's check of the reports
of the installed, packaged and released programs.
"""

import argparse
import re
import sys

ELEMENTS = 20
LINES = 47
HEADER = "Generovane prvky pole"
LISTING = re.compile(r"x\[([ \d]\d)\]=([ \d]{2}\d)")


class WrongReport(AssertionError):
    """What is wrong with a report: an AssertionError, so that a test that
    meets it fails as unittest reports a failed assertion."""


def decode(output, windows=False):
    """The text of what the program wrote, with a Windows program's CRLF
    line ends read as newlines; such a program's line that ends without CR
    is wrong. A carriage return anywhere else stays, and fails the check
    that meets it."""
    text = output.decode("ascii")
    if not windows:
        return text
    if text.count("\n") != text.count("\r\n"):
        raise WrongReport(f"a Windows program ended a line without CRLF: {text!r}")
    return text.replace("\r\n", "\n")


def lines_of(text):
    """The lines of a report, each of which must end with a newline."""
    lines = text.split("\n")
    if lines.pop() != "":
        raise WrongReport("the report does not end with a newline")
    return lines


def check_length(lines):
    """That the report has its 47 lines."""
    if len(lines) != LINES:
        raise WrongReport(f"the report has {len(lines)} lines, not {LINES}")


def listed_elements(lines):
    """The elements that the header and listing lines, the report's first
    21, give: 20 of them, each at its position and from 0 to 19."""
    if not lines or lines[0] != HEADER:
        raise WrongReport(f"the report does not begin with {HEADER!r}: {lines[:1]}")
    values = []
    for position in range(1, ELEMENTS + 1):
        line = lines[position] if position < len(lines) else None
        match = LISTING.fullmatch(line or "")
        if match is None or int(match.group(1)) != position:
            raise WrongReport(f"line {position + 1} does not list position {position}: {line!r}")
        values.append(int(match.group(2)))
    if lines[:1 + ELEMENTS] != listing(values):
        raise WrongReport(f"the listing is not laid out as it must be: {lines[1:1 + ELEMENTS]}")
    if not all(0 <= v <= 19 for v in values):
        raise WrongReport(f"an element lies outside 0 to 19: {values}")
    return values


def is_prime(v):
    return v > 1 and all(v % d for d in range(2, int(v ** 0.5) + 1))


def listing(elements):
    """Lines 1 to 21 of the report for the given elements."""
    return [HEADER, *(f"x[{i:2d}]={v:3d}" for i, v in enumerate(elements, start=1))]


def statistics(elements):
    """Lines 22 to 47 of the report for the given elements: the five
    statistics, the primes' header, and a line per element."""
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


def report(elements):
    """The whole report for the given elements, as the program writes it."""
    return "".join(line + "\n" for line in [*listing(elements), *statistics(elements)])


def check_statistics(lines, elements):
    """That the lines after the listing are the statistics and prime lines
    of the elements, no more and no fewer."""
    found, expected = lines[1 + ELEMENTS:], statistics(elements)
    for number, (line, wanted) in enumerate(zip(found, expected), start=2 + ELEMENTS):
        if line != wanted:
            raise WrongReport(f"line {number} is {line!r}, not {wanted!r}")
    if len(found) != len(expected):
        raise WrongReport(f"after the listing come {len(found)} lines, not {len(expected)}")


def check(text):
    """That text is a right report, whatever it lists."""
    lines = lines_of(text)
    check_length(lines)
    check_statistics(lines, listed_elements(lines))


def main():
    parser = argparse.ArgumentParser(description="Checks a report that pole printed.")
    parser.add_argument("--windows", action="store_true",
                        help="the report is a Windows program's, with CRLF line ends")
    parser.add_argument("file", help="the report, or - for standard input")
    options = parser.parse_args()
    if options.file == "-":
        output = sys.stdin.buffer.read()
    else:
        with open(options.file, "rb") as source:
            output = source.read()
    try:
        check(decode(output, options.windows))
    except (WrongReport, UnicodeDecodeError) as fault:
        print(f"{options.file}: not a right report: {fault}", file=sys.stderr)
        return 1
    print(f"{options.file}: a right report of {LINES} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
