# Run by CPack after it has made the Windows zip. CPack adds the files in the order that the file
# system lists them, which differs from one file system to another; the zip is written again
# from the staging directory with its files in sorted order. Every time in it is then
# SOURCE_DATE_EPOCH, which cmake -E tar reads from the environment as CPack does.
file(GLOB_RECURSE files RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT files)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE "${package}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${package}" --format=zip -- ${files}
                    WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE failed
                    ERROR_VARIABLE errors)
    if(failed OR errors)
        message(FATAL_ERROR "Writing ${package} again failed: ${errors}")
    endif()
endforeach()
