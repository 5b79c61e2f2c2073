# Run by CPack in the staging directory before it makes the Debian package.
# The program loses the compiler's .comment section, which Debian strips
# too, and the manual page and changelog are compressed as Debian ships
# them: with gzip at its best ratio, with no name or time stamp in the
# header.
file(GLOB_RECURSE program "${CPACK_TEMPORARY_DIRECTORY}/*/bin/pole")
if(NOT program)
    message(FATAL_ERROR "bin/pole is not in the package")
endif()
execute_process(COMMAND "${CPACK_POLE_STRIP}" --remove-section=.comment ${program}
                COMMAND_ERROR_IS_FATAL ANY)

find_program(GZIP gzip REQUIRED)
foreach(pattern IN ITEMS "*/share/man/man1/pole.1" "*/share/doc/pole/changelog")
    file(GLOB_RECURSE file "${CPACK_TEMPORARY_DIRECTORY}/${pattern}")
    if(NOT file)
        message(FATAL_ERROR "${pattern} is not in the package, so it cannot be compressed")
    endif()
    execute_process(COMMAND "${GZIP}" --best --no-name ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
