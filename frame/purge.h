// purge.h -- what a purge knows of the members it walks (internal, C++ only).
//
// A List may hold one object at several places and a dictionary under
// several keys; the purge tests each, takes out every place of a selected
// one and releases it once. PurgeRecord keeps rows for the objects whose
// places the purge counts (every member of a dictionary; a List's objects
// that stand more than once, and, once its test files anything, those it
// tests): how many of the places counted when the purge began are still
// filed as far as the purge knows, and whether the object was tested or
// selected. The rows are a temporary identity table
// (open addressing, doubled at half load) in blocks from the allocator;
// the selected objects, with a row or not, are kept in the order of their
// selection.
//
// Objects are known by address, so the purge releases nothing until its
// walk and its last pass are over: while it lasts, no object it selected
// gives its address to one that the test makes and files.
//
// A test may file a selected object again and purge it with an inner
// purge (of the same container or another): the purge that releases an
// object is its last holder. Before it releases one, each outer purge
// active on the thread (their records are a stack on their frames) that
// selected it takes out its places left in its own container and forgets
// it (forget): it does not release it, and an object later filed at its
// address is a new one. A purge that releases at once (a Set's) tells
// them the same (PurgeRecord::releasing).
#pragma once

#include <cstddef>
#include <cstdint>

#include <kaldo/contain.h>

#include "frame.h"

namespace kaldo {

class PurgeRecord {
public:
    struct Row {
        enum State : int32_t { Untested, Kept, Selected, Released };
        tevWord obj;    // 0: a free row
        int32_t filed;  // its places counted at the start, less those the purge took out
        State state;
    };

    PurgeRecord() : outer_(active) { active = this; }
    PurgeRecord(const PurgeRecord &) = delete;
    PurgeRecord &operator=(const PurgeRecord &) = delete;
    ~PurgeRecord() {
        active = outer_;
        if (rows_) tev::memFree(rows_);
        if (selected_) tev::memFree(selected_);
    }

    // The row of obj (not 0), made when absent.
    Row &at(tevWord obj) {
        if (Row *r = find(obj)) return *r;
        if (2 * (used_ + 1) > capacity_) grow();
        Row &r = slot(obj);
        r = Row{obj, 0, Row::Untested};
        ++used_;
        return r;
    }
    // The row of obj, or nullptr.
    Row *find(tevWord obj) {
        if (!used_ || !obj) return nullptr;
        Row &r = slot(obj);
        return r.obj ? &r : nullptr;
    }

    // Counts one place of each member that container's walk by token meets
    // (also past a member 0, where an Iterator's walk ends).
    void countPlaces(tevWord container) {
        for (tevWord t = kupContainer_doNext(container, 0); t; t = kupContainer_doNext(container, t))
            if (tevWord m = kupContainer_tokenValue(container, t)) ++at(m).filed;
    }

    // Selects obj, whose row r is (nullptr: an object the record has no row
    // for, whose one place the purge took out).
    void select(tevWord obj, Row *r) {
        if (r) r->state = Row::Selected;
        if (count_ == capacitySelected_) {
            capacitySelected_ = capacitySelected_ ? 2 * capacitySelected_ : 8;
            selected_ = static_cast<tevWord *>(tev::memRealloc(selected_, capacitySelected_ * sizeof(tevWord)));
        }
        selected_[count_++] = obj;
    }
    // Gives each selected object without a row one, with no place left: for
    // a last pass that looks for places filed during the purge. (Those
    // selected before the last call have theirs.)
    void rowsForSelected() {
        for (; rowed_ < count_; ++rowed_) {
            Row &r = at(selected_[rowed_]);
            if (r.state == Row::Untested) r.state = Row::Selected;
        }
    }
    // Whether a selected object's counted place may still be filed.
    bool placesLeft() {
        for (size_t i = 0; i < count_; ++i)
            if (Row *r = find(selected_[i]); r && r->state == Row::Selected && r->filed > 0) return true;
        return false;
    }

    // Takes out, through remove (which answers the member it took out),
    // one place of the selected member of row r. A place taken out by other
    // means (a callback's) is not the purge's: then the member stays filed
    // for the record and is not released here. The row is found again
    // after the removal, whose callbacks may have grown the table.
    template <class Remove> void takeOut(Row &r, Remove remove) {
        tevWord obj = r.obj;
        if (remove() == obj) --find(obj)->filed;
    }

    // The container under purge and how the purge takes out one of its
    // places (as for sweep), for forget; removeAt outlives the record.
    template <class RemoveAt> void purging(tevWord container, RemoveAt &removeAt) {
        container_ = container;
        remover_ = &removeAt;
        removeAt_ = [](void *f, Row &r, tevWord token) { (*static_cast<RemoveAt *>(f))(r, token); };
    }

    // The last pass: takes out, by removeAt(row, token), every place left
    // that holds a selected member with a row (one the test passed first,
    // or filed, or one past a member 0). Under the scope a place that a
    // removal's callback takes out stays, dead, to step from.
    template <class RemoveAt> void sweep(tevWord container, RemoveAt removeAt) {
        if (!count_) return;
        DeferScope scope(container);
        for (tevWord t = kupContainer_doNext(container, 0); t; t = kupContainer_doNext(container, t))
            if (Row *r = find(kupContainer_tokenValue(container, t)); r && r->state == Row::Selected) removeAt(*r, t);
    }

