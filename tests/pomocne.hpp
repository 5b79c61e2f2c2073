// Helpers shared by the unit tests.
#pragma once

#include "desetinne.hpp"
#include "rutiny.hpp"
#include "vystup.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

inline int delka(const std::vector<int>& pole)
{
    return static_cast<int>(pole.size());
}

// The product of the elements, computed in a buffer of exactly the room
// that soucin asks for.
inline std::string soucin_textem(const int* pole, int pocet)
{
    std::vector<char> cislice(misto_pro_soucin(pocet));
    return std::string(soucin(pole, pocet, cislice));
}

// The "%f" text of v as zapis_desetinne writes it.
inline std::string desetinne_textem(double v)
{
    std::array<char, MISTO_PRO_DESETINNE> znaky;
    return std::string(zapis_desetinne(znaky, v));
}

// The C library's own "%f" text for v, the oracle for zapis_desetinne.
inline std::string podle_printf(double v)
{
    char text[400];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

// What kod writes to standard output: while it runs, descriptor 1 is
// pointed at a temporary file, which is read back afterwards.
template <typename Kod>
std::string zachyceny_vystup(Kod kod)
{
    std::FILE* soubor = std::tmpfile();
    if (soubor == nullptr) {
        ADD_FAILURE() << "no temporary file for standard output";
        return {};
    }
    std::fflush(stdout);
    const int puvodni = dup(fileno(stdout));
    if (puvodni < 0 || dup2(fileno(soubor), fileno(stdout)) < 0) {
        ADD_FAILURE() << "standard output could not be redirected to a temporary file";
        if (puvodni >= 0) {
            close(puvodni);
        }
        std::fclose(soubor);
        return {};
    }
    kod();
    std::fflush(stdout);
    dup2(puvodni, fileno(stdout));
    close(puvodni);

    std::string text;
    std::rewind(soubor);
    for (int z = std::fgetc(soubor); z != EOF; z = std::fgetc(soubor)) {
        text.push_back(static_cast<char>(z));
    }
    std::fclose(soubor);
    return text;
}

// What prvocislo prints for the elements of pole.
inline std::string vypis_prvocisel(const std::vector<int>& pole)
{
    return zachyceny_vystup([&] { prvocislo(pole.data(), delka(pole)); });
}

// What a line built by pridej and then written with vypis puts on standard
// output, pieces written early by a full buffer included.
template <typename Pridej>
std::string vypsany_radek(Pridej pridej)
{
    return zachyceny_vystup([&] {
        Radek r;
        pridej(r);
        vypis(r);
    });
}
