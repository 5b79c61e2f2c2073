# The source release: the target dist writes pole-<version>.tar.gz, which
# holds the files that git tracks under the one directory pole-<version>/,
# and SHA256SUMS beside it, in the build directory (dist-tarball.cmake);
# distcheck then checks that the tarball builds, tests, installs and
# uninstalls on its own.
find_package(Git QUIET)
set(tarball ${PROJECT_BINARY_DIR}/pole-${PROJECT_VERSION}.tar.gz)
add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -DGIT=${GIT_EXECUTABLE} -DSOURCE=${PROJECT_SOURCE_DIR}
            -DNAME=pole-${PROJECT_VERSION} -DOUTPUT=${PROJECT_BINARY_DIR}
            -DEPOCH=${POLE_SOURCE_DATE_EPOCH} -P ${CMAKE_CURRENT_LIST_DIR}/dist-tarball.cmake
    COMMENT "Making ${tarball} from the files that git tracks"
    VERBATIM)
add_custom_target(distcheck
    COMMAND ${CMAKE_COMMAND} -DTARBALL=${tarball} -DNAME=pole-${PROJECT_VERSION}
            -DGENERATOR=${CMAKE_GENERATOR} -DWORK=${PROJECT_BINARY_DIR}/distcheck
            -P ${CMAKE_CURRENT_LIST_DIR}/distcheck.cmake
    COMMENT "Checking that ${tarball} builds, tests, installs and uninstalls"
    USES_TERMINAL
    VERBATIM)
add_dependencies(distcheck dist)
