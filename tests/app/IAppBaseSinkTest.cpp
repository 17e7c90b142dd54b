// The application's observer set: changes made during a notification take effect after it, and
// notifications running at once (nested or on two threads) never spoil each other's walk.
#include "app/api/IAppBase.h"
#include "tests/support/AppBaseDouble.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{

class NotifyingApp : public AppBaseDouble
{
public:
    void collectionLoaded()
    {
        notifySinks([this](IAppBaseSink* sink) { sink->onCollectionLoaded(this); });
    }
};

// Counts its calls and runs an optional action inside the callback.
class CountingSink : public IAppBaseSink
{
public:
    void onCollectionLoaded(IAppBase*) override
    {
        ++m_nCalls;
        if (m_action)
            m_action();
    }

    std::atomic<int> m_nCalls{0};
    std::function<void()> m_action;
};

class IAppBaseSinkTest : public ::testing::Test
{
protected:
    // Sinks in ascending address order, as the walk visits them.
    void makeSinks(int count)
    {
        m_sinks = std::make_unique<CountingSink[]>(count);
        for (int i = 0; i < count; ++i)
            m_app.addCallbackSink(&m_sinks[i]);
    }
    std::vector<int> calls(int count)
    {
        std::vector<int> result;
        for (int i = 0; i < count; ++i)
            result.push_back(m_sinks[i].m_nCalls);
        return result;
    }

    NotifyingApp m_app;
    std::unique_ptr<CountingSink[]> m_sinks;
};

TEST_F(IAppBaseSinkTest, ASinkRemovingItselfIsNotCalledAgainAndTheOthersStillAre)
{
    makeSinks(3);
    m_sinks[1].m_action = [&] { m_app.removeCallbackSink(&m_sinks[1]); };
    m_app.collectionLoaded();
    EXPECT_EQ(calls(3), (std::vector<int>{1, 1, 1}));
    m_app.collectionLoaded();
    EXPECT_EQ(calls(3), (std::vector<int>{2, 1, 2}));
}

TEST_F(IAppBaseSinkTest, ChangesDuringANotificationApplyAfterIt)
{
    makeSinks(4);
    // Sink 0 removes sink 3 before the walk reaches it, registers sink 2 again (already there),
    // and sink 1 registers a newcomer.
    CountingSink newcomer;
    CountingSink addedAndRemoved;
    m_app.removeCallbackSink(&m_sinks[2]);
    m_sinks[0].m_action = [&] {
        m_app.removeCallbackSink(&m_sinks[3]);
        m_app.addCallbackSink(&m_sinks[2]);
        // Removed and registered again during one notification: stays registered.
        m_app.removeCallbackSink(&m_sinks[1]);
        m_app.addCallbackSink(&m_sinks[1]);
        // Registered and removed again during one notification: never added.
        m_app.addCallbackSink(&addedAndRemoved);
        m_app.removeCallbackSink(&addedAndRemoved);
        m_app.addCallbackSink(&newcomer);
        m_sinks[0].m_action = nullptr;
    };
    m_app.collectionLoaded();
    EXPECT_EQ(calls(4), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(newcomer.m_nCalls, 0);

    m_app.collectionLoaded();
    EXPECT_EQ(calls(4), (std::vector<int>{2, 2, 1, 0}));
    EXPECT_EQ(newcomer.m_nCalls, 1);
    EXPECT_EQ(addedAndRemoved.m_nCalls, 0);
}

TEST_F(IAppBaseSinkTest, NullDuplicatesAndUnknownSinksChangeNothing)
{
    m_app.collectionLoaded();
    m_app.addCallbackSink(nullptr);
    m_app.removeCallbackSink(nullptr);
    CountingSink sink, stranger;
    m_app.addCallbackSink(&sink);
    m_app.addCallbackSink(&sink);
    m_app.removeCallbackSink(&stranger);
    m_app.collectionLoaded();
    EXPECT_EQ(sink.m_nCalls, 1);
    m_app.removeCallbackSink(&sink);
    m_app.collectionLoaded();
    EXPECT_EQ(sink.m_nCalls, 1);
}

TEST_F(IAppBaseSinkTest, ANestedNotificationDoesNotEndTheDeferralOfTheOuterOne)
{
    makeSinks(3);
    // Sink 0 starts a nested notification; after it, while the outer walk still runs, sink 1
    // removes itself and sink 2. A single flag, cleared by the nested walk, would erase the node
    // the outer walk stands on.
    m_sinks[0].m_action = [&] {
        m_sinks[0].m_action = nullptr;
        m_app.collectionLoaded();
        m_sinks[1].m_action = [&] {
            m_sinks[1].m_action = nullptr;
            m_app.removeCallbackSink(&m_sinks[1]);
            m_app.removeCallbackSink(&m_sinks[2]);
        };
    };
    m_app.collectionLoaded();
    // Sink 0 twice (outer and nested walk), sink 1 twice, sink 2 only in the nested walk.
    EXPECT_EQ(calls(3), (std::vector<int>{2, 2, 1}));
    m_app.collectionLoaded();
    EXPECT_EQ(calls(3), (std::vector<int>{3, 2, 1}));
}

TEST_F(IAppBaseSinkTest, TwoThreadsNotifyingWhileOthersAddAndRemoveSinks)
{
    makeSinks(8);
    std::atomic<bool> stop{false};
    auto notifier = [&] {
        for (int i = 0; i < 2000; ++i)
            m_app.collectionLoaded();
    };
    std::thread churn([&] {
        CountingSink transient[4];
        while (!stop)
            for (CountingSink& sink : transient)
            {
                m_app.addCallbackSink(&sink);
                m_app.removeCallbackSink(&sink);
            }
        // Nothing may be left registered that is about to go out of scope.
        for (CountingSink& sink : transient)
            m_app.removeCallbackSink(&sink);
    });
    std::thread first(notifier);
    std::thread second(notifier);
    first.join();
    second.join();
    stop = true;
    churn.join();
    // Every permanent sink heard every notification of both threads.
    EXPECT_EQ(calls(8), std::vector<int>(8, 4000));
}

} // namespace
