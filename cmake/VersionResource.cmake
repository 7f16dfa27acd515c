# Version resources: on Windows each program and library carries a
# VERSIONINFO resource (product, what the file is, the project's version), so
# that Explorer's Properties and a bug report show which build it is. windres
# compiles it in the mingw-w64 builds, rc under MSVC; elsewhere nothing.
if(WIN32)
  enable_language(RC)
endif()

set(RADIO_PRODUCT_NAME "Receiver techniques")

# radio_version_resource(<target> <description>)
# <description> is the resource's FileDescription: what the file is, in a few
# words.
function(radio_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(RADIO_FILE_TYPE VFT_APP)
  else()
    set(RADIO_FILE_TYPE VFT_DLL)
  endif()
  set(RADIO_FILE_DESCRIPTION "${description}")
  set(RADIO_TARGET "${target}")
  foreach(part IN ITEMS MAJOR MINOR PATCH TWEAK)
    set(RADIO_VERSION_${part} "${CMAKE_PROJECT_VERSION_${part}}")
    if(RADIO_VERSION_${part} STREQUAL "")
      set(RADIO_VERSION_${part} 0)
    endif()
  endforeach()
  file(READ "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VersionResource.rc.in" template)
  string(CONFIGURE "${template}" resource @ONLY)
  # The file name is the target's own, known once the build is generated.
  set(resource_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc")
  file(GENERATE OUTPUT "${resource_file}" CONTENT "${resource}")
  target_sources(${target} PRIVATE "${resource_file}")
endfunction()
