// Dictionary: a fixed table of bucket chains of dictObject entries, each
// entry owning (through the dictionary) its key object.

#include <kaldo/dict.h>

#include <kaldo/contobj.h>
#include <kaldo/dicto.h>
#include <kaldo/key.h>
#include <kaldo/keyc.h>
#include <kaldo/keyi.h>

#include "checked.h"
#include "dict_data.h"
#include "dict_typed.h"
#include "dicto_data.h"
#include "frame.h"
#include "key_data.h"
#include "purge.h"

namespace {

namespace entry = kaldo::entry;
namespace keys = kaldo::keys;
using kaldo::EntryData;

constexpr int32_t defaultTableSize = 101;

#if KALDO_CHECKED
}  // namespace
#include <kaldo/dictchar.h>
#include <kaldo/dictint.h>
#include <kaldo/idictchr.h>
#include <kaldo/idictint.h>
namespace {

// The key class each typed dictionary files; any other files dictKeys.
struct TypedKeys {
    const tevWord *dict, *key;
    const char *notA;
};
const TypedKeys typedKeys[] = {
    {CharDictionaryClassData, dictKeyCharClassData, "key 0x%lx is not a dictKeyChar"},
    {ICharDictionaryClassData, dictKeyCharClassData, "key 0x%lx is not a dictKeyChar"},
    {IntDictionaryClassData, dictKeyIntClassData, "key 0x%lx is not a dictKeyInt"},
    {IIntDictionaryClassData, dictKeyIntClassData, "key 0x%lx is not a dictKeyInt"},
};

const char *badKey(tevWord self, tevWord key) {
    const char *released = "key 0x%lx was released";
    for (const TypedKeys &t : typedKeys)
        if (t.dict[0] && tevIsA(self, t.dict[0])) return kaldo::checked::notInstance(key, t.key, t.notA, released);
    return kaldo::checked::notInstance(key, dictKeyClassData, "key 0x%lx is not a dictKey", released);
}

// Entries are tagged with the bucket array they were filed in, not with the
// dictionary: two dictionaries may exchange their tables (_set_a,
// _set_hashTableSize), and each then walks the entries of the other's.
const char *badToken(tevWord self, tevWord token) {
    return kaldo::checked::notOwned(kaldo::dict::data(self)->a, token,
                                    "token 0x%lx is not an entry of this dictionary");
}
#endif

using kaldo::DictData;
using kaldo::dict::buckets;
using kaldo::dict::data;
using kaldo::dict::hasTable;
using kaldo::dict::Met;

// The key's bucket. The key classes of the library answer 0 .. size-1; any
// other answer is brought into range the same way every time.
int32_t bucketOf(const DictData *d, tevWord key) {
    int32_t size = d->hashTableSize;
    int32_t h = keys::hash(key, size);
    if (h >= 0 && h < size) return h;
    int32_t r = h % size;
    return r < 0 ? r + size : r;
}

void makeTable(DictData *d, int32_t size) {
    auto *block = static_cast<tevWord *>(tev::memAlloc(static_cast<size_t>(size) * sizeof(tevWord)));
    for (int32_t i = 0; i < size; ++i) block[i] = 0;
    d->hashTableSize = size;
    d->a = reinterpret_cast<tevWord>(block);
}

// ---- Searches ------------------------------------------------------------

// The first entry of self's chain from *head whose dictMatch of the key
// holds, or 0. A key's dictCompare may be a client's: an entry that it
// takes out stays, dead, until the search ends (the scope); it is not
// answered, and the search goes on by its way forward.
tevWord searchChain(tevWord self, tevWord *head, tevWord key) {
    tevWord e = 0;
    if (keys::withValue(key, [&](const auto &v) {
            tevWord *link = head;
            Met m = kaldo::dict::searchPlain(link, v);
            e = m == Met::Found ? *link : 0;
            return m != Met::Other;
        }))
        return e;
    kaldo::DeferScope scope(self);
    for (e = *head; e; e = entry::nextOf(e))
        if (!entry::isDead(e) && entry::matches(e, key) && !entry::isDead(e)) return e;
    return 0;
}

tevWord search(tevWord self, const DictData *d, tevWord key) {
    return searchChain(self, &buckets(d)[bucketOf(d, key)], key);
}

// Releases an unlinked entry and its key; the member stays.
void releaseEntry(tevWord entry) {
    kaldo::release(entry::key(entry));
    kaldo::release(entry);
}

// The same for an entry self unlinked, kept dead with its key while a walk
// of self may stand on it (frame.h, deferRelease). Self made room for both
// (deferRoom(self, 2)) before unlinking it.
[[gnu::noinline]] void retireUnderWalk(tevWord self, tevWord e) {
    if (!kaldo::deferRelease(self, e)) {
        releaseEntry(e);
        return;
    }
    kaldo::deferRelease(self, entry::key(e));
    entry::markDead(e);
}
// Without a walk on this thread (one thread-local test) e goes at once,
// inline in the caller.
[[gnu::always_inline]] inline void retireEntry(tevWord self, tevWord e) {
    if (!kaldo::activeWalks) [[likely]]
        return releaseEntry(e);
    retireUnderWalk(self, e);
}

// ---- Attributes ---------------------------------------------------------

tevWord *_get_a(tevWord self) { return &data(self)->a; }
tevWord *_get_hashTableSize(tevWord self) { return &data(self)->hashTableSize.w; }
void _set_a(tevWord self, const tevWord *source) {
    if (source) data(self)->a = *source;
}
void _set_hashTableSize(tevWord self, const tevWord *source) {
    if (source) data(self)->hashTableSize.w = *source;
}

// ---- Keyed operations ---------------------------------------------------

int32_t dictSetSize(tevWord self, int32_t size) {
    DictData *d = data(self);
    if (d->hashTableSize != 0 || d->a != 0 || size < 1) return -1;
    if (static_cast<size_t>(size) > SIZE_MAX / sizeof(tevWord)) return -1;  // bytes would wrap (ILP32)
    makeTable(d, size);
    return 0;
}

tevWord dictAdd(tevWord self, tevWord key, tevWord obj) {
    KALDO_CHECK(badKey(self, key), self, "dictAdd", key);
    if (!key || !obj) return 0;
    DictData *d = kaldo::dict::tableFor(self);
    if (!d) return 0;
    tevWord *head = &buckets(d)[bucketOf(d, key)];  // hashed once
    if (searchChain(self, head, key)) return 0;
    return kaldo::dict::fileNew(d, head, key, obj);
}

tevWord dictFind(tevWord self, tevWord key) {
    KALDO_CHECK(badKey(self, key), self, "dictFind", key);
    const DictData *d = data(self);
    if (!key || !hasTable(d)) return 0;
    tevWord e = search(self, d, key);
    return e ? entry::object(e) : 0;
}

tevWord dictRemove(tevWord self, tevWord key) {
    KALDO_CHECK(badKey(self, key), self, "dictRemove", key);
    if (!key) return 0;
    kaldo::dict::Answer a{0, false};
    if (kaldo::dict::runsOwnLookup(self, false) && keys::withValue(key, [&](const auto &v) {
            a = kaldo::dict::removeByValue(self, v);
            return a.answered;
        }))
        return a.member;
    if (!Dictionary_dictFind(self, key)) return 0;
    DictData *d = data(self);
    if (!hasTable(d)) return 0;
    tevWord *head = &buckets(d)[bucketOf(d, key)];
    tevWord e = searchChain(self, head, key);
    if (!e) return 0;
    // The chain may have changed under the search's calls; e, live, is
    // still in it.
    tevWord prev = 0;
    for (tevWord x = *head; x != e; x = entry::next(x)) {
        if (!x) return 0;
        prev = x;
    }
    tevWord next = entry::next(e);
    kaldo::deferRoom(self, 2);
    if (prev) entry::setNext(prev, next);
    else *head = next;
    tevWord obj = entry::object(e);
    retireEntry(self, e);
    return obj;
}

void dictRemoveAndFree(tevWord self, tevWord key) {
    KALDO_CHECK(badKey(self, key), self, "dictRemoveAndFree", key);
    if (tevWord obj = Dictionary_dictRemove(self, key)) kaldo::release(obj);
}

// The lowest non-empty bucket's head, or 0.
tevWord firstHead(const DictData *d, int32_t from) {
    if (!hasTable(d)) return 0;
    for (int32_t i = from; i < d->hashTableSize; ++i)
        if (tevWord e = buckets(d)[i]) return e;
    return 0;
}

tevWord dictRemoveAny(tevWord self) {
    tevWord head = firstHead(data(self), 0);
    return head ? Dictionary_dictRemove(self, entry::key(head)) : 0;
}

// dictRemove(self, key of the head of bucket i) where it runs no client
// code and needs no search: the head is exactly dictObject, its key exactly
// one that is searched by value (keys::withValue: dictKeyInt, dictKeyChar,
// StringKey), hashing to bucket i (the search would stop at
// the head), its member not 0, and no walk is active on this thread (the
// entry would be kept: the caller then gives null for entries, else the
// marked table of dictObject). The same unlink and releases, key then
// entry; false, having changed nothing, where dictRemove must decide.
bool takeHeadPlain(tevWord *head, int32_t i, int32_t size, const tev::MethodTable *entries) {
    tevWord e = *head;
    if (tev::tableOf(e) != entries) return false;
    EntryData *d = KALDO_DATA(dictObject, EntryData, e);
    if (!d->object || !keys::withValue(d->key, [&](const auto &v) { return v.bucket(size) == i; })) return false;
    *head = d->nextEntry;
    releaseEntry(e);
    return true;
}

// A clear reads each entry and its key at random addresses: the entries of
// the buckets ahead and their keys are asked for early, so those misses
// overlap. Only reads, of entries still filed; a stale guess costs nothing.
constexpr int32_t entriesAhead = 16;
constexpr int32_t keysAhead = 8;
void prefetchAhead(const tevWord *b, int32_t i, int32_t size, const tev::MethodTable *entries) {
    if (i + entriesAhead < size)
        if (tevWord e = b[i + entriesAhead]) __builtin_prefetch(reinterpret_cast<const void *>(e));
    if (i + keysAhead < size)
        if (tevWord e = b[i + keysAhead]; e && tev::tableOf(e) == entries) {
            const EntryData *d = KALDO_DATA(dictObject, EntryData, e);
            __builtin_prefetch(reinterpret_cast<const void *>(d->key));
            __builtin_prefetch(reinterpret_cast<const void *>(d->nextEntry));
        }
}

// Repeated dictRemoveAny. When the receiver's dictRemoveAny, dictRemove and
// dictFind are this class's, each removal takes the head of the lowest
// non-empty bucket and adds to no bucket (nor do the releases of keys and
// entries), so the next scan starts at the bucket of the last removal
// instead of at 0: the same removals in the same order, in
// O(entries + buckets). A head that takeHeadPlain cannot take goes through
// dictRemove.
void dictClear(tevWord self) {
    if (!kaldo::runs<DictionaryClassData, KALDO_SLOT(Dictionary, dictRemoveAny)>(self, kaldo::proc<&dictRemoveAny>) ||
        !kaldo::runs<DictionaryClassData, KALDO_SLOT(Dictionary, dictRemove)>(self, kaldo::proc<&dictRemove>) ||
        !kaldo::runs<DictionaryClassData, KALDO_SLOT(Dictionary, dictFind)>(self, kaldo::proc<&dictFind>)) {
        while (Dictionary_dictRemoveAny(self)) {}
        return;
    }
    for (int32_t from = 0;;) {
        const DictData *d = data(self);
        if (!hasTable(d)) return;
        int32_t size = d->hashTableSize;
        tevWord *b = buckets(d);
        // Taking heads plainly runs no client code, so the table and the
        // walks stay as they are until a head goes through dictRemove.
        const tev::MethodTable *entries =
            kaldo::activeWalks ? nullptr : kaldo::markedTable(kaldo::classKind("dictObject"));
        for (; from < size; ++from) {
            prefetchAhead(b, from, size, entries);
            while (b[from] && takeHeadPlain(&b[from], from, size, entries)) {}
            if (b[from]) break;
        }
        if (from == size) return;
        if (!dictRemove(self, entry::key(b[from]))) return;
    }
}

// ---- Life cycle ---------------------------------------------------------

void tevInit(tevWord self) { *data(self) = DictData{0, {0}}; }

// Clears, then releases what dictClear leaves behind a member 0 (entries and
// keys, never members), then the table, then the object.
void tevFree(tevWord self) {
    Dictionary_dictClear(self);
    DictData *d = data(self);
    if (hasTable(d)) {
        for (int32_t i = 0; i < d->hashTableSize; ++i) {
            for (tevWord e = buckets(d)[i]; e;) {
                tevWord next = entry::next(e);
                releaseEntry(e);
                e = next;
            }
            buckets(d)[i] = 0;
        }
    }
    if (d->a) tev::memFree(buckets(d));
    d->a = 0;
    d->hashTableSize = 0;
    kaldo::parent<DictionaryCClassData, TEVObjectClassData, KALDO_SLOT(TEVObject, tevFree)>(self);
}

int32_t size(tevWord self) { return data(self)->hashTableSize; }

// ---- Traversal ----------------------------------------------------------

tevWord doNext(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "doNext", token);
    const DictData *d = data(self);
    if (!hasTable(d)) return 0;
    if (!token) return firstHead(d, 0);
    // A dead entry's way on leads through its bucket's chain as it was.
    tevWord next = entry::next(token);
    if (entry::isDead(token))
        for (next = entry::nextOf(token); next && entry::isDead(next);) next = entry::nextOf(next);
    if (next) return next;
    return firstHead(d, bucketOf(d, entry::key(token)) + 1);
}

