/*
 * id.h -- IdentityDict, a Dictionary that tells members apart by reference
 * (version 2.1).
 *
 * isMember and numberOf compare each member with the object given as a
 * reference and call no method of the members, so members need not be
 * contObject instances. Everything else is Dictionary's (dict.h): keys are
 * still matched by value (dictCompare), and the table, traversal, the other
 * queries and the bulk operations are unchanged. Both queries walk with an
 * Iterator, so a member 0 ends them: isMember(0) and numberOf(0) answer 0.
 * ICharDictionary (idictchr.h) and IIntDictionary (idictint.h) add string
 * and integer keys.
 */
#ifndef KALDO_ID_H
#define KALDO_ID_H

#include <kaldo/dict.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord IdentityDictNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord IdentityDictClassData[1];
extern TEV_IMPORTED_DATA tevWord IdentityDictCClassData[2];

/* No methods of its own: isMember and numberOf through kupContainer. */

#ifdef __cplusplus
}
#endif

#endif /* KALDO_ID_H */
