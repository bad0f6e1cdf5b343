# tev.dll and kaldo.dll (MinGW-w64), and the tests that run them under Wine.
#
# tev.dll exports what runtime/ marks TEV_EXPORT (dllexport); kaldo.dll
# exports exactly the names of kaldo.def, made from frame/classes.tab, at
# their ordinals. Clients and kaldo.dll reach the other module's data
# (ArrayClassData, tevMemAlloc, TEVObjectClassData) by MinGW's auto-import:
# a plain `extern` declaration, fixed up at load time by pseudo-relocations,
# so a client that declares the names itself links as one using our headers.
# x86_64 unwinds by the system's tables (SEH): libgcc, libstdc++ and
# winpthread are linked in (-static), and the DLLs need only the C runtime
# (msvcrt.dll), KERNEL32.dll and, for kaldo.dll, tev.dll. i686 unwinds by
# DWARF tables that each copy of libgcc keeps a registry of: an exception
# from a client's callback must find the DLLs' frames, and their cleanups'
# resume call the client's, so there both DLLs link the shared libgcc
# (libgcc_s_dw2-1.dll, which needs libwinpthread-1.dll), shipped beside them;
# a client that links its own libgcc statically gets the frames handed to
# its copy by kaldo/mingw_frames.h. The programs link libgcc in and import
# the two DLLs.

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(KALDO_WIN_DLL_LINK -static-libstdc++ -shared-libgcc -Wl,--no-undefined -Wl,--enable-auto-import)
  set(KALDO_WIN_DLL_RUNTIME libgcc_s_dw2-1.dll libwinpthread-1.dll)
else()
  set(KALDO_WIN_DLL_LINK -static -Wl,--no-undefined -Wl,--enable-auto-import)
  set(KALDO_WIN_DLL_RUNTIME "")
endif()
set(KALDO_WIN_LINK -static-libgcc -Wl,--enable-auto-import)
set(KALDO_WIN_BIN ${CMAKE_BINARY_DIR}/bin)  # DLLs beside the programs, as Windows looks for them

target_compile_definitions(tev PRIVATE KALDO_MINGW_DLL_BUILD)
target_compile_definitions(kaldo PRIVATE KALDO_MINGW_DLL_BUILD)
set_target_properties(tev kaldo PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${KALDO_WIN_BIN})
target_sources(kaldo PRIVATE ${CMAKE_BINARY_DIR}/kaldo.def ${CMAKE_SOURCE_DIR}/frame/pin_windows.cpp)
set_property(TARGET kaldo APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/kaldo.def)
target_link_options(tev PRIVATE ${KALDO_WIN_DLL_LINK})
target_link_options(kaldo PRIVATE ${KALDO_WIN_DLL_LINK})
foreach(example kaldo_walk wordstat)
  set_target_properties(${example} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KALDO_WIN_BIN})
  target_link_options(${example} PRIVATE ${KALDO_WIN_LINK})
endforeach()
target_link_options(wordstat PRIVATE -static)  # libstdc++ and winpthread in

# The toolchain's copy of a run-time DLL, in out ("" where it has none).
function(kaldo_mingw_dll name out)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name} OUTPUT_VARIABLE path
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT (IS_ABSOLUTE "${path}" AND EXISTS "${path}"))
    set(path "")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
# The run-time DLLs the two DLLs import: beside them in the build tree and
# in the installed bin/.
# (libwinpthread-1.dll only with the posix thread model's libgcc.)
foreach(dll ${KALDO_WIN_DLL_RUNTIME})
  kaldo_mingw_dll(${dll} path)
  if(NOT path AND dll STREQUAL "libwinpthread-1.dll")
    continue()
  elseif(NOT path)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${dll}, which tev.dll and kaldo.dll need")
  endif()
  file(COPY ${path} DESTINATION ${KALDO_WIN_BIN})
  install(FILES ${path} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
# The shared MinGW run time, for the tests' clients that link it.
set(KALDO_WIN_CLIENT_RUNTIME_DLLS "")
foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  kaldo_mingw_dll(${dll} path)
  if(path)
    list(APPEND KALDO_WIN_CLIENT_RUNTIME_DLLS ${path})
  endif()
endforeach()

option(KALDO_WINDOWS_TESTS "Build the Windows tests (run under Wine)" ON)
if(KALDO_WINDOWS_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
