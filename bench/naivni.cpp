// The report as a naive program prints it, for bench/startup to measure pole
// against: the description's formats with printf, an int sum, and an int
// product that wraps modulo 2^32 (in unsigned arithmetic, where wrapping is
// defined), since no naive program prints the exact product.
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int minimum(const int* pole, int pocet)
{
    int m = pole[0];
    for (int i = 1; i < pocet; i++) {
        if (pole[i] < m) {
            m = pole[i];
        }
    }
    return m;
}

int maximum(const int* pole, int pocet)
{
    int m = pole[0];
    for (int i = 1; i < pocet; i++) {
        if (pole[i] > m) {
            m = pole[i];
        }
    }
    return m;
}

int soucet(const int* pole, int pocet)
{
    int s = 0;
    for (int i = 0; i < pocet; i++) {
        s += pole[i];
    }
    return s;
}

int soucin(const int* pole, int pocet)
{
    unsigned n = 1;
    for (int i = 0; i < pocet; i++) {
        n *= static_cast<unsigned>(pole[i]);
    }
    return static_cast<int>(n);
}

double prumer(const int* pole, int pocet)
{
    int s = 0;
    for (int i = 0; i < pocet; i++) {
        s += pole[i];
    }
    return static_cast<double>(s) / pocet;
}

void prvocislo(const int* pole, int pocet)
{
    for (int i = 0; i < pocet; i++) {
        if (pole[i] < 2) {
            std::printf("%2d neni prvocislo\n", pole[i]);
            continue;
        }
        int p = 2;
        for (int d = 2; d < pole[i]; d++) {
            if (pole[i] % d == 0) {
                p++;
            }
        }
        std::printf("%2d %4s prvocislo\n", pole[i], p <= 2 ? "je" : "neni");
    }
}

} // namespace

int main()
{
    constexpr int POCET_PRVKU = 20;
    constexpr int ROZSAH_HODNOT = 20;
    int x[POCET_PRVKU];

    std::puts("Generovane prvky pole");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int i = 0; i < POCET_PRVKU; i++) {
        x[i] = std::rand() % ROZSAH_HODNOT;
        std::printf("x[%2d]=%3d\n", i + 1, x[i]);
    }
    std::printf("Minimum z prvku pole je %d\n", minimum(x, POCET_PRVKU));
    std::printf("Maximum z prvku pole je %d\n", maximum(x, POCET_PRVKU));
    std::printf("Soucet prvku pole je %d\n", soucet(x, POCET_PRVKU));
    std::printf("Soucin prvku pole je %d\n", soucin(x, POCET_PRVKU));
    std::printf("Prumer prvku pole je %f\n", prumer(x, POCET_PRVKU));
    std::puts("Prvocisla");
    prvocislo(x, POCET_PRVKU);
    return 0;
}
