# The timeline's page (TimelinePage.html) as a string of vktrace's,
# TimelinePage.h in the build: its one script and its one style allowed by
# their SHA-256 in the page's own Content-Security-Policy, so that nothing
# else runs or styles it. Made again when the page changes.
set(page_source "${CMAKE_CURRENT_SOURCE_DIR}/TimelinePage.html")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${page_source}")
file(READ "${page_source}" page)

# The base64 of a hex digest, as a policy names a hash.
function(radio_base64_of_hex hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(text "")
  set(at 0)
  while(at LESS length)
    math(EXPR rest "${length} - ${at}")
    set(digits 6)
    if(rest LESS 6)
      set(digits ${rest})
    endif()
    string(SUBSTRING "${hex}" ${at} ${digits} group)
    math(EXPR shown "${digits} * 2 / 3 + 1")  # base64 digits of 1, 2, 3 bytes: 2, 3, 4
    while(digits LESS 6)
      string(APPEND group "0")
      math(EXPR digits "${digits} + 1")
    endwhile()
    math(EXPR value "0x${group}")
    foreach(shift 18 12 6 0)
      if(shown GREATER 0)
        math(EXPR index "(${value} >> ${shift}) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 digit)
        string(APPEND text "${digit}")
      else()
        string(APPEND text "=")
      endif()
      math(EXPR shown "${shown} - 1")
    endforeach()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# What lies between <tag> and </tag>, hashed as a policy names it.
function(radio_inline_hash page tag out)
  string(FIND "${page}" "<${tag}>" open)
  if(open LESS 0)
    message(FATAL_ERROR "TimelinePage.html: no <${tag}> element")
  endif()
  string(LENGTH "<${tag}>" skip)
  math(EXPR from "${open} + ${skip}")
  string(SUBSTRING "${page}" ${from} -1 inside)
  string(FIND "${inside}" "</${tag}>" length)
  string(SUBSTRING "${inside}" 0 ${length} inside)
  string(SHA256 digest "${inside}")
  radio_base64_of_hex("${digest}" base64)
  set(${out} "sha256-${base64}" PARENT_SCOPE)
endfunction()

radio_inline_hash("${page}" script script_hash)
radio_inline_hash("${page}" style style_hash)
string(REPLACE "{{script-hash}}" "${script_hash}" page "${page}")
string(REPLACE "{{style-hash}}" "${style_hash}" page "${page}")
set(header "${CMAKE_CURRENT_BINARY_DIR}/generated/TimelinePage.h")
file(WRITE "${header}.new"
     "// Made by TimelinePage.cmake from TimelinePage.html: edit that.\n#pragma once\n\n#include <string_view>\n\n"
     "// Where the page takes the trace's data.\ninline constexpr std::string_view kTimelineData = \"{{trace}}\";\n"
     "inline constexpr std::string_view kTimelinePage = R\"page(${page})page\";\n")
file(COPY_FILE "${header}.new" "${header}" ONLY_IF_DIFFERENT)
file(REMOVE "${header}.new")
