# A Debian package of the program, made by CPack: pole_<version>_<arch>.deb,
# with the binary stripped, its shared library dependencies computed by
# dpkg-shlibdeps, and the manual page and changelog gzipped as Debian policy
# asks (see compress.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pole)
set(CPACK_PACKAGE_VENDOR "the pole developers")
set(CPACK_PACKAGE_CONTACT "the pole developers <pole@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "statistics and primes of an array of random integers")
set(CPACK_PACKAGE_DESCRIPTION
    "pole fills an array of 20 integers with pseudo-random values from 0 to 19,\n"
    "lists them, reports their minimum, maximum, sum, exact product and mean,\n"
    "and says of every element whether it is a prime number. Its texts are\n"
    "Czech, written without diacritics.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress.cmake)
include(CPack)
