# The options of the project's own targets, which link the INTERFACE target
# pole_volby PRIVATE: nothing here is set for the whole directory, so that
# a GoogleTest built from source gets none of them. An option added through
# pole_compile_option or pole_link_option is used only where this compiler
# or linker takes it without a warning, together with the options chosen
# before it: an option that a target does not support may be accepted with
# a warning on every compilation. Each check is cached under a name made
# from the option.
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

add_library(pole_volby INTERFACE)

if(MSVC)
    set(pole_zkouska /WX)
else()
    set(pole_zkouska -Werror)
endif()

# Adds a compiler option to pole_volby, where the compiler takes it.
function(pole_compile_option option)
    string(MAKE_C_IDENTIFIER "POLE_CXX${option}" known)
    set(CMAKE_REQUIRED_FLAGS "${pole_zkouska}")
    check_cxx_compiler_flag(${option} ${known})
    if(${known})
        target_compile_options(pole_volby INTERFACE ${option})
        string(APPEND pole_zkouska " ${option}")
        set(pole_zkouska "${pole_zkouska}" PARENT_SCOPE)
    endif()
endfunction()

# Adds a linker option to pole_volby, where the linker takes it.
function(pole_link_option option)
    string(MAKE_C_IDENTIFIER "POLE_LD${option}" known)
    set(CMAKE_REQUIRED_FLAGS "${pole_zkouska}")
    check_linker_flag(CXX ${option} ${known})
    if(${known})
        target_link_options(pole_volby INTERFACE ${option})
    endif()
endfunction()
