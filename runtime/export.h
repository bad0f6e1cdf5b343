// export.h -- TEV_EXPORT, the mark of a name of libtev's interface
// (internal). ELF: default visibility, narrowed by tev.map. Windows:
// dllexport, which alone decides what tev.dll exports.
#pragma once

#ifdef _WIN32
#define TEV_EXPORT __declspec(dllexport)
#else
#define TEV_EXPORT __attribute__((visibility("default")))
#endif
