# The memcheck leg: each program run under valgrind's memcheck against the
# simulated library, by default and with a GetInfo that fills nothing in, so
# that a read of memory the program never wrote (and a leak) fails the test.
# The tests carry the label memcheck, run by the test preset of that name.
# Only a native build without sanitizers: valgrind cannot run those.
if(CMAKE_CROSSCOMPILING OR WIN32 OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

find_program(RADIO_VALGRIND valgrind)
if(NOT RADIO_VALGRIND)
  set(note "The memcheck leg needs valgrind (Debian: apt-get install valgrind)")
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${note}")
  endif()
  # A note, not a warning: the skip and its reason are in the suite's summary.
  message(STATUS "${note}; it is skipped.")
  add_test(NAME memcheck.skipped COMMAND sh -c "echo \"$1\"; exit 77" sh "${note}")
  set_tests_properties(memcheck.skipped PROPERTIES SKIP_RETURN_CODE 77 LABELS memcheck)
  return()
endif()

# "<case>|<simulator settings>": the settings as name=value;...
set(memcheck_cases "default|" "info-empty|VKSIM_INFO=empty")
foreach(program IN ITEMS tablesweep stepsweep ifrecord)
  foreach(case IN LISTS memcheck_cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 settings)
    set(folder "${CMAKE_BINARY_DIR}/memcheck-runs/${program}-${name}")
    file(MAKE_DIRECTORY "${folder}")
    add_test(NAME memcheck.${program}.${name}
             COMMAND "${RADIO_VALGRIND}" -q --error-exitcode=99 --track-origins=yes
                     --leak-check=full --errors-for-leak-kinds=definite,indirect
                     "$<TARGET_FILE:${program}>"
             WORKING_DIRECTORY "${folder}")
    # Under valgrind the simulated stream is some ten times slower.
    set_tests_properties(memcheck.${program}.${name} PROPERTIES LABELS memcheck TIMEOUT 300
                         ENVIRONMENT "${settings}")
  endforeach()
endforeach()
