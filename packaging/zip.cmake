# Run by CPack after it has made the Windows zip. CPack adds the files in the order that the file
# system lists them, which differs from one file system to another; the zip is written again
# from the staging directory with its files in sorted order. Every time in it is then
# SOURCE_DATE_EPOCH, which cmake -E tar reads from the environment as CPack does.
#
# Each entry also records its file's owner, the user and group ids of whoever made the zip. In a
# user namespace where that user is root, which unshare makes on Linux, every file is root's, and
# the zip is the same whoever makes it; where no such namespace can be made, it records the
# builder's ids.
file(GLOB_RECURSE files RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT files)
set(as_root)
find_program(UNSHARE unshare)
if(UNSHARE)
    execute_process(COMMAND "${UNSHARE}" --map-root-user true RESULT_VARIABLE failed
                    OUTPUT_QUIET ERROR_QUIET)
    if(NOT failed)
        set(as_root "${UNSHARE}" --map-root-user)
    endif()
endif()
if(NOT as_root)
    message(WARNING "No user namespace can be made here: the zip records the ids of its maker.")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE "${package}")
    execute_process(COMMAND ${as_root} "${CMAKE_COMMAND}" -E tar cf "${package}" --format=zip --
                            ${files}
                    WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE failed
                    ERROR_VARIABLE errors)
    if(failed OR errors)
        message(FATAL_ERROR "Writing ${package} again failed: ${errors}")
    endif()
endforeach()
