# The Windows legs: this Linux build's end-to-end runner drives the programs
# and libraries of each Windows build through Wine, and runs that build's unit
# tests there. The tests of a leg are named wine-<leg>.<test>.
#
# RADIO_WINE_BUILDS: <leg>=<folder of a Windows build>;...
# RADIO_WINE_WHOLE_LINES_BUILDS: the same, for builds run through the
# whole-lines test alone (a build with the C runtime's own printf).
set(RADIO_WINE_BUILDS "" CACHE STRING "Windows builds to test through Wine, as leg=folder;...")
set(RADIO_WINE_WHOLE_LINES_BUILDS "" CACHE STRING
    "Windows builds to run the whole-lines test of through Wine, as leg=folder;...")
if(NOT RADIO_WINE_BUILDS)
  return()
endif()

find_program(RADIO_WINE wine)
find_program(RADIO_WINEBOOT wineboot)
find_program(RADIO_WINESERVER wineserver)
if(NOT RADIO_WINE OR NOT RADIO_WINEBOOT OR NOT RADIO_WINESERVER)
  # A note, not a warning: the quick start's build says nothing; run-all.sh
  # says which legs did not run.
  message(STATUS "No Windows legs: Wine is not installed (bash tests/install-needs.sh)")
  return()
endif()

# One prefix for the whole run, made before the first case and quiet: no
# debug output, no prompt to install components. One Wine server stays up
# for it from the first case to the last (wine-server.sh says why). Wine turns
# file names and the environment into Windows' by the locale's character set,
# and the tests' names are UTF-8: a machine with no locale set (a minimal
# Debian) would have them turned as ASCII.
# (A property of the discovered tests holds one value, hence the second form.)
set(wine_locale "LC_ALL=C.UTF-8")
set(wine_locale_set "LC_ALL=set:C.UTF-8")
set(wine_environment
  "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=" "${wine_locale}")
find_program(RADIO_SH sh REQUIRED)
foreach(step IN ITEMS start stop)
  add_test(NAME wine.server.${step}
           COMMAND "${CMAKE_COMMAND}" -E env ${wine_environment}
                   "${RADIO_SH}" "${CMAKE_CURRENT_SOURCE_DIR}/wine-server.sh" ${step})
endforeach()
# Each step of the script has a limit of its own, which names the step that
# hung; these are the nets above their sum.
set_tests_properties(wine.server.start PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 200)
set_tests_properties(wine.server.stop PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 90)

foreach(leg IN LISTS RADIO_WINE_BUILDS RADIO_WINE_WHOLE_LINES_BUILDS)
  set(filter "*")
  if(leg IN_LIST RADIO_WINE_WHOLE_LINES_BUILDS)
    set(filter "*WholeLinesTest.*")
  endif()
  string(REPLACE "=" ";" leg "${leg}")
  list(GET leg 0 name)
  list(GET leg 1 folder)
  gtest_discover_tests(e2e_tests TEST_PREFIX "wine-${name}." TEST_FILTER "${filter}" DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine_prefix LABELS wine
               ENVIRONMENT "RADIO_TEST_WINDOWS_BUILD=${folder}" ENVIRONMENT_MODIFICATION "${wine_locale_set}")
  if(NOT filter STREQUAL "*")
    continue()
  endif()
  add_test(NAME wine-${name}.unit_tests
           COMMAND "${CMAKE_COMMAND}" -E env ${wine_environment} "${RADIO_WINE}" "${folder}/bin/unit_tests.exe")
  set_tests_properties(wine-${name}.unit_tests PROPERTIES
    FIXTURES_REQUIRED wine_prefix LABELS wine TIMEOUT 300)
endforeach()
set_tests_properties(wine.server.start wine.server.stop PROPERTIES LABELS wine)
