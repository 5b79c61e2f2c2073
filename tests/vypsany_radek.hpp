// Captures what one report line writes to standard output.
#pragma once

#include "vystup.hpp"

#include <gtest/gtest.h>

#include <string>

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
