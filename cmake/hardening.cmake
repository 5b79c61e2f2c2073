# Hardening of the project's own targets, after the OpenSSF's compiler options hardening guide,
# where POLE_HARDENING is on, as in every preset but sanitize's. It is off in a plain build: a
# distribution brings hardening of its own. The sanitizer build has the sanitizers instead,
# which options that change the language's rules would blind (no signed overflow is reported
# where -fno-strict-overflow makes it wrap). Each option is used only where this compiler and
# linker take it without a warning (cmake/options.cmake), and each was confirmed once in the
# program, by readelf, hardening-check or the compiler's own answer. The guide's
# _GLIBCXX_ASSERTIONS is POLE_ASSERTIONS, in cmake/portability.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/options.cmake)

option(POLE_HARDENING "Harden the program with the compiler's and linker's protections" OFF)
if(NOT POLE_HARDENING)
    return()
endif()

# A position-independent executable, which address randomisation can load
# anywhere.
include(CheckPIESupported)
check_pie_supported()
set_property(TARGET pole_volby PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
# The libraries are then compiled as position-independent code, which by
# default lets every function be replaced at load time and so keeps the
# compiler from inlining one into another; they are only ever linked into
# executables.
pole_compile_option(-fno-semantic-interposition)

foreach(option IN ITEMS
        -fstack-protector-strong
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
    target_link_options(pole_volby INTERFACE -fstack-protector-strong)
endif()
# Clang accepts this Arm option for other processors too, and then warns at
# every compilation that it is unused.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    pole_compile_option(-mbranch-protection=standard)
endif()

# Control-flow protection is switched on for a program only when every
# object linked into it is marked for it, the C library's start files among
# them; where they are not, as on Debian 12, the linker drops the marking
# and the option protects nothing. It is used only where a program linked
# with it keeps the marking.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    set(CMAKE_REQUIRED_FLAGS "${pole_zkouska} -fcf-protection=full")
    check_linker_flag(CXX LINKER:-z,cet-report=error POLE_LD_cf_protection_marked)
    if(POLE_LD_cf_protection_marked)
        pole_compile_option(-fcf-protection=full)
    endif()
endif()

foreach(option IN ITEMS LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
    pole_link_option(${option})
endforeach()

# Fortified C library calls check the sizes of their buffers. The level is
# left to the builder's flags or the compiler where either sets one, and is
# otherwise the highest that this compiler and C library give without a
# warning: level 3 needs GCC 12 or later (older ones warn that it is treated
# like 2), and every level needs optimised code. A multi-config generator's
# optimised configurations are checked as Release (multi_config is set at
# the top of the project).
function(pole_fortify)
    if(multi_config)
        set(CMAKE_TRY_COMPILE_CONFIGURATION Release)
    else()
        set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
    endif()
    set(CMAKE_REQUIRED_FLAGS "${pole_zkouska}")
    check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE\n#error set\n#endif\nint main() { return 0; }"
                              POLE_FORTIFY_UNSET_${CMAKE_TRY_COMPILE_CONFIGURATION})
    if(NOT POLE_FORTIFY_UNSET_${CMAKE_TRY_COMPILE_CONFIGURATION})
        return()
    endif()
    foreach(level IN ITEMS 3 2)
        set(CMAKE_REQUIRED_FLAGS "${pole_zkouska} -D_FORTIFY_SOURCE=${level}")
        check_cxx_source_compiles("#include <cstdio>\nint main() { return std::puts(\"\"); }"
                                  POLE_FORTIFY_${level}_${CMAKE_TRY_COMPILE_CONFIGURATION})
        if(POLE_FORTIFY_${level}_${CMAKE_TRY_COMPILE_CONFIGURATION})
            set(definition _FORTIFY_SOURCE=${level})
            if(multi_config)
                set(definition "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${definition}>")
            endif()
            target_compile_definitions(pole_volby INTERFACE ${definition})
            return()
        endif()
    endforeach()
endfunction()
# musl has no fortified functions: its headers take _FORTIFY_SOURCE without a word and check
# nothing, so it is not defined there.
if(NOT MSVC AND NOT CMAKE_CXX_COMPILER_TARGET MATCHES "-musl")
    include(CheckCXXSourceCompiles)
    pole_fortify()
endif()
