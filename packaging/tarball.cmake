# Writes OUTPUT/NAME.tar.gz, whose one directory NAME/ is laid out as an installation prefix:
# the program PROGRAM stripped by STRIP as bin/pole, the manual page MANUAL as
# share/man/man1/pole.1, and LICENSE and README.md from SOURCE in share/doc/pole/, so that
# unpacking it into a prefix with --strip-components=1 installs it there; and
# OUTPUT/SHA256SUMS for it. Run by the target tarball.
#
# It is packed so that the same program gives the same bytes wherever and by whomever it is
# made: members in sorted order, owned by root, with modes that the umask cannot narrow, dated
# SOURCE_DATE_EPOCH (EPOCH unless the environment gives one), through gzip with no name or time
# in its header.
find_program(TAR tar REQUIRED)
find_program(GZIP gzip REQUIRED)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()

set(stage "${OUTPUT}/${NAME}.stage")
file(REMOVE_RECURSE "${stage}")
file(COPY "${PROGRAM}" DESTINATION "${stage}/${NAME}/bin")
get_filename_component(program "${PROGRAM}" NAME)
execute_process(COMMAND "${STRIP}" --strip-all "${stage}/${NAME}/bin/${program}"
                COMMAND_ERROR_IS_FATAL ANY)
file(COPY "${MANUAL}" DESTINATION "${stage}/${NAME}/share/man/man1")
file(COPY "${SOURCE}/LICENSE" "${SOURCE}/README.md" DESTINATION "${stage}/${NAME}/share/doc/pole")

execute_process(COMMAND "${TAR}" --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
                        --mode=go-w,a+rX "--mtime=@${EPOCH}" -cf - "${NAME}"
                COMMAND "${GZIP}" --best --no-name
                WORKING_DIRECTORY "${stage}" OUTPUT_FILE "${OUTPUT}/${NAME}.tar.gz"
                RESULTS_VARIABLE failed)
if(NOT failed STREQUAL "0;0")
    message(FATAL_ERROR "packing ${OUTPUT}/${NAME}.tar.gz failed")
endif()
file(REMOVE_RECURSE "${stage}")
set(CPACK_PACKAGE_FILES "${OUTPUT}/${NAME}.tar.gz")
set(CPACK_PACKAGE_DIRECTORY "${OUTPUT}")
include(${CMAKE_CURRENT_LIST_DIR}/sums.cmake)
message(STATUS "Wrote ${OUTPUT}/${NAME}.tar.gz and ${OUTPUT}/SHA256SUMS")
