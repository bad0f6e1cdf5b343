/**
 * @file cpp/key.hpp
 * @brief Part of kaldo.hpp: Key (dictKey), CharKey (dictKeyChar) and IntKey (dictKeyInt).
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_KEY_HPP
#define KALDO_CPP_KEY_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>

namespace kaldo {

/** dictKey (key.h): the base of dictionary keys. */
class Key : public Object {
public:
    using Object::Object;
    KALDO_LIBRARY_CLASS(Key, dictKey)
    int32_t hash(int32_t buckets) const { return dictKey_dictHash(w_, buckets); }             ///< dictHash
    int32_t compare(const Key &other) const { return dictKey_dictCompare(w_, other.get()); }  ///< dictCompare: 0 equal
};

/** dictKeyChar (keyc.h): a key by string, which keeps its own copy. */
class CharKey : public Key {
public:
    using Key::Key;
    KALDO_LIBRARY_CLASS(CharKey, dictKeyChar)
    /** A new key holding a copy of text. */
    static Owned<CharKey> make(detail::CStr text) { return Owned<CharKey>::adopt(dictKeyCharNew(text)); }
    void setText(detail::CStr text) { dictKeyChar_dictSetCharKey(w_, text); }  ///< dictSetCharKey
    const char *text() const { return dictKeyChar_dictGetCharKey(w_); }        ///< dictGetCharKey
};

/** dictKeyInt (keyi.h): a key by integer. */
class IntKey : public Key {
public:
    using Key::Key;
    KALDO_LIBRARY_CLASS(IntKey, dictKeyInt)
    /** A new key holding value. */
    static Owned<IntKey> make(int32_t value) { return Owned<IntKey>::adopt(dictKeyIntNew(value)); }
    void setValue(int32_t value) { dictKeyInt_dictSetIntKey(w_, value); }  ///< dictSetIntKey
    int32_t value() const { return dictKeyInt_dictGetIntKey(w_); }         ///< dictGetIntKey
};

}  // namespace kaldo

#endif  // KALDO_CPP_KEY_HPP
