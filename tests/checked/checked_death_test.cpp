// The checked build: each misuse stops the program with one line on stderr
// that names the class, the method and the bad value. Built only with
// -DKALDO_CHECKED=ON. Each row runs its misuse in a child process; the
// objects are made (and released) by the parent, so the leak check holds.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <kaldo/array.h>
#include <kaldo/contobj.h>
#include <kaldo/dictchar.h>
#include <kaldo/dictint.h>
#include <kaldo/dicto.h>
#include <kaldo/idictchr.h>
#include <kaldo/idictint.h>
#include <kaldo/iterator.h>
#include <kaldo/keyc.h>
#include <kaldo/keyi.h>
#include <kaldo/link.h>
#include <kaldo/list.h>
#include <kaldo/set.h>
#include <kaldo/sort.h>

#include "harness.h"

namespace {

using namespace kaldo::test;

// Formats a word the way the reports print addresses: 0x, then lower-case hex digits without
// padding, so 255 becomes "0xff" and 0 becomes "0x0". The buffer has room for the prefix, the 16
// digits of a 64-bit value and the closing null.
std::string hex(tevWord w) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(w));
    return b;
}

// One row of a table. The misuse runs inside the child process, so it may leave objects in any
// state there. As the expected line is a regular expression, literal parentheses in it have to be
// escaped, as the tevIsA row below does for "(a List)".
struct Misuse {
    // Labels the row in the failure trace; it takes no part in the match.
    const char *what;
    std::function<void()> misuse;
    std::string line;  // the whole report but its newline, as a regular expression
};

// Splits the parent's objects into two kinds: owned ones, which a test must leave alive, and
// members, which a test may release early. TearDown relies on that split.
class CheckedDeathTest : public Fixture {
protected:
    // Hands obj back unchanged, so that it can wrap the call that makes the object. Pass an object
    // once and do not release it in the test body: TearDown frees each entry without asking
    // whether it is still alive, and a second entry would be a second release.
    tevWord own(tevWord obj) {
        owned_.push_back(obj);
        return obj;
    }
    tevWord make(const tevWord *classData) { return own(TEVClass_tevNew(classData[0])); }
    // Makes a number that may be put into containers and may be released by the test, since
    // TearDown asks alive() before it frees a member. Objects that a test releases itself at once
    // use makeNum directly instead.
    tevWord num(int32_t n) {
        tevWord m = makeNum(n);
        members_.push_back(m);
        return m;
    }
    // Fills a list with the numbers 1 to n in rising order; n = 0 leaves it empty. A SortedList is
    // filled through List's own append too, so nothing is placed by comparison here.
    tevWord listOf(const tevWord *classData, int n) {
        tevWord l = make(classData);
        for (int i = 1; i <= n; ++i) List_seqAddLast(l, num(i));
        return l;
    }
    // A token of container c that is dead: its member was taken out.
    tevWord deadListToken(tevWord l) {
        // The value 99 goes in and out again, so the list ends with the members it had before and
        // positions counted from the front stay valid. The number itself is left to the fixture.
        tevWord t = List_seqAddLast(l, num(99));
        List_seqDelete(l, t);
        return t;
    }
    // Not a contObject: an Iterator will do.
    tevWord stranger() { return make(IteratorClassData); }

    // Each row starts from the state the parent built, because whatever a misuse changes is lost
    // with its child process. Rows can therefore be added or reordered without affecting one
    // another, and two rows may release the same object.
    void expectStops(const std::vector<Misuse> &rows) {
        for (const Misuse &r : rows) {
            SCOPED_TRACE(r.what);
            // The anchor at the front and the newline with the harness's end pattern behind it pin
            // the whole of stderr: a correct line with other output before or after it still fails
            // the row.
            EXPECT_DEATH(r.misuse(), "^" + r.line + "\n" + endOfStderr());
        }
    }

