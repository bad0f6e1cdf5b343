// contLink: three words stored and read back, owning nothing.
#include <kaldo/link.h>

#include "harness.h"

namespace {

using namespace kaldo::test;

// Exercises a link node through its setters and getters. Tests build nodes with node(), compare
// the stored words, then free each node and number themselves, because freeing a node releases
// nothing it refers to.
class Link : public Fixture {
protected:
    tevWord node() { return TEVClass_tevNew(contLinkClassData[0]); }
};

TEST_F(Link, FreshNodeHoldsZeros) {
    tevWord n = node();
    EXPECT_EQ(contLink_getCurrent(n), 0u);
    EXPECT_EQ(contLink_getPrevious(n), 0u);
    EXPECT_EQ(contLink_getNext(n), 0u);
    TEVObject_tevFree(n);
}

TEST_F(Link, SetLinkTakesNeighboursFirstAndEachSetterOneWord) {
    tevWord p = node(), s = node(), n = node(), m = makeNum(1);
    // Argument order is node, previous, next, member; four distinct objects make any mix-up show.
    contLink_setLink(n, p, s, m);
    EXPECT_EQ(contLink_getPrevious(n), p);
    EXPECT_EQ(contLink_getNext(n), s);
    EXPECT_EQ(contLink_getCurrent(n), m);

    contLink_setCurrent(n, 0);  // clears the member only
    EXPECT_EQ(contLink_getCurrent(n), 0u);
    EXPECT_EQ(contLink_getPrevious(n), p);
    EXPECT_EQ(contLink_getNext(n), s);
    // Swapping the neighbours gives both words new values, so a setter writing the wrong word is
    // caught.
    contLink_setPrevious(n, s);
    contLink_setNext(n, p);
    EXPECT_EQ(contLink_getPrevious(n), s);
    EXPECT_EQ(contLink_getNext(n), p);
    EXPECT_EQ(contLink_getCurrent(n), 0u);

    // Values are stored unexamined, whatever they are.
    contLink_setCurrent(n, 0x12345678u);
    EXPECT_EQ(contLink_getCurrent(n), 0x12345678u);

    // The member word still holds 0x12345678, which is no object here, so this free must not
    // follow it.
    TEVObject_tevFree(n);
    TEVObject_tevFree(p);
    TEVObject_tevFree(s);
    TEVObject_tevFree(m);
}

TEST_F(Link, ReleasingANodeLeavesMemberAndNeighbours) {
    tevWord p = node(), n = node(), s = node(), m = makeNum(7);
    contLink_setLink(p, 0, n, 0);
    contLink_setLink(n, p, s, m);
    contLink_setLink(s, n, 0, 0);
    TEVObject_tevFree(n);
    EXPECT_TRUE(alive(m));
    EXPECT_EQ(releases(m), 0);
    // Only the word is compared; n is already freed and must not be dereferenced.
    EXPECT_EQ(contLink_getNext(p), n);  // not unlinked: that is the container's work
    EXPECT_EQ(contLink_getPrevious(s), n);
    TEVObject_tevFree(p);
    TEVObject_tevFree(s);
    TEVObject_tevFree(m);
}

}  // namespace
