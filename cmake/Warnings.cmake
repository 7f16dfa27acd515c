# Warnings for the project's own targets.
option(RADIO_WARNINGS_AS_ERRORS "Treat warnings as errors" OFF)

function(radio_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${RADIO_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                           $<$<BOOL:${RADIO_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
endfunction()
