# Cross build for Windows with Debian's mingw-w64, for the target that the
# including toolchain file names. The posix thread model compilers, since
# std::thread needs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${RADIO_MINGW_PROCESSOR})
set(CMAKE_C_COMPILER ${RADIO_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RADIO_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${RADIO_MINGW_TARGET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${RADIO_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# libgcc, libstdc++ and winpthread linked in, so that each .exe and .dll runs
# with nothing else beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
