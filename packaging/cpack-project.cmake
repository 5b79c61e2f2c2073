# Read by CPack before it makes a package: every time in the package is
# SOURCE_DATE_EPOCH, which defaults to the date of the changelog's top
# entry; a value in the environment wins. The zip's entries hold local
# times, which are then those of UTC in every time zone.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} "${CPACK_POLE_SOURCE_DATE_EPOCH}")
endif()
set(ENV{TZ} UTC)
