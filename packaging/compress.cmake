# Run by CPack in the staging directory before it builds the package: Debian
# ships manual pages and changelogs compressed with gzip at its best ratio,
# with no name or time stamp in the header, so that builds are reproducible.
find_program(GZIP gzip REQUIRED)
foreach(pattern IN ITEMS "*/share/man/man1/pole.1" "*/share/doc/pole/changelog")
    file(GLOB_RECURSE file "${CPACK_TEMPORARY_DIRECTORY}/${pattern}")
    if(NOT file)
        message(FATAL_ERROR "${pattern} is not in the package, so it cannot be compressed")
    endif()
    execute_process(COMMAND "${GZIP}" --best --no-name ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
