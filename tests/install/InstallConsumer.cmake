# Installs the build's libraries into WORK_DIR/prefix, checks the versioned
# names, configures the consumer project against that prefix only, builds it
# and runs it.
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  message(STATUS "${what}: done")
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/data)

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Programs link against the SONAME link, which names the major version only.
foreach(lib drivelink projstore)
  foreach(link lib${lib}.so lib${lib}.so.1)
    if(NOT IS_SYMLINK ${prefix}/lib/${link})
      message(FATAL_ERROR "${prefix}/lib/${link} is not a link to the versioned library")
    endif()
  endforeach()
  file(READ_SYMLINK ${prefix}/lib/lib${lib}.so.1 target)
  if(NOT target MATCHES "^lib${lib}\\.so\\.1\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "lib${lib}.so.1 points to ${target}")
  endif()
endforeach()

# Only the prefix is searched: no package registry, no build tree.
run("configure the consumer" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK_DIR}/build
  -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run("build the consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run("run the consumer" ${WORK_DIR}/build/consumer ${prefix} ${WORK_DIR}/data)
