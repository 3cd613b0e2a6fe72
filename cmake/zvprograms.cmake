# Program folders: each deliverable is laid out in the build as it sits on a
# school machine, under ${ZV_PROGRAMS_DIR}/<folder>/ (programs, the component
# libraries they load by path, and the files they read beside themselves),
# and `cmake --install` lays the same folders out under the prefix.
#
# zv_program_folder(folder
#   PROGRAMS target...    programs and libraries built straight into the folder;
#                         the folder is made once the first of them exists
#   COMPONENTS target...  module libraries built elsewhere, copied beside them
#   DIRS dir...           source folders whose content is copied into the folder
#   GENERATED file...     files other rules write into the folder (installed too)
#   AFTER target...       targets that write those files)
#
# Targets that do not exist (yet) are skipped, so a folder falls into place
# when its program lands. Call it after every folder has been added.

set(ZV_PROGRAMS_DIR ${CMAKE_BINARY_DIR}/programs)

function(zv_program_folder folder)
  cmake_parse_arguments(ARG "" "" "PROGRAMS;COMPONENTS;DIRS;GENERATED;AFTER" ${ARGN})
  set(dest ${ZV_PROGRAMS_DIR}/${folder})
  set(programs)
  foreach(target IN LISTS ARG_PROGRAMS)
    if(TARGET ${target})
      list(APPEND programs ${target})
    endif()
  endforeach()
  if(NOT programs)
    return()
  endif()

  set_target_properties(${programs} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${dest}
    LIBRARY_OUTPUT_DIRECTORY ${dest})
  install(TARGETS ${programs} RUNTIME DESTINATION ${folder} LIBRARY DESTINATION ${folder})

  # Stamps of the copies; every rule makes their folder, which only some
  # generators make by themselves.
  set(stamps ${CMAKE_CURRENT_BINARY_DIR}/zvfolders)
  set(outputs)
  foreach(component IN LISTS ARG_COMPONENTS)
    if(NOT TARGET ${component})
      continue()
    endif()
    set(copy ${dest}/$<TARGET_FILE_NAME:${component}>)
    set(stamp ${stamps}/${folder}.${component}.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dest} ${stamps}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${component}> ${copy}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${component}
      COMMENT "Copying ${component} into the ${folder} folder"
      VERBATIM)
    list(APPEND outputs ${stamp})
    install(FILES $<TARGET_FILE:${component}> DESTINATION ${folder})
  endforeach()

  foreach(dir IN LISTS ARG_DIRS)
    set(source ${CMAKE_SOURCE_DIR}/${dir})
    if(NOT IS_DIRECTORY ${source})
      continue()
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${source}/*)
    string(MAKE_C_IDENTIFIER ${dir} name)
    set(stamp ${stamps}/${folder}.${name}.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${stamps}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} ${dest}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${files}
      COMMENT "Copying ${dir} into the ${folder} folder"
      VERBATIM)
    list(APPEND outputs ${stamp})
    install(DIRECTORY ${source}/ DESTINATION ${folder})
  endforeach()

  foreach(file IN LISTS ARG_GENERATED)
    install(FILES ${file} DESTINATION ${folder} OPTIONAL)
  endforeach()

  add_custom_target(zvfolder_${folder} DEPENDS ${outputs})
  # Rules that pack a laid-out folder depend on these files.
  set(ZV_FOLDER_FILES_${folder} ${outputs} PARENT_SCOPE)
  foreach(target IN LISTS ARG_AFTER)
    if(TARGET ${target})
      add_dependencies(zvfolder_${folder} ${target})
    endif()
  endforeach()
  # Whoever builds a program of the folder (a test, the demo) gets it whole.
  foreach(target IN LISTS programs)
    add_dependencies(${target} zvfolder_${folder})
  endforeach()
endfunction()

# zv_test_paths(test MACRO target [MACRO target]...): defines each MACRO in
# the test as the path of the target's file relative to the test's own folder
# (the shared test main runs in that folder), so that compile commands, and
# with them the compiler cache, are the same in every clone of the tree.
function(zv_test_paths test)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs macro target)
    target_compile_definitions(${test} PRIVATE
      "${macro}=\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:${target}>,$<TARGET_FILE_DIR:${test}>>\"")
  endwhile()
endfunction()
