# Cross-builds Brassmill for 64-bit Windows with Debian's mingw-w64; ctest runs the .exe files
# under Wine. Use: cmake -S . -B build-windows -G Ninja \
#   -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBRASSMILL_BENCH=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
# The posix thread model: the stand-in compiler and the tests use std::thread.
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so each .exe runs without MinGW's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine from the host runs the tests, with a prefix of the build's own (made on first start)
# and a Russian locale, so the ANSI code page is 1251 as on the systems the program is for.
find_program(BRASSMILL_WINE NAMES wine wine64)
if(BRASSMILL_WINE)
    set(BRASSMILL_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix"
        CACHE PATH "Wine prefix in which the tests run")
    set(CMAKE_CROSSCOMPILING_EMULATOR
        /usr/bin/env
        "WINEPREFIX=${BRASSMILL_WINEPREFIX}"
        WINEDEBUG=-all
        LC_ALL=ru_RU.UTF-8
        "WINEDLLOVERRIDES=mscoree,mshtml="
        ${BRASSMILL_WINE})
endif()
