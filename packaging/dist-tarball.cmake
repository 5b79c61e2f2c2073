# Writes OUTPUT/NAME.tar.gz, holding the files that git tracks in SOURCE
# under the one directory NAME/, and OUTPUT/SHA256SUMS for it. Run by the
# target dist.
if(NOT GIT)
    message(FATAL_ERROR "The source tarball is made from the files that git tracks, "
                        "and git was not found.")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE} ls-files
                OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT files)
    message(FATAL_ERROR "${SOURCE} is not a git checkout with tracked files.")
endif()
string(REPLACE "\n" ";" files "${files}")

set(tree ${OUTPUT}/${NAME})
file(REMOVE_RECURSE ${tree})
foreach(file IN LISTS files)
    get_filename_component(directory ${tree}/${file} DIRECTORY)
    file(COPY ${SOURCE}/${file} DESTINATION ${directory})
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${NAME}.tar.gz ${NAME}
                WORKING_DIRECTORY ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${tree})
file(SHA256 ${OUTPUT}/${NAME}.tar.gz sum)
file(WRITE ${OUTPUT}/SHA256SUMS "${sum}  ${NAME}.tar.gz\n")
message(STATUS "Wrote ${OUTPUT}/${NAME}.tar.gz and ${OUTPUT}/SHA256SUMS")