    // Releases the owned objects newest first, so an iterator made after its list goes before that
    // list. Members come after all containers, and those a test has released already are skipped.
    // The base fixture's TearDown runs last, when everything made through the helpers has been
    // given back.
    void TearDown() override {
        for (auto o = owned_.rbegin(); o != owned_.rend(); ++o) TEVObject_tevFree(*o);
        for (tevWord m : members_)
            if (alive(m)) TEVObject_tevFree(m);
        Fixture::TearDown();
    }

private:
    std::vector<tevWord> owned_, members_;
};

TEST_F(CheckedDeathTest, ListTokens) {
    tevWord l = listOf(ListClassData, 2), other = listOf(ListClassData, 1);
    tevWord sorted = listOf(SortedListClassData, 1);
    // The dead token is made before the end nodes are looked up, and leaves l with its two
    // members, which the lookup of the tail below counts on.
    tevWord dead = deadListToken(l), foreign = List_seqTokenAt(other, 1);
    // Position 0 gives the node before the first member. The tail has no position of its own here,
    // so it is reached as the successor of node 2, the last member; with a third member in l this
    // would be an ordinary node.
    tevWord head = List_seqTokenAt(l, 0), tail = contLink_getNext(List_seqTokenAt(l, 2));
    tevWord box = own(makeBox()), x = num(7);
    const std::string notNode = " is not a node of this list", end = " is an end node",
                      gone = " is dead: its node or entry was released";
    // The lambdas capture the handles by value, and the expected lines are built in the parent
    // from those same handles, so the addresses in a report have to agree exactly. Each group of
    // rows mixes dead, foreign and end tokens over the methods that take one.
    expectStops({
        {"seqDelete dead", [=] { List_seqDelete(l, dead); }, "kaldo: List::seqDelete: token " + hex(dead) + gone},
        {"seqDelete foreign", [=] { List_seqDelete(l, foreign); },
         "kaldo: List::seqDelete: token " + hex(foreign) + notNode},
        {"seqDelete head", [=] { List_seqDelete(l, head); }, "kaldo: List::seqDelete: token " + hex(head) + end},
        {"seqAddAtToken tail", [=] { List_seqAddAtToken(l, x, tail); },
         "kaldo: List::seqAddAtToken: token " + hex(tail) + end},
        {"seqAddAtToken dead", [=] { List_seqAddAtToken(l, x, dead); },
         "kaldo: List::seqAddAtToken: token " + hex(dead) + gone},
        {"seqAddAllAtToken foreign", [=] { List_seqAddAllAtToken(l, box, foreign); },
         "kaldo: List::seqAddAllAtToken: token " + hex(foreign) + notNode},
        {"doNext foreign", [=] { kupContainer_doNext(l, foreign); },
         "kaldo: List::doNext: token " + hex(foreign) + notNode},
        {"doPrevious dead", [=] { kupContainer_doPrevious(l, dead); },
         "kaldo: List::doPrevious: token " + hex(dead) + gone},
        {"tokenValue tail", [=] { kupContainer_tokenValue(l, tail); },
         "kaldo: List::tokenValue: token " + hex(tail) + end},
        {"deleteAndNext head", [=] { kupContainer_deleteAndNext(l, head); },
         "kaldo: List::deleteAndNext: token " + hex(head) + end},
        {"frAndNext dead", [=] { kupContainer_frAndNext(l, dead); },
         "kaldo: List::frAndNext: token " + hex(dead) + gone},
        {"deleteAndPrev foreign", [=] { kupContainer_deleteAndPrev(l, foreign); },
         "kaldo: List::deleteAndPrev: token " + hex(foreign) + notNode},
        {"frAndPrev tail", [=] { kupContainer_frAndPrev(l, tail); },
         "kaldo: List::frAndPrev: token " + hex(tail) + end},
        // The receiver's class is named: a SortedList given a List's token.
        {"SortedList seqDelete foreign", [=] { List_seqDelete(sorted, foreign); },
         "kaldo: SortedList::seqDelete: token " + hex(foreign) + notNode},
    });
}

