// Decimal digits: the digits of machine integers, and arithmetic on decimal
// numbers of any length, which are held as digit characters '0' to '9' with
// the least significant digit first in a buffer that the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Writes the digits of v to cislice and returns their count; cislice must
// have room for them, at most 20.
std::size_t zapis_cislice(std::span<char> cislice, std::uint64_t v);

// Multiplies the number held in the first delka digits of cislice by m,
// which is at least 1, in place and returns its new length; cislice must
// have room for the product, which has at most ten digits more than delka.
std::size_t vynasob(std::span<char> cislice, std::size_t delka, std::uint32_t m);

// Writes v in decimal, with a '-' before it when it is negative, at the end
// of znaky and returns it as a view of znaky; 20 characters are room for
// LLONG_MIN. Defined here, so that the short numbers of a report are written
// without a call.
inline std::string_view zapis_cislo(std::span<char, 20> znaky, long long v)
{
    // The magnitude in unsigned arithmetic, where LLONG_MIN has one too.
    const auto velikost = static_cast<std::uint64_t>(v);
    auto m = v < 0 ? 0 - velikost : velikost;
    std::size_t i = znaky.size();
    do {
        znaky[--i] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (v < 0) {
        znaky[--i] = '-';
    }
    return {znaky.data() + i, znaky.size() - i};
}
