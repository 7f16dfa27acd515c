# The receiver API's entry points, and how a library of the project stands in
# for the maker's: the simulated library and the tracer alike.

set(RADIO_ENTRY_POINTS
  OpenRadioDevice CloseRadioDevice GetInfo SetPower SetAtten SetAGC
  BlockScan StopBlockScan SetFreqPipelined GetSSPipelined
  CodecStart CodecStop CodecRead)

# Bytes of arguments of each entry point: every argument is 32 bits wide on
# 32-bit Windows, where the decorated __stdcall names carry this count.
foreach(entry IN ITEMS OpenRadioDevice:4 CloseRadioDevice:4 GetInfo:8 SetPower:8 SetAtten:8
                       SetAGC:8 BlockScan:28 StopBlockScan:4 SetFreqPipelined:16
                       GetSSPipelined:20 CodecStart:12 CodecStop:4 CodecRead:12)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 bytes)
  set(RADIO_ARGUMENT_BYTES_${name} ${bytes})
endforeach()

# Writes the file only when its text changes, so that configuring again
# relinks nothing that depends on it.
function(radio_write_if_changed file content)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${content}")
endfunction()

# radio_api_library(<target> FILE <file name> DIRECTORY <dir> [EXPORTS <entry points>])
# Makes the shared library <target> a receiver API library: built as
# <dir>/<file name> (the maker's file name on every platform), exporting
# exactly the plain names given (all 13 by default) and nothing else.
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

  set(export_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
  if(WIN32)
    # On 32-bit Windows the compiler decorates a __stdcall name with the size
    # of its arguments (BlockScan@28); the .def file exports the plain name.
    set(lines "")
    foreach(name IN LISTS arg_EXPORTS)
      if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT MSVC)
        list(APPEND lines "${name} = ${name}@${RADIO_ARGUMENT_BYTES_${name}}")
      else()
        list(APPEND lines "${name}")
      endif()
    endforeach()
    list(JOIN lines "\n  " names)
    radio_write_if_changed("${export_file}.def" "LIBRARY ${arg_FILE}\nEXPORTS\n  ${names}\n")
    target_sources(${target} PRIVATE "${export_file}.def")
  else()
    list(JOIN arg_EXPORTS ";\n    " names)
    radio_write_if_changed("${export_file}.map" "{\n  global:\n    ${names};\n  local: *;\n};\n")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${export_file}.map")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${export_file}.map")
  endif()
  if(NOT MSVC)
    find_package(Threads REQUIRED)
    target_link_libraries(${target} PRIVATE Threads::Threads)
  endif()
endfunction()
