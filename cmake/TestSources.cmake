# A test file that no build lists never runs, and nothing says so. The
# configure fails, naming each file of a folder of tests that is not listed.
#
# radio_require_listed(<what the list is> <files found> <files listed>): each
# file found (absolute paths, a list) is one of the files listed.
function(radio_require_listed what found listed)
  set(stray "")
  foreach(file IN LISTS found)
    if(NOT file IN_LIST listed)
      file(RELATIVE_PATH file "${PROJECT_SOURCE_DIR}" "${file}")
      string(APPEND stray "\n  ${file}")
    endif()
  endforeach()
  if(stray)
    message(FATAL_ERROR "Test files in no ${what}, so they would never run:${stray}")
  endif()
endfunction()

# radio_target_sources(<variable> <folder>): the sources of every target made
# in the folder or below it, as absolute paths.
function(radio_target_sources variable folder)
  set(sources "")
  get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(target_sources ${target} SOURCES)
    get_target_property(target_folder ${target} SOURCE_DIR)
    foreach(source IN LISTS target_sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${target_folder}" NORMALIZE)
      list(APPEND sources "${source}")
    endforeach()
  endforeach()
  get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    radio_target_sources(below "${subfolder}")
    list(APPEND sources ${below})
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# radio_require_built_tests(): the C++ test sources of the trees that build
# them, each in a target. A native build with tests builds every one under
# tests/ but the fuzz targets; the fuzz build builds those. A file of one
# platform, <Part>Posix.cpp or <Part>Windows.cpp, is built where its other
# platform's file is.
function(radio_require_built_tests)
  radio_target_sources(sources "${PROJECT_SOURCE_DIR}")
  foreach(source IN LISTS sources)
    if(source MATCHES "^(.*)Posix\\.cpp$")
      list(APPEND sources "${CMAKE_MATCH_1}Windows.cpp")
    endif()
  endforeach()
  if(RADIO_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/*.cpp")
    list(FILTER found EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/tests/fuzz/")
    radio_require_listed("target of this build" "${found}" "${sources}")
  endif()
  if(RADIO_BUILD_FUZZ)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/fuzz/*.cpp")
    radio_require_listed("fuzz target" "${found}" "${sources}")
  endif()
endfunction()
