// dictKey: the constant answers of the key protocol; and what the library
// knows of kaldo.hpp's StringKey, a dictKey subclass (key_data.h).

#include <kaldo/key.h>

#include <atomic>
#include <cstring>

#include "frame.h"
#include "key_data.h"

namespace {

int32_t dictHash(tevWord, int32_t) { return 0; }
int32_t dictCompare(tevWord, tevWord) { return 0; }

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(dictKey, dictHash),
    KALDO_METHOD(dictKey, dictCompare),
};
// clang-format on

}  // namespace

KALDO_CLASS(dictKey, TEVObject, 0, methods, kaldo::noOverrides)

// ---- kaldo.hpp's StringKey -------------------------------------------------

namespace {

// The last table that learnStringKeyTable found not to be StringKey's, so
// a dictionary of a client's key class asks for the class's name once.
std::atomic<const tev::MethodTable *> notStringKeys{nullptr};

// Whether t is the instance table of the StringKey class of layout 1 (a
// subclass's table is its own), checked as kaldo.hpp checks the class.
bool isStringKeyTable(const tev::MethodTable *t) {
    const tev::ClassRec *c = t->owner;
    if (!c || c->table != t || std::strcmp(c->name, KALDO_STRINGKEY_CLASS) != 0) return false;
    tevWord cls = reinterpret_cast<tevWord>(c);
    const char *method = nullptr;
    return tevClassParent(cls) == kaldo::classObject(dictKeyClassData, dictKeyNewClass) &&
           tevClassInstanceSize(cls) == KALDO_STRINGKEY_DATA_OFFSET + sizeof(kaldoStringKeyData) &&
           tevClassMethod(cls, 1, &method, nullptr) && std::strcmp(method, KALDO_STRINGKEY_LAYOUT_METHOD) == 0;
}

}  // namespace

std::atomic<const tev::MethodTable *> kaldo::keys::stringKeys{nullptr};

const tev::MethodTable *kaldo::keys::learnStringKeyTable(const tev::MethodTable *t) {
    if (t == notStringKeys.load(std::memory_order_relaxed)) return nullptr;
    if (isStringKeyTable(t)) {
        stringKeys.store(t, std::memory_order_relaxed);
        return t;
    }
    notStringKeys.store(t, std::memory_order_relaxed);
    return nullptr;
}

tevWord kaldo::keys::copyStringKey(tevWord key) {
    const kaldoStringKeyData *from = stringKeyData(key);
    tevWord copy = TEVClass_tevNew(tevClassOf(key));
    auto *to = const_cast<kaldoStringKeyData *>(stringKeyData(copy));
    *to = *from;
    if (from->length > sizeof from->bytes) {
        // Its own block of the bytes, which its tevUninit gives back.
        void *block = tev::memAlloc(from->length);
        std::memcpy(block, StringValue::textOf(*from), from->length);
        std::memcpy(to->bytes, &block, sizeof block);
    }
    return copy;
}
