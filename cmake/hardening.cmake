# Hardening of every target, after the compiler options hardening guide of
# the OpenSSF: each option is used only where this compiler and linker accept
# it, so that the same build files serve GCC, Clang and other toolchains.
# _GLIBCXX_ASSERTIONS is left to the developers' builds (POLE_ASSERTIONS), since its failure handler
# lives in the C++ runtime, which the program otherwise never loads.
include(CheckPIESupported)
include(${CMAKE_CURRENT_LIST_DIR}/options.cmake)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()
# The library is compiled as position-independent code, which by default lets
# every function be replaced at load time and so keeps the compiler from
# inlining one into another; it is only ever linked into executables.
pole_compile_option(-fno-semantic-interposition)

foreach(option IN ITEMS
        -fstack-protector-strong
        -fcf-protection=full
        -fstrict-flex-arrays=3
        -fno-delete-null-pointer-checks
        -fno-strict-overflow
        -fno-strict-aliasing
        -ftrivial-auto-var-init=zero)
    pole_compile_option(${option})
endforeach()
# Windows itself probes each page of a large stack frame, and MinGW's GCC
# fails on large frames with stack clash protection.
if(NOT WIN32)
    pole_compile_option(-fstack-clash-protection)
endif()
# MinGW's stack protector and fortified functions live in GCC's libssp,
# which the compiler links only when the option is given at link time too.
if(MINGW AND POLE_CXX_fstack_protector_strong)
    add_link_options(-fstack-protector-strong)
endif()
# Clang accepts this Arm option for other processors too, and then warns at
# every compilation that it is unused.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    pole_compile_option(-mbranch-protection=standard)
endif()

foreach(option IN ITEMS
        LINKER:-z,relro
        LINKER:-z,now
        LINKER:-z,noexecstack
        LINKER:-z,nodlopen
        LINKER:--as-needed
        LINKER:--no-copy-dt-needed-entries)
    pole_link_option(${option})
endforeach()

# Fortified C library calls check the sizes of their buffers. The C library
# implements them only in optimised code, and the compiler may have a default
# level of its own, which is replaced.
if(NOT MSVC)
    add_compile_options(
        "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
endif()
