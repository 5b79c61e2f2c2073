# The static Linux program's release, which runs on any Linux distribution: in a static musl
# build, the target tarball writes pole-<version>-<arch>-linux-musl.tar.gz, whose one directory
# of that name is laid out as an installation prefix, with the stripped bin/pole,
# share/man/man1/pole.1, and LICENSE and README.md in share/doc/pole/; and SHA256SUMS beside it,
# in the build directory (tarball.cmake).
if(POLE_MUSL_STATIC AND CMAKE_CXX_COMPILER_TARGET MATCHES "-linux-musl$")
    set(name pole-${PROJECT_VERSION}-${CMAKE_CXX_COMPILER_TARGET})
    add_custom_target(tarball
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:pole> -DSTRIP=${CMAKE_STRIP}
                -DSOURCE=${PROJECT_SOURCE_DIR} -DMANUAL=${PROJECT_BINARY_DIR}/pole.1
                -DNAME=${name} -DOUTPUT=${PROJECT_BINARY_DIR} -DEPOCH=${POLE_SOURCE_DATE_EPOCH}
                -P ${CMAKE_CURRENT_LIST_DIR}/tarball.cmake
        DEPENDS pole
        COMMENT "Making ${PROJECT_BINARY_DIR}/${name}.tar.gz"
        VERBATIM)
endif()
