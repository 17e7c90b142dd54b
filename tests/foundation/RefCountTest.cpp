/*
 * Checks the reference count in RefCount and the way SmartPtr drives it. An object starts with no
 * holders, each holder adds one, and the release that brings the count back to 0 deletes the
 * object. The tests follow the count through copies, moves, conversions and assignments, and use
 * an outside counter to see when the deletion really happens.
 */
#include "foundation/SmartPtr.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace
{

// Counts destructions in an int owned by the test, which must outlive the object. A copy reports
// to the same counter.
class Tracked : public RefCount
{
public:
    explicit Tracked(int& deletions) : m_deletions(deletions) {}
    ~Tracked() override { ++m_deletions; }

private:
    int& m_deletions;
};

TEST(RefCount, LastReleaseDeletes)
{
    int deletions = 0;
    auto* object = new Tracked(deletions);
    EXPECT_EQ(object->getRefCount(), 0);
    EXPECT_EQ(object->addRef(), 1);
    EXPECT_EQ(object->addRef(), 2);
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(deletions, 1);
}

TEST(RefCount, CountsFromManyThreads)
{
    int deletions = 0;
    auto* object = new Tracked(deletions);
    // The test's own reference keeps the count at 1 or more. Without it, a thread's release could
    // reach 0 and delete the object under the others.
    object->addRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [object]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    object->addRef();
                    object->release();
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(deletions, 1);
}

TEST(RefCount, CopyStartsWithoutHolders)
{
    int deletions = 0;
    Tracked a(deletions);
    a.addRef();
    // The count belongs to the holders of one object, so the copy starts at 0 while a has 1. That
    // reference is not released, because the last release would delete an object on the stack.
    Tracked b(a);
    EXPECT_EQ(b.getRefCount(), 0);
}

TEST(SmartPtr, HoldsAndDropsReferences)
{
    int deletions = 0;
    auto* raw = new Tracked(deletions);
    {
        SmartPtr<Tracked> a(raw);
        EXPECT_EQ(raw->getRefCount(), 1);
        SmartPtr<Tracked> b = a;
        EXPECT_EQ(raw->getRefCount(), 2);
        SmartPtr<RefCount> base = b;
        EXPECT_EQ(raw->getRefCount(), 3);
        // A move hands the reference over: b ends empty and the count stays at 3.
        SmartPtr<Tracked> c(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(raw->getRefCount(), 3);
        a = a; // self-assignment keeps the object
        EXPECT_EQ(raw->getRefCount(), 3);
        EXPECT_TRUE(a == raw);
        // Holders are now a, base and c; dropping the last two takes the count from 3 to 1, and a
        // deletes the object at the end of the block.
        base.reset();
        c = nullptr;
        EXPECT_EQ(raw->getRefCount(), 1);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(SmartPtr, ReassigningToAnObjectOwnedByTheOldOne)
{
    // The old object holds the only reference to the new one: it must be taken first.
    struct Node : RefCount
    {
        SmartPtr<Node> next;
    };
    SmartPtr<Node> head(new Node);
    head->next = new Node;
    // The second node has a count of 1 from next. Taking it first gives 2, and deleting the old
    // head drops next and brings it back to 1.
    head = head->next.get();
    EXPECT_EQ(head->getRefCount(), 1);
}

TEST(SmartPtr, OrderedByPointer)
{
    int deletions = 0;
    SmartPtr<Tracked> a(new Tracked(deletions));
    SmartPtr<Tracked> b(new Tracked(deletions));
    // The second a is a duplicate, so two entries remain. The set holds references of its own, so
    // the objects go only after the set is cleared and a and b are reset.
    std::set<SmartPtr<Tracked>> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE((a < b) != (b < a));
    EXPECT_TRUE(set.count(a) == 1);
    set.clear();
    a.reset();
    b.reset();
    EXPECT_EQ(deletions, 2);
}

} // namespace