// seqFree..., frAndNext and frAndPrev leave the other places of the member
// they release holding it: a later use of such a place stops.
TEST_F(CheckedDeathTest, ListPlacesOfAReleasedMember) {
    tevWord l = make(ListClassData), x = num(7);
    // The list holds 7, 8, 7, with the first and third places sharing the one object x. The 8
    // between them keeps the two places apart.
    for (tevWord m : {x, num(8), x}) List_seqAddLast(l, m);
    tevWord first = List_seqTokenAt(l, 1), other = List_seqTokenAt(l, 3);
    const std::string holds = ": token " + hex(other) + " holds a released member";
    // Builds a row's misuse: release x through its first place, then run the given use on the
    // third place, which still holds it. The release is inside the returned closure, so it happens
    // in the child and x stays alive in the parent for the next row. The uses capture nothing,
    // which lets them convert to a plain function pointer.
    auto freeFirst = [=](void (*use)(tevWord, tevWord)) {
        return [=] {
            List_seqFreeFirst(l);
            use(l, other);
        };
    };
    // The walk is started by count but is expected to be reported as tokenValue, the step that
    // meets the released member. The last row names the object instead of the token, because there
    // the runtime catches the second release.
    expectStops({
        {"tokenValue", freeFirst([](tevWord l, tevWord t) { kupContainer_tokenValue(l, t); }),
         "kaldo: List::tokenValue" + holds},
        {"a walk", freeFirst([](tevWord l, tevWord) { kupContainer_count(l); }), "kaldo: List::tokenValue" + holds},
        {"seqLast", freeFirst([](tevWord l, tevWord) { Sequence_seqLast(l); }), "kaldo: List::seqLast" + holds},
        {"frAndPrev", freeFirst([](tevWord l, tevWord t) { kupContainer_frAndPrev(l, t); }),
         "kaldo: List::frAndPrev" + holds},
        {"seqFreeLast after frAndNext",
         [=] {
             // Releases x through the first place; the last place then offers the same x to
             // seqFreeLast, which makes the second release.
             kupContainer_frAndNext(l, first);
             List_seqFreeLast(l);
         },
         "tev: TestNum::tevFree: object " + hex(x) + " released twice"},
    });
}

// An Iterator does not notice a removal made by other means: its next step
// hands the list a dead token.
TEST_F(CheckedDeathTest, IteratorAtAMemberRemovedOtherwise) {
    tevWord l = listOf(ListClassData, 3), it = make(IteratorClassData);
    Iterator_associate(it, l);
    Iterator_next(it);
    // The state has to be read before the removal: it is the token of the first member, where the
    // iterator stands, and the expected line needs its address.
    tevWord t = Iterator_getState(it);
    // Done in the parent, so the child has just the single faulty step to run, and the iterator is
    // left standing on a node that is gone.
    List_seqRemoveFirst(l);
    expectStops({{"next", [=] { Iterator_next(it); },
                  "kaldo: List::doNext: token " + hex(t) + " is dead: its node or entry was released"}});
}

TEST_F(CheckedDeathTest, SortedListMembersMustCompare) {
    // The released number comes from makeNum rather than num, as the test frees it on the next
    // line and the fixture has no further duty towards it.
    tevWord sorted = listOf(SortedListClassData, 2), s = stranger(), gone = makeNum(5);
    TEVObject_tevFree(gone);
    tevWord unsorted = listOf(SortedListClassData, 1);
    List_seqAddFirst(unsorted, s);  // List's own insertion takes anything
    expectStops({
        {"seqAdd", [=] { SortedList_seqAdd(sorted, s); },
         "kaldo: SortedList::seqAdd: object " + hex(s) + " is not a contObject"},
        {"seqAdd released", [=] { SortedList_seqAdd(sorted, gone); },
         "kaldo: SortedList::seqAdd: object " + hex(gone) + " was released"},
        {"seqSort", [=] { SortedList_seqSort(unsorted); },
         "kaldo: SortedList::seqSort: object " + hex(s) + " is not a contObject"},
    });
    // Takes the stranger, which was put in front, out again, so that TearDown releases a list that
    // holds just the number it was made with.
    List_seqRemoveFirst(unsorted);
}

