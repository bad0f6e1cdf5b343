/*
 * version.h -- the version of libkaldo that these headers describe.
 *
 * The one place it is written: the build reads it for the project's
 * version (CMakeLists.txt), and the library's classes, the inline helpers
 * of the headers and kaldo.hpp ask NewClass for KALDO_VERSION_MAJOR and
 * KALDO_VERSION_MINOR. A client may pass them too, or the pair it was
 * written against (tev.h: the version rule).
 */
#ifndef KALDO_VERSION_H
#define KALDO_VERSION_H

#define KALDO_VERSION_MAJOR 2
#define KALDO_VERSION_MINOR 1
#define KALDO_VERSION_PATCH 0

#endif /* KALDO_VERSION_H */
