// A time() to preload into the program, which pins its clock to the second
// given in the environment variable POLE_CAS, so that a test chooses what
// the program draws.
//
// The C library's own declaration of time() is left out, as C libraries
// differ in whether it may throw (glibc says not, musl does not say), and a
// definition must agree with the declaration; sys/types.h gives time_t.
#include <cstdlib>

#include <sys/types.h>

extern "C" time_t time(time_t* t)
{
    const char* cas = std::getenv("POLE_CAS");
    const auto s = static_cast<time_t>(cas == nullptr ? -1 : std::strtoll(cas, nullptr, 10));
    if (t != nullptr) {
        *t = s;
    }
    return s;
}
