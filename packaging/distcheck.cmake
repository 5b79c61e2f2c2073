# Checks the source tarball TARBALL as a user without git would use it, in
# the scratch directory WORK: extracts it and makes it read-only, configures
# it out of tree with plain cmake and the generator GENERATOR, builds it,
# runs every test, installs it with DESTDIR, and uninstalls it from
# install_manifest.txt, which must leave nothing behind. Run by the target
# distcheck.
set(source ${WORK}/${NAME})
set(build ${WORK}/build)
set(stage ${WORK}/stage)

# Runs a command, and stops with its name when it fails.
function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "distcheck: ${what} failed")
    endif()
endfunction()

# Every file and directory under the tree, with each file's hash: writing
# into the tree changes it even where permissions do not stop a writer,
# as they do not stop root.
function(contents tree result)
    file(GLOB_RECURSE paths LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
    list(SORT paths)
    set(listing)
    foreach(path IN LISTS paths)
        if(IS_DIRECTORY ${tree}/${path})
            list(APPEND listing "${path}/")
        else()
            file(SHA256 ${tree}/${path} sum)
            list(APPEND listing "${path} ${sum}")
        endif()
    endforeach()
    set(${result} "${listing}" PARENT_SCOPE)
endfunction()

if(EXISTS ${WORK})
    run("making the previous check's files writable" chmod -R u+w ${WORK})
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run("extracting ${TARBALL}" ${CMAKE_COMMAND} -E tar xzf ${TARBALL} WORKING_DIRECTORY ${WORK})
if(NOT EXISTS ${source}/CMakeLists.txt)
    message(FATAL_ERROR "distcheck: ${TARBALL} holds no ${NAME}/CMakeLists.txt")
endif()
run("making the source read-only" chmod -R a-w ${source})
contents(${source} before)

run("configuring" ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${GENERATOR})
run("building" ${CMAKE_COMMAND} --build ${build})
run("testing" ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure --no-tests=error
    --output-junit junit.xml)
run("installing" ${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${build})

contents(${source} after)
if(NOT before STREQUAL after)
    message(FATAL_ERROR "distcheck: building or testing wrote into the source tree")
endif()

# Uninstalls: removes every file that the manifest names, and then each
# directory that is left empty, from the deepest up.
file(STRINGS ${build}/install_manifest.txt installed)
if(NOT installed)
    message(FATAL_ERROR "distcheck: the installation installed nothing")
endif()
foreach(file IN LISTS installed)
    file(REMOVE ${stage}${file})
endforeach()
file(GLOB_RECURSE directories LIST_DIRECTORIES true ${stage}/*)
list(SORT directories ORDER DESCENDING)
foreach(directory IN LISTS directories ITEMS ${stage})
    file(GLOB entries ${directory}/*)
    if(IS_DIRECTORY ${directory} AND NOT entries)
        file(REMOVE_RECURSE ${directory})
    endif()
endforeach()
if(EXISTS ${stage})
    contents(${stage} left)
    message(FATAL_ERROR "distcheck: uninstalling left behind: ${left}")
endif()

run("making the source writable again" chmod -R u+w ${source})
message(STATUS "distcheck: ${TARBALL} builds, passes every test, installs and uninstalls")
