# Installs the build into a scratch prefix and checks that every program lands in its bin/
# folder as an executable, as the README's `cmake --install build --prefix ...` promises.
# Run by CTest with -DBUILD=<build folder> -DPROGRAMS=<the program names, ;-separated>.
# The prefix is a fresh folder of this run's own (runs side by side in one build folder shared
# one), removed at the end, also when a check fails.
execute_process(COMMAND mktemp -d ${BUILD}/install-check.XXXXXX
                OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE made)
if(NOT made EQUAL 0 OR prefix STREQUAL "")
  message(FATAL_ERROR "no scratch prefix could be made in ${BUILD}")
endif()
macro(fail text)
  file(REMOVE_RECURSE ${prefix})
  message(FATAL_ERROR "${text}")
endmacro()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  fail("cmake --install failed: ${result}")
endif()
foreach(program ${PROGRAMS})
  if(NOT EXISTS ${prefix}/bin/${program} OR IS_DIRECTORY ${prefix}/bin/${program})
    fail("${program} is not installed in ${prefix}/bin")
  endif()
  execute_process(COMMAND test -x ${prefix}/bin/${program} RESULT_VARIABLE not_executable)
  if(not_executable)
    fail("${prefix}/bin/${program} is not executable")
  endif()
endforeach()
file(REMOVE_RECURSE ${prefix})
