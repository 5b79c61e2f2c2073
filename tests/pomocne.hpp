// Helpers shared by the unit tests.
#pragma once

#include "rutiny.hpp"
#include "vystup.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

inline int delka(const std::vector<int>& pole)
{
    return static_cast<int>(pole.size());
}

// The product of the elements, computed in a buffer of exactly the room
// that soucin asks for.
inline std::string soucin_textem(const int* pole, int pocet)
{
    std::vector<char> cislice(misto_pro_soucin(pocet));
    return std::string(soucin(pole, pocet, cislice));
}

// What prvocislo prints for the elements of pole.
inline std::string vypis_prvocisel(const std::vector<int>& pole)
{
    testing::internal::CaptureStdout();
    prvocislo(pole.data(), delka(pole));
    return testing::internal::GetCapturedStdout();
}

// What a line built by pridej and then written with vypis puts on standard
// output, pieces written early by a full buffer included.
template <typename Pridej>
std::string vypsany_radek(Pridej pridej)
{
    testing::internal::CaptureStdout();
    Radek r;
    pridej(r);
    vypis(r);
    return testing::internal::GetCapturedStdout();
}

// The C library's own "%f" line for v, the oracle for pridej_desetinne.
inline std::string podle_printf(double v)
{
    char text[400];
    std::snprintf(text, sizeof text, "%f\n", v);
    return text;
}
