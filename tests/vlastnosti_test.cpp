// Property tests: many pseudo-random inputs from a fixed seed, each result
// checked against an independent model of what it must be.
#include "desetinne.hpp"
#include "pomocne.hpp"
#include "rutiny.hpp"
#include "vystup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int POCET_POLI = 2000;

// An element drawn across the whole int range, with extra weight on the
// values where arithmetic goes wrong.
int nahodny_prvek(std::mt19937_64& generator)
{
    static constexpr int zvlastni[] = {0, 1, -1, INT_MIN, INT_MAX};
    if (std::uniform_int_distribution<int>(0, 3)(generator) == 0) {
        std::uniform_int_distribution<std::size_t> poradi(0, std::size(zvlastni) - 1);
        return zvlastni[poradi(generator)];
    }
    return std::uniform_int_distribution<int>(INT_MIN, INT_MAX)(generator);
}

// An array of 0 to 40 such elements.
std::vector<int> nahodne_pole(std::mt19937_64& generator)
{
    std::vector<int> pole(std::uniform_int_distribution<std::size_t>(0, 40)(generator));
    for (int& v : pole) {
        v = nahodny_prvek(generator);
    }
    return pole;
}

// The sum in double: exact here, since 40 elements sum to less than 2^37.
double soucet_modelu(const std::vector<int>& pole)
{
    double s = 0;
    for (const int v : pole) {
        s += v;
    }
    return s;
}

// Divides the decimal number in cislice by d in place, dropping leading
// zeros, and returns the remainder.
std::uint64_t vydel(std::string& cislice, std::uint64_t d)
{
    std::string podil;
    std::uint64_t zbytek = 0;
    for (const char c : cislice) {
        zbytek = zbytek * 10 + static_cast<std::uint64_t>(c - '0');
        const auto cislice_podilu = static_cast<char>('0' + zbytek / d);
        if (!podil.empty() || cislice_podilu != '0') {
            podil.push_back(cislice_podilu);
        }
        zbytek %= d;
    }
    cislice = podil.empty() ? "0" : podil;
    return zbytek;
}

TEST(StatisticsProperty, MatchModelsOnRandomArrays)
{
    std::mt19937_64 generator{20261222};
    for (int j = 0; j < POCET_POLI; j++) {
        const std::vector<int> pole = nahodne_pole(generator);
        SCOPED_TRACE(testing::PrintToString(pole));
        const int n = delka(pole);
        EXPECT_EQ(minimum(pole.data(), n),
                  pole.empty() ? INT_MAX : *std::min_element(pole.begin(), pole.end()));
        EXPECT_EQ(maximum(pole.data(), n),
                  pole.empty() ? INT_MIN : *std::max_element(pole.begin(), pole.end()));
        EXPECT_EQ(soucet(pole.data(), n), static_cast<long long>(soucet_modelu(pole)));
        if (pole.empty()) {
            EXPECT_TRUE(std::isnan(prumer(pole.data(), n)));
        } else {
            EXPECT_EQ(prumer(pole.data(), n), soucet_modelu(pole) / n);
        }
    }
}

// Dividing the product by every element in turn must leave no remainder
// and end at 1, and its sign must match the count of negative elements.
TEST(ProductProperty, DividesBackToOneOnRandomArrays)
{
    std::mt19937_64 generator{20261222};
    for (int j = 0; j < POCET_POLI; j++) {
        const std::vector<int> pole = nahodne_pole(generator);
        SCOPED_TRACE(testing::PrintToString(pole));
        std::string cislice = soucin_textem(pole.data(), delka(pole));
        ASSERT_FALSE(cislice.empty());

        if (std::find(pole.begin(), pole.end(), 0) != pole.end()) {
            EXPECT_EQ(cislice, "0");
            continue;
        }
        const auto zapornych = std::count_if(pole.begin(), pole.end(), [](int v) { return v < 0; });
        EXPECT_EQ(cislice.front() == '-', zapornych % 2 == 1);
        if (cislice.front() == '-') {
            cislice.erase(0, 1);
        }
        EXPECT_NE(cislice.front(), '0');
        for (const int v : pole) {
            ASSERT_EQ(
                vydel(cislice, static_cast<std::uint64_t>(std::abs(static_cast<long long>(v)))),
                0U);
        }
        EXPECT_EQ(cislice, "1");
    }
}

