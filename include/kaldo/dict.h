/*
 * dict.h -- Dictionary, the hash table of keyed members (version 2.1).
 *
 * A Dictionary files member objects under key objects (dictKey and its
 * subclasses, key.h), one dictObject entry (dicto.h) per member, in a table
 * of buckets with separate chaining. A new entry goes to the head of its
 * bucket's chain. No two entries have keys that compare equal.
 *
 * Table. Made by dictSetSize with the caller's number of buckets, or by the
 * first dictAdd with 101 buckets; never grown, shrunk or rehashed, kept by
 * dictClear. size answers the number of buckets (0 before a table exists);
 * count answers the number of members.
 *
 * Ownership. The dictionary owns its bucket array, its entries and the key
 * objects of its entries: whenever an entry goes, its key and then the entry
 * are released. A key handed to dictAdd becomes the dictionary's when the
 * pair is added; a refused key stays the caller's. A key given to dictFind
 * or dictRemove stays the caller's (unless it is the stored key itself, as
 * when an entry is removed at a traversal token). Members are never owned:
 * only dictRemoveAndFree, dictPurge and frAndNext release them. Releasing
 * the dictionary releases every entry and every key, also those that
 * dictClear leaves behind an entry whose member is 0, and no member.
 *
 * One object under several keys is allowed (with an identity dictionary,
 * numberOf of it then answers the number of its entries).
 *  - dictPurge tests every entry that its walk meets once, takes out every
 *    entry of a selected object through dictRemove (also entries that the
 *    test passed, entries met after it was selected, entries the test filed
 *    and entries past a member 0, where the walk ends) and releases each
 *    selected object once with tevFree, after its walk, when no entry holds
 *    it. No test is given a released object and none stays filed. It counts
 *    each member's entries first, in a temporary identity table from the
 *    allocator: a walk by token before the purging walk, and one more after
 *    it when an object was selected. A member filed during the purge is
 *    tested, and kept or released, like any other: while the walk lasts no
 *    selected object is released, so none gives its address to a new one.
 *  - dictRemoveAndFree and frAndNext take out the one entry they name and
 *    release its member. Other entries holding the same object are left as
 *    they are, holding a released reference: finding them would cost a walk
 *    of the whole table, which neither call makes (they search one chain).
 *    Take those out first with dictRemove or deleteAndNext, or use dictPurge.
 *
 * Member 0. dictAdd refuses it: it answers 0, files nothing and makes no
 * table, and the key stays the caller's; so do the typed adds, which then
 * release the key they made. 0 is what dictFind answers for "absent" and
 * what ends a walk, so a filed member 0 could be neither found nor counted.
 * An entry whose member a client set to 0 anyway (dictSetObject on a
 * token) behaves as absent: dictFind answers 0 for its key, dictRemove
 * leaves it in place and answers 0, dictClear stops when it becomes the
 * head of the lowest non-empty bucket (leaving it and everything behind it
 * in bucket order), and every walk (count, isEmpty, isMember, the bulk
 * operations) ends at it.
 *
 * Traversal. A token is the member's dictObject entry. Order: buckets from
 * 0 up, each chain from its head (the entry added last) to the oldest.
 * Forward only: doPrevious, deleteAndPrev and frAndPrev answer 0 and change
 * nothing. Token 0: tokenValue answers 0; deleteAndNext and frAndNext remove
 * nothing and answer doNext(0). Any other token must be an entry filed here.
 * (The checked build, -DKALDO_CHECKED=ON, stops at any other token, at a
 * key that is not a dictKey, or not of the typed dictionaries' key class,
 * and at a member that isMember or numberOf cannot ask: docs/misuse.md.)
 *
 * Membership. isMember and numberOf ask each member's isSame (contObject)
 * with the object given; members must be contObject instances for them.
 *
 * Choices where callers could wonder:
 *  - dictSetSize answers -1 and makes no table for a size below 1, for a
 *    size whose bucket array would not fit the address space (its byte count
 *    would wrap: only on 32-bit targets), and when a table exists (a or
 *    hashTableSize not 0), also after dictClear.
 *  - Key 0 given to dictAdd, dictFind, dictRemove or dictRemoveAndFree is
 *    refused: the answer is 0, nothing changes (no table is made), nothing
 *    is hashed. (A null key would otherwise match the first entry of its
 *    bucket, since calls on receiver 0 answer 0 and 0 means "equal".)
 *  - A key's dictHash answer outside 0 .. size-1 (possible only with a
 *    client key class) is brought into range, the same way for every call,
 *    so the bucket array is never indexed outside itself.
 *  - dictPour and dictCollect give the receiving dictionary a key of its
 *    own: a new instance of the stored key's class (tevClassOf) given the
 *    same value, when that class is dictKeyChar or dictKeyInt or derives
 *    from one of them (the value is read and set with their getters and
 *    setters). A pair whose key is of any other class is skipped: it is not
 *    filed, and no key object is ever shared by two dictionaries. A copy
 *    that the receiver refuses (its key is present) is released at once.
 *  - dictPour with a source that is not a Dictionary, and dictCollect with
 *    a target that is not a Dictionary, do nothing (dictPour answers 0).
 *  - dictApply, dictPurge and dictCollect with function 0 call nothing and
 *    change nothing.
 *  - _set_a and _set_hashTableSize with address 0 change nothing. Otherwise
 *    the four attribute methods read and write the raw words without a test:
 *    a caller that sets them leaves a consistent pair (a block of
 *    hashTableSize words and that size, or 0 and 0). _get_hashTableSize
 *    gives the address of a word whose value, cast to int32_t, is the size.
 *  - A function given to dictApply, dictPurge or dictCollect may add
 *    entries and take out or release any entry's member (dictRemove,
 *    dictRemoveAndFree, dictClear ...), its own included. While the walk
 *    lasts, the entries the dictionary unlinks stay allocated with their
 *    keys, dead (no member; stepping from one goes on in its bucket's chain
 *    as it was, then at the next bucket) and are released when the
 *    outermost walk of the dictionary on this thread ends. The walk never
 *    hands on a member whose entry was taken out; a member whose entry the
 *    test took out is neither released by dictPurge nor copied by
 *    dictCollect: it is the function's. Entries added during the walk may
 *    or may not be met. A member filed under several keys that the function
 *    releases while other entries still hold it is the function's care,
 *    and so is an entry of a selected member that it takes out: the purge
 *    then leaves that member unreleased.
 *  - The dictCompare of a client key class, called by dictFind, dictAdd or
 *    dictRemove, may do the same: while the search lasts, the entries the
 *    dictionary unlinks stay dead as under a walk and the search goes on in
 *    the chain as it was. An entry taken out during its own comparison is
 *    not answered; dictRemove unlinks the entry it found from the chain as
 *    it is after the search. dictPurge takes a selected entry out before
 *    its walk steps on, so its test is never given a member that such a
 *    comparison took out or released.
 */
