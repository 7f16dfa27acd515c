# 64-bit Windows with mingw-w64.
set(RADIO_MINGW_TARGET x86_64-w64-mingw32)
set(RADIO_MINGW_PROCESSOR x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
