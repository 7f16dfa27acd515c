# 32-bit Windows with mingw-w64.
set(RADIO_MINGW_TARGET i686-w64-mingw32)
set(RADIO_MINGW_PROCESSOR i686)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
