#include "vystup.hpp"

#include "cislice.hpp"
#include "desetinne.hpp"

#include <algorithm>
#include <cstdio>

namespace {

// Writes out what the buffer holds and empties it.
void zapis(Radek& radek)
{
    std::fwrite(radek.znaky.data(), 1, radek.delka, stdout);
    radek.delka = 0;
}

// Appends one character. A number's few characters and the end of a line
// are appended one by one, which is cheaper than a copy of any length.
void pridej_znak(Radek& radek, char znak)
{
    if (radek.delka == radek.znaky.size()) {
        zapis(radek);
    }
    radek.znaky[radek.delka++] = znak;
}

} // namespace

void pridej_text(Radek& radek, std::string_view text)
{
    while (!text.empty()) {
        if (radek.delka == radek.znaky.size()) {
            zapis(radek);
        }
        const std::size_t n = std::min(text.size(), radek.znaky.size() - radek.delka);
        std::copy_n(text.begin(), n,
                    radek.znaky.begin() + static_cast<std::ptrdiff_t>(radek.delka));
        radek.delka += n;
        text.remove_prefix(n);
    }
}

void pridej_cislo(Radek& radek, long long v, int sirka)
{
    std::array<char, 20> znaky;
    const std::string_view cislo = zapis_cislo(znaky, v);
    for (auto n = cislo.size(); n < static_cast<std::size_t>(std::max(sirka, 0)); n++) {
        pridej_znak(radek, ' ');
    }
    for (const char znak : cislo) {
        pridej_znak(radek, znak);
    }
}

void pridej_desetinne(Radek& radek, double v)
{
    std::array<char, MISTO_PRO_DESETINNE> znaky;
    pridej_text(radek, zapis_desetinne(znaky, v));
}

void vypis(Radek& radek)
{
    pridej_znak(radek, '\n');
    zapis(radek);
}
