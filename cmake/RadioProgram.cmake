# A program of the project: one source file, linked with the run frame, and
# looking for the receiver API library in its own folder as well.
function(add_radio_program name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE radio_common)
  radio_warnings(${name})
  if(NOT WIN32)
    set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()
