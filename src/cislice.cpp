#include "cislice.hpp"

std::size_t zapis_cislici(std::span<char> cislice, int v)
{
    cislice[0] = static_cast<char>('0' + v);
    return 1;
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
    // What is left of the carry becomes new digits, least significant first.
    for (; p != 0; p /= 10) {
        cislice[delka++] = static_cast<char>('0' + p % 10);
    }
    return delka;
}