    // Releases each selected object once, in the order of selection: one
    // without a row, or with a row none of whose counted places is left.
    void releaseSelected() {
        for (size_t i = 0; i < count_; ++i) {
            Row *r = find(selected_[i]);
            if (r && (r->state != Row::Selected || r->filed > 0)) continue;
            if (r) r->state = Row::Released;
            releasing(selected_[i], outer_);
            release(selected_[i]);
        }
    }

    // obj is about to be released by a purge whose record is inner (or by
    // one without a record, inner the innermost active): the active
    // purges outside it forget it. One thread-local test when none is.
    static void releasing(tevWord obj, PurgeRecord *outer = active) {
        for (PurgeRecord *p = outer; p; p = p->outer_) p->forget(obj);
    }

private:
    // Another purge releases obj: if this one selected it, its places left
    // go now and its row starts again, untested and with no place counted
    // (those selected earlier than it keep theirs: rowsForSelected passed
    // them). The rows of the selected (made here if need be) find it; the
    // rows are found again by their users after any callback.
    void forget(tevWord obj) {
        if (!count_ || !container_) return;
        rowsForSelected();
        if (Row *r = find(obj); !r || r->state != Row::Selected) return;
        {
            DeferScope scope(container_);
            for (tevWord t = kupContainer_doNext(container_, 0); t; t = kupContainer_doNext(container_, t))
                if (kupContainer_tokenValue(container_, t) == obj) removeAt_(remover_, *find(obj), t);
        }
        *find(obj) = Row{obj, 0, Row::Untested};
    }

    Row &slot(tevWord obj) {
        size_t i = hashOf(obj) & (capacity_ - 1);
        while (rows_[i].obj && rows_[i].obj != obj) i = (i + 1) & (capacity_ - 1);
        return rows_[i];
    }
    void grow() {
        Row *old = rows_;
        size_t oldCapacity = capacity_;
        capacity_ = capacity_ ? 2 * capacity_ : 16;
        rows_ = static_cast<Row *>(tev::memAlloc(capacity_ * sizeof(Row)));
        for (size_t i = 0; i < capacity_; ++i) rows_[i] = Row{0, 0, Row::Untested};
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i].obj) slot(old[i].obj) = old[i];
        if (old) tev::memFree(old);
    }

    Row *rows_ = nullptr;
    size_t capacity_ = 0, used_ = 0;
    tevWord *selected_ = nullptr;
    size_t count_ = 0, capacitySelected_ = 0;
    size_t rowed_ = 0;  // selected_[0, rowed_) have rows
    PurgeRecord *outer_;
    tevWord container_ = 0;  // 0: a record of no purge (nothing to forget)
    void *remover_ = nullptr;
    void (*removeAt_)(void *, Row &, tevWord) = nullptr;

    // The purges active on this thread, innermost first. Initial-exec, as
    // the active walks (frame.h).
#ifdef _WIN32
    static inline thread_local PurgeRecord *active = nullptr;
#else
    __attribute__((tls_model("initial-exec"))) static inline thread_local PurgeRecord *active = nullptr;
#endif

public:
    // Addresses are aligned: the low bits are mixed in.
    static size_t hashOf(tevWord obj) {
        size_t h = static_cast<size_t>(obj);
        h = (h ^ h >> 4) * 0x9E3779B1u;
        return h ^ h >> 15;
    }
};

// Which members of a container may stand at several places, told without a
// row per member: each member's address sets one bit of `seen` (16 bits a
// member), and a bit met again is marked in `again`. A member whose bit is
// not in `again` stands once; the others (the few that share a bit by
// chance, and every object that stands twice) get rows with their places
// counted, in a second pass over the members.
class RepeatFilter {
public:
    explicit RepeatFilter(size_t members) {
        bits_ = 64;
        while (bits_ < 16 * members) bits_ *= 2;
        words_ = static_cast<uint32_t *>(tev::memAlloc(2 * (bits_ / 32) * sizeof(uint32_t)));
        for (size_t i = 0; i < 2 * (bits_ / 32); ++i) words_[i] = 0;
    }
    ~RepeatFilter() { tev::memFree(words_); }
    RepeatFilter(const RepeatFilter &) = delete;
    RepeatFilter &operator=(const RepeatFilter &) = delete;

    // The first pass: answers whether m's bit was met before.
    bool see(tevWord m) {
        size_t b = PurgeRecord::hashOf(m) & (bits_ - 1);
        uint32_t *seen = words_ + b / 32, mask = uint32_t{1} << b % 32;
        if (!(*seen & mask)) {
            *seen |= mask;
            return false;
        }
        words_[bits_ / 32 + b / 32] |= mask;
        return true;
    }
    // The second pass: whether m may stand at several places.
    bool mayRepeat(tevWord m) const {
        size_t b = PurgeRecord::hashOf(m) & (bits_ - 1);
        return words_[bits_ / 32 + b / 32] & uint32_t{1} << b % 32;
    }

private:
    uint32_t *words_;
    size_t bits_;
};

}  // namespace kaldo