tevWord tokenValue(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "tokenValue", token);
    return token ? entry::object(token) : 0;
}

// Removes the member at token (dictRemove with the entry's own key, which
// releases entry and key) and answers what followed it. Token 0 removes
// nothing. The member, if any, is returned in *removed.
tevWord removeAt(tevWord self, tevWord token, tevWord *removed, [[maybe_unused]] bool release) {
    KALDO_CHECK(badToken(self, token), self, kaldo::checked::removal(true, release), token);
    *removed = 0;
    tevWord next = kupContainer_doNext(self, token);
    if (token && !entry::isDead(token)) *removed = Dictionary_dictRemove(self, entry::key(token));
    return next;
}

tevWord deleteAndNext(tevWord self, tevWord token) {
    tevWord removed;
    return removeAt(self, token, &removed, false);
}

tevWord frAndNext(tevWord self, tevWord token) {
    tevWord removed;
    tevWord next = removeAt(self, token, &removed, true);
    if (removed) kaldo::release(removed);
    return next;
}

// ---- Container questions ------------------------------------------------

int32_t isEmpty(tevWord self) {
    if (data(self)->hashTableSize == 0) return 1;
    kaldo::Walk w(self);
    return w.next() ? 0 : 1;
}

int32_t count(tevWord self) {
    int32_t n = 0;
    for (kaldo::Walk w(self); w.next();) ++n;
    return n;
}

