# What makes the program load nothing it does not need on every target, which every build
# carries: no exceptions, and only the shared libraries that are used; and, where POLE_WARNINGS
# is on, as in every preset, each compiler's own warning options.
include(${CMAKE_CURRENT_LIST_DIR}/options.cmake)

option(POLE_WARNINGS "Show the compiler's warnings about the project's code" OFF)
if(MSVC)
    if(POLE_WARNINGS)
        target_compile_options(pole_volby INTERFACE /W4 /permissive-)
    endif()
    # MSVC deprecates standard C functions such as strerror in favour of its
    # own, and the POSIX names of its C runtime's functions, such as dup,
    # which the tests use; both are used as their standards define them.
    target_compile_definitions(pole_volby INTERFACE _CRT_SECURE_NO_WARNINGS
                                                    _CRT_NONSTDC_NO_WARNINGS)
else()
    if(POLE_WARNINGS)
        target_compile_options(pole_volby INTERFACE -Wall -Wextra -Wpedantic -Wconversion
                                                    -Wshadow)
    endif()
    # The program throws nothing and uses only header parts of the C++
    # library, so it needs none of the C++ runtime: linked only as needed,
    # the shared runtime libraries are not loaded at all, which would
    # otherwise make up most of the cost of a run.
    target_compile_options(pole_volby INTERFACE -fno-exceptions)
    pole_link_option(LINKER:--as-needed)
endif()

# MinGW's own runtime libraries, which hold for example its stack protector, are linked into
# every program, so that on Windows it needs only the system's C runtime and KERNEL32, and under
# Wine the test programs, which find no MinGW libraries beside them, run too.
if(MINGW)
    target_link_options(pole_volby INTERFACE -static)
endif()

# On some processors, 32-bit Arm, MIPS and PowerPC among them, the compiler
# turns the program's arithmetic on long long and double into calls of
# helpers that the shared libgcc_s exports, which the program would then
# load. Where a program that does such arithmetic is linked with libgcc_s,
# the helpers are linked in from the static libgcc instead; elsewhere the
# option would change nothing.
function(pole_static_libgcc)
    if(NOT DEFINED POLE_NEEDS_LIBGCC_S)
        set(probe ${PROJECT_BINARY_DIR}/CMakeFiles/pole_libgcc_s)
        file(WRITE ${probe}/probe.cpp
             "int main(int argc, char**)\n{\n    const long long s = argc;\n"
             "    return static_cast<int>(static_cast<double>(s) / argc) % (argc + 1);\n}\n")
        try_compile(linked ${probe}/build ${probe}/probe.cpp LINK_OPTIONS LINKER:--as-needed
                    COPY_FILE ${probe}/probe)
        set(needs)
        if(linked)
            file(STRINGS ${probe}/probe needs REGEX "^libgcc_s\\.")
        endif()
        set(POLE_NEEDS_LIBGCC_S "${needs}" CACHE INTERNAL "libgcc_s that a program is linked with")
    endif()
    if(POLE_NEEDS_LIBGCC_S)
        pole_link_option(-static-libgcc)
    endif()
endfunction()
if(NOT WIN32 AND NOT MSVC)
    pole_static_libgcc()
endif()

# The C++ libraries' own checks of their preconditions, such as an index
# within a container's bounds, for the developers' builds. Their failure
# handler lives in the C++ runtime, which the program otherwise never loads.
option(POLE_ASSERTIONS "Check the C++ library's preconditions (libstdc++ and libc++)" OFF)
if(POLE_ASSERTIONS)
    target_compile_definitions(pole_volby INTERFACE _GLIBCXX_ASSERTIONS
                                                    _LIBCPP_ENABLE_ASSERTIONS=1)
endif()
