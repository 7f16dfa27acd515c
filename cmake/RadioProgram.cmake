# A program of the project: one source file, linked with the run frame, and
# looking for the receiver API library in its own folder as well.
function(add_radio_program name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE radio_common)
  radio_warnings(${name})
  if(NOT WIN32)
    # The same run path in the build and once installed. Left to rewrite it at
    # install time, CMake pads the build's with an empty entry, which is the
    # working folder.
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  endif()
endfunction()