int32_t numberOf(tevWord self, tevWord obj) {
    int32_t n = 0;
    for (kaldo::Walk w(self); tevWord m = w.next();) {
        KALDO_CHECK(kaldo::checked::notComparable(m), self, "numberOf", m);
        if (contObject_isSame(m, obj)) ++n;
    }
    return n;
}

int32_t isMember(tevWord self, tevWord obj) {
    for (kaldo::Walk w(self); tevWord m = w.next();) {
        KALDO_CHECK(kaldo::checked::notComparable(m), self, "isMember", m);
        if (contObject_isSame(m, obj)) return 1;
    }
    return 0;
}

// ---- Bulk operations ----------------------------------------------------

bool isDictionary(tevWord obj) {
    return obj && tevIsA(obj, kaldo::classObject(DictionaryClassData, DictionaryNewClass));
}

// A key of the receiving dictionary's own with the value of `key`: a new
// instance of key's class, when that class is or derives from dictKeyChar
// or dictKeyInt, or is exactly kaldo.hpp's StringKey; 0 for a key of any
// other class (nothing tells how to copy it).
tevWord copyKey(tevWord key) {
    if (key && keys::stringKeyTable(key)) return keys::copyStringKey(key);
    if (tevIsA(key, kaldo::classObject(dictKeyCharClassData, dictKeyCharNewClass))) {
        tevWord copy = TEVClass_tevNew(tevClassOf(key));
        if (const char *s = dictKeyChar_dictGetCharKey(key)) dictKeyChar_dictSetCharKey(copy, s);
        return copy;
    }
    if (tevIsA(key, kaldo::classObject(dictKeyIntClassData, dictKeyIntNewClass))) {
        tevWord copy = TEVClass_tevNew(tevClassOf(key));
        dictKeyInt_dictSetIntKey(copy, dictKeyInt_dictGetIntKey(key));
        return copy;
    }
    return 0;
}

