# Builds each probe of tests/layers/CMakeLists.txt and fails unless every one fails to
# compile because its header is not found.
set(failures "")
foreach(probe header IN ZIP_LISTS PROBES HEADERS)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${probe}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    string(APPEND failures "${probe}: ${header} was reachable\n")
  elseif(NOT output MATCHES "${header}: No such file or directory")
    string(APPEND failures "${probe}: failed for another reason than the missing ${header}:\n${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH PROBES count)
message(STATUS "${count} upward includes refused")
