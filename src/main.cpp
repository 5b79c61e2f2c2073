// Fills an array with pseudo-random values, lists them and reports their
// minimum, maximum, sum, product, mean and which of them are prime.
#include "rutiny.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

namespace {

constexpr int POCET_PRVKU = 20;
constexpr int ROZSAH_HODNOT = 20;

// Called after each piece of the report. The first time standard output's
// error flag shows a failed write, keeps errno, which the failed call set:
// later calls may change it, and a line-buffered or unbuffered stream fails
// on a line's own write, leaving nothing for the final close to fail on.
// errno is cleared for the next piece, so that a reason kept is never one
// left over from an earlier call; 0 means that the failed call gave none.
void zaznamenej_chybu(std::optional<int>& chyba)
{
    if (!chyba && std::ferror(stdout) != 0) {
        chyba = errno;
    }
    errno = 0;
}

// Closes standard output, which writes what is still buffered, and turns a
// failed write into a message on standard error and exit status 1. The
// reason is fclose's when it failed and gave one, else the one kept.
int zavri_vystup(std::optional<int> chyba)
{
    zaznamenej_chybu(chyba);
    const bool zavreno = std::fclose(stdout) == 0;
    if (zavreno && !chyba) {
        return EXIT_SUCCESS;
    }
    if (!zavreno && errno != 0) {
        chyba = errno;
    }
    const int duvod = chyba.value_or(0);
    if (duvod == 0) {
        std::fputs("pole: zapis na standardni vystup selhal\n", stderr);
    } else {
        std::fprintf(stderr, "pole: zapis na standardni vystup selhal: %s\n", std::strerror(duvod));
    }
    return EXIT_FAILURE;
}

} // namespace

int main()
{
    int x[POCET_PRVKU];
    std::optional<int> chyba;
    errno = 0;

    std::puts("Generovane prvky pole");
    zaznamenej_chybu(chyba);
    // Seeded from the clock in whole seconds: runs within one second repeat.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int i = 0; i < POCET_PRVKU; i++) {
        x[i] = std::rand() % ROZSAH_HODNOT;
        std::printf("x[%2d]=%3d\n", i + 1, x[i]);
        zaznamenej_chybu(chyba);
    }

    std::printf("Minimum z prvku pole je %d\n", minimum(x, POCET_PRVKU));
    zaznamenej_chybu(chyba);
    std::printf("Maximum z prvku pole je %d\n", maximum(x, POCET_PRVKU));
    zaznamenej_chybu(chyba);
    std::printf("Soucet prvku pole je %lld\n", soucet(x, POCET_PRVKU));
    zaznamenej_chybu(chyba);
    std::array<char, misto_pro_soucin(POCET_PRVKU)> cislice;
    const std::string_view n = soucin(x, POCET_PRVKU, cislice);
    std::printf("Soucin prvku pole je %.*s\n", static_cast<int>(n.size()), n.data());
    zaznamenej_chybu(chyba);
    std::printf("Prumer prvku pole je %f\n", prumer(x, POCET_PRVKU));
    zaznamenej_chybu(chyba);

    std::puts("Prvocisla");
    zaznamenej_chybu(chyba);
    prvocislo(x, POCET_PRVKU);

    return zavri_vystup(chyba);
}
