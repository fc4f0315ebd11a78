# Installs the build in BUILD_DIR under a fresh PREFIX and checks that both
# programs and both manual pages land where the prefix says, and that the
# installed programs run.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()

foreach(prog tarvex pellux)
  set(bin "${PREFIX}/bin/${prog}")
  if(NOT EXISTS "${bin}" OR IS_DIRECTORY "${bin}")
    message(FATAL_ERROR "not installed: ${bin}")
  endif()
  execute_process(COMMAND "${bin}" RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^usage:\n    ${prog} ")
    message(FATAL_ERROR "${bin} does not run as installed (${status}):\n${out}")
  endif()

  set(page "${PREFIX}/share/man/man1/${prog}.1")
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "not installed: ${page}")
  endif()
  file(READ "${page}" installed)
  file(READ "${SOURCE_DIR}/man/${prog}.1" source)
  if(NOT installed STREQUAL source)
    message(FATAL_ERROR "${page} differs from man/${prog}.1")
  endif()
  if(NOT installed MATCHES "^\\.TH ")
    message(FATAL_ERROR "${page} is not a manual page")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
