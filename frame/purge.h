// purge.h -- what a purge knows of the members it walks (internal, C++ only).
//
// A List may hold one object at several places and a dictionary under
// several keys; the purge tests each, takes out every place of a selected
// one and releases it once. PurgeRecord keeps, for each object met, its
// places filed when the purge began that are still filed as far as the
// purge knows, and whether it was tested or selected: a temporary identity
// table (open addressing, doubled at half load) in blocks from the
// allocator, and the selected objects in the order of their selection.
//
// Objects are known by address, so the purge releases nothing until its
// walk and its last pass are over: while it lasts, no object it selected
// gives its address to one that the test makes and files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contain.h"
#include "frame.h"

namespace kaldo {

class PurgeRecord {
public:
    struct Row {
        enum State : int32_t { Untested, Kept, Selected };
        tevWord obj;     // 0: a free row
        int32_t filed;   // its places counted at the start, less those the purge took out
        State state;
    };

    PurgeRecord() = default;
    PurgeRecord(const PurgeRecord &) = delete;
    PurgeRecord &operator=(const PurgeRecord &) = delete;
    ~PurgeRecord() {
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
        if (!capacity_ || !obj) return nullptr;
        Row &r = slot(obj);
        return r.obj ? &r : nullptr;
    }

    // Counts one place of each member that container's walk by token meets
    // (also past a member 0, where an Iterator's walk ends).
    void countPlaces(tevWord container) {
        for (tevWord t = kupContainer_doNext(container, 0); t; t = kupContainer_doNext(container, t))
            if (tevWord m = kupContainer_tokenValue(container, t)) ++at(m).filed;
    }

    void select(Row &r) {
        r.state = Row::Selected;
        if (count_ == capacitySelected_) {
            capacitySelected_ = capacitySelected_ ? 2 * capacitySelected_ : 8;
            selected_ = static_cast<tevWord *>(tev::memRealloc(selected_, capacitySelected_ * sizeof(tevWord)));
        }
        selected_[count_++] = r.obj;
    }
    bool anySelected() const { return count_ != 0; }

    // Whether the place at token of container holds a selected member.
    Row *selectedAt(tevWord container, tevWord token) {
        Row *r = count_ ? find(kupContainer_tokenValue(container, token)) : nullptr;
        return r && r->state == Row::Selected ? r : nullptr;
    }

    // Takes out, through remove (which answers the member it took out),
    // one place of the selected member of row r. A place taken out by other
    // means (a callback's) is not the purge's: then the member stays filed
    // for the record and is not released here.
    template <class Remove>
    void takeOut(Row &r, Remove remove) {
        if (remove() == r.obj) --r.filed;
    }

    // The last pass, when a member was selected: takes out, by
    // removeAt(row, token), every place left that holds a selected member
    // (one the test passed first, or filed, or one past a member 0). Under
    // the scope a place that a removal's callback takes out stays, dead, to
    // step from.
    template <class RemoveAt>
    void sweep(tevWord container, RemoveAt removeAt) {
        if (!count_) return;
        DeferScope scope(container);
        for (tevWord t = kupContainer_doNext(container, 0); t; t = kupContainer_doNext(container, t))
            if (Row *r = selectedAt(container, t)) removeAt(*r, t);
    }

    // Releases, in the order of their selection, the selected members none
    // of whose counted places is left.
    void releaseSelected() {
        for (size_t i = 0; i < count_; ++i)
            if (find(selected_[i])->filed <= 0) release(selected_[i]);
    }

private:
    Row &slot(tevWord obj) {
        size_t h = static_cast<size_t>(obj);
        h = (h ^ h >> 4) * 0x9E3779B1u;  // addresses are aligned: mix the low bits
        size_t i = (h ^ h >> 15) & (capacity_ - 1);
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
};

}  // namespace kaldo
