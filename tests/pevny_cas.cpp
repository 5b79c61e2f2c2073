// A time() to preload into the program, which pins its clock to the second
// given in the environment variable POLE_CAS, so that a test chooses what
// the program draws.
#include <cstdlib>
#include <ctime>

// The C library's declaration names the parameter with a name reserved to
// the implementation, which this definition cannot use.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" std::time_t time(std::time_t* t) noexcept
{
    const char* cas = std::getenv("POLE_CAS");
    const auto s = static_cast<std::time_t>(cas == nullptr ? -1 : std::strtoll(cas, nullptr, 10));
    if (t != nullptr) {
        *t = s;
    }
    return s;
}
