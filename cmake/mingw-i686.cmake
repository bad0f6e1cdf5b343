# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake: 32-bit Windows
# (the interface word is 32 bits), run under Debian's wine (wine32:i386).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KALDO_MINGW_TRIPLE i686-w64-mingw32)
set(KALDO_WINE_LOADER /usr/bin/wine CACHE FILEPATH "Wine loader for the tests")
set(KALDO_WINE_ARCH win32 CACHE STRING "WINEARCH of the tests' prefix")
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
