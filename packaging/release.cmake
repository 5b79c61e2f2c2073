# What a release says of itself, all from the tree: project(VERSION) is the
# only place the version is set, and the top entry of the changelog must be
# for it. That entry's date is the release's date: the manual page's header
# shows it, and it is the default SOURCE_DATE_EPOCH of the packages, so that
# they do not depend on when they are built. The publisher's details are
# cache variables, set once by whoever publishes.
set(POLE_MAINTAINER "the pole developers <pole@example.org>" CACHE STRING
    "Who maintains the package: its Maintainer, the copyright file's Upstream-Contact and the changelog's trailer")
set(POLE_HOMEPAGE "" CACHE STRING "The project's home page, given in the package when set")

set(changelog ${CMAKE_CURRENT_LIST_DIR}/changelog.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(READ ${changelog} text)
string(REGEX MATCH "^pole \\(([^)]+)\\)" entry "${text}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "The top entry of ${changelog} is for version '${CMAKE_MATCH_1}', "
                        "but project(VERSION) is ${PROJECT_VERSION}: add an entry for "
                        "${PROJECT_VERSION} at its top.")
endif()
set(date_regex "\n -- [^\n]+  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) "
               "([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])\n")
string(JOIN "" date_regex ${date_regex})
if(NOT text MATCHES "${date_regex}")
    message(FATAL_ERROR "The top entry of ${changelog} has no trailer with a date "
                        "such as ' -- Name <address>  Tue, 22 Dec 2026 06:00:00 +0000'.")
endif()
set(day ${CMAKE_MATCH_1})
set(month_name ${CMAKE_MATCH_2})
set(year ${CMAKE_MATCH_3})
set(hour ${CMAKE_MATCH_4})
set(minute ${CMAKE_MATCH_5})
set(second ${CMAKE_MATCH_6})
set(sign ${CMAKE_MATCH_7})
math(EXPR offset "${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${month_name} month)
math(EXPR month "${month} + 1")
# Seconds since 1970 of that moment: the days before it by the civil
# calendar, counted from March, so that a leap day comes last in its year.
set(y ${year})
if(month LESS_EQUAL 2)
    math(EXPR y "${year} - 1")
endif()
math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400
                + (153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1 - 719468")
if(sign STREQUAL "-")
    math(EXPR offset "0 - ${offset}")
endif()
math(EXPR POLE_SOURCE_DATE_EPOCH
     "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second} - ${offset}")
string(REGEX REPLACE "^([0-9])$" "0\\1" month "${month}")
string(REGEX REPLACE "^([0-9])$" "0\\1" day "${day}")
set(POLE_DATUM "${year}-${month}-${day}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/doc/pole.1.in pole.1 @ONLY)
