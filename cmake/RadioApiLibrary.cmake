# The receiver API's entry points, and how a library of the project stands in
# for the maker's: the simulated library and the tracer alike.

# The entry points, read from their one list in the contract header: the
# X(name) lines of RADIO_ENTRY_POINTS.
set(radio_contract "${PROJECT_SOURCE_DIR}/common/ReceiverApi.h")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${radio_contract}")
file(READ "${radio_contract}" contract)
string(REGEX MATCHALL "\n[ \t]*X\\([A-Za-z]+\\)" entries "${contract}")
set(RADIO_ENTRY_POINTS "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[\n \t]*X\\(([A-Za-z]+)\\)$" "\\1" name "${entry}")
  list(APPEND RADIO_ENTRY_POINTS ${name})
endforeach()
list(LENGTH RADIO_ENTRY_POINTS count)
if(count EQUAL 0)
  message(FATAL_ERROR "No entry points found in ${radio_contract}")
endif()

# radio_api_library(<target> FILE <file name> DIRECTORY <dir> [EXPORTS <entry points>])
# Makes the shared library <target> a receiver API library: built as
# <dir>/<file name> (the maker's file name on every platform), exporting
# exactly the plain names given (all of them by default) and nothing else.
function(radio_api_library target)
  cmake_parse_arguments(arg "" "FILE;DIRECTORY" "EXPORTS" ${ARGN})
  if(NOT arg_EXPORTS)
    set(arg_EXPORTS ${RADIO_ENTRY_POINTS})
  endif()
  get_filename_component(stem "${arg_FILE}" NAME_WE)
  get_filename_component(extension "${arg_FILE}" EXT)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${stem}" SUFFIX "${extension}"
    LIBRARY_OUTPUT_DIRECTORY "${arg_DIRECTORY}"
    RUNTIME_OUTPUT_DIRECTORY "${arg_DIRECTORY}"
    # Nobody links against the import library; one folder each keeps the
    # libraries of the same file name apart.
    ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/import/${target}"
    CXX_VISIBILITY_PRESET hidden)

  # Written only when its text changes, so that configuring again relinks
  # nothing.
  set(export_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
  if(WIN32)
    list(JOIN arg_EXPORTS "\n  " names)
    file(CONFIGURE OUTPUT "${export_file}.def"
         CONTENT "LIBRARY ${arg_FILE}\nEXPORTS\n  ${names}\n" @ONLY)
    target_sources(${target} PRIVATE "${export_file}.def")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT MSVC)
      # The compiler decorates a __stdcall name with the size of its
      # arguments (BlockScan@28); the linker exports it under the plain name
      # the .def file gives.
      target_link_options(${target} PRIVATE "LINKER:--enable-stdcall-fixup")
    endif()
  else()
    list(JOIN arg_EXPORTS ";\n    " names)
    file(CONFIGURE OUTPUT "${export_file}.map"
         CONTENT "{\n  global:\n    ${names};\n  local: *;\n};\n" @ONLY)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${export_file}.map")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${export_file}.map")
  endif()
  if(NOT MSVC)
    find_package(Threads REQUIRED)
    target_link_libraries(${target} PRIVATE Threads::Threads)
  endif()
endfunction()
