#include "rutiny.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// Multiplies the decimal number n, held as digits from the least significant
// one, by m in place. m is a magnitude up to 2^31, so a digit times m plus
// the carry always fits in 64 bits.
void vynasob(std::string& n, std::uint64_t m)
{
    std::uint64_t p = 0;
    for (char& c : n) {
        p += static_cast<std::uint64_t>(c - '0') * m;
        c = static_cast<char>('0' + p % 10);
        p /= 10;
    }
    for (; p != 0; p /= 10) {
        n.push_back(static_cast<char>('0' + p % 10));
    }
}

// Magnitude of v; computed in 64 bits so that INT_MIN does not overflow.
std::uint64_t velikost(int v)
{
    const auto s = static_cast<std::int64_t>(v);
    return static_cast<std::uint64_t>(s < 0 ? -s : s);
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

std::string soucin(const int* pole, int pocet)
{
    // Digits are kept least significant first, so that a carry appends.
    std::string n = "1";
    bool zaporny = false;
    for (int i = 0; i < pocet; i++) {
        if (pole[i] == 0) {
            return "0";
        }
        zaporny = zaporny != (pole[i] < 0);
        vynasob(n, velikost(pole[i]));
    }
    if (zaporny) {
        n.push_back('-');
    }
    std::reverse(n.begin(), n.end());
    return n;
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
    return static_cast<double>(s) / pocet;
}

void prvocislo(const int* pole, int pocet)
{
    for (int i = 0; i < pocet; i++) {
        const int v = pole[i];
        if (v < 2) {
            std::printf("%2d neni prvocislo\n", v);
            continue;
        }
        // 1 and v itself divide v; count every other divisor.
        int p = 2;
        for (int d = 2; d < v; d++) {
            if (v % d == 0) {
                p++;
            }
        }
        std::printf("%2d %4s prvocislo\n", v, p <= 2 ? "je" : "neni");
    }
}
