// Fills an array with pseudo-random values, lists them and reports their
// minimum, maximum, sum, product, mean and which of them are prime.
#include "rutiny.hpp"
#include "vystup.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

constexpr int POCET_PRVKU = 20;
constexpr int ROZSAH_HODNOT = 20;

// Each statistics line is its text followed by the value. Each line is
// built in r, which vypis leaves empty for the next.
void vypis_cislo(Radek& r, std::string_view text, long long v)
{
    pridej_text(r, text);
    pridej_cislo(r, v, 0);
    vypis(r);
}

void vypis_text(Radek& r, std::string_view text, std::string_view hodnota)
{
    pridej_text(r, text);
    pridej_text(r, hodnota);
    vypis(r);
}

void vypis_desetinne(Radek& r, std::string_view text, double v)
{
    pridej_text(r, text);
    pridej_desetinne(r, v);
    vypis(r);
}

// Writes the listing line of element x at position i, counted from 1.
void vypis_prvek(Radek& r, int i, int x)
{
    pridej_text(r, "x[");
    pridej_cislo(r, i, 2);
    pridej_text(r, "]=");
    pridej_cislo(r, x, 3);
    vypis(r);
}

// Flushes the report and turns any failed write to standard output into a
// message on standard error and exit status 1.
int zkontroluj_vystup()
{
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return EXIT_SUCCESS;
    }
    const int e = errno;
    std::fprintf(stderr, "pole: zapis na standardni vystup selhal: %s\n", std::strerror(e));
    return EXIT_FAILURE;
}

} // namespace

int main()
{
    int x[POCET_PRVKU];
    Radek r;

    std::puts("Generovane prvky pole");
    // Seeded from the clock in whole seconds: runs within one second repeat.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int i = 0; i < POCET_PRVKU; i++) {
        x[i] = std::rand() % ROZSAH_HODNOT;
        vypis_prvek(r, i + 1, x[i]);
    }

    vypis_cislo(r, "Minimum z prvku pole je ", minimum(x, POCET_PRVKU));
    vypis_cislo(r, "Maximum z prvku pole je ", maximum(x, POCET_PRVKU));
    vypis_cislo(r, "Soucet prvku pole je ", soucet(x, POCET_PRVKU));
    std::array<char, misto_pro_soucin(POCET_PRVKU)> cislice;
    vypis_text(r, "Soucin prvku pole je ", soucin(x, POCET_PRVKU, cislice));
    vypis_desetinne(r, "Prumer prvku pole je ", prumer(x, POCET_PRVKU));

    std::puts("Prvocisla");
    prvocislo(x, POCET_PRVKU);

    return zkontroluj_vystup();
}
