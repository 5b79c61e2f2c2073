# What makes the program build cleanly and load nothing it does not need on
# every target: each compiler's own warning options, no exceptions, and
# only the shared libraries that are used.
include(${CMAKE_CURRENT_LIST_DIR}/options.cmake)

if(MSVC)
    target_compile_options(pole_volby INTERFACE /W4 /permissive-)
    # MSVC deprecates standard C functions such as strerror in favour of its
    # own, and the POSIX names of its C runtime's functions, such as dup,
    # which the tests use; both are used as their standards define them.
    target_compile_definitions(pole_volby INTERFACE _CRT_SECURE_NO_WARNINGS
                                                    _CRT_NONSTDC_NO_WARNINGS)
else()
    target_compile_options(pole_volby INTERFACE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
    # The program throws nothing and uses only header parts of the C++
    # library, so it needs none of the C++ runtime: linked only as needed,
    # the shared runtime libraries are not loaded at all, which would
    # otherwise make up most of the cost of a run.
    target_compile_options(pole_volby INTERFACE -fno-exceptions)
    pole_link_option(LINKER:--as-needed)
endif()

# The C++ libraries' own checks of their preconditions, such as an index
# within a container's bounds, for the developers' builds. Their failure
# handler lives in the C++ runtime, which the program otherwise never loads.
option(POLE_ASSERTIONS "Check the C++ library's preconditions (libstdc++ and libc++)" OFF)
if(POLE_ASSERTIONS)
    target_compile_definitions(pole_volby INTERFACE _GLIBCXX_ASSERTIONS
                                                    _LIBCPP_ENABLE_ASSERTIONS=1)
endif()
