// Arithmetic on decimal numbers of any length, for the exact product: a
// number is held as digit characters '0' to '9', least significant digit
// first, in a buffer that the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Writes the number v, a single digit from 0 to 9, to cislice and returns its length, 1.
std::size_t zapis_cislici(std::span<char> cislice, int v);

// Multiplies the number held in the first delka digits of cislice by m,
// which is at least 1, in place and returns its new length; cislice must
// have room for the product, which has at most ten digits more than delka.
std::size_t vynasob(std::span<char> cislice, std::size_t delka, std::uint32_t m);
