/*
 * Checks the array routines against results worked out beforehand: minimum, maximum, sum, mean,
 * product and the prime tests. In the statistics and product tables, each row becomes a googletest
 * case of its own, named after its nazev field. Return values are compared directly, while the
 * prime listing goes to standard output and is captured through a pipe by a helper from
 * pomocne.hpp. The product tests also watch the buffer: soucin must stay inside the room that
 * misto_pro_soucin computes, and must leave a buffer it refuses untouched. No test depends on
 * another having run first.
 */
#include "pomocne.hpp"
#include "rutiny.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Names each case of a parameterised test after its nazev field.
template <typename Pripad>
std::string jmeno_pripadu(const testing::TestParamInfo<Pripad>& pripad)
{
    // The name becomes part of the test's full name, so within one table it must be unique and
    // made of letters, digits and underscores.
    return pripad.param.nazev;
}

// One array with the statistics it must give.
struct Statistiky {
    const char* nazev;
    std::vector<int> pole;
    int min;
    int max;
    long long sum;
    double mean;
};

// googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Statistiky; a case is then shown by its name instead of a dump of its bytes.
void PrintTo(const Statistiky& c, std::ostream* os)
{
    *os << c.nazev;
}

class StatisticsTest : public testing::TestWithParam<Statistiky> {};

TEST_P(StatisticsTest, MinimumMaximumSumAndMean)
{
    const Statistiky& c = GetParam();
    EXPECT_EQ(minimum(c.pole.data(), delka(c.pole)), c.min);
    EXPECT_EQ(maximum(c.pole.data(), delka(c.pole)), c.max);
    EXPECT_EQ(soucet(c.pole.data(), delka(c.pole)), c.sum);
    // Exact equality is right here: the quotient is rounded to the nearest double, just as the
    // literal in the table is. jako_double drops any extra register precision first.
    EXPECT_EQ(jako_double(prumer(c.pole.data(), delka(c.pole))), c.mean);
}

// Each row gives name, elements, minimum, maximum, sum and mean. In int_extremes the sum is 2 *
// 2147483647 - 2147483648 = 2147483646, and a third of it is exactly 715827882; a running sum kept
// in an int would overflow at the third element of sum_above_int_max at the latest.
INSTANTIATE_TEST_SUITE_P(
    Arrays, StatisticsTest,
    testing::Values(
        Statistiky{"typical", {3, 7, 1, 9, 4}, 1, 9, 24, 4.8},
        Statistiky{"extremes_at_the_ends", {-4, 5, 0, 8}, -4, 8, 9, 2.25},
        Statistiky{"all_equal", {6, 6, 6}, 6, 6, 18, 6.0},
        Statistiky{"one_element", {42}, 42, 42, 42, 42.0},
        Statistiky{"one_negative_element", {-5}, -5, -5, -5, -5.0},
        Statistiky{"negatives", {-3, -12, -7}, -12, -3, -22, -22.0 / 3.0},
        Statistiky{"mixed_signs", {5, -5, 0, 2}, -5, 5, 2, 0.5},
        Statistiky{
            "int_extremes", {INT_MAX, INT_MIN, INT_MAX}, INT_MIN, INT_MAX, 2147483646, 715827882.0},
        Statistiky{"sum_above_int_max",
                   {INT_MAX, INT_MAX, INT_MAX},
                   INT_MAX,
                   INT_MAX,
                   6442450941LL,
                   2147483647.0},
        Statistiky{"sum_below_int_min",
                   {INT_MIN, INT_MIN},
                   INT_MIN,
                   INT_MIN,
                   -4294967296LL,
                   -2147483648.0},
        Statistiky{"twenty_summing_to_190",
                   {0, 19, 1, 18, 2, 17, 3, 16, 4, 15, 5, 14, 6, 13, 7, 12, 8, 11, 9, 10},
                   0,
                   19,
                   190,
                   9.5},
        Statistiky{"twenty_summing_to_189",
                   {0, 19, 1, 18, 2, 17, 3, 16, 4, 15, 5, 14, 6, 13, 7, 12, 8, 11, 9, 9},
                   0,
                   19,
                   189,
                   9.45}),
    jmeno_pripadu<Statistiky>);

