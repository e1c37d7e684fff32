# Installs the build into a scratch prefix and checks that every program lands in its bin/
# folder as an executable, as the README's `cmake --install build --prefix ...` promises.
# Run by CTest with -DBUILD=<build folder> -DPROGRAMS=<the program names, ;-separated>.
set(prefix ${BUILD}/install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(program ${PROGRAMS})
  if(NOT EXISTS ${prefix}/bin/${program} OR IS_DIRECTORY ${prefix}/bin/${program})
    message(FATAL_ERROR "${program} is not installed in ${prefix}/bin")
  endif()
  execute_process(COMMAND test -x ${prefix}/bin/${program} RESULT_VARIABLE not_executable)
  if(not_executable)
    message(FATAL_ERROR "${prefix}/bin/${program} is not executable")
  endif()
endforeach()
file(REMOVE_RECURSE ${prefix})
