# Cross build for Linux on another processor, with the Debian cross compiler
# for the target triplet POLE_TRIPLET (such as aarch64-linux-gnu), run under
# the user-mode emulator POLE_EMULATOR (such as qemu-aarch64), which finds
# the target's C and C++ libraries in /usr/<triplet>. Each is a cache
# variable, which the cross presets take from the environment variable of
# the same name; with no emulator the tests are built but cannot run.
foreach(variable IN ITEMS POLE_TRIPLET POLE_EMULATOR)
    if(NOT DEFINED ${variable})
        set(${variable} "$ENV{${variable}}")
    endif()
endforeach()
if(NOT POLE_TRIPLET)
    message(FATAL_ERROR "A cross build needs POLE_TRIPLET, the target's triplet, "
                        "such as aarch64-linux-gnu.")
endif()
# The checks that configuring compiles run with these too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES POLE_TRIPLET POLE_EMULATOR)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${POLE_TRIPLET})
set(CMAKE_C_COMPILER ${POLE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${POLE_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${POLE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(POLE_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${POLE_EMULATOR} -L /usr/${POLE_TRIPLET})
endif()
