# What a release says of itself, all from the tree: its version is project(VERSION) and its time
# POLE_RELEASE_TIME, both at the top of CMakeLists.txt. Every time in a release file is that
# time, or SOURCE_DATE_EPOCH where the environment sets one, as reproducible builds have it; the
# manual page's header shows its date. Configuring reads no packaging file of any system.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(POLE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
    string(TIMESTAMP POLE_DATUM "%Y-%m-%d" UTC)
else()
    # string(TIMESTAMP) gives SOURCE_DATE_EPOCH's date when it is set.
    set(POLE_SOURCE_DATE_EPOCH ${POLE_RELEASE_TIME})
    set(ENV{SOURCE_DATE_EPOCH} ${POLE_RELEASE_TIME})
    string(TIMESTAMP POLE_DATUM "%Y-%m-%d" UTC)
    unset(ENV{SOURCE_DATE_EPOCH})
endif()

# The Debian package's build gives the version and the time of its changelog's top entry
# (packaging/debian/rules), which must be this release's.
if(DEFINED POLE_CHANGELOG_VERSION OR DEFINED POLE_CHANGELOG_TIME)
    if(NOT POLE_CHANGELOG_VERSION STREQUAL PROJECT_VERSION
       OR NOT POLE_CHANGELOG_TIME STREQUAL POLE_RELEASE_TIME)
        message(FATAL_ERROR
                "The top entry of packaging/debian/changelog is for version "
                "'${POLE_CHANGELOG_VERSION}' at ${POLE_CHANGELOG_TIME} seconds since 1970, but "
                "project(VERSION) is ${PROJECT_VERSION} and POLE_RELEASE_TIME is "
                "${POLE_RELEASE_TIME}: give the changelog an entry for this release, dated then.")
    endif()
endif()

configure_file(${PROJECT_SOURCE_DIR}/doc/pole.1.in pole.1 @ONLY)
