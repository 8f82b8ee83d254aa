# Cross-builds Brassmill for 64-bit Windows with Debian's mingw-w64; ctest runs the .exe files
# under Wine. tools/build-windows.sh uses it with BRASSMILL_MINGW_LIBS, the folder where
# tools/build-qt-mingw.sh put the cross-built Qt and libjpeg; without it the window program is
# left out by default, and the core, the driver, the stand-in and the tests are built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
# The posix thread model: the stand-in compiler and the tests use std::thread.
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(BRASSMILL_MINGW_LIBS "" CACHE PATH "Folder holding Qt and libjpeg built for mingw-w64")
# The libraries' own folder is a root too: the ONLY modes below look nowhere else.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${BRASSMILL_MINGW_LIBS})
if(BRASSMILL_MINGW_LIBS)
    list(APPEND CMAKE_PREFIX_PATH ${BRASSMILL_MINGW_LIBS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so each .exe runs without MinGW's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine from the host runs the tests, with a prefix of the build's own (made on first start). This
# is the one place that says how: the emulator runs each test program, and the test scripts and
# the Wine server's start and stop get the same environment (tests/CMakeLists.txt). The locale
# is each test's own (its ENVIRONMENT property). Not for tools/build-qt-mingw.sh, which builds the
# libraries with this file and runs nothing.
if(NOT BRASSMILL_LIBRARY_BUILD)
    find_program(BRASSMILL_WINE NAMES wine wine64)
endif()
if(BRASSMILL_WINE)
    set(BRASSMILL_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix"
        CACHE PATH "Wine prefix in which the tests run")
    set(BRASSMILL_WINE_ENVIRONMENT
        "WINEPREFIX=${BRASSMILL_WINEPREFIX}"
        WINEDEBUG=-all
        "WINEDLLOVERRIDES=mscoree,mshtml=")
    # Output through a file: see the script for why.
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${BRASSMILL_WINE_ENVIRONMENT} bash
        "${CMAKE_CURRENT_LIST_DIR}/../tests/e2e/output_through_file.sh" ${BRASSMILL_WINE})
endif()
