# Writes OUTPUT/pole-VERSION-oci.tar, the OCI archive of the index pole:VERSION, and
# OUTPUT/SHA256SUMS for it, from the static programs' release tarballs TARBALL_x86_64 and
# TARBALL_aarch64, with buildah, in the scratch directory WORK. Run by the target image.
#
# Each image is FROM scratch: the program, mode 0755, as /pole and the entry point, and LICENSE,
# mode 0644, which the licence asks every copy to carry, and nothing else. Its manifest has the
# OCI annotations title, description, version, licenses and created. buildah keeps its images in
# a store of its own under WORK, with a home of its own there, so that the builder's own store
# and settings are neither read nor changed.
#
# The archive has the same bytes wherever, whenever and by whomever it is made: every time in it
# is SOURCE_DATE_EPOCH (EPOCH, the release time, unless the environment gives one), the files'
# modes are set, not taken from the umask, and the OCI layout that buildah writes is packed with
# GNU tar, members in sorted order, owned by root. buildah's own archive writer would date its
# members with the current time.
find_program(BUILDAH buildah)
if(NOT BUILDAH)
    message(FATAL_ERROR "buildah was not found (on Debian: apt-get install buildah)")
endif()
find_program(TAR tar REQUIRED)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
string(TIMESTAMP created "%Y-%m-%dT%H:%M:%SZ" UTC)

# Runs buildah on the store under WORK, and gives its output.
function(buildah result)
    execute_process(COMMAND "${BUILDAH}" --root "${WORK}/store" --runroot "${WORK}/run"
                            --storage-driver vfs ${ARGN}
                    OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "buildah ${ARGN} failed")
    endif()
    set(${result} "${output}" PARENT_SCOPE)
endfunction()

# buildah's store holds files that only their owner may change.
if(EXISTS "${WORK}")
    execute_process(COMMAND chmod -R u+w "${WORK}")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
set(ENV{HOME} "${WORK}/home")
# The home's cache, settings and data, which the environment would otherwise put elsewhere, in a
# place that the builder, another user when reprotest varies it, may not write.
foreach(directory IN ITEMS CACHE:.cache CONFIG:.config DATA:.local/share)
    string(REGEX MATCH "^[A-Z]+" name ${directory})
    string(REGEX REPLACE "^[A-Z]+:" "" directory ${directory})
    set(ENV{XDG_${name}_HOME} "${WORK}/home/${directory}")
endforeach()
set(index pole:${VERSION})
buildah(ignored manifest create ${index})
# Each platform, as OCI names it, and the processor, as the tarballs name it.
foreach(pair IN ITEMS amd64:x86_64 arm64:aarch64)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 platform)
    list(GET pair 1 arch)
    set(tarball "${TARBALL_${arch}}")
    if(NOT EXISTS "${tarball}")
        string(REGEX MATCH "musl-[^/]+-release" workflow "${tarball}")
        message(FATAL_ERROR "${tarball} is missing: make it with cmake --workflow --preset ${workflow}")
    endif()
    file(MAKE_DIRECTORY "${WORK}/${platform}")
    execute_process(COMMAND "${TAR}" -xzf "${tarball}" --strip-components=1
                            -C "${WORK}/${platform}" COMMAND_ERROR_IS_FATAL ANY)
    buildah(container from --os linux --arch ${platform} --name pole-${platform} scratch)
    buildah(ignored copy --chmod 0755 ${container} "${WORK}/${platform}/bin/pole" /pole)
    buildah(ignored copy --chmod 0644 ${container} "${WORK}/${platform}/share/doc/pole/LICENSE"
            /LICENSE)
    buildah(ignored config --entrypoint "[\"/pole\"]"
            --annotation org.opencontainers.image.title=pole
            "--annotation=org.opencontainers.image.description=${DESCRIPTION}"
            --annotation org.opencontainers.image.version=${VERSION}
            --annotation org.opencontainers.image.licenses=MIT
            --annotation org.opencontainers.image.created=${created} ${container})
    buildah(ignored commit --quiet --format oci --timestamp ${EPOCH} --omit-history
            --identity-label=false --rm ${container} pole-${platform})
    buildah(ignored manifest add ${index} pole-${platform})
endforeach()
buildah(ignored manifest push --quiet --all ${index} "oci:${WORK}/oci:${index}")

set(archive "${OUTPUT}/pole-${VERSION}-oci.tar")
execute_process(COMMAND "${TAR}" --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
                        --mode=go-w,a+rX "--mtime=@${EPOCH}" -cf "${archive}" -C "${WORK}/oci" .
                COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_PACKAGE_FILES "${archive}")
set(CPACK_PACKAGE_DIRECTORY "${OUTPUT}")
include(${CMAKE_CURRENT_LIST_DIR}/sums.cmake)
message(STATUS "Wrote ${archive} and ${OUTPUT}/SHA256SUMS")
