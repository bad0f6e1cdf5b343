// kind_tables.cpp -- the words behind layout.h's tevKindTables.
//
// Every other file sees the array through layout.h, as const: clients only
// read it, and a compiler that takes it for constant keeps a word of it in
// a register across calls. The object itself is here, writable, in a file
// that does not include layout.h (the two declarations differ only in
// that const); setKind (tevimpl.h) is its one writer.
#include "export.h"

// TEV_KIND_LIMIT (layout.h) words, null until a kind is marked.
extern "C" {
TEV_EXPORT const void *tevKindTables[32] = {};
}
