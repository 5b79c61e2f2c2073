# What makes the program build cleanly on every target: each compiler's own
# warning options.

if(MSVC)
    add_compile_options(/W4 /permissive-)
    # MSVC deprecates standard C functions such as strerror in favour of its
    # own, and the POSIX names of its C runtime's functions, such as dup,
    # which the tests use; both are used as their standards define them.
    add_compile_definitions(_CRT_SECURE_NO_WARNINGS _CRT_NONSTDC_NO_WARNINGS)
else()
    add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wshadow)
endif()
