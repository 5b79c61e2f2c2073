// Report lines: assembled in a buffer and written to standard output when
// they end, or in pieces when they outgrow the buffer. Formatted printing
// would cost most of a run's time and pull large parts of the C library into
// memory for a report this small, so numbers are appended exactly as "%*lld"
// and "%f" print them, without it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct Radek {
    std::array<char, 128> znaky;
    std::size_t delka = 0;
};

// Appends text; a line longer than the buffer is written out in pieces.
void pridej_text(Radek& radek, std::string_view text);

// Appends v in decimal, right-aligned with spaces in a field of sirka
// characters, widened when v needs more: "%*lld".
void pridej_cislo(Radek& radek, long long v, int sirka);

// Appends v with six decimals, rounded to nearest with ties to even from its
// exact binary value: "%f".
void pridej_desetinne(Radek& radek, double v);

// Ends the line with a newline, writes it and empties the buffer.
void vypis(Radek& radek);
