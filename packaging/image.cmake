# The container image: the target image writes pole-<version>-oci.tar, an OCI archive of the
# multi-architecture index pole:<version>, whose images for linux/amd64 and linux/arm64 each
# hold, FROM scratch, the static musl program from that processor's release tarball as their
# entry point, and LICENSE; and SHA256SUMS beside it, in the build directory
# (image-build.cmake). The two tarballs are made first, by the workflows musl-x86_64-release
# and musl-aarch64-release, in their presets' build directories.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_CROSSCOMPILING)
    return()
endif()
set(tarballs)
foreach(arch IN ITEMS x86_64 aarch64)
    list(APPEND tarballs -DTARBALL_${arch}=${PROJECT_SOURCE_DIR}/build/musl-${arch}-release/pole-${PROJECT_VERSION}-${arch}-linux-musl.tar.gz)
endforeach()
add_custom_target(image
    COMMAND ${CMAKE_COMMAND} ${tarballs} -DVERSION=${PROJECT_VERSION}
            "-DDESCRIPTION=${PROJECT_DESCRIPTION}" -DEPOCH=${POLE_SOURCE_DATE_EPOCH}
            -DWORK=${PROJECT_BINARY_DIR}/image -DOUTPUT=${PROJECT_BINARY_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/image-build.cmake
    COMMENT "Making ${PROJECT_BINARY_DIR}/pole-${PROJECT_VERSION}-oci.tar"
    VERBATIM)
