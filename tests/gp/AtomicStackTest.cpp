/*
 * Checks an intrusive lock-free stack, first from one thread and then with several pushers against
 * one consumer. Records carry their own link, so the stack strings together objects the tests own,
 * and takeAll detaches the whole chain for the caller to walk. The concurrent test counts how
 * often each value turns up, which shows both lost and doubled records.
 */
#include "gp/src/AtomicStack.h"
#include "tests/gp/FunctionThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
struct Record
{
    int m_value = 0;
    Record* m_pStackLink = nullptr;
};
} // namespace

TEST(AtomicStack, TakesEverythingNewestFirst)
{
    QV::GP::Atomic::Stack<Record> stack;
    EXPECT_EQ(stack.takeAll(), nullptr);
    Record records[3] = {{1}, {2}, {3}};
    for (Record& record : records)
        stack.push(&record);
    Record* list = stack.takeAll();
    EXPECT_TRUE(stack.isEmpty());
    std::vector<int> values;
    for (Record* record = list; record != nullptr; record = record->m_pStackLink)
        values.push_back(record->m_value);
    EXPECT_EQ(values, (std::vector<int>{3, 2, 1}));
}

TEST(AtomicStack, ConcurrentPushersLoseNothingWhileAConsumerTakes)
{
    constexpr int kPushers = 3;
    constexpr int kEach = 20000;
    // Sized once up front, because the stack holds pointers into this vector and a reallocation
    // would leave them dangling.
    std::vector<Record> records(kPushers * kEach);
    QV::GP::Atomic::Stack<Record> stack;
    std::vector<int> seen(records.size(), 0);
    std::atomic<int> pushersDone{0};
    auto takeInto = [&]
    {
        // Walking the links without a lock works because a record is pushed once only, so nobody
        // rewrites its link after it was taken.
        for (Record* record = stack.takeAll(); record != nullptr; record = record->m_pStackLink)
            ++seen[record->m_value];
    };
    std::vector<std::unique_ptr<FunctionThread>> pushers;
    for (int p = 0; p < kPushers; ++p)
    {
        pushers.push_back(std::make_unique<FunctionThread>(
            [&, p]
            {
                for (int i = 0; i < kEach; ++i)
                {
                    Record& record = records[p * kEach + i];
                    record.m_value = p * kEach + i;
                    stack.push(&record);
                }
                ++pushersDone;
            }));
        ASSERT_TRUE(pushers.back()->start());
    }
    FunctionThread consumer(
        [&]
        {
            while (pushersDone < kPushers)
                takeInto();
            // One more take is needed: a pusher may push its last record and raise the counter
            // after the loop's final take but before its check.
            takeInto();
        });
    ASSERT_TRUE(consumer.start());
    for (auto& pusher : pushers)
        pusher->join();
    consumer.join();
    int wrong = 0;
    for (int count : seen)
        wrong += count != 1;
    EXPECT_EQ(wrong, 0);
}