TEST_F(CheckedDeathTest, SetTokensAndMembers) {
    tevWord set = make(SetClassData), other = make(SetClassData), l = listOf(ListClassData, 1);
    tevWord a = num(1), b = num(2), s = stranger();
    Set_setAdd(set, a);
    // Keeps the token of b past the deletion on the next line; a stays in the set, so the rows
    // work on a set that is not empty.
    tevWord dead = Set_setAdd(set, b);
    Set_setDelete(set, dead);
    // Two kinds of wrong token: a node of another Set, and a node of a List, which is a different
    // container class. Both are expected to give the same wording.
    tevWord foreign = Set_setAdd(other, num(3)), listNode = List_seqTokenAt(l, 1);
    tevWord released = make(SetClassData), c = makeNum(4);
    Set_setAdd(released, c);
    TEVObject_tevFree(c);  // released while a member
    const std::string notNode = " is not a node of this set", gone = " is dead: its node or entry was released",
                      stray = " is not a contObject";
    // Some rows call a general container method and expect a more specific name: tokenValue on a
    // Set is reported as Set::setGetMember. Keep the expected name that of the method that
    // reports, not that of the call in the row.
    expectStops({
        {"setDelete dead", [=] { Set_setDelete(set, dead); }, "kaldo: Set::setDelete: token " + hex(dead) + gone},
        {"setGetMember foreign", [=] { Set_setGetMember(set, foreign); },
         "kaldo: Set::setGetMember: token " + hex(foreign) + notNode},
        {"tokenValue a List's node", [=] { kupContainer_tokenValue(set, listNode); },
         "kaldo: Set::setGetMember: token " + hex(listNode) + notNode},
        {"doNext dead", [=] { kupContainer_doNext(set, dead); }, "kaldo: Set::doNext: token " + hex(dead) + gone},
        {"doPrevious foreign", [=] { kupContainer_doPrevious(set, foreign); },
         "kaldo: Set::doPrevious: token " + hex(foreign) + notNode},
        {"deleteAndNext foreign", [=] { kupContainer_deleteAndNext(set, foreign); },
         "kaldo: Set::deleteAndNext: token " + hex(foreign) + notNode},
        {"frAndPrev dead", [=] { kupContainer_frAndPrev(set, dead); },
         "kaldo: Set::frAndPrev: token " + hex(dead) + gone},
        {"setAdd", [=] { Set_setAdd(set, s); }, "kaldo: Set::setAdd: object " + hex(s) + stray},
        {"setFind", [=] { Set_setFind(set, s); }, "kaldo: Set::setFind: object " + hex(s) + stray},
        {"isMember", [=] { kupContainer_isMember(set, s); }, "kaldo: Set::isMember: object " + hex(s) + stray},
        {"setRemove", [=] { Set_setRemove(set, s); }, "kaldo: Set::setRemove: object " + hex(s) + stray},
        {"setRemoveAndFree", [=] { Set_setRemoveAndFree(set, s); },
         "kaldo: Set::setRemoveAndFree: object " + hex(s) + stray},
        {"numberOf, a member released", [=] { kupContainer_numberOf(released, a); },
         "kaldo: Set::numberOf: object " + hex(c) + " was released"},
    });
    // Empties the set of its one, already released member before TearDown releases the set.
    // setRemoveAny is not given a member to look for, so the released object does not have to be
    // passed to a method.
    Set_setRemoveAny(released);
}

