# What makes the program build cleanly and behave the same on every target:
# each compiler's own warning options, and arithmetic that is the same
# everywhere.
include(${CMAKE_CURRENT_LIST_DIR}/options.cmake)

if(MSVC)
    add_compile_options(/W4 /permissive-)
    # MSVC deprecates standard C functions such as strerror in favour of its
    # own, and the POSIX names of its C runtime's functions, such as dup,
    # which the tests use; both are used as their standards define them.
    add_compile_definitions(_CRT_SECURE_NO_WARNINGS _CRT_NONSTDC_NO_WARNINGS)
else()
    add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wshadow)
endif()

# 32-bit x86 computes doubles on the x87 unit in 80 bits, and GCC does not
# round them to double in C++, so the mean and its tests would see more
# precision than a double has. SSE2 computes in double itself.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|X86)$")
    pole_compile_option(-msse2)
    pole_compile_option(-mfpmath=sse)
endif()
