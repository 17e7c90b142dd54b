#include "uia/src/events/EventHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

using namespace QV::UIA;

namespace
{

struct Target : HookableEventTarget
{
    std::string* trace;
    explicit Target(std::string* t) : trace(t) {}
    bool onEvent(uint32_t id, EventData*) override
    {
        *trace += "T";
        return true;
    }
};

// Appends its letter, then runs an optional action, then passes the event on unless it swallows.
struct Hook : EventHook
{
    char letter;
    std::string* trace;
    bool swallow = false;
    std::function<void(HookableEventTarget*)> action;
    Hook(char l, std::string* t) : letter(l), trace(t) {}
    bool onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                     EventData* data) override
    {
        *trace += letter;
        if (action)
            action(target);
        if (swallow)
            return false;
        return callNextHook(handle, target, id, data);
    }
};

} // namespace

TEST(EventHook, NewestHookFirstThenTargetAndSwallowStops)
{
    std::string trace;
    Target target(&trace);
    Hook a('A', &trace), b('B', &trace);
    target.installHook(&a);
    target.installHook(&b);
    target.installHook(&a); // a second install changes nothing
    EXPECT_TRUE(target.sendEvent(5, nullptr));
    EXPECT_EQ(trace, "BAT");

    trace.clear();
    b.swallow = true;
    EXPECT_FALSE(target.sendEvent(5, nullptr));
    EXPECT_EQ(trace, "B");

    trace.clear();
    target.deinstallHook(&b);
    target.sendEvent(5, nullptr);
    EXPECT_EQ(trace, "AT");
}

TEST(EventHook, ChainChangesDuringDeliveryAreSafe)
{
    std::string trace;
    Target target(&trace);
    Hook a('A', &trace), b('B', &trace), c('C', &trace);
    target.installHook(&a);
    target.installHook(&b);
    // B removes itself and A while its own node is the handle in use, and installs C.
    b.action = [&](HookableEventTarget* t)
    {
        t->deinstallHook(&b);
        t->deinstallHook(&a);
        t->installHook(&c);
    };
    target.sendEvent(1, nullptr);
    EXPECT_EQ(trace, "BT");
    trace.clear();
    target.sendEvent(1, nullptr);
    EXPECT_EQ(trace, "CT");
}

TEST(EventHook, DestroyedHookLeavesEveryTargetAndDestroyedTargetReleasesHooks)
{
    std::string trace;
    Target t1(&trace);
    {
        Target t2(&trace);
        Hook h('H', &trace);
        t1.installHook(&h);
        t2.installHook(&h);
    }
    t1.sendEvent(1, nullptr);
    EXPECT_EQ(trace, "T");

    Hook survivor('S', &trace);
    {
        Target t3(&trace);
        t3.installHook(&survivor);
    }
    // The hook no longer lists the destroyed target: installing it elsewhere works normally.
    trace.clear();
    t1.installHook(&survivor);
    t1.sendEvent(1, nullptr);
    EXPECT_EQ(trace, "ST");
}

TEST(EventHook, InstallsAndRemovalsFromOtherThreadsDuringDelivery)
{
    std::string trace; // written only by the sending thread
    struct Counter : HookableEventTarget
    {
        std::atomic<int> n{0};
        bool onEvent(uint32_t, EventData*) override
        {
            ++n;
            return true;
        }
    } target;
    std::atomic<bool> stop{false};
    std::thread sender(
        [&]
        {
            while (!stop)
                target.sendEvent(1, nullptr);
        });
    std::vector<std::thread> changers;
    for (int t = 0; t < 3; ++t)
        changers.emplace_back(
            [&]
            {
                for (int i = 0; i < 300; ++i)
                {
                    EventHook hook; // the default passes events on
                    target.installHook(&hook);
                    target.deinstallHook(&hook);
                    target.installHook(&hook);
                    // destroyed while installed: the destructor takes it out of the chain
                }
            });
    for (auto& c : changers)
        c.join();
    stop = true;
    sender.join();
    int before = target.n;
    target.sendEvent(1, nullptr);
    EXPECT_EQ(target.n, before + 1);
}