TEST_F(CheckedDeathTest, DictionaryKeysTokensAndMembers) {
    tevWord d = make(DictionaryClassData), cd = make(CharDictionaryClassData);
    tevWord iid = make(IIntDictionaryClassData), id = make(IntDictionaryClassData);
    // The two keys belong to the fixture, because in the parent no dictionary receives them: the
    // rows that pass them run in the children.
    tevWord s = stranger(), intKey = own(dictKeyIntNew(1)), charKey = own(dictKeyCharNew("a"));
    tevWord goneKey = dictKeyIntNew(2);
    TEVObject_tevFree(goneKey);
    IntDictionary_intDictAdd(id, 1, num(1));
    IntDictionary_intDictAdd(id, 2, num(2));
    // Takes whichever entry the walk meets first; the next line deletes it, so one of the two
    // entries remains. The rows do not depend on which key that was.
    tevWord dead = kupContainer_doNext(id, 0);
    kupContainer_deleteAndNext(id, dead);
    CharDictionary_charDictAdd(cd, "x", num(3));
    tevWord foreign = kupContainer_doNext(cd, 0);
    tevWord odd = make(IntDictionaryClassData);
    IntDictionary_intDictAdd(odd, 1, s);  // a member that cannot answer isSame
    const std::string notEntry = " is not an entry of this dictionary",
                      gone = " is dead: its node or entry was released";
    // The dictPour row matches any address, since the key it reports was made inside the
    // IntDictionary and the test has no handle on it. The name in that line is dictAdd, as each
    // poured entry is added through that method.
    expectStops({
        {"dictAdd not a key", [=] { Dictionary_dictAdd(d, s, 0); },
         "kaldo: Dictionary::dictAdd: key " + hex(s) + " is not a dictKey"},
        {"dictAdd released key", [=] { Dictionary_dictAdd(d, goneKey, 0); },
         "kaldo: Dictionary::dictAdd: key " + hex(goneKey) + " was released"},
        {"CharDictionary dictAdd int key", [=] { Dictionary_dictAdd(cd, intKey, 0); },
         "kaldo: CharDictionary::dictAdd: key " + hex(intKey) + " is not a dictKeyChar"},
        {"CharDictionary poured from an IntDictionary", [=] { Dictionary_dictPour(cd, id); },
         "kaldo: CharDictionary::dictAdd: key 0x[0-9a-f]+ is not a dictKeyChar"},
        {"IIntDictionary dictFind char key", [=] { Dictionary_dictFind(iid, charKey); },
         "kaldo: IIntDictionary::dictFind: key " + hex(charKey) + " is not a dictKeyInt"},
        {"IntDictionary dictRemove char key", [=] { Dictionary_dictRemove(id, charKey); },
         "kaldo: IntDictionary::dictRemove: key " + hex(charKey) + " is not a dictKeyInt"},
        {"dictRemoveAndFree not a key", [=] { Dictionary_dictRemoveAndFree(d, s); },
         "kaldo: Dictionary::dictRemoveAndFree: key " + hex(s) + " is not a dictKey"},
        {"doNext dead", [=] { kupContainer_doNext(id, dead); },
         "kaldo: IntDictionary::doNext: token " + hex(dead) + gone},
        {"tokenValue foreign", [=] { kupContainer_tokenValue(id, foreign); },
         "kaldo: IntDictionary::tokenValue: token " + hex(foreign) + notEntry},
        {"deleteAndNext foreign", [=] { kupContainer_deleteAndNext(id, foreign); },
         "kaldo: IntDictionary::deleteAndNext: token " + hex(foreign) + notEntry},
        {"frAndNext dead", [=] { kupContainer_frAndNext(id, dead); },
         "kaldo: IntDictionary::frAndNext: token " + hex(dead) + gone},
        {"isMember, a member not a contObject", [=] { kupContainer_isMember(odd, s); },
         "kaldo: IntDictionary::isMember: object " + hex(s) + " is not a contObject"},
        {"numberOf, a member not a contObject", [=] { kupContainer_numberOf(odd, s); },
         "kaldo: IntDictionary::numberOf: object " + hex(s) + " is not a contObject"},
    });
    // Takes the stranger out by its key, which needs no comparison of members, so the dictionary
    // is empty when TearDown releases it.
    IntDictionary_intDictRemove(odd, 1);
}

// dictRemoveAndFree and frAndNext leave the other entries of the member
// they release holding it: asking it stops, and so does releasing it again.
TEST_F(CheckedDeathTest, DictionaryMemberUnderSeveralKeysReleased) {
    tevWord d = make(DictionaryClassData), x = num(7);
    // Puts the one object x under keys 1 and 2. The fixture keeps no hold on the keys made here.
    for (int32_t k : {1, 2}) Dictionary_dictAdd(d, dictKeyIntNew(k), x);
    expectStops({
        {"isMember",
         [=] {
             Dictionary_dictRemoveAndFree(d, dictKeyIntNew(1));
             kupContainer_isMember(d, x);
         },
         "kaldo: Dictionary::isMember: object " + hex(x) + " was released"},
        {"released again",
         [=] {
             // Relies on the walk meeting key 1 first. Were key 2 first, this call would take that
             // entry away, and the removal of key 2 after it would find nothing to release a
             // second time.
             kupContainer_frAndNext(d, kupContainer_doNext(d, 0));
             Dictionary_dictRemoveAndFree(d, dictKeyIntNew(2));
         },
         "tev: TestNum::tevFree: object " + hex(x) + " released twice"},
    });
}

