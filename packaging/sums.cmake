# Writes SHA256SUMS into CPACK_PACKAGE_DIRECTORY, where the release files that
# CPACK_PACKAGE_FILES names end up, a line per file as sha256sum writes it, so that a user checks
# what they fetched with sha256sum --ignore-missing -c SHA256SUMS. Run by CPack after it has made
# the Windows zip, and by the scripts that make the other release files: dist-tarball.cmake,
# deb-package.cmake, tarball.cmake and image-build.cmake.
set(sums "")
foreach(file IN LISTS CPACK_PACKAGE_FILES)
    file(SHA256 "${file}" sum)
    get_filename_component(name "${file}" NAME)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