// Files member m of the walked dictionary in target under a copy of the key
// of the walk's current entry; a refused or uncopyable pair is dropped.
void fileCopy(tevWord target, kaldo::Walk &w, tevWord m) {
    kaldo::Temporary key(copyKey(entry::key(w.token())));  // also if the key's hash or dictCompare throws
    if (key.get() && Dictionary_dictAdd(target, key.get(), m)) key.hand();
}

int32_t dictPour(tevWord self, tevWord source) {
    KALDO_CHECK(kaldo::checked::released(source), self, "dictPour", source);
    if (!isDictionary(source)) return 0;
    for (kaldo::Walk w(source); tevWord m = w.next();) fileCopy(self, w, m);
    return 0;
}

int32_t dictApply(tevWord self, kaldoApplyFn fn) {
    if (!fn) return 0;
    for (kaldo::Walk w(self); tevWord m = w.next();) fn(m);
    return 0;
}

// One object may be filed under several keys. The purge counts each
// member's entries first (PurgeRecord), tests every entry that the walk
// meets once and takes out every entry of a selected member, those the
// walk passed before, met after or never met (past a member 0, filed by
// the test) in a last pass by token. Each selected member is released once
// at the end, so no test is handed a released object and none stays filed.
// A selected entry goes before the walk steps on: its removal compares
// keys, and the step from its dead entry passes whatever that took out.
void dictPurge(tevWord self, kaldoTestFn fn) {
    if (!fn) return;
    using Row = kaldo::PurgeRecord::Row;
    kaldo::PurgeRecord record;
    record.countPlaces(self);
    auto takeOut = [self, &record](Row &r, tevWord token) {
        record.takeOut(r, [&] { return Dictionary_dictRemove(self, entry::key(token)); });
    };
    record.purging(self, takeOut);
    auto finish = [&] {
        record.sweep(self, takeOut);
        record.releaseSelected();
    };
    // A test that throws leaves the purge finished as far as it went: what
    // it selected is taken out everywhere and released once.
    kaldo::UndoOnThrow finishOnThrow(finish);
    {
        kaldo::Walk w(self);
        for (tevWord m = w.next(); m; m = w.next()) {
            record.at(m);
            bool picked = fn(m);
            Row &r = *record.find(m);  // the test may have grown the table
            // Kept, or its entry taken out by the test: then the member is the test's.
            if (entry::isDead(w.token()) || (!picked && r.state != Row::Selected)) continue;
            if (r.state != Row::Selected) record.select(m, &r);
            takeOut(r, w.token());
        }
    }
    finishOnThrow.done();
    finish();
}

