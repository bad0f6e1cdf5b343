// Code that must not compile against kaldo.hpp, one case per KALDO_CASE;
// refused.cmake compiles each case and expects the error it names. The
// case "accepted" must compile: it shows the harness's flags are right.
#include <kaldo/kaldo.hpp>

namespace {
// Has neither operator== nor operator<, so one type serves both the sorted_without_order and the
// set_without_equality case.
struct NoOrder {
    int n;
};
// isSame lacks const, so it can't be called on a const object. Adding const would take away the
// very thing mutable_is_same tests.
struct MutableSame {
    int n;
    bool isSame(const MutableSame &o) { return n == o.n; }
};
// operator== is const here, which leaves the non-const compare as the only irregular member.
struct MutableCompare {
    int n;
    bool operator==(const MutableCompare &o) const { return n == o.n; }
    int compare(const MutableCompare &o) { return n - o.n; }
};
// Derives from Object and declares release(), a name that the Owned handle has too;
// handle_name_in_class relies on that clash.
struct Handle : kaldo::Object {
    using Object::Object;
    static kaldo::Word classObject() { return 0; }
    void release() {}
};
// A payload may use the handle's names: the rule is on Owned's T only.
struct Payload {
    int n;
    bool operator==(const Payload &o) const { return n == o.n; }
    void adopt() {}
    void release() {}
    int ref() const { return n; }
};
// Returns an owner by value, so each call yields a temporary. Only view_of_temporary calls it,
// hence maybe_unused for the other cases.
[[maybe_unused]] kaldo::Owned<kaldo::List<>> makeList() { return kaldo::List<>::make(); }
}  // namespace

