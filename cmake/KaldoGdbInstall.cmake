# Installs gdb's view of libkaldo (gdb/): the Python package in
# DATADIR/kaldo/gdb and the script that gdb's auto-load finds for the
# installed library, DATADIR/gdb/auto-load/<full libdir>/libkaldo.so.<version>-gdb.py.
# Run at install time, so that the paths are those of the prefix installed
# to (cmake --install --prefix P): KALDO_GDB_* are set by the install rule.
foreach(dir LIBDIR DATADIR)
  if(IS_ABSOLUTE "${KALDO_GDB_${dir}}")
    set(full_${dir} "${KALDO_GDB_${dir}}")
  else()
    set(full_${dir} "${CMAKE_INSTALL_PREFIX}/${KALDO_GDB_${dir}}")
  endif()
  # gdb names the library by its real path.
  if("$ENV{DESTDIR}" STREQUAL "" AND IS_DIRECTORY "${full_${dir}}")
    file(REAL_PATH "${full_${dir}}" full_${dir})
  endif()
endforeach()
set(KALDO_GDB_PACKAGE_DIR "${full_DATADIR}/kaldo/gdb")
file(RELATIVE_PATH KALDO_GDB_PACKAGE_FROM_LIB "${full_LIBDIR}" "${KALDO_GDB_PACKAGE_DIR}")
set(script "${KALDO_GDB_WORK}/libkaldo.so.${KALDO_GDB_VERSION}-gdb.py")
configure_file("${KALDO_GDB_SOURCE}/libkaldo-gdb.py.in" "${script}" @ONLY)
file(INSTALL "${script}" DESTINATION "${full_DATADIR}/gdb/auto-load${full_LIBDIR}")
file(INSTALL "${KALDO_GDB_SOURCE}/kaldo_gdb" DESTINATION "${KALDO_GDB_PACKAGE_DIR}"
  FILES_MATCHING PATTERN "*.py")