void dictCollect(tevWord self, kaldoTestFn fn, tevWord target) {
    KALDO_CHECK(kaldo::checked::released(target), self, "dictCollect", target);
    if (!fn || !isDictionary(target)) return;
    for (kaldo::Walk w(self); tevWord m = w.next();)
        if (fn(m) && !entry::isDead(w.token())) fileCopy(target, w, m);  // else the test's
}

// Listed with the four attribute methods last; the slots are the numbers.
// clang-format off
constexpr std::array methods{
    KALDO_METHOD(Dictionary, dictSetSize),
    KALDO_METHOD(Dictionary, dictAdd),
    KALDO_METHOD(Dictionary, dictClear),
    KALDO_METHOD(Dictionary, dictRemove),
    KALDO_METHOD(Dictionary, dictRemoveAndFree),
    KALDO_METHOD(Dictionary, dictRemoveAny),
    KALDO_METHOD(Dictionary, dictFind),
    KALDO_METHOD(Dictionary, dictPour),
    KALDO_METHOD(Dictionary, dictApply),
    KALDO_METHOD(Dictionary, dictPurge),
    KALDO_METHOD(Dictionary, dictCollect),
    KALDO_ATTRIBUTE(Dictionary, get_a, a),
    KALDO_ATTRIBUTE(Dictionary, get_hashTableSize, hashTableSize),
    KALDO_ATTRIBUTE(Dictionary, set_a, a),
    KALDO_ATTRIBUTE(Dictionary, set_hashTableSize, hashTableSize),
};
constexpr std::array overrides{
    KALDO_OVERRIDE(kupContainer, size),
    KALDO_OVERRIDE(kupContainer, isEmpty),
    KALDO_OVERRIDE(kupContainer, isMember),
    KALDO_OVERRIDE(kupContainer, count),
    KALDO_OVERRIDE(kupContainer, numberOf),
    KALDO_OVERRIDE(TEVObject, tevInit),
    KALDO_OVERRIDE(TEVObject, tevFree),
    KALDO_OVERRIDE(kupContainer, doNext),
    KALDO_OVERRIDE(kupContainer, deleteAndNext),
    KALDO_OVERRIDE(kupContainer, frAndNext),
    KALDO_OVERRIDE(kupContainer, tokenValue),
};
// clang-format on

}  // namespace

