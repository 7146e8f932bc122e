# Run paths of the programs and modules, in the build tree and installed.
#
# CMake's own install-time rewrite leaves the build tree's run path padded with separators
# (`$ORIGIN:::`), and the loader reads each empty entry as the working directory: a built
# vellum or module would load a library planted wherever it is started. So CMake rewrites
# nothing here: a target links with its build run path, repeated until the string has room
# for the installed one (a repeated folder is searched once); a step after the link cuts it
# to the build run path alone (the rest of the room stays as zero bytes), and the install
# writes the installed run path into that room, or removes the entry when there is none.
#
# Included: quenbrook_run_path(TARGET DESTINATION COMPONENT) after the target's
# install(TARGETS), with BUILD_RPATH and INSTALL_RPATH set (lists; INSTALL_RPATH may be
# empty). As a script (cmake -DFILE= -DRUN_PATH= -P): sets FILE's run path to RUN_PATH.

if(CMAKE_SCRIPT_MODE_FILE)
  file(RPATH_SET FILE "${FILE}" NEW_RPATH "${RUN_PATH}")
  return()
endif()

set(QUENBROOK_RUN_PATH_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(quenbrook_run_path target destination component)
  get_target_property(build ${target} BUILD_RPATH)
  get_target_property(installed ${target} INSTALL_RPATH)
  if(NOT build)
    message(FATAL_ERROR "${target} has no BUILD_RPATH")
  endif()
  if(NOT installed)
    set(installed "")
  endif()
  list(JOIN build ":" build)
  list(JOIN installed ":" installed)
  string(LENGTH "${installed}" room)
  set(linked "${build}")
  string(LENGTH "${linked}" length)
  while(length LESS room)
    string(APPEND linked ":${build}")
    string(LENGTH "${linked}" length)
  endwhile()
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${linked}"
    QUENBROOK_INSTALLED_RUN_PATH "${installed}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DRUN_PATH=${build} -P ${QUENBROOK_RUN_PATH_SCRIPT}
    VERBATIM)
  if(IS_ABSOLUTE "${destination}")
    set(where "\$ENV{DESTDIR}${destination}")
  else()
    set(where "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  set(file "${where}/$<TARGET_FILE_NAME:${target}>")
  if(installed STREQUAL "")
    install(CODE "file(RPATH_REMOVE FILE \"${file}\")" COMPONENT ${component})
  else()
    install(CODE "file(RPATH_SET FILE \"${file}\" NEW_RPATH \"${installed}\")" COMPONENT ${component})
  endif()
endfunction()
