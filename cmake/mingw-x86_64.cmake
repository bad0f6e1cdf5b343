# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake: 64-bit Windows
# (a 64-bit interface word, as on x86-64 Linux), run under Debian's wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KALDO_MINGW_TRIPLE x86_64-w64-mingw32)
set(KALDO_WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "Wine loader for the tests")
set(KALDO_WINE_ARCH win64 CACHE STRING "WINEARCH of the tests' prefix")
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