tevWord kaldo::dict::takeOut(tevWord self, tevWord *link) {
    tevWord e = *link;
    EntryData *d = KALDO_DATA(dictObject, EntryData, e);
    if (!d->object) return 0;
    kaldo::deferRoom(self, 2);
    *link = d->nextEntry;
    tevWord obj = d->object;
    retireEntry(self, e);
    return obj;
}

kaldo::DictData *kaldo::dict::tableFor(tevWord self) {
    DictData *d = data(self);
    if (!d->a) makeTable(d, defaultTableSize);
    return hasTable(d) ? d : nullptr;
}

tevWord kaldo::dict::fileNew(DictData *d, tevWord *head, tevWord key, tevWord obj) {
    tevWord entry = KALDO_NEW(dictObject);
    KALDO_OWN(entry, d->a);
    if (EntryData *e = KALDO_OWN_DATA(dictObject, EntryData, entry)) {
        *e = EntryData{obj, key, *head};  // what the three setters below write
    } else {
        dictObject_dictSetKey(entry, key);
        dictObject_dictSetObject(entry, obj);
        entry::setNext(entry, *head);
    }
    *head = entry;
    return obj;
}

KALDO_CLASS(Dictionary, kupContainer, 2, methods, overrides, dictObjectNewClass, dictKeyCharNewClass,
            dictKeyIntNewClass)
