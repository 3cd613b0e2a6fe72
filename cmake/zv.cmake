# Build helpers shared by every folder.

function(zv_add_levels)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Common precompiled Qt headers; every library and test binary reuses them.
set(ZV_PCH_HEADERS <QtCore/QtCore>)

# zv_library(name SOURCES ... [LIBS ...]) - one static library per folder.
function(zv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ZV_PCH_HEADERS})
endfunction()

# zv_test(name SOURCES ... [LIBS ...] [GUI]) - one QtTest binary per library.
# Every test class in SOURCES registers itself with ZV_TEST(Class); the shared
# main runs them all.
function(zv_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zvtestmain ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ZV_PCH_HEADERS} <QtTest/QtTest>)
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen" "ZV_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "ZV_BUILD_DIR=${CMAKE_BINARY_DIR}")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
endfunction()
