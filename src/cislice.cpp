#include "cislice.hpp"

namespace {

// Appends the digits of p, least significant first, from position delka on.
std::size_t pripis(std::span<char> cislice, std::size_t delka, std::uint64_t p)
{
    for (; p != 0; p /= 10) {
        cislice[delka++] = static_cast<char>('0' + p % 10);
    }
    return delka;
}

} // namespace

std::size_t zapis_cislice(std::span<char> cislice, std::uint64_t v)
{
    if (v == 0) {
        cislice[0] = '0';
        return 1;
    }
    return pripis(cislice, 0, v);
}

std::size_t vynasob(std::span<char> cislice, std::size_t delka, std::uint32_t m)
{
    // A digit times m plus the carry stays below 10 * 2^32, well within 64 bits.
    std::uint64_t p = 0;
    for (std::size_t i = 0; i < delka; i++) {
        p += static_cast<std::uint64_t>(cislice[i] - '0') * m;
        cislice[i] = static_cast<char>('0' + p % 10);
        p /= 10;
    }
    return pripis(cislice, delka, p);
}
