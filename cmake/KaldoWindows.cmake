# tev.dll and kaldo.dll (MinGW-w64), and the tests that run them under Wine.
#
# tev.dll exports what runtime/ marks TEV_EXPORT (dllexport); kaldo.dll
# exports exactly the names of kaldo.def, made from frame/classes.tab, at
# their ordinals. Clients and kaldo.dll reach the other module's data
# (ArrayClassData, tevMemAlloc, TEVObjectClassData) by MinGW's auto-import:
# a plain `extern` declaration, fixed up at load time by pseudo-relocations,
# so a client that declares the names itself links as one using our headers.
# libgcc, libstdc++ and winpthread are linked in (-static): the DLLs need
# only the C runtime (msvcrt.dll), KERNEL32.dll and, for kaldo.dll, tev.dll.
# The programs link libgcc in and import the two DLLs.

set(KALDO_WIN_DLL_LINK -static -Wl,--no-undefined -Wl,--enable-auto-import)
set(KALDO_WIN_LINK -static-libgcc -Wl,--enable-auto-import)
set(KALDO_WIN_BIN ${CMAKE_BINARY_DIR}/bin)  # DLLs beside the programs, as Windows looks for them

set_target_properties(tev kaldo PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${KALDO_WIN_BIN})
target_sources(kaldo PRIVATE ${CMAKE_BINARY_DIR}/kaldo.def)
set_property(TARGET kaldo APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/kaldo.def)
target_link_options(tev PRIVATE ${KALDO_WIN_DLL_LINK})
target_link_options(kaldo PRIVATE ${KALDO_WIN_DLL_LINK})
foreach(example kaldo_walk wordstat)
  set_target_properties(${example} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KALDO_WIN_BIN})
  target_link_options(${example} PRIVATE ${KALDO_WIN_LINK})
endforeach()
target_link_options(wordstat PRIVATE -static)  # libstdc++ and winpthread in

option(KALDO_WINDOWS_TESTS "Build the Windows tests (run under Wine)" ON)
if(KALDO_WINDOWS_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
