#include "pomocne.hpp"
#include "vystup.hpp"

#include <gtest/gtest.h>

#include <climits>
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

TEST(DecimalTest, IsAppendedToTheLine)
{
    EXPECT_EQ(vypsany_radek([](Radek& r) {
                  pridej_text(r, "Prumer prvku pole je ");
                  pridej_desetinne(r, -22.0 / 3.0);
              }),
              "Prumer prvku pole je -7.333333\n");
}

} // namespace