// The routines must not touch pole when there are no elements, so a null
// pointer stands in for it.
// Where doubles are computed in 80 bits (x87, m68k), the mean is rounded
// twice. For 20 elements that must never show: every sum the program can
// have prints the text worked out here in integers, (s / 20) and six
// decimals of s % 20 / 20.
TEST(MeanTest, PrintsExactlyForEverySumOfTwentyElements)
{
    // Twenty elements of at most 19 sum to at most 380.
    for (int s = 0; s <= 380; s++) {
        // Spreads s over the elements as evenly as possible: for s = 189 all start at 9 and the
        // first nine become 10, giving 11 * 9 + 9 * 10 = 189.
        std::vector<int> pole(20, s / 20);
        for (int i = 0; i < s % 20; i++) {
            pole[static_cast<std::size_t>(i)]++;
        }
        char text[32];
        // Passing the mean through the variable arguments makes it a plain double, so jako_double
        // is not needed.
        std::snprintf(text, sizeof text, "%f", prumer(pole.data(), delka(pole)));
        char ocekavano[32];
        // One twentieth is 50000 millionths, so the fraction is a whole number of them: s = 189
        // gives 9 and 9 * 50000, "9.450000". The zero padding matters for a remainder of 1, which
        // must print as 050000.
        std::snprintf(ocekavano, sizeof ocekavano, "%d.%06d", s / 20, s % 20 * 50000);
        EXPECT_STREQ(text, ocekavano) << s;
    }
}

TEST(EmptyArrayTest, EveryRoutineHasADefinedResultWithoutReading)
{
    for (const int pocet : {0, -1, INT_MIN}) {
        SCOPED_TRACE(pocet);
        EXPECT_EQ(minimum(nullptr, pocet), INT_MAX);
        EXPECT_EQ(maximum(nullptr, pocet), INT_MIN);
        EXPECT_EQ(soucet(nullptr, pocet), 0);
        // For these counts misto_pro_soucin asks for one character, which the "1" of the empty
        // product fills.
        EXPECT_EQ(soucin_textem(nullptr, pocet), "1");
        // NaN is unequal even to itself, so EXPECT_EQ could not check it.
        EXPECT_TRUE(std::isnan(prumer(nullptr, pocet)));
    }
}

TEST(ViewTest, RoutinesReadOnlyTheFirstPocetElements)
{
    // The last two elements lie outside the view of three. Reading one too many would turn the
    // minimum into -100 and the sum into -85.
    const std::vector<int> pole = {4, 2, 9, -100, 100};
    EXPECT_EQ(minimum(pole.data(), 3), 2);
    EXPECT_EQ(maximum(pole.data(), 3), 9);
    EXPECT_EQ(soucet(pole.data(), 3), 15);
    EXPECT_EQ(soucin_textem(pole.data(), 3), "72");
    EXPECT_EQ(jako_double(prumer(pole.data(), 3)), 5.0);
}

struct Soucin {
    const char* nazev;
    std::vector<int> pole;
    // Kept as text because products outgrow 64 bits: twenty nineteens have 26 digits.
    std::string product;
};

void PrintTo(const Soucin& c, std::ostream* os)
{
    *os << c.nazev;
}

class ProductTest : public testing::TestWithParam<Soucin> {};

TEST_P(ProductTest, IsExactInDecimal)
{
    const Soucin& c = GetParam();
    EXPECT_EQ(soucin_textem(c.pole.data(), delka(c.pole)), c.product);
}

// A zero makes soucin return "0" at once, which drops a sign already noted for an earlier -3. In
// long_carry, multiplying the five digits of 99999 by 99999 leaves a carry of 99998, which vynasob
// appends as five new digits.
INSTANTIATE_TEST_SUITE_P(
    Arrays, ProductTest,
    testing::Values(
        Soucin{"no_elements", {}, "1"}, Soucin{"one_element", {7}, "7"},
        Soucin{"one_negative_element", {-7}, "-7"}, Soucin{"small", {3, 4, 5}, "60"},
        Soucin{"zero_among_others", {3, 0, 5}, "0"},
        Soucin{"zero_with_negatives_has_no_sign", {-3, 0, -5, -1}, "0"},
        Soucin{"one_negative_factor", {-2, 3}, "-6"}, Soucin{"two_negative_factors", {-2, -3}, "6"},
        Soucin{"three_minus_ones", {-1, -1, -1}, "-1"},
        Soucin{"carries_into_new_digits", {10, 10, 10}, "1000"},
        Soucin{"long_carry", {99999, 99999}, "9999800001"},
        Soucin{"int_min", {INT_MIN}, "-2147483648"},
        Soucin{"int_min_times_minus_one", {INT_MIN, -1}, "2147483648"},
        Soucin{"int_min_squared", {INT_MIN, INT_MIN}, "4611686018427387904"},
        Soucin{"int_min_cubed", {INT_MIN, INT_MIN, INT_MIN}, "-9903520314283042199192993792"},
        Soucin{"int_max_squared", {INT_MAX, INT_MAX}, "4611686014132420609"},
        Soucin{"twenty_twos", std::vector<int>(20, 2), "1048576"},
        Soucin{"ten_sixteens", std::vector<int>(10, 16), "1099511627776"},
        Soucin{"one_to_twenty",
               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
               "2432902008176640000"},
        Soucin{"twenty_nineteens", std::vector<int>(20, 19), "37589973457545958193355601"}),
    jmeno_pripadu<Soucin>);

