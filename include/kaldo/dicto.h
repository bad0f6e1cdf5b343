/*
 * dicto.h -- dictObject, one entry of a Dictionary (version 2.1).
 *
 * Ties a member (object) to the key object under which it is filed and
 * links the entries of one bucket (nextEntry). The setters store without a
 * test and the getters give the stored word, 0 for one never set. An entry
 * owns nothing: releasing it leaves its member and its key alive; the
 * dictionary that made it releases its key with it. Entries are also a
 * dictionary's traversal tokens, so a client that walks a dictionary may
 * read them with dictGetKey and dictGetObject.
 *
 * dictMatch(key): 1 when key equals the entry's key, 0 otherwise. It runs
 * dictCompare of the key being looked for (the receiver of the comparison)
 * with the stored key as other, so the comparison is that of key's class.
 * A key 0, or an entry without a key, matches nothing (answer 0).
 * dictMatch is the one method whose result is one byte wide: the word's low
 * byte is 1 or 0 and its other bytes are 0; callers test the low byte only,
 * as dictObject_dictMatch below does.
 */
#ifndef KALDO_DICTO_H
#define KALDO_DICTO_H

#include <kaldo/tev.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord dictObjectNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord dictObjectClassData[8];
extern TEV_IMPORTED_DATA tevWord dictObjectCClassData[2];

TEV_VMETHOD1(dictObject, 1, dictSetObject, tevWord, obj)
TEV_VMETHOD1(dictObject, 2, dictSetKey, tevWord, key)
TEV_VMETHOD1(dictObject, 3, dictSetNext, tevWord, entry)
TEV_METHOD0(dictObject, 4, tevWord, dictGetObject)
TEV_METHOD0(dictObject, 5, tevWord, dictGetKey)
TEV_METHOD0(dictObject, 6, tevWord, dictGetNext)
/* 1 or 0, read from the low byte of the result */
static inline int dictObject_dictMatch(tevWord self, tevWord key)
{
    return (int)(TEV_CALL_(dictObject, 7, self, key, 0, 0) & 0xff);
}

#ifdef __cplusplus
}
#endif

#endif /* KALDO_DICTO_H */
