#include "ShellFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QV::UIA;
using shelltest::TestModule;

namespace
{

struct TickCounter : EventTarget
{
    std::vector<int> firedAtTick;
    int* tick = nullptr;
    std::string* order = nullptr;
    char name = '?';
    std::function<void(HEventTimer)> action;
    bool onEvent(uint32_t id, EventData* data) override
    {
        if (id != kEventTimer)
            return false;
        firedAtTick.push_back(tick ? *tick : 0);
        if (order)
            *order += name;
        if (action)
            action(static_cast<TimerEventData*>(data)->m_hTimer);
        return true;
    }
};

class MasterTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.create());
        app = module.app;
        app->setMasterTimerTimeout(20);
    }
    void TearDown() override { module.destroy(); }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            ++tick;
            app->processTimer();
        }
    }
    TestModule module;
    Application* app = nullptr;
    int tick = 0;
};

} // namespace

TEST_F(MasterTimerTest, EveryIntervalFiresOnTheFirstTickAtOrAfterItsDueTime)
{
    // 300 ticks of 20 ms = 6000 ms. Intervals that are no multiple of the period fire too, and
    // keep their average: floor(6000 / interval) events. Below the period: every tick.
    struct Case
    {
        int interval;
        size_t events;
    } cases[] = {{20, 300}, {10, 300}, {1, 300}, {25, 240}, {30, 200}, {45, 133}, {300, 20}};
    std::vector<TickCounter> counters(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        counters[i].tick = &tick;
        ASSERT_NE(counters[i].setEventTimer(cases[i].interval, 0), nullptr);
    }
    ticks(300);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].interval);
        EXPECT_EQ(counters[i].firedAtTick.size(), cases[i].events);
        for (size_t k = 0; k < counters[i].firedAtTick.size() && cases[i].interval >= 20; ++k)
        {
            int due = int(k + 1) * cases[i].interval;
            EXPECT_EQ(counters[i].firedAtTick[k], (due + 19) / 20);
        }
    }
}

TEST_F(MasterTimerTest, PriorityOrderAndEqualPriorityInSubscriptionOrder)
{
    std::string order;
    TickCounter a, b, c, d;
    TickCounter* all[] = {&a, &b, &c, &d};
    const char names[] = "abcd";
    for (int i = 0; i < 4; ++i)
    {
        all[i]->order = &order;
        all[i]->name = names[i];
    }
    a.setEventTimer(20, 0);
    b.setEventTimer(20, 0);
    c.setEventTimer(20, 5);
    d.setEventTimer(20, -1);
    ticks(1);
    EXPECT_EQ(order, "cabd");
}

TEST_F(MasterTimerTest, KillingInsideTheHandlerAndTheMasterTimerFollowsTheList)
{
    TickCounter self, other;
    EXPECT_FALSE(app->hasMasterTimer());
    HEventTimer otherTimer = other.setEventTimer(20, 0);
    EXPECT_TRUE(app->hasMasterTimer());
    self.action = [&](HEventTimer mine)
    {
        self.killEventTimer(mine);
        self.killEventTimer(otherTimer); // not its own: ignored
        self.setEventTimer(40, 0);       // adding during the pass is fine too
    };
    self.setEventTimer(20, 0);
    ticks(1);
    self.action = nullptr;
    ticks(2);
    EXPECT_EQ(self.firedAtTick.size(), 2u); // once from the first, once from the 40 ms one
    EXPECT_EQ(other.firedAtTick.size(), 3u);

    other.killEventTimer(otherTimer);
    EXPECT_TRUE(app->hasMasterTimer());
}

TEST_F(MasterTimerTest, MasterPeriodChangesOnlyWithoutSubscriptions)
{
    for (int bad : {0, -5})
    {
        app->setMasterTimerTimeout(bad);
        EXPECT_EQ(app->getMasterTimerTimeout(), 20);
    }
    TickCounter t;
    HEventTimer h = t.setEventTimer(0, 0);
    EXPECT_EQ(h->getInterval(), 20);
    app->setMasterTimerTimeout(10);
    EXPECT_EQ(app->getMasterTimerTimeout(), 20);
    t.killEventTimer(h);
    EXPECT_FALSE(app->hasMasterTimer());
    app->setMasterTimerTimeout(10);
    EXPECT_EQ(app->getMasterTimerTimeout(), 10);
}

TEST(MasterTimerNoApplication, SubscribingWithoutApplicationGivesNull)
{
    EventTarget t;
    EXPECT_EQ(t.setEventTimer(20, 0), nullptr);
}