TEST(ProductTest, LongestProductFitsTheRoomAskedFor)
{
    // INT_MIN has the most digits a factor can have, and an odd count of
    // negative factors adds the sign: -2^589, whose magnitude has 178 digits.
    const std::vector<int> pole(19, INT_MIN);
    const std::string n = soucin_textem(pole.data(), delka(pole));
    // The room asked for is 10 * 19 + 1 = 191 characters, of which the sign and 178 digits use
    // 179.
    EXPECT_EQ(n.size(), 179U);
    EXPECT_EQ(n.substr(0, 8), "-2026130");
    EXPECT_EQ(n.substr(n.size() - 8), "43322112");
}

TEST(ProductTest, StaysWithinTheRoomAskedFor)
{
    // INT_MIN has the most digits a factor can have, and with the sign one
    // of them fills its room exactly. The guard bytes after the room must
    // stay as they were.
    struct Pripad {
        std::vector<int> pole;
        std::string_view soucin;
    };
    // One factor asks for 11 characters and uses all of them; three ask for 31 and use 29, a sign
    // and 28 digits.
    const Pripad pripady[] = {
        {{INT_MIN}, "-2147483648"},
        {{INT_MIN, INT_MIN, INT_MIN}, "-9903520314283042199192993792"},
    };
    // Neither a digit nor '-', so a product character written over a guard byte always shows.
    constexpr char straz = '#';
    for (const Pripad& c : pripady) {
        SCOPED_TRACE(c.soucin);
        const std::size_t misto = misto_pro_soucin(delka(c.pole));
        // The guard bytes belong to the same allocation, so a write just past the span lands in
        // memory the test can inspect. soucin itself sees only the first misto characters.
        std::vector<char> pamet(misto + 16, straz);
        EXPECT_EQ(soucin(c.pole.data(), delka(c.pole), std::span(pamet).first(misto)), c.soucin);
        EXPECT_EQ(std::string(pamet.begin() + static_cast<std::ptrdiff_t>(misto), pamet.end()),
                  std::string(16, straz));
    }
}

// A product of pocet factors may need 10 * pocet + 1 characters, which a
// 32-bit size_t cannot count from 429496730 factors on. The room asked for
// must never wrap to a small number, which soucin would then trust.
TEST(ProductTest, RoomAskedForIsExactOrSaturates)
{
    // 429496729 is the last count that fits 32 bits: 10 * 429496729 + 1 = 4294967291, while one
    // more element needs 4294967301, above 4294967295.
    for (const int pocet : {1, 20, 429496729, 429496730, INT_MAX}) {
        SCOPED_TRACE(pocet);
        // Computed in at least 64 bits, where even INT_MAX elements, needing 21474836471
        // characters, cannot wrap.
        const unsigned long long presne = 10ULL * static_cast<unsigned long long>(pocet) + 1;
        const std::size_t ocekavano =
            presne > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(presne);
        EXPECT_EQ(misto_pro_soucin(pocet), ocekavano);
    }
}

// Built only where a size_t cannot count the room for the product of every count of elements,
// as on 32-bit targets; elsewhere no count is refused, and there is nothing to test. The
// assertions hold the preprocessor's condition to the routine's own.
#if SIZE_MAX / 10 < INT_MAX
static_assert(misto_pro_soucin(INT_MAX) == SIZE_MAX);
TEST(ProductTest, RefusesWhenNoRoomCanBeEnough)
{
    // The elements are never read: soucin refuses before it looks at them.
    for (const int pocet : {429496730, INT_MAX}) {
        SCOPED_TRACE(pocet);
        std::vector<char> cislice(64, 'x');
        EXPECT_TRUE(soucin(nullptr, pocet, cislice).empty());
        // The fill character never occurs in a product, so an unchanged buffer proves that nothing
        // was written.
        EXPECT_EQ(std::string(cislice.begin(), cislice.end()), std::string(cislice.size(), 'x'));
    }
}
#else
static_assert(misto_pro_soucin(INT_MAX) != SIZE_MAX);
#endif

TEST(ProductTest, TooLittleRoomGivesAnEmptyResult)
{
    const std::vector<int> pole = {2, 3};
    // Two factors ask for 21 characters and get 20. The product "6" would fit, but soucin judges
    // the room by its bound, before it multiplies.
    std::vector<char> cislice(misto_pro_soucin(2) - 1, 'x');
    EXPECT_TRUE(soucin(pole.data(), 2, cislice).empty());
    EXPECT_EQ(std::string(cislice.begin(), cislice.end()), std::string(cislice.size(), 'x'));
}