// Primality by trial division up to the square root, unlike the routine.
bool je_prvocislo_modelu(int v)
{
    if (v < 2) {
        return false;
    }
    for (int d = 2; d * d <= v; d++) {
        if (v % d == 0) {
            return false;
        }
    }
    return true;
}

TEST(PrimeListingProperty, MatchesTheLineFormatsOnRandomArrays)
{
    std::mt19937_64 generator{19};
    for (int j = 0; j < POCET_POLI; j++) {
        std::vector<int> pole(std::uniform_int_distribution<std::size_t>(0, 40)(generator));
        std::string ocekavano;
        for (int& v : pole) {
            v = std::uniform_int_distribution<int>(-120, 1000)(generator);
            char radek[40];
            if (v < 2) {
                std::snprintf(radek, sizeof radek, "%2d neni prvocislo\n", v);
            } else {
                std::snprintf(radek, sizeof radek, "%2d %4s prvocislo\n", v,
                              je_prvocislo_modelu(v) ? "je" : "neni");
            }
            ocekavano += radek;
        }
        ASSERT_EQ(vypis_prvocisel(pole), ocekavano);
    }
}

TEST(NumberProperty, MatchesPrintfOnRandomValuesAndWidths)
{
    std::mt19937_64 generator{7};
    for (int j = 0; j < POCET_POLI; j++) {
        const auto v = static_cast<long long>(generator() >>
                                              std::uniform_int_distribution<int>(0, 63)(generator));
        const long long cislo = j % 2 == 0 ? v : -v;
        const int sirka = std::uniform_int_distribution<int>(0, 24)(generator);
        char text[48];
        std::snprintf(text, sizeof text, "%*lld\n", sirka, cislo);
        ASSERT_EQ(vypsany_radek([&](Radek& r) { pridej_cislo(r, cislo, sirka); }), text) << cislo;
    }
}

// Doubles of every magnitude from random bit patterns; random mantissas in
// turn in each binade from 2^-30, where every digit is rounded away, to
// 2^64, where nothing is; means of random int arrays; exact halves of the
// sixth decimal (odd multiples of 1/128), which must round to even; and
// values a hair away from such halves.
TEST(DecimalProperty, MatchesPrintfOnRandomDoubles)
{
    std::mt19937_64 generator{11};
    for (int j = 0; j < POCET_POLI; j++) {
        double v = 0;
        switch (j % 5) {
        case 0:
            // NaNs' texts differ between C libraries; a table test has them.
            do {
                v = std::bit_cast<double>(generator());
            } while (std::isnan(v));
            break;
        case 1: {
            const double mantisa = std::uniform_real_distribution<double>(1.0, 2.0)(generator);
            v = std::ldexp(j % 2 == 0 ? mantisa : -mantisa, j / 5 % 95 - 30);
            break;
        }
        case 2: {
            const std::vector<int> pole = nahodne_pole(generator);
            v = pole.empty() ? 0.0 : soucet_modelu(pole) / delka(pole);
            break;
        }
        case 3:
            v = static_cast<double>(2 * (generator() % 1000000000) + 1) / 128;
            break;
        default: {
            const auto pulka = (static_cast<double>(generator() % 100000000) + 0.5) / 1e6;
            v = std::nextafter(pulka, j % 10 == 4 ? 0.0 : 1e9);
            break;
        }
        }
        ASSERT_EQ(desetinne_textem(v), podle_printf(v)) << std::hexfloat << v;
    }
}

} // namespace