TEST_F(CheckedDeathTest, ArrayTokens) {
    tevWord a = make(ArrayClassData), other = make(ArrayClassData);
    Array_seqAlloc(a, 2);
    Array_seqAlloc(other, 1);
    // The token of the first slot, taken before the vector moves; afterwards it points into the
    // old vector, although the same Array still has a first slot.
    tevWord stale = kupContainer_doNext(a, 0);
    Array_seqRealloc(a, 3);  // the harness's reallocation always moves the vector
    tevWord foreign = kupContainer_doNext(other, 0);
    const std::string notSlot = " is not a slot of this array";
    // Covers three ways to miss a slot: another Array's vector, the Array's own former vector, and
    // an address inside the vector but one byte past the start of a slot. The last is formed by
    // adding 1 to a valid token.
    expectStops({
        {"tokenValue foreign", [=] { kupContainer_tokenValue(a, foreign); },
         "kaldo: Array::tokenValue: token " + hex(foreign) + notSlot},
        {"doNext stale", [=] { kupContainer_doNext(a, stale); }, "kaldo: Array::doNext: token " + hex(stale) + notSlot},
        {"doPrevious misaligned", [=] { kupContainer_doPrevious(a, kupContainer_doNext(a, 0) + 1); },
         "kaldo: Array::doPrevious: token " + hex(kupContainer_doNext(a, 0) + 1) + notSlot},
        {"frAndNext stale", [=] { kupContainer_frAndNext(a, stale); },
         "kaldo: Array::frAndNext: token " + hex(stale) + notSlot},
        {"deleteAndPrev foreign", [=] { kupContainer_deleteAndPrev(a, foreign); },
         "kaldo: Array::deleteAndPrev: token " + hex(foreign) + notSlot},
    });
}

// The runtime's part: the class the object had, the method, the object.
TEST_F(CheckedDeathTest, ReleasedObjects) {
    // Made with tevNew and makeNum instead of the fixture's helpers, because the test releases
    // them itself and TearDown would free an owned object again.
    tevWord l = TEVClass_tevNew(ListClassData[0]), n = makeNum(1), set = TEVClass_tevNew(SetClassData[0]);
    tevWord it = make(IteratorClassData), twice = make(ArrayClassData), m = num(2);
    Array_seqAlloc(twice, 2);
    Array_seqPut(twice, m, 0);
    // The same number now fills slots 0 and 1, so clearing the Array with release reaches it
    // twice.
    Array_seqPut(twice, m, 1);
    TEVObject_tevFree(l);
    TEVObject_tevFree(n);
    TEVObject_tevFree(set);
    // Runs in the parent on a set already released, so associating must do no more than record the
    // container; the fault is expected at the first step, in the child.
    Iterator_associate(it, set);
    expectStops({
        {"a List method", [=] { kupContainer_count(l); },
         "tev: List::count: method called on a released object " + hex(l)},
        {"an introduced method", [=] { List_seqAddFirst(l, 0); },
         "tev: List::seqAddFirst: method called on a released object " + hex(l)},
        {"a client class", [=] { contObject_isSame(n, n); },
         "tev: TestNum::isSame: method called on a released object " + hex(n)},
        {"released twice", [=] { TEVObject_tevFree(n); },
         "tev: TestNum::tevFree: object " + hex(n) + " released twice"},
        {"an Array holding one object in two slots, cleared", [=] { Sequence_seqClear(twice); },
         "tev: TestNum::tevFree: object " + hex(m) + " released twice"},
        {"an Iterator over a released container", [=] { Iterator_next(it); },
         "tev: Set::doNext: method called on a released object " + hex(set)},
    });
    // Empties slot 1, leaving the number in one slot, so that the Array no longer holds it twice
    // when TearDown releases it.
    Array_seqPut(twice, 0, 1);
}