TEST(PrimeTest, TellsPrimesFromTheRest)
{
    struct Pripad {
        int v;
        bool prvocislo;
    };
    // Squares of primes have a single divisor between 1 and themselves: for 49 only d = 7 raises
    // the count from 2 to 3, which is enough to reject it. For 2 the loop never runs and the count
    // stays 2.
    const Pripad pripady[] = {
        {INT_MIN, false}, {-7, false}, {-2, false}, {-1, false},  {0, false},
        {1, false},       {2, true},   {3, true},   {4, false},   {5, true},
        {9, false},       {15, false}, {17, true},  {19, true},   {25, false},
        {49, false},      {91, false}, {97, true},  {7919, true}, {7921, false},
    };
    for (const Pripad& c : pripady) {
        EXPECT_EQ(je_prvocislo(c.v), c.prvocislo) << c.v;
    }
}

TEST(PrimeListingTest, PrintsOneAlignedLinePerElementInOrder)
{
    struct Pripad {
        int hodnota;
        const char* text;
    };
    // "je" is padded to four characters to line up with "neni". Numbers wider than two characters,
    // such as 101 or -12, push their line to the right, and the repeated 7 must get a line each
    // time.
    const Pripad pripady[] = {
        {0, " 0 neni prvocislo\n"},
        {1, " 1 neni prvocislo\n"},
        {2, " 2   je prvocislo\n"},
        {3, " 3   je prvocislo\n"},
        {4, " 4 neni prvocislo\n"},
        {5, " 5   je prvocislo\n"},
        {9, " 9 neni prvocislo\n"},
        {7, " 7   je prvocislo\n"},
        {7, " 7   je prvocislo\n"},
        {12, "12 neni prvocislo\n"},
        {13, "13   je prvocislo\n"},
        {15, "15 neni prvocislo\n"},
        {16, "16 neni prvocislo\n"},
        {17, "17   je prvocislo\n"},
        {18, "18 neni prvocislo\n"},
        {19, "19   je prvocislo\n"},
        {25, "25 neni prvocislo\n"},
        {49, "49 neni prvocislo\n"},
        {91, "91 neni prvocislo\n"},
        {97, "97   je prvocislo\n"},
        {101, "101   je prvocislo\n"},
        {-1, "-1 neni prvocislo\n"},
        {-7, "-7 neni prvocislo\n"},
        {-12, "-12 neni prvocislo\n"},
        {INT_MIN, "-2147483648 neni prvocislo\n"},
        {0, " 0 neni prvocislo\n"},
    };
    std::vector<int> pole;
    std::string ocekavano;
    for (const Pripad& c : pripady) {
        pole.push_back(c.hodnota);
        ocekavano += c.text;
    }
    // One call prints the whole list, so the comparison covers the order of the lines as well as
    // their text.
    EXPECT_EQ(vypis_prvocisel(pole), ocekavano);
}

TEST(PrimeListingTest, ClassifiesEveryValueTheDriverCanDraw)
{
    std::vector<int> pole(20);
    // Fills in 0 to 19, the range of rand() % 20.
    std::iota(pole.begin(), pole.end(), 0);
    EXPECT_EQ(vypis_prvocisel(pole), " 0 neni prvocislo\n"
                                     " 1 neni prvocislo\n"
                                     " 2   je prvocislo\n"
                                     " 3   je prvocislo\n"
                                     " 4 neni prvocislo\n"
                                     " 5   je prvocislo\n"
                                     " 6 neni prvocislo\n"
                                     " 7   je prvocislo\n"
                                     " 8 neni prvocislo\n"
                                     " 9 neni prvocislo\n"
                                     "10 neni prvocislo\n"
                                     "11   je prvocislo\n"
                                     "12 neni prvocislo\n"
                                     "13   je prvocislo\n"
                                     "14 neni prvocislo\n"
                                     "15 neni prvocislo\n"
                                     "16 neni prvocislo\n"
                                     "17   je prvocislo\n"
                                     "18 neni prvocislo\n"
                                     "19   je prvocislo\n");
}

TEST(PrimeListingTest, PrintsNothingWithoutElements)
{
    for (const int pocet : {0, -1}) {
        SCOPED_TRACE(pocet);
        // The helper also returns an empty string when it cannot redirect the output, but it has
        // then already reported a failure, so the test does not pass by accident.
        EXPECT_EQ(zachyceny_vystup([&] { prvocislo(nullptr, pocet); }), "");
    }
}

} // namespace
