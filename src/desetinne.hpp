// A double's decimal text with six decimals, as "%f" prints it: rounded
// from the double's exact binary value with the digit arithmetic of
// cislice.hpp.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// Room for the digits of any double's exact value times 10^6 while they are
// computed: at most 773 of them (a subnormal times 5^1074), and the ten
// that a multiplication may add. The finished text is shorter.
constexpr std::size_t MISTO_PRO_DESETINNE = 800;

// Writes v with six decimals, rounded to nearest with ties to even from its
// exact binary value, to znaky and returns it as a view of znaky: "%f".
std::string_view zapis_desetinne(std::span<char, MISTO_PRO_DESETINNE> znaky, double v);
