#include "pomocne.hpp"
#include "vystup.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(LineTest, JoinsItsPiecesAndEndsWithANewline)
{
    EXPECT_EQ(vypsany_radek([](Radek& r) {
                  pridej_text(r, "x[");
                  pridej_cislo(r, 7, 2);
                  pridej_text(r, "]=");
                  pridej_cislo(r, 19, 3);
              }),
              "x[ 7]= 19\n");
    EXPECT_EQ(vypsany_radek([](Radek&) {}), "\n");
}

TEST(LineTest, LongerThanItsBufferIsWrittenWhole)
{
    std::string text;
    for (int i = 0; i < 100; i++) {
        text += std::to_string(i) + ",";
    }
    ASSERT_GT(text.size(), Radek{}.znaky.size() * 2);
    EXPECT_EQ(vypsany_radek([&](Radek& r) {
                  pridej_text(r, "a");
                  pridej_text(r, text);
                  pridej_cislo(r, LLONG_MIN, 0);
              }),
              "a" + text + "-9223372036854775808\n");
}

TEST(NumberTest, IsRightAlignedInItsFieldAndWidensWhenItMustNot)
{
    struct Pripad {
        long long v;
        int sirka;
        const char* text;
    };
    const Pripad pripady[] = {
        {7, 2, " 7\n"},
        {12, 2, "12\n"},
        {123, 2, "123\n"},
        {0, 3, "  0\n"},
        {-7, 2, "-7\n"},
        {-12, 2, "-12\n"},
        {5, 0, "5\n"},
        {-5, 0, "-5\n"},
        {42, 6, "    42\n"},
        {LLONG_MAX, 0, "9223372036854775807\n"},
        {LLONG_MIN, 0, "-9223372036854775808\n"},
    };
    for (const Pripad& c : pripady) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vypsany_radek([&](Radek& r) { pridej_cislo(r, c.v, c.sirka); }), c.text);
    }
}

TEST(DecimalTest, HasSixDecimalsRoundedToNearest)
{
    struct Pripad {
        double v;
        const char* text;
    };
    const Pripad pripady[] = {
        {0.0, "0.000000\n"},
        {-0.0, "-0.000000\n"},
        {9.45, "9.450000\n"},
        {9.5, "9.500000\n"},
        {19.0, "19.000000\n"},
        {-22.0 / 3.0, "-7.333333\n"},
        {2.0 / 3.0, "0.666667\n"},
        {0.9999996, "1.000000\n"},
        {-0.0000001, "-0.000000\n"},
        {1e20, "100000000000000000000.000000\n"},
        // Exact halves of the last decimal round to the even neighbour.
        {1.0 / 128, "0.007812\n"},
        {3.0 / 128, "0.023438\n"},
        // 2.5e-6 is stored slightly above the half, 5e-7 slightly below.
        {2.5e-6, "0.000003\n"},
        {5e-7, "0.000000\n"},
    };
    for (const Pripad& c : pripady) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vypsany_radek([&](Radek& r) { pridej_desetinne(r, c.v); }), c.text);
    }
}

TEST(DecimalTest, MatchesTheCLibraryAtTheLimitsOfDouble)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double v : {DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, 0x1p53,
                           0x1p53 + 2, 4503599627370495.5, inf, -inf, nan, -nan}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(vypsany_radek([&](Radek& r) { pridej_desetinne(r, v); }), podle_printf(v));
    }
}

} // namespace