// A released object given as an argument whose class the procedure asks
// (tevIsA, which would read through the released table).
TEST_F(CheckedDeathTest, ReleasedArguments) {
    tevWord l = listOf(ListClassData, 1), set = make(SetClassData), d = make(DictionaryClassData);
    tevWord cd = make(CharDictionaryClassData), icd = make(ICharDictionaryClassData);
    Set_setAdd(set, num(1));
    Dictionary_dictAdd(d, dictKeyIntNew(1), num(2));
    // These four are released a few lines below and so must not be handed to own().
    tevWord list = TEVClass_tevNew(ListClassData[0]), aSet = TEVClass_tevNew(SetClassData[0]);
    tevWord dict = TEVClass_tevNew(IntDictionaryClassData[0]), it = TEVClass_tevNew(IteratorClassData[0]);
    for (tevWord gone : {list, aSet, dict, it}) TEVObject_tevFree(gone);
    // Accepts every member, so the collecting rows do not depend on the values in the source
    // containers.
    auto all = [](tevWord) -> int32_t { return 1; };
    const std::string was = " was released";
    expectStops({
        {"seqCollect into a released List", [=] { Sequence_seqCollect(l, all, list); },
         "kaldo: List::seqCollect: object " + hex(list) + was},
        {"setCollect into a released Set", [=] { Set_setCollect(set, all, aSet); },
         "kaldo: Set::setCollect: object " + hex(aSet) + was},
        {"dictPour from a released dictionary", [=] { Dictionary_dictPour(d, dict); },
         "kaldo: Dictionary::dictPour: object " + hex(dict) + was},
        {"dictCollect into a released dictionary", [=] { Dictionary_dictCollect(d, all, dict); },
         "kaldo: Dictionary::dictCollect: object " + hex(dict) + was},
        {"charDictGetKey of a released Iterator", [=] { CharDictionary_charDictGetKey(cd, it); },
         "kaldo: CharDictionary::charDictGetKey: object " + hex(it) + was},
        {"iCharDictGetKey of a released Iterator", [=] { ICharDictionary_iCharDictGetKey(icd, it); },
         "kaldo: ICharDictionary::iCharDictGetKey: object " + hex(it) + was},
        {"tevIsA", [=] { tevIsA(list, ListClassData[0]); },
         "tev: tevIsA: object " + hex(list) + " was released \\(a List\\)"},
    });
}

// A method entry of a class outside the chain of the receiver's class: its
// index is a hole of the receiver's table (the entry's class was built
// before the receiver's) or lies past its end (built after). The line names
// the receiver's class, the method and the entry's class; a call that the
// library makes the same way says so with its own prefix.
TEST_F(CheckedDeathTest, MethodsOfAnotherClass) {
    tevWord l = make(ListClassData), d = make(DictionaryClassData), n = num(1), key = own(dictKeyIntNew(1));
    tevWord it = make(IteratorClassData), gone = TEVClass_tevNew(ListClassData[0]);
    TEVObject_tevFree(gone);
    // Associating accepts an object that is not a container, and this happens in the parent; the
    // mistake shows when next asks the key for its first token.
    Iterator_associate(it, key);
    // The hole and the past-the-end rows expect one form of line, so the report does not tell
    // those two cases apart. The last row fixes a precedence: the object is both released and of
    // the wrong class, and the release is what must be reported.
    expectStops({
        {"past the table", [=] { Dictionary_dictAdd(l, key, n); },
         "tev: List::dictAdd: object " + hex(l) + " is not a Dictionary"},
        {"a hole", [=] { List_seqAddFirst(d, n); },
         "tev: Dictionary::seqAddFirst: object " + hex(d) + " is not a List"},
        {"a client class", [=] { kupContainer_count(n); },
         "tev: TestNum::count: object " + hex(n) + " is not a kupContainer"},
        {"a walk of a key", [=] { Iterator_next(it); },
         "kaldo: dictKeyInt::doNext: object " + hex(key) + " is not a kupContainer"},
        {"a released object", [=] { Dictionary_dictFind(gone, key); },
         "tev: List::dictFind: method called on a released object " + hex(gone)},
    });
}

