// Routines over an array view (pole, pocet): pole points to the first of
// pocet consecutive elements. They only read the elements and keep no state.
// Five return what they compute; prvocislo prints a line per element to
// standard output instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Smallest element; with pocet < 1 there is none and the result is INT_MAX.
int minimum(const int* pole, int pocet);

// Largest element; with pocet < 1 there is none and the result is INT_MIN.
int maximum(const int* pole, int pocet);

// Sum of the elements, exact for any int array; 0 when pocet < 1.
long long soucet(const int* pole, int pocet);

// Room that soucin needs for pocet elements: each factor is below 10^10, so
// the product has at most ten digits per element, and a sign. Where that is
// more than a size_t can count (a 32-bit size_t and pocet above 429496729),
// the result is SIZE_MAX, which says that no buffer is large enough.
constexpr std::size_t misto_pro_soucin(int pocet)
{
    if (pocet < 1) {
        return 1;
    }
    const auto n = static_cast<std::size_t>(pocet);
    return n > (SIZE_MAX - 1) / 10 ? SIZE_MAX : 10 * n + 1;
}

// Exact product of the elements in decimal, with a leading '-' when it is
// negative, written to cislice and returned as a view of it; "1" when
// pocet < 1. With less room than misto_pro_soucin(pocet), or when that is
// SIZE_MAX, the result is empty and nothing is written.
std::string_view soucin(const int* pole, int pocet, std::span<char> cislice);

// Arithmetic mean of the elements; with pocet < 1 there is none and the
// result is NaN.
double prumer(const int* pole, int pocet);

// Whether v is a prime number: it has no divisor besides 1 and itself.
bool je_prvocislo(int v);

// Prints one line per element to standard output, saying whether it is a
// prime number.
void prvocislo(const int* pole, int pocet);
