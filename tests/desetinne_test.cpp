#include "desetinne.hpp"
#include "pomocne.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

TEST(DecimalTest, HasSixDecimalsRoundedToNearest)
{
    struct Pripad {
        double v;
        const char* text;
    };
    const Pripad pripady[] = {
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {9.45, "9.450000"},
        {9.5, "9.500000"},
        {19.0, "19.000000"},
        {-22.0 / 3.0, "-7.333333"},
        {2.0 / 3.0, "0.666667"},
        {0.9999996, "1.000000"},
        {-0.0000001, "-0.000000"},
        // From half a millionth up to a millionth, only the rounding makes
        // the sixth decimal.
        {7e-7, "0.000001"},
        {-7e-7, "-0.000001"},
        {9.999999e-7, "0.000001"},
        {-9.999999e-7, "-0.000001"},
        // 2.5e-6 is stored slightly above the half, 5e-7 slightly below, and
        // the next double after 5e-7 above it.
        {2.5e-6, "0.000003"},
        {5e-7, "0.000000"},
        {-5e-7, "-0.000000"},
        {std::nextafter(5e-7, 1.0), "0.000001"},
        {-std::nextafter(5e-7, 1.0), "-0.000001"},
        // Exact halves of the last decimal round to the even neighbour.
        {1.0 / 128, "0.007812"},
        {3.0 / 128, "0.023438"},
        // From 2^52 on, doubles are whole numbers and nothing is cut off.
        {0x1p52, "4503599627370496.000000"},
        {-0x1p63, "-9223372036854775808.000000"},
        {1e20, "100000000000000000000.000000"},
        // As the GNU C library prints them; some other C libraries print
        // every NaN without its sign.
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const Pripad& c : pripady) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(desetinne_textem(c.v), c.text);
    }
}

TEST(DecimalTest, MatchesTheCLibraryAtTheLimitsOfDouble)
{
    for (const double v : {DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, 0x1p53,
                           0x1p53 + 2, 4503599627370495.5}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(desetinne_textem(v), podle_printf(v));
    }
}

} // namespace
