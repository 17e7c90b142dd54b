// The application's deck logic over the real engine and real decks: sox-made tracks in a real
// playlist behind a real play cursor, one engine block per device buffer under the real-time
// guard, and the main window's control reactions run between blocks as its update does.
#pragma once

#include "engine/logic/DeckLogic.h"

#include "collection/ContentCollectionManager.h"
#include "collection/ContentList.h"
#include "collection/ContentListAccessorBase.h"
#include "controls/ControlSink.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace decklogicfixture
{

class TestDeckLogic : public engine::DeckLogic
{
public:
    unsigned getOutputPosition(bool) override { return static_cast<unsigned>(m_outputFrames * 0.022675738); }
    float getOutputBufferAdjust() override { return 0.0f; }
    // As the application does: its observers hear of the deck.
    void onDeckEntryChanged(int deck, SmartPtr<ContentEntry> entry) override
    {
        if (m_observers)
            m_observers->onDeckEntryChanged(nullptr, deck, entry);
    }

    // As the application tells its browser: the tracks the automatic mix took from the playlist.
    void onAutoMixTrackLoaded(int deck, const SmartPtr<ContentEntry>& entry) override
    {
        m_autoMixLoads.emplace_back(deck, entry);
    }

    // SET pressed on a deck while the audio thread is between the logic's pass and the
    // engine's, as the window may press it.
    void updateEnginePre(float ms) override
    {
        engine::DeckLogic::updateEnginePre(ms);
        if (m_setBetweenPasses >= 0)
            ctl(engine::DeckCueSet)->setValue(std::exchange(m_setBetweenPasses, -1), 1);
    }

    // The application's per-block services, counted.
    void repeatHeldControls(float) override { ++m_repeatPasses; }
    void updatePostServices(float) override { ++m_servicePasses; }

    IAppBaseSink* m_observers = nullptr;
    int m_setBetweenPasses = -1;
    std::vector<std::pair<int, SmartPtr<ContentEntry>>> m_autoMixLoads;
    uint64_t m_outputFrames = 0;
    int m_repeatPasses = 0;
    int m_servicePasses = 0;
};

// The application's services the deck logic uses: the play cursor and the deck observers.
class LogicApp : public AppBaseDouble
{
public:
    SmartPtr<ContentListAccessorBase> getPlaylistAccessor() override { return m_cursor; }
    Scheduler* getScheduler() override { return m_scheduler; }

    SmartPtr<ContentListAccessorBase> m_cursor;
    // The background jobs' queue, when a test gives one.
    Scheduler* m_scheduler = nullptr;
};

// Records what the application's observers are told of the decks.
class DeckEntries : public IAppBaseSink
{
public:
    void onDeckEntryChanged(IAppBase*, int deck, SmartPtr<ContentEntry>& entry) override
    {
        std::lock_guard lock(m_mutex);
        m_changes.emplace_back(deck, entry.get() != nullptr);
    }
    std::vector<std::pair<int, bool>> changes()
    {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, bool>> m_changes;
};

// The main window's update: its sink classes hand the changed deck commands to the logic.
class ReactionSink : public ControlSink
{
public:
    explicit ReactionSink(engine::DeckLogic& logic) : m_logic(logic) {}
    void onControlValueChanged(Control* control, int channel) override { m_logic.handleControlChange(control, channel); }

private:
    engine::DeckLogic& m_logic;
};

class DeckLogicTest : public enginefixture::EngineTestOf<TestDeckLogic, LogicApp>
{
protected:
    void SetUp() override
    {
        EngineTestOf::SetUp();
        m_manager = SmartPtr<ContentCollectionManager>(new ContentCollectionManager(&m_app));
        SmartPtr<ContentCollection> none;
        m_list = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
        m_app.m_cursor = SmartPtr<ContentListAccessorBase>(new ContentListAccessorBase(&m_app));
        m_app.m_cursor->attachContentList(m_list, true);
        m_engine.m_observers = &m_entries;
        // The settings' defaults a fresh program starts with, without the automatic analysis.
        m_engine.getPreferences().m_autoAnalyze = false;
        for (unsigned id : c_class1)
            ctl(id)->addCallbackSink(&m_reactions, 1, -1);
        for (unsigned id : c_class2)
            ctl(id)->addCallbackSink(&m_reactions, 2, -1);
        // Audio runs before any deck is loaded: the first block takes in the engine's new controls.
        step();
        m_master = {};
    }
    void TearDown() override
    {
        for (unsigned id : c_class1)
            ctl(id)->removeCallbackSink(&m_reactions);
        for (unsigned id : c_class2)
            ctl(id)->removeCallbackSink(&m_reactions);
        EngineTestOf::TearDown();
        m_app.m_cursor.reset();
    }

    // The deck commands the main window's update hands to the logic, by sink class.
    static constexpr unsigned c_class1[] = {2195, 2200, 2201, 2202, 2203, 2204, 2205, 2206, 2207, 2208, 2209, 2210,
                                            2211, 2212, 2213, 2214, 2215, 2216, 2217, 2218, 2219, 2220, 2221, 2222,
                                            2223, 2375, 2385, 2386, 2387, 2388, 2400, 2401, 2402, 2403, 2404, 8194};
    static constexpr unsigned c_class2[] = {9, 2049, 2176, 2700, 2177, 2178};

    // The main window's update between two blocks.
    void reactions()
    {
        m_engine.getControls().processControlSinks(1, Control::eDirtySinkClass1);
        m_engine.getControls().processControlSinks(2, Control::eDirtySinkClass2);
    }
    // A block with the reactions and the application timer's deck requests after it.
    void step()
    {
        block();
        reactions();
        m_engine.processDeckRequests();
    }
    void steps(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            step();
    }

    SmartPtr<ContentEntry> entryFor(const std::filesystem::path& path, const std::string& title)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        track->setFileName(QV::GP::FileName(deckfixture::colon(path)));
        track->setTitle(String(title.c_str()));
        return entry;
    }
    SmartPtr<ContentEntry> addToPlaylist(const std::filesystem::path& path, const std::string& title)
    {
        SmartPtr<ContentEntry> entry = entryFor(path, title);
        EXPECT_GE(m_list->add(entry, -1, false, true, true), 0);
        return entry;
    }
    // Blocks until every deck has its load served (at most 10 s).
    bool waitLoaded()
    {
        for (int i = 0; i < 1000; ++i)
        {
            m_engine.getDeckSet().refreshAudio(true);
            bool loading = false;
            for (int d = 0; d <= 4; ++d)
                loading = loading || m_engine.getDeckSet().isLoading(d);
            if (!loading)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    double position(int d) { return deck(d)->getPlayPosition(false, 0, true); }

    SmartPtr<ContentCollectionManager> m_manager;
    SmartPtr<ContentList> m_list;
    DeckEntries m_entries;
    ReactionSink m_reactions{m_engine};
};

} // namespace decklogicfixture
