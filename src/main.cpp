// Fills an array with pseudo-random values, lists them and reports their
// minimum, maximum, sum, product, mean and which of them are prime.
#include "rutiny.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int POCET_PRVKU = 20;
constexpr int ROZSAH_HODNOT = 20;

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

    std::puts("Generovane prvky pole");
    // Seeded from the clock in whole seconds: runs within one second repeat.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int i = 0; i < POCET_PRVKU; i++) {
        x[i] = std::rand() % ROZSAH_HODNOT;
        std::printf("x[%2d]=%3d\n", i + 1, x[i]);
    }

    std::printf("Minimum z prvku pole je %d\n", minimum(x, POCET_PRVKU));
    std::printf("Maximum z prvku pole je %d\n", maximum(x, POCET_PRVKU));
    std::printf("Soucet prvku pole je %lld\n", soucet(x, POCET_PRVKU));
    std::printf("Soucin prvku pole je %s\n", soucin(x, POCET_PRVKU).c_str());
    std::printf("Prumer prvku pole je %f\n", prumer(x, POCET_PRVKU));
    std::puts("Prvocisla");
    prvocislo(x, POCET_PRVKU);

    return zkontroluj_vystup();
}
