// An fclose() to preload into the program, which closes the stream with the
// C library's own fclose and then reports a failure, with errno set to the
// number given in the environment variable POLE_CHYBA (0 for no reason), so
// that a test sees what the program makes of a close that fails after
// every write succeeded, as it can on a network file system.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

// The C library's declaration names the parameter with a name reserved to
// the implementation, which this definition cannot use.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int fclose(std::FILE* proud)
{
    using Zavri = int (*)(std::FILE*);
    const auto zavri = reinterpret_cast<Zavri>(dlsym(RTLD_NEXT, "fclose"));
    if (zavri == nullptr || zavri(proud) != 0) {
        return EOF;
    }
    const char* chyba = std::getenv("POLE_CHYBA");
    errno = chyba == nullptr ? 0 : static_cast<int>(std::strtol(chyba, nullptr, 10));
    return EOF;
}
