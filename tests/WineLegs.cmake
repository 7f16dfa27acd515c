# The Windows legs: this Linux build's end-to-end runner drives the programs
# and libraries of each Windows build through Wine, and runs that build's unit
# tests there. The tests of a leg are named wine-<leg>.<test>.
#
# RADIO_WINE_BUILDS: <leg>=<folder of a Windows build>;...
set(RADIO_WINE_BUILDS "" CACHE STRING "Windows builds to test through Wine, as leg=folder;...")
if(NOT RADIO_WINE_BUILDS)
  return()
endif()

find_program(RADIO_WINE wine)
find_program(RADIO_WINEBOOT wineboot)
if(NOT RADIO_WINE OR NOT RADIO_WINEBOOT)
  message(WARNING "No Windows legs: Wine is not installed "
                  "(Debian: dpkg --add-architecture i386; apt-get install wine wine32 wine64)")
  return()
endif()

# One prefix for the whole run, made before the first case and quiet: no
# debug output, no prompt to install components.
set(wine_environment
  "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine.prefix
         COMMAND "${CMAKE_COMMAND}" -E env ${wine_environment} "${RADIO_WINEBOOT}" --init)
set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)

foreach(leg IN LISTS RADIO_WINE_BUILDS)
  string(REPLACE "=" ";" leg "${leg}")
  list(GET leg 0 name)
  list(GET leg 1 folder)
  gtest_discover_tests(e2e_tests TEST_PREFIX "wine-${name}." DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine_prefix LABELS wine
               ENVIRONMENT "RADIO_TEST_WINDOWS_BUILD=${folder}")
  add_test(NAME wine-${name}.unit_tests
           COMMAND "${CMAKE_COMMAND}" -E env ${wine_environment} "${RADIO_WINE}" "${folder}/bin/unit_tests.exe")
  set_tests_properties(wine-${name}.unit_tests PROPERTIES
    FIXTURES_REQUIRED wine_prefix LABELS wine TIMEOUT 300)
endforeach()
set_tests_properties(wine.prefix PROPERTIES LABELS wine)
