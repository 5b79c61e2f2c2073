// Property tests: many pseudo-random inputs from a fixed seed, each result
// checked against an independent model of what it must be.
#include "pomocne.hpp"
#include "rutiny.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
            EXPECT_EQ(jako_double(prumer(pole.data(), n)), jako_double(soucet_modelu(pole) / n));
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
            ASSERT_EQ(je_prvocislo(v), je_prvocislo_modelu(v)) << v;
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

} // namespace