// With the runtime's own allocator the runtime holds released blocks back
// itself, so the same misuses stop the same way without the harness's
// quarantine.
TEST_F(CheckedDeathTest, ReleasedObjectsHeldBackByTheRuntime) {
    expectStops({
        {"a method",
         [] {
             // Must come before the first object of the child is made, so that the blocks under
             // test come from the runtime's allocator. The switch stays in the child, which is why
             // these rows build their objects themselves and match any address.
             useRuntimeAllocator();
             tevWord l = TEVClass_tevNew(ListClassData[0]);
             TEVObject_tevFree(l);
             // A thousand further releases of the same class tempt the allocator to hand the block
             // of l out again; the call below must still find it marked as released.
             for (int i = 0; i < 1000; ++i) TEVObject_tevFree(TEVClass_tevNew(ListClassData[0]));
             kupContainer_isEmpty(l);
         },
         "tev: List::isEmpty: method called on a released object 0x[0-9a-f]+"},
        {"released twice",
         [] {
             useRuntimeAllocator();
             tevWord n = makeNum(1);
             TEVObject_tevFree(n);
             // Puts another release of the same class between the two of n, so the check cannot
             // rest on remembering just the latest one.
             TEVObject_tevFree(makeNum(2));
             TEVObject_tevFree(n);
         },
         "tev: TestNum::tevFree: object 0x[0-9a-f]+ released twice"},
    });
}

// A thread holds back its own releases, and a thread that ends hands them
// on to the process: a block released in one thread stays caught in any
// other, however many blocks the others release meanwhile (more than the
// runtime holds back for one thread).
TEST_F(CheckedDeathTest, ReleasedInAnotherThread) {
    // Static, like churn below, so that the rows' lambdas can use both without capturing them.
    static constexpr int kMany = 40000;
    static auto churn = [] {
        for (int i = 0; i < kMany; ++i) TEVObject_tevFree(TEVClass_tevNew(ListClassData[0]));
    };
    const std::string usedAfter = "tev: List::isEmpty: method called on a released object 0x[0-9a-f]+";
    expectStops({
        {"released in a thread still running",
         [] {
             useRuntimeAllocator();
             // Zero means not ready yet. It is atomic because one thread writes it while the other
             // polls it.
             std::atomic<tevWord> l = 0;
             std::thread([&] {
                 tevWord mine = TEVClass_tevNew(ListClassData[0]);
                 TEVObject_tevFree(mine);
                 // Published after the release, so once the main thread sees a value other than 0
                 // the object is already released.
                 l = mine;
                 // Keeps the thread alive for the rest of the child process, so its held-back
                 // blocks are not handed on. It is detached since joining it would wait forever.
                 for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
             }).detach();
             while (!l) std::this_thread::yield();
             // The 40000 releases happen in the main thread, while the block under test is held
             // back by the other one.
             churn();
             kupContainer_isEmpty(l);
         },
         usedAfter},
        {"released in a thread that has ended",
         [] {
             useRuntimeAllocator();
             tevWord l = 0;
             // A plain word is enough here: join ends the thread before the main thread reads l,
             // and it also ensures that the hand-over at thread end comes before the churn.
             std::thread([&] {
                 l = TEVClass_tevNew(ListClassData[0]);
                 TEVObject_tevFree(l);
             }).join();
             churn();
             kupContainer_isEmpty(l);
         },
         usedAfter},
        {"released twice, the second time in another thread",
         [] {
             useRuntimeAllocator();
             tevWord n = makeNum(1);
             TEVObject_tevFree(n);
             std::thread([=] {
                 // The churn runs in the thread that makes the second release, while the first
                 // release was made in the main thread, so the catch has to work across threads.
                 churn();
                 TEVObject_tevFree(n);
             }).join();
         },
         "tev: TestNum::tevFree: object 0x[0-9a-f]+ released twice"},
    });
}

}  // namespace
