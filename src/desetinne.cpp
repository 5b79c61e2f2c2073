#include "desetinne.hpp"

#include "cislice.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

using Znaky = std::span<char, MISTO_PRO_DESETINNE>;

constexpr std::uint32_t mocnina_peti(int k)
{
    std::uint32_t m = 1;
    for (; k > 0; k--) {
        m *= 5;
    }
    return m;
}

// Multiplies the number by 2^e when e >= 0, or by 5^-e when e < 0, in steps
// whose factors fit 32 bits.
std::size_t vynasob_mocninou(Znaky c, std::size_t n, int e)
{
    if (e >= 0) {
        for (int k = e; k > 0; k -= 31) {
            n = vynasob(c, n, std::uint32_t{1} << std::min(k, 31));
        }
    } else {
        for (int k = -e; k > 0; k -= 13) {
            n = vynasob(c, n, mocnina_peti(std::min(k, 13)));
        }
    }
    return n;
}

// Whether the number c / 10^k, whose integer part is c's digits from k on,
// must be rounded up: its fraction is above one half, or exactly one half
// with an odd integer part.
bool zaokrouhlit_nahoru(Znaky c, std::size_t n, std::size_t k)
{
    if (k == 0 || k > n) {
        return false;
    }
    if (c[k - 1] != '5') {
        return c[k - 1] > '5';
    }
    if (std::any_of(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(k - 1),
                    [](char z) { return z != '0'; })) {
        return true;
    }
    return k < n && (c[k] - '0') % 2 == 1;
}

// Adds one to the number of n digits and returns its new length.
std::size_t pricti_jednu(Znaky c, std::size_t n)
{
    for (std::size_t i = 0; i < n; i++) {
        if (c[i] != '9') {
            c[i]++;
            return n;
        }
        c[i] = '0';
    }
    c[n] = '1';
    return n + 1;
}

// Writes the digits of m * 2^e * 10^6 rounded to an integer, least
// significant first and at least seven of them, and returns their count.
std::size_t miliontiny(Znaky c, std::uint64_t m, int e)
{
    // With e < 0 the value is m * 10^6 * 5^-e / 10^-e: the digits below
    // position -e are the fraction to round away.
    std::size_t n = vynasob(c, zapis_cislice(c, m), 1000000);
    n = vynasob_mocninou(c, n, e);
    const auto k = static_cast<std::size_t>(std::max(-e, 0));
    const bool nahoru = zaokrouhlit_nahoru(c, n, k);
    const std::size_t zlomek = std::min(k, n);
    // Moves the integer part down over the fraction; copying a range onto
    // itself is not allowed, so nothing is moved when there is no fraction.
    if (zlomek > 0) {
        std::copy(c.begin() + static_cast<std::ptrdiff_t>(zlomek),
                  c.begin() + static_cast<std::ptrdiff_t>(n), c.begin());
        n -= zlomek;
    }
    if (nahoru) {
        n = pricti_jednu(c, n);
    }
    for (; n < 7; n++) {
        c[n] = '0';
    }
    return n;
}

// Puts znak at position i of the text of n characters in c, moving the
// characters from i on one place up, and returns the new length.
std::size_t vloz(Znaky c, std::size_t n, std::size_t i, char znak)
{
    std::copy_backward(c.begin() + static_cast<std::ptrdiff_t>(i),
                       c.begin() + static_cast<std::ptrdiff_t>(n),
                       c.begin() + static_cast<std::ptrdiff_t>(n + 1));
    c[i] = znak;
    return n + 1;
}

} // namespace

std::string_view zapis_desetinne(Znaky znaky, double v)
{
    // A double is a sign bit, 11 exponent bits and 52 mantissa bits. The
    // exponent 0x7ff marks infinities and NaNs, and 0 marks subnormals,
    // which lack the implicit leading 1 of the mantissa.
    const auto bity = std::bit_cast<std::uint64_t>(v);
    const auto exponent = static_cast<int>((bity >> 52) & 0x7ff);
    const std::uint64_t mantisa = bity & ((std::uint64_t{1} << 52) - 1);
    std::size_t n = 0;
    if (exponent == 0x7ff) {
        const std::string_view text = mantisa == 0 ? "inf" : "nan";
        n = text.copy(znaky.data(), text.size());
    } else {
        // |v| = m * 2^e exactly; 1075 is the exponent bias 1023 plus the 52
        // mantissa bits.
        const std::uint64_t m = exponent == 0 ? mantisa : mantisa | (std::uint64_t{1} << 52);
        const int e = std::max(exponent, 1) - 1075;
        n = miliontiny(znaky, m, e);
        std::reverse(znaky.begin(), znaky.begin() + static_cast<std::ptrdiff_t>(n));
        n = vloz(znaky, n, n - 6, '.');
    }
    if (bity >> 63 != 0) {
        n = vloz(znaky, n, 0, '-');
    }
    return {znaky.data(), n};
}
