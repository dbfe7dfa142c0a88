# Cross-builds tarvex for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour).
# Pass -DTARVEX_WINE_RUNNER=<script> to run the built programs (tests) through Wine; without
# it CMAKE_CROSSCOMPILING_EMULATOR is left to whoever configures.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tarvex_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tarvex_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tarvex_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tarvex_mingw}-windres)

# Headers and libraries come from the cross toolchain only; programs from the build host.
set(CMAKE_FIND_ROOT_PATH /usr/${tarvex_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(TARVEX_WINE_RUNNER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVEX_WINE_RUNNER})
endif()
