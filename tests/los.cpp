// The draws that the program's listing must show: for each of a range of
// clock seconds, the 20 values rand() % 20 after srand(second), in the C
// library that this program is built for. The end-to-end tests run it
// beside the program, through the same emulator, as their oracle of the
// listing.
//
// Usage: los FIRST_SECOND COUNT
// Prints one line per second: the second, then its 20 values.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: los FIRST_SECOND COUNT\n", stderr);
        return EXIT_FAILURE;
    }
    const long long prvni = std::strtoll(argv[1], nullptr, 10);
    const long long pocet = std::strtoll(argv[2], nullptr, 10);
    for (long long t = prvni; t < prvni + pocet; t++) {
        // The program seeds with its time_t converted to unsigned.
        std::srand(static_cast<unsigned>(t));
        std::printf("%lld", t);
        for (int i = 0; i < 20; i++) {
            std::printf(" %d", std::rand() % 20);
        }
        std::putchar('\n');
    }
    return std::fclose(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
