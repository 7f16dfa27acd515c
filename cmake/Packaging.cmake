# Install rules and packages. The programs go where programs go; the
# simulated receiver libraries and the tracer, which carry the maker's file
# names, each into a folder of their own, so that they never stand beside the
# programs and never shadow or overwrite the maker's library. Each package
# carries a guide written for its own layout, the pages of docs/ and the
# plotting tools. Test programs, fixture libraries and the bench are not
# installed.
include(GNUInstallDirs)
string(TOLOWER "${PROJECT_NAME}" RADIO_PACKAGE_NAME)

if(WIN32)
  # The Windows package: programs at the top, as a user unpacks and runs them.
  set(RADIO_INSTALL_PROGRAM_DIR .)
  set(RADIO_INSTALL_SIMULATOR_DIR simulator)
  set(RADIO_INSTALL_TRACE_DIR trace)
  set(RADIO_INSTALL_DOC_DIR .)
  set(RADIO_INSTALL_PAGES_DIR docs)
  set(RADIO_INSTALL_TOOLS_DIR tools)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(platform windows-x64)
    set(bits 64)
  else()
    set(platform windows-x86)
    set(bits 32)
  endif()
  set(CPACK_GENERATOR ZIP)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/README-windows.txt.in" README.txt @ONLY NEWLINE_STYLE CRLF)
  set(RADIO_PACKAGE_GUIDE "${CMAKE_CURRENT_BINARY_DIR}/README.txt")
else()
  set(RADIO_INSTALL_PROGRAM_DIR "${CMAKE_INSTALL_BINDIR}")
  set(RADIO_INSTALL_SIMULATOR_DIR "${CMAKE_INSTALL_LIBDIR}/${RADIO_PACKAGE_NAME}/simulator")
  set(RADIO_INSTALL_TRACE_DIR "${CMAKE_INSTALL_LIBDIR}/${RADIO_PACKAGE_NAME}/trace")
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" platform)
  set(RADIO_INSTALL_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/${RADIO_PACKAGE_NAME}")
  set(RADIO_INSTALL_PAGES_DIR "${RADIO_INSTALL_DOC_DIR}/docs")
  set(RADIO_INSTALL_TOOLS_DIR "${CMAKE_INSTALL_DATAROOTDIR}/${RADIO_PACKAGE_NAME}/tools")
  set(CPACK_GENERATOR TGZ)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/README-linux.md.in" README.md @ONLY)
  set(RADIO_PACKAGE_GUIDE "${CMAKE_CURRENT_BINARY_DIR}/README.md")
  # At the top of the .tar.gz, where one who unpacks it looks first, a README
  # that names the guide. Only the package has it: an install keeps the guide
  # where a prefix (/usr/local, say) keeps documentation, and nothing at its top.
  file(CONFIGURE OUTPUT package-top/README.md @ONLY CONTENT [=[
# Receiver techniques @PROJECT_VERSION@ (@platform@)

The guide to this package, what is where in it and how to run the programs
with and without a receiver, is
[@RADIO_INSTALL_DOC_DIR@/README.md](@RADIO_INSTALL_DOC_DIR@/README.md).
Its commands are run from this folder.
]=])
  set(CPACK_INSTALLED_DIRECTORIES "${CMAKE_CURRENT_BINARY_DIR}/package-top;.")
endif()

# The package's own guide, not the source tree's README: its paths and
# commands are the package's. The pages of docs/ and their pictures go along
# as they are: they name no build tree, and their links to the guide,
# ../README.md, hold where the guide is that file. The Windows guide is
# README.txt, so the Windows pages link to it instead (it has no anchors).
install(FILES "${RADIO_PACKAGE_GUIDE}" DESTINATION "${RADIO_INSTALL_DOC_DIR}")
file(GLOB pages CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/*.md")
file(GLOB pictures CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/*.png")
if(WIN32)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pages})
  set(packaged_pages)
  foreach(page IN LISTS pages)
    file(READ "${page}" text)
    string(REGEX REPLACE "\\]\\(\\.\\./README\\.md(#[^)]*)?\\)" "](../README.txt)" text "${text}")
    get_filename_component(name "${page}" NAME)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/pages/${name}" "${text}")
    list(APPEND packaged_pages "${CMAKE_CURRENT_BINARY_DIR}/pages/${name}")
  endforeach()
  set(pages ${packaged_pages})
endif()
install(FILES ${pages} ${pictures} DESTINATION "${RADIO_INSTALL_PAGES_DIR}")
# The plotting tools with the modules they import from their own folder.
file(GLOB tool_modules CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tools/*.py")
install(PROGRAMS "${PROJECT_SOURCE_DIR}/tools/plot-sweep" "${PROJECT_SOURCE_DIR}/tools/plot-if"
                 "${PROJECT_SOURCE_DIR}/tools/plot-trace"
        DESTINATION "${RADIO_INSTALL_TOOLS_DIR}")
install(FILES ${tool_modules} DESTINATION "${RADIO_INSTALL_TOOLS_DIR}")

install(TARGETS tablesweep stepsweep ifrecord vktrace RUNTIME DESTINATION "${RADIO_INSTALL_PROGRAM_DIR}")
# Nobody links against the simulated libraries, so their import libraries
# stay out.
install(TARGETS simulator_vkq210 simulator_vkq250
        RUNTIME DESTINATION "${RADIO_INSTALL_SIMULATOR_DIR}"
        LIBRARY DESTINATION "${RADIO_INSTALL_SIMULATOR_DIR}"
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT import_libraries EXCLUDE_FROM_ALL)
install(TARGETS trace_vkq210api trace_vkq250api
        RUNTIME DESTINATION "${RADIO_INSTALL_TRACE_DIR}"
        LIBRARY DESTINATION "${RADIO_INSTALL_TRACE_DIR}"
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT import_libraries EXCLUDE_FROM_ALL)

# One archive per platform, named with the version and the platform, e.g.
# receivertechniques-1.0.0-windows-x64.zip; unpacked, it is one folder of
# that name.
set(CPACK_PACKAGE_NAME "${RADIO_PACKAGE_NAME}")
set(CPACK_PACKAGE_FILE_NAME "${RADIO_PACKAGE_NAME}-${PROJECT_VERSION}-${platform}")
set(CPACK_STRIP_FILES TRUE)
include(CPack)
