# Run by CPack after it has made the Debian package. CPack gives the
# members of the package's ar container modes after the umask; they are
# written again, in the same order, with ar's deterministic mode: owner 0,
# mode 0644 and time 0 for every member.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(members_dir "${package}.members")
    file(REMOVE_RECURSE "${members_dir}")
    file(MAKE_DIRECTORY "${members_dir}")
    execute_process(COMMAND "${CPACK_POLE_AR}" t "${package}"
                    OUTPUT_VARIABLE members OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" members "${members}")
    execute_process(COMMAND "${CPACK_POLE_AR}" x "${package}"
                    WORKING_DIRECTORY "${members_dir}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${package}")
    execute_process(COMMAND "${CPACK_POLE_AR}" rcD "${package}" ${members}
                    WORKING_DIRECTORY "${members_dir}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${members_dir}")
endforeach()
