# Run by CPack in the staging directory before it makes the Debian package. It makes the tree
# what Debian ships:
# - the program loses the compiler's .comment section, which Debian strips too;
# - the documentation directory holds Debian's machine-readable copyright in place of the plain
#   LICENSE, which lintian would call an extra licence file, and the changelog in Debian's
#   format;
# - the manual page and the changelog are compressed with gzip at its best ratio, with no name
#   or time stamp in the header;
# - every directory is 0755 and every file has the mode that install gave it, whatever the
#   builder's umask.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE program "${root}/*/bin/pole")
file(GLOB_RECURSE licence "${root}/*/share/doc/pole/LICENSE")
if(NOT program OR NOT licence)
    message(FATAL_ERROR "bin/pole or share/doc/pole/LICENSE is not in the package")
endif()
execute_process(COMMAND "${CPACK_POLE_STRIP}" --remove-section=.comment ${program}
                COMMAND_ERROR_IS_FATAL ANY)

get_filename_component(doc "${licence}" DIRECTORY)
file(REMOVE "${licence}")
file(COPY ${CPACK_POLE_DEBIAN_DOCS} DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

find_program(GZIP gzip REQUIRED)
file(GLOB_RECURSE page "${root}/*/share/man/man1/pole.1")
foreach(file IN ITEMS "${page}" "${doc}/changelog")
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "${file} is not in the package, so it cannot be compressed")
    endif()
    execute_process(COMMAND "${GZIP}" --best --no-name "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB_RECURSE directories LIST_DIRECTORIES true "${root}/*")
foreach(directory IN LISTS directories ITEMS "${root}")
    if(IS_DIRECTORY "${directory}")
        file(CHMOD "${directory}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