#ifndef KALDO_DICT_H
#define KALDO_DICT_H

#include <kaldo/contain.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord DictionaryNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord DictionaryClassData[16];
extern TEV_IMPORTED_DATA tevWord DictionaryCClassData[2];

/* Attributes: the addresses of the two instance-data words. The calls of
   the four accessors drop the method's leading underscore (_get_a is called
   as Dictionary_get_a), since C++ reserves names holding "__". */
TEV_SLOT_(Dictionary, 1, get_a)
static inline tevWord *Dictionary_get_a(tevWord self) /* bucket array, or 0 */
{
    return (tevWord *)TEV_CALL_(Dictionary, 1, self, 0, 0, 0);
}
TEV_SLOT_(Dictionary, 2, get_hashTableSize)
static inline tevWord *Dictionary_get_hashTableSize(tevWord self) /* number of buckets */
{
    return (tevWord *)TEV_CALL_(Dictionary, 2, self, 0, 0, 0);
}
/* Keyed operations */
TEV_METHOD1(Dictionary, 3, int32_t, dictSetSize, int32_t, size)          /* 0 made, -1 refused */
TEV_METHOD2(Dictionary, 4, tevWord, dictAdd, tevWord, key, tevWord, obj) /* obj, or 0 refused (also obj 0) */
TEV_VMETHOD0(Dictionary, 5, dictClear)                                   /* members not released */
TEV_METHOD1(Dictionary, 6, tevWord, dictRemove, tevWord, key)            /* member, not released */
TEV_VMETHOD1(Dictionary, 7, dictRemoveAndFree, tevWord, key)             /* member released */
TEV_METHOD0(Dictionary, 8, tevWord, dictRemoveAny)                       /* head of lowest bucket */
TEV_METHOD1(Dictionary, 9, tevWord, dictFind, tevWord, key)
/* Bulk operations */
TEV_METHOD1(Dictionary, 10, int32_t, dictPour, tevWord, source)             /* always 0 */
TEV_METHOD1(Dictionary, 11, int32_t, dictApply, kaldoApplyFn, fn)           /* always 0 */
TEV_VMETHOD1(Dictionary, 12, dictPurge, kaldoTestFn, fn)                    /* removes and releases selected */
TEV_VMETHOD2(Dictionary, 13, dictCollect, kaldoTestFn, fn, tevWord, target) /* adds selected */
/* Attribute setters: copy the word at source. */
TEV_SLOT_(Dictionary, 14, set_a)
static inline void Dictionary_set_a(tevWord self, const tevWord *source)
{
    TEV_CALL_(Dictionary, 14, self, TEV_ARG(source), 0, 0);
}
TEV_SLOT_(Dictionary, 15, set_hashTableSize)
static inline void Dictionary_set_hashTableSize(tevWord self, const tevWord *source)
{
    TEV_CALL_(Dictionary, 15, self, TEV_ARG(source), 0, 0);
}

#ifdef __cplusplus
}
#endif

#endif /* KALDO_DICT_H */
