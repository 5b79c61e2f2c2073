# The Debian package, made as Debian makes one from an upstream release: the target deb unpacks
# the source tarball that the target dist makes into deb/ under the build directory, adds the
# tarball's packaging/debian/ as its debian/, and has dpkg-buildpackage build it there, so that
# the checkout stays clean. pole_<version>_<arch>.deb lands in deb/, with a SHA256SUMS beside it
# (deb-package.cmake).
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_CROSSCOMPILING)
    return()
endif()
add_custom_target(deb
    COMMAND ${CMAKE_COMMAND} -DTARBALL=${PROJECT_BINARY_DIR}/pole-${PROJECT_VERSION}.tar.gz
            -DNAME=pole-${PROJECT_VERSION} -DWORK=${PROJECT_BINARY_DIR}/deb
            -P ${CMAKE_CURRENT_LIST_DIR}/deb-package.cmake
    COMMENT "Making the Debian package in ${PROJECT_BINARY_DIR}/deb"
    USES_TERMINAL
    VERBATIM)
add_dependencies(deb dist)
# The source package alone, pole_<version>.dsc and its tarball in deb-source/, from the same
# tree, as Debian's own builders take it (deb-package.cmake).
add_custom_target(deb-source
    COMMAND ${CMAKE_COMMAND} -DTARBALL=${PROJECT_BINARY_DIR}/pole-${PROJECT_VERSION}.tar.gz
            -DNAME=pole-${PROJECT_VERSION} -DWORK=${PROJECT_BINARY_DIR}/deb-source -DSOURCE_ONLY=ON
            -P ${CMAKE_CURRENT_LIST_DIR}/deb-package.cmake
    COMMENT "Making the Debian source package in ${PROJECT_BINARY_DIR}/deb-source"
    VERBATIM)
add_dependencies(deb-source dist)
