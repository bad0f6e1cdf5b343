// Shared by the List and SortedList tests: a fixture that makes numbered
// members and lists and releases whatever a test leaves, and readers that
// give a list's members as numbers (checking the backward chain as well).
#pragma once

#include <vector>

#include <kaldo/contain.h>
#include <kaldo/link.h>
#include <kaldo/list.h>
#include <kaldo/sort.h>

#include "harness.h"

namespace kaldo::test {

using Nums = std::vector<int32_t>;

class ListFixture : public Fixture {
protected:
    // A member that the test does not have to release (the list never does).
    tevWord num(int32_t n) {
        tevWord m = makeNum(n);
        members_.push_back(m);
        return m;
    }
    tevWord own(tevWord obj) {
        owned_.push_back(obj);
        return obj;
    }
    tevWord newList() { return own(TEVClass_tevNew(ListClassData[0])); }
    tevWord newSorted() { return own(TEVClass_tevNew(SortedListClassData[0])); }
    // A new instance of a client subclass, built from its description first.
    tevWord newClient(const tevClassDescription &description) {
        tevBuildClass(1, &description, 1, 0);
        adoptPermanentBlocks();
        return own(TEVClass_tevNew(description.classData[0]));
    }
    // Releases an object made by newList/newSorted/own now.
    void drop(tevWord obj) {
        for (auto &o : owned_)
            if (o == obj) o = 0;
        TEVObject_tevFree(obj);
    }
    // A list holding members numbered as given (made here), by seqAddLast.
    tevWord listOf(const Nums &ns, tevWord list = 0) {
        if (!list) list = newList();
        for (int32_t n : ns) List_seqAddLast(list, num(n));
        return list;
    }

    void TearDown() override {
        for (tevWord o : owned_) TEVObject_tevFree(o);
        for (tevWord m : members_)
            if (alive(m)) TEVObject_tevFree(m);
        Fixture::TearDown();
    }

private:
    std::vector<tevWord> members_, owned_;
};

// The members by token from the head, as numbers; the walk from the tail
// must give the same backwards, or the answer is marked with -999.
inline Nums numbers(tevWord list) {
    Nums fwd, back;
    for (tevWord t = kupContainer_doNext(list, 0); t; t = kupContainer_doNext(list, t))
        fwd.push_back(numValue(kupContainer_tokenValue(list, t)));
    for (tevWord t = kupContainer_doPrevious(list, 0); t; t = kupContainer_doPrevious(list, t))
        back.insert(back.begin(), numValue(kupContainer_tokenValue(list, t)));
    if (fwd != back) fwd.push_back(-999);
    return fwd;
}

// The members by token from the head, as objects.
inline std::vector<tevWord> objects(tevWord list) {
    std::vector<tevWord> v;
    for (tevWord t = kupContainer_doNext(list, 0); t; t = kupContainer_doNext(list, t))
        v.push_back(kupContainer_tokenValue(list, t));
    return v;
}

}  // namespace kaldo::test
