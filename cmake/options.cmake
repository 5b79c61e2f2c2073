# Options added to every target only where this compiler or linker accepts
# them, so that the same build files serve every toolchain. Each check is
# cached under a name made from the option.
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# Adds a compiler option to every target, where the compiler accepts it.
function(pole_compile_option option)
    string(MAKE_C_IDENTIFIER "POLE_CXX${option}" known)
    check_cxx_compiler_flag(${option} ${known})
    if(${known})
        add_compile_options(${option})
    endif()
endfunction()

# Adds a linker option to every target, where the linker accepts it.
function(pole_link_option option)
    string(MAKE_C_IDENTIFIER "POLE_LD${option}" known)
    check_linker_flag(CXX ${option} ${known})
    if(${known})
        add_link_options(${option})
    endif()
endfunction()
