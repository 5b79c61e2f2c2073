# Read by CPack before it makes the zip: every time in it is SOURCE_DATE_EPOCH, which defaults
# to the release time; a value in the environment wins. The zip's entries hold local times,
# which are then those of UTC in every time zone.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} "${CPACK_POLE_SOURCE_DATE_EPOCH}")
endif()
set(ENV{TZ} UTC)