// At most one branch of the chain is compiled. An undefined KALDO_CASE_ macro counts as 0 in #if,
// so a misspelt case name leaves just return 0, which compiles.
int main() {
#if KALDO_CASE_accepted
    auto l = kaldo::List<>::make();
    // l stays the owner and outlives view; owned_temporary_as_reference does the same with an
    // owner that nobody keeps.
    kaldo::List<> view = l;
    auto member = kaldo::List<>::make();
    l.pushBack(member);  // an Owned handle that the caller keeps
    kaldo::CharDictionary<>::make().add("k", member);
    for (kaldo::Object m : l.reversed()) (void)m;
    auto owning = kaldo::List<kaldo::Owned<kaldo::List<>>>::make();
    owning.pushBack(std::move(member));  // given over
    auto nested = kaldo::List<kaldo::Owned<kaldo::List<kaldo::Owned<>>>>::make();
    nested.pushBack(kaldo::List<kaldo::Owned<>>::make());
    // eraseAll is accepted on nested owners, while eraseFront on this same type is refused in
    // owning_nested_erase. The single-member erasures below use owning, whose inner lists are
    // plain.
    nested.eraseAll();
    owning.eraseFront();
    owning.eraseIf([](kaldo::List<>) { return true; });
    owning.erase(owning.begin());
    kaldo::StringMap<kaldo::Owned<>>::make().erase("k");
    auto p = kaldo::Member<Payload>::make(Payload{3});
    // The arrow reaches Payload's own release(), not the handle's, so p still holds its object and
    // p->ref() then yields 3.
    p->release();
    return view.count() + p->ref();
#elif KALDO_CASE_owned_temporary_as_reference
    // The owner is a temporary that ends with this declaration, so l would refer to a released
    // list in the next statement.
    kaldo::List<> l = kaldo::List<>::make();
    return l.count();
#elif KALDO_CASE_view_of_temporary
    // Before C++23 a range-for keeps only the view alive, not the list it came from, so the loop
    // would walk a released list.
    for (kaldo::Object m : makeList().reversed()) (void)m;
#elif KALDO_CASE_items_of_temporary
    for (auto [k, m] : kaldo::CharDictionary<>::make().items()) (void)k, (void)m;
#elif KALDO_CASE_const_mutator
    auto l = kaldo::List<>::make();
    const kaldo::List<> &view = l;
    view.pushBack(l);
#elif KALDO_CASE_handle_name_in_class
    kaldo::Owned<Handle> h;
#elif KALDO_CASE_set_of_containers
    auto s = kaldo::Set<kaldo::List<>>::make();
#elif KALDO_CASE_sorted_without_order
    auto s = kaldo::SortedList<kaldo::Member<NoOrder>>::make();
#elif KALDO_CASE_set_without_equality
    auto s = kaldo::Set<kaldo::Member<NoOrder>>::make();
#elif KALDO_CASE_mutable_is_same
    // No container is needed: making a Member of the type is enough to bring the error.
    kaldo::Member<MutableSame>::make();
#elif KALDO_CASE_mutable_compare
    kaldo::Member<MutableCompare>::make();
#elif KALDO_CASE_array_copy_first
    auto a = kaldo::Array<>::make(2);
    a.copyFirst(1);
#elif KALDO_CASE_array_erase_if
    auto a = kaldo::Array<>::make(2);
    a.eraseIf([](kaldo::Object) { return true; });
#elif KALDO_CASE_member_temporary_in_list
    auto l = kaldo::List<>::make();
    // A plain list doesn't own its members, so the temporary would be released at the end of the
    // statement and leave the list with a dead member. The slot and dictionary cases repeat this
    // for their own ways of adding.
    l.pushBack(kaldo::List<>::make());
#elif KALDO_CASE_member_temporary_in_slot
    auto a = kaldo::Array<>::make(1);
    a[0] = kaldo::List<>::make();
#elif KALDO_CASE_member_temporary_in_dictionary
    auto d = kaldo::CharDictionary<>::make();
    d.add("k", kaldo::List<>::make());
#elif KALDO_CASE_owning_list_plain_reference
    auto l = kaldo::List<kaldo::Owned<>>::make();
    auto m = kaldo::List<>::make();
    l.pushBack(kaldo::Object(m));
#elif KALDO_CASE_owning_list_kept_handle
    auto l = kaldo::List<kaldo::Owned<>>::make();
    auto m = kaldo::List<>::make();
    l.pushBack(m);  // an lvalue handle: std::move(m) gives it over
#elif KALDO_CASE_owning_set_plain_reference
    auto s = kaldo::Set<kaldo::Owned<>>::make();
    auto m = kaldo::ContObject::make();
    // ref() gives a plain reference and m remains the owner. If the set took it, both would
    // release the same object.
    s.add(m.ref());
#elif KALDO_CASE_owning_dictionary_plain_reference
    auto d = kaldo::CharDictionary<kaldo::Owned<>>::make();
    auto m = kaldo::List<>::make();
    d.add("k", m.ref());
#elif KALDO_CASE_owning_map_plain_reference
    auto d = kaldo::StringMap<kaldo::Owned<>>::make();
    auto m = kaldo::List<>::make();
    d.add("k", m.ref());
#elif KALDO_CASE_owning_array_plain_reference
    auto a = kaldo::Array<kaldo::Owned<>>::make(1);
    auto m = kaldo::List<>::make();
    a.put(m.ref(), 0);
#elif KALDO_CASE_owning_remove_cursor
    auto l = kaldo::List<kaldo::Owned<>>::make();
    // The accepted counterpart for an owning list is erase(l.begin()), which releases the member.
    l.remove(l.begin());
#elif KALDO_CASE_owning_remove_range
    auto l = kaldo::List<kaldo::Owned<>>::make();
    l.removeFront(2);
#elif KALDO_CASE_owning_bulk_add
    auto l = kaldo::List<kaldo::Owned<>>::make();
    auto other = kaldo::List<>::make();
    l.pushBackAll(other);
#elif KALDO_CASE_owning_handle_as_plain
    // Ownership of the members is part of the handle's type, so this conversion would lose it.
    kaldo::Owned<kaldo::List<>> l = kaldo::List<kaldo::Owned<>>::make();
#elif KALDO_CASE_owning_container_as_plain_member
    auto l = kaldo::List<kaldo::Owned<>>::make();
    l.pushBack(kaldo::List<kaldo::Owned<>>::make());
#elif KALDO_CASE_owning_nested_erase
    auto l = kaldo::List<kaldo::Owned<kaldo::List<kaldo::Owned<>>>>::make();
    l.eraseFront();
#elif KALDO_CASE_owning_nested_erase_key
    auto d = kaldo::StringMap<kaldo::Owned<kaldo::Set<kaldo::Owned<>>>>::make();
    d.erase("k");
#elif KALDO_CASE_list_clear
    auto l = kaldo::List<>::make();
    l.clear();
#endif
    return 0;
}
