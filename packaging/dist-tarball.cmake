# Writes OUTPUT/NAME.tar.gz from the git checkout SOURCE, holding its tracked files under the one
# directory NAME/, and OUTPUT/SHA256SUMS for it. Run by the target dist.
#
# It is made by git archive, so that the same files give the same bytes wherever and however
# they are checked out: members in git's order, owned by root, with modes after umask 022,
# through gzip with no name or time in its header. Every member's time is SOURCE_DATE_EPOCH
# (EPOCH, the release time, unless the environment gives one): git archive dates them with the
# time of the commit it archives, which is made here without touching the tree or its history,
# of HEAD's files or, where tracked files have uncommitted changes, of the work tree's (git stash
# create), dated then and by a fixed author, so that the same files give the same bytes too.
if(NOT GIT)
    message(FATAL_ERROR "The source tarball is made with git, which was not found.")
endif()
find_program(GZIP gzip REQUIRED)

# Runs git in SOURCE and gives its output.
function(git result)
    execute_process(COMMAND "${GIT}" -C "${SOURCE}" ${ARGN} OUTPUT_VARIABLE output
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "git ${ARGN} failed in ${SOURCE}, which must be a git checkout.")
    endif()
    set(${result} "${output}" PARENT_SCOPE)
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()
foreach(role IN ITEMS AUTHOR COMMITTER)
    set(ENV{GIT_${role}_NAME} "pole")
    set(ENV{GIT_${role}_EMAIL} "pole@localhost")
    set(ENV{GIT_${role}_DATE} "@${EPOCH} +0000")
endforeach()
# In a copied checkout, git's index holds the files' old times until it is refreshed, and git
# stash create would fail on it. It is refreshed in a copy of this build's own, so that builds
# side by side in one checkout do not meet on the lock of the checkout's index.
git(index rev-parse --path-format=absolute --git-path index)
file(COPY_FILE "${index}" "${OUTPUT}/${NAME}.index")
set(ENV{GIT_INDEX_FILE} "${OUTPUT}/${NAME}.index")
git(refreshed update-index -q --refresh)
git(changes stash create)
if(changes)
    message(WARNING "${NAME}.tar.gz holds uncommitted changes of ${SOURCE}")
else()
    set(changes HEAD)
endif()
git(tree rev-parse --verify "${changes}^{tree}")
git(commit commit-tree -m "${NAME}" "${tree}")

execute_process(COMMAND "${GIT}" -C "${SOURCE}" -c tar.umask=022 archive --format=tar
                        "--prefix=${NAME}/" ${commit}
                COMMAND "${GZIP}" --best --no-name
                OUTPUT_FILE "${OUTPUT}/${NAME}.tar.gz" RESULTS_VARIABLE failed)
if(NOT failed STREQUAL "0;0")
    message(FATAL_ERROR "git archive of ${commit} into ${OUTPUT}/${NAME}.tar.gz failed")
endif()
file(REMOVE "${OUTPUT}/${NAME}.index")
set(CPACK_PACKAGE_FILES "${OUTPUT}/${NAME}.tar.gz")
set(CPACK_PACKAGE_DIRECTORY "${OUTPUT}")
include(${CMAKE_CURRENT_LIST_DIR}/sums.cmake)
message(STATUS "Wrote ${OUTPUT}/${NAME}.tar.gz and ${OUTPUT}/SHA256SUMS from the files of ${changes}")
