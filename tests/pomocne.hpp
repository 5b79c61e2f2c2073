// Helpers shared by the unit tests.
#pragma once

#include "rutiny.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

inline int delka(const std::vector<int>& pole)
{
    return static_cast<int>(pole.size());
}

// v as a double in memory, as printf is given it. Where doubles are
// computed in 80 bits (x87, m68k), GCC may otherwise compare a result that
// is still in a register with all 80 bits, against a double.
inline double jako_double(double v)
{
    const volatile double ulozeno = v;
    return ulozeno;
}

// The product of the elements, computed in a buffer of exactly the room
// that soucin asks for.
inline std::string soucin_textem(const int* pole, int pocet)
{
    std::vector<char> cislice(misto_pro_soucin(pocet));
    return std::string(soucin(pole, pocet, cislice));
}

// The size of the pipe that captures output on Windows, where it is chosen;
// on Linux a pipe holds 64 KiB. Either holds all that a test here prints.
constexpr unsigned MISTO_PRO_VYSTUP = 16384;

inline bool otevri_rouru(int (&roura)[2])
{
#ifdef _WIN32
    return _pipe(roura, MISTO_PRO_VYSTUP, _O_BINARY) == 0;
#else
    return pipe(roura) == 0;
#endif
}

// What kod writes to standard output. While it runs, descriptor 1 is the
// writing end of a pipe, which is read once kod has finished. A pipe is
// bounded: code that writes more than it holds blocks, until the test's
// timeout stops it, rather than filling a disk.
template <typename Kod>
std::string zachyceny_vystup(Kod kod)
{
    int roura[2];
    if (!otevri_rouru(roura)) {
        ADD_FAILURE() << "no pipe for standard output";
        return {};
    }
    std::fflush(stdout);
    const int puvodni = dup(fileno(stdout));
    if (puvodni < 0 || dup2(roura[1], fileno(stdout)) < 0) {
        ADD_FAILURE() << "standard output could not be redirected to a pipe";
        if (puvodni >= 0) {
            close(puvodni);
        }
        close(roura[0]);
        close(roura[1]);
        return {};
    }
    close(roura[1]);
    kod();
    std::fflush(stdout);
    // Restoring descriptor 1 closes the pipe's last writing end, so that
    // reading ends where the output does.
    dup2(puvodni, fileno(stdout));
    close(puvodni);

    std::string text;
    char kus[4096];
    for (auto n = read(roura[0], kus, sizeof kus); n > 0; n = read(roura[0], kus, sizeof kus)) {
        text.append(kus, static_cast<std::size_t>(n));
    }
    close(roura[0]);
    return text;
}

// What prvocislo prints for the elements of pole.
inline std::string vypis_prvocisel(const std::vector<int>& pole)
{
    return zachyceny_vystup([&] { prvocislo(pole.data(), delka(pole)); });
}
