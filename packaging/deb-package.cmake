# Builds the Debian package from the source tarball TARBALL, whose one directory is NAME, in the
# directory WORK: unpacks it there, adds the tarball's packaging/debian/ as debian/, and runs
# dpkg-buildpackage -us -uc -b in it, with the environment's DEB_BUILD_OPTIONS and
# DEB_BUILD_PROFILES. The package lands in WORK, and SHA256SUMS beside it. Run by the target
# deb; with SOURCE_ONLY, by the target deb-source, it runs dpkg-source -b on that tree instead,
# which writes the source package into WORK.
find_program(DPKG_BUILDPACKAGE dpkg-buildpackage)
if(NOT DPKG_BUILDPACKAGE)
    message(FATAL_ERROR "dpkg-buildpackage was not found (on Debian: apt-get install dpkg-dev)")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xzf "${TARBALL}" WORKING_DIRECTORY "${WORK}"
                COMMAND_ERROR_IS_FATAL ANY)
file(COPY "${WORK}/${NAME}/packaging/debian" DESTINATION "${WORK}/${NAME}")
if(SOURCE_ONLY)
    execute_process(COMMAND dpkg-source -b "${NAME}" WORKING_DIRECTORY "${WORK}"
                    COMMAND_ERROR_IS_FATAL ANY)
    return()
endif()
execute_process(COMMAND "${DPKG_BUILDPACKAGE}" -us -uc -b WORKING_DIRECTORY "${WORK}/${NAME}"
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "dpkg-buildpackage failed in ${WORK}/${NAME}")
endif()

file(GLOB CPACK_PACKAGE_FILES "${WORK}/*.deb")
set(CPACK_PACKAGE_DIRECTORY "${WORK}")
include(${CMAKE_CURRENT_LIST_DIR}/sums.cmake)
message(STATUS "Wrote ${CPACK_PACKAGE_FILES} and ${WORK}/SHA256SUMS")
