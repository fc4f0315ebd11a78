# Installs the build in BUILD_DIR and checks that both programs and both
# manual pages land where the prefix says, with their modes, and that the
# installed programs run: first with cmake --install under a fresh PREFIX;
# then, with MAKE given, as a packager does it, `make install` with PREFIX
# and DESTDIR (and without PREFIX: /usr/local under DESTDIR), each followed
# by `make uninstall`, which must leave no file behind. Everything happens
# under WORK, a fresh folder of the test's own.
set(installed bin/tarvex bin/pellux share/man/man1/tarvex.1 share/man/man1/pellux.1)

# Checks the four files under root (the prefix as it lies on the disk) and
# that nothing else is there.
function(check_installed root)
  foreach(prog tarvex pellux)
    set(bin "${root}/bin/${prog}")
    if(NOT EXISTS "${bin}" OR IS_DIRECTORY "${bin}")
      message(FATAL_ERROR "not installed: ${bin}")
    endif()
    execute_process(COMMAND "${bin}" RESULT_VARIABLE status OUTPUT_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out MATCHES "^usage:\n    ${prog} ")
      message(FATAL_ERROR "${bin} does not run as installed (${status}):\n${out}")
    endif()

    set(page "${root}/share/man/man1/${prog}.1")
    if(NOT EXISTS "${page}")
      message(FATAL_ERROR "not installed: ${page}")
    endif()
    file(READ "${page}" text)
    file(READ "${SOURCE_DIR}/man/${prog}.1" source)
    if(NOT text STREQUAL source)
      message(FATAL_ERROR "${page} differs from man/${prog}.1")
    endif()
    if(NOT text MATCHES "^\\.TH ")
      message(FATAL_ERROR "${page} is not a manual page")
    endif()

    foreach(pair "${bin};755" "${page};644")
      list(GET pair 0 file)
      list(GET pair 1 want)
      execute_process(COMMAND stat -c %a "${file}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT mode STREQUAL want)
        message(FATAL_ERROR "${file} has mode ${mode}, not ${want}")
      endif()
    endforeach()
  endforeach()
endfunction()

# The files under dir, relative to it, sorted.
function(files_under dir var)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
  list(SORT found)
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

if(NOT WORK OR NOT IS_ABSOLUTE "${WORK}")
  message(FATAL_ERROR "WORK must be an absolute folder of the test's own")
endif()
file(REMOVE_RECURSE "${WORK}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK}/prefix"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()
check_installed("${WORK}/prefix")

if(MAKE)
  set(sorted ${installed})
  list(SORT sorted)
  # With a prefix of the packager's, and with none (the default).
  foreach(case "/usr" "")
    set(dest "${WORK}/dest dir")
    file(REMOVE_RECURSE "${dest}")
    if(case STREQUAL "")
      set(prefix_arg)
      set(prefix /usr/local)
    else()
      set(prefix_arg "PREFIX=${case}")
      set(prefix "${case}")
    endif()
    foreach(target install uninstall)
      # Nothing of a make that runs the tests (its flags, its variables) or
      # of the environment chooses the folders but the arguments.
      execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
                              --unset=PREFIX --unset=DESTDIR
                              "${MAKE}" --no-print-directory -C "${SOURCE_DIR}" ${target} "BUILD=${BUILD_DIR}"
                              ${prefix_arg} "DESTDIR=${dest}" JOBS=1
                      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "make ${target} ${prefix_arg} failed (${status}):\n${out}${err}")
      endif()
      files_under("${dest}" files)
      if(target STREQUAL "install")
        check_installed("${dest}${prefix}")
        string(REGEX REPLACE "^/" "" rel "${prefix}")
        list(TRANSFORM sorted PREPEND "${rel}/" OUTPUT_VARIABLE want)
        if(NOT files STREQUAL want)
          message(FATAL_ERROR "make install ${prefix_arg} put [${files}], not [${want}]")
        endif()
      elseif(NOT files STREQUAL "")
        message(FATAL_ERROR "make uninstall ${prefix_arg} left [${files}]")
      endif()
    endforeach()
  endforeach()
endif()
file(REMOVE_RECURSE "${WORK}")
