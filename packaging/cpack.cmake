# The program's packages, made by CPack, each with a SHA256SUMS beside it (sums.cmake). On Linux,
# a Debian package pole_<version>_<arch>.deb, with the binary stripped, its shared library
# dependencies computed by dpkg-shlibdeps, and Debian's own copyright and changelog (staging.cmake).
# On Windows, a zip pole-<version>-win64.zip whose one directory holds pole.exe, LICENSE.txt and
# README.txt.
#
# Neither depends on when, where or by whom it is built: every time in it is SOURCE_DATE_EPOCH,
# the changelog's date unless the environment gives one, in UTC (cpack-project.cmake); the
# package's directories are 0755 whatever the umask (staging.cmake), and the members of its ar
# container are written deterministically (deb-ar.cmake); the zip's entries are in sorted order
# (zip.cmake).
set(CPACK_PACKAGE_NAME pole)
set(CPACK_PACKAGE_VENDOR "the pole developers")
set(CPACK_PACKAGE_CONTACT "${POLE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "statistics and primes of an array of random integers")
set(CPACK_PACKAGE_DESCRIPTION
    "pole fills an array of 20 integers with pseudo-random values from 0 to 19,\n"
    "lists them, reports their minimum, maximum, sum, exact product and mean,\n"
    "and says of every element whether it is a prime number. Its texts are\n"
    "Czech, written without diacritics.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-project.cmake)
set(CPACK_POLE_SOURCE_DATE_EPOCH ${POLE_SOURCE_DATE_EPOCH})

set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/sums.cmake)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME pole-${PROJECT_VERSION}-win64)
    list(PREPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zip.cmake)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    if(POLE_HOMEPAGE)
        set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${POLE_HOMEPAGE}")
    endif()
    set(CPACK_POLE_STRIP ${CMAKE_STRIP})
    set(CPACK_POLE_DEBIAN_DOCS ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog)
    set(CPACK_POLE_AR ${CMAKE_AR})
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/staging.cmake)
    list(PREPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-ar.cmake)
endif()
include(CPack)
