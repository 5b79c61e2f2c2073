# Read by CPack before it makes a package: every time in the package is
# SOURCE_DATE_EPOCH, which defaults to the date of the changelog's top
# entry; a value in the environment wins.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} "${CPACK_POLE_SOURCE_DATE_EPOCH}")
endif()
