# Build for Linux with Debian's musl (musl-dev) instead of glibc, by clang++ and lld, for the
# processor POLE_MUSL_ARCH (x86_64 or aarch64), run under POLE_EMULATOR where that is set (such
# as qemu-aarch64). The program uses only header parts of the C++ library, so libc++'s headers
# serve, and no C++ runtime is linked, for none exists for musl in Debian. With POLE_MUSL_STATIC
# on, a program is a static-pie executable that loads nothing and runs on any Linux; off, it is
# linked with musl's shared C library and run by musl's own loader, so that the end-to-end tests
# can preload their helpers into it. Each is a cache variable, which the musl presets set.
foreach(variable IN ITEMS POLE_MUSL_ARCH POLE_MUSL_STATIC POLE_EMULATOR)
    if(NOT DEFINED ${variable})
        set(${variable} "$ENV{${variable}}")
    endif()
endforeach()
if(NOT POLE_MUSL_ARCH MATCHES "^(x86_64|aarch64)$")
    message(FATAL_ERROR "A musl build needs POLE_MUSL_ARCH, x86_64 or aarch64.")
endif()
# The checks that configuring compiles run with these too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES POLE_MUSL_ARCH POLE_MUSL_STATIC POLE_EMULATOR)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${POLE_MUSL_ARCH})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${POLE_MUSL_ARCH}-linux-musl)
find_program(CMAKE_STRIP NAMES llvm-strip-14 llvm-strip REQUIRED)
if(POLE_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${POLE_EMULATOR})
endif()

# libc++'s headers, then clang's own, then musl's, and no others.
set(musl_include /usr/include/${CMAKE_CXX_COMPILER_TARGET})
set(musl_lib /usr/lib/${CMAKE_CXX_COMPILER_TARGET})
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir OUTPUT_VARIABLE resource_dir
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${musl_lib}/libc.a)
    message(FATAL_ERROR "${musl_lib}/libc.a was not found: install musl-dev for ${POLE_MUSL_ARCH}")
endif()
set(CMAKE_CXX_FLAGS_INIT "-nostdinc -nostdinc++ -isystem /usr/include/c++/v1 -isystem ${resource_dir}/include -isystem ${musl_include}")
# CMake passes the compile flags to each link too, where -nostdinc and the like mean nothing.
foreach(kind IN ITEMS EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT
        "-fuse-ld=lld -nostdlib -L${musl_lib} -Wno-unused-command-line-argument")
endforeach()

# musl's printf of long double, 128 bits wide on aarch64, needs helpers that the compiler's
# runtime holds; Debian's aarch64 cross compiler has them in its static libgcc.
set(runtime)
if(POLE_MUSL_ARCH STREQUAL "aarch64")
    file(GLOB runtime /usr/lib/gcc-cross/aarch64-linux-gnu/*/libgcc.a)
    if(NOT runtime)
        message(FATAL_ERROR "The static libgcc of Debian's aarch64 cross compiler was not found: "
                            "install libgcc-12-dev-arm64-cross")
    endif()
    list(GET runtime 0 runtime)
endif()

# A program is linked with musl's start files around its objects, as the compiler would link a
# C library of its own. Every program is position-independent; a static one relocates itself
# (rcrt1.o) and names no loader.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(POLE_MUSL_STATIC)
    set(start "-pie -Wl,-Bstatic,--no-dynamic-linker ${musl_lib}/rcrt1.o ${musl_lib}/crti.o")
    set(end "${musl_lib}/libc.a ${runtime} ${musl_lib}/crtn.o")
else()
    set(start "-pie ${musl_lib}/Scrt1.o ${musl_lib}/crti.o")
    set(end "-lc ${runtime} ${musl_lib}/crtn.o")
endif()
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> ${start} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${end}")
