# The Windows zip, made by CPack: pole-<version>-win64.zip, whose one directory holds pole.exe,
# LICENSE.txt and README.txt, with a SHA256SUMS beside it (sums.cmake).
#
# It does not depend on when, where or by whom it is built: every time in it is
# SOURCE_DATE_EPOCH, the release time unless the environment gives one, in UTC
# (cpack-project.cmake), and its entries are in sorted order (zip.cmake).
if(NOT WIN32)
    return()
endif()
set(CPACK_PACKAGE_NAME pole)
set(CPACK_PACKAGE_VENDOR "the pole developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME pole-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-project.cmake)
set(CPACK_POLE_SOURCE_DATE_EPOCH ${POLE_SOURCE_DATE_EPOCH})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zip.cmake ${CMAKE_CURRENT_LIST_DIR}/sums.cmake)
include(CPack)
