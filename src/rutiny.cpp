#include "rutiny.hpp"

#include "cislice.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// Magnitude of v; computed in 64 bits so that INT_MIN does not overflow.
std::uint32_t velikost(int v)
{
    const auto s = static_cast<std::int64_t>(v);
    return static_cast<std::uint32_t>(s < 0 ? -s : s);
}

} // namespace

int minimum(const int* pole, int pocet)
{
    if (pocet < 1) {
        return INT_MAX;
    }
    int m = pole[0];
    for (int i = 1; i < pocet; i++) {
        if (pole[i] < m) {
            m = pole[i];
        }
    }
    return m;
}

int maximum(const int* pole, int pocet)
{
    if (pocet < 1) {
        return INT_MIN;
    }
    int m = pole[0];
    for (int i = 1; i < pocet; i++) {
        if (pole[i] > m) {
            m = pole[i];
        }
    }
    return m;
}

long long soucet(const int* pole, int pocet)
{
    long long s = 0;
    for (int i = 0; i < pocet; i++) {
        s += pole[i];
    }
    return s;
}

std::string_view soucin(const int* pole, int pocet, std::span<char> cislice)
{
    const std::size_t misto = misto_pro_soucin(pocet);
    if (misto == SIZE_MAX || cislice.size() < misto) {
        return {};
    }
    // The digits are built least significant first, so that a carry appends.
    std::size_t n = zapis_cislici(cislice, 1);
    bool zaporny = false;
    for (int i = 0; i < pocet; i++) {
        if (pole[i] == 0) {
            return {cislice.data(), zapis_cislici(cislice, 0)};
        }
        zaporny = zaporny != (pole[i] < 0);
        n = vynasob(cislice, n, velikost(pole[i]));
    }
    if (zaporny) {
        cislice[n++] = '-';
    }
    std::reverse(cislice.begin(), cislice.begin() + static_cast<std::ptrdiff_t>(n));
    return {cislice.data(), n};
}

double prumer(const int* pole, int pocet)
{
    if (pocet < 1) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    long long s = 0;
    for (int i = 0; i < pocet; i++) {
        s += pole[i];
    }
    // The sum converts to double exactly while |s| <= 2^53. Where doubles
    // are computed in 80 bits (x87, m68k), the quotient is rounded twice:
    // to 64 bits, then to 53 when it is stored. That can only differ from
    // rounding once when the 64-bit result lies exactly halfway between two
    // doubles. For the program's 20 elements it never does: s / 20 is s / 5
    // over a power of two, whose binary digits repeat 0011 and so never
    // hold the ten equal digits in a row that such a halfway point needs.
    return static_cast<double>(s) / pocet;
}

bool je_prvocislo(int v)
{
    // Values below 2 are not prime. For the rest every candidate divisor is
    // tried, and p counts the divisors, 1 and v among them.
    if (v < 2) {
        return false;
    }
    int p = 2;
    for (int d = 2; d < v; d++) {
        if (v % d == 0) {
            p++;
        }
    }
    return p <= 2;
}

void prvocislo(const int* pole, int pocet)
{
    for (int i = 0; i < pocet; i++) {
        if (pole[i] < 2) {
            std::printf("%2d neni prvocislo\n", pole[i]);
        } else {
            std::printf("%2d %4s prvocislo\n", pole[i], je_prvocislo(pole[i]) ? "je" : "neni");
        }
    }
}
