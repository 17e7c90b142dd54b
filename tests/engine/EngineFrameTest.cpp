// The engine's controls and its block frame: what construction creates, the block sizes per
// rate, the order of the passes, and the replay's load request slots.
#include "engine/MixAutomation.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using enginefixture::TestEngine;

TEST(EngineControls, ConstructionCreatesTheNinetyEightControlsMarkedForEveryConsumer)
{
    TestEngine engine;
    ControlManager& controls = engine.getControls();
    // An assertion, because the reads by index below go up to 97 and need that many controls.
    ASSERT_EQ(controls.getControls(), 98);
    // Creation order is the manager's order.
    const unsigned first[] = {0, 64, 65, 66, 69, 70, 67, 6};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(controls.getControlIndex(i)->getID(), first[i]);
    EXPECT_EQ(controls.getControlIndex(97)->getID(), 512u);

    // The mask is compared whole on each channel, so a missing bit fails the test as surely as an
    // extra one.
    for (int i = 0; i < controls.getControls(); ++i)
    {
        Control* c = controls.getControlIndex(i);
        for (unsigned ch = 0; ch < c->getChannels(); ++ch)
            EXPECT_EQ(c->getDirtyMask(ch), 0x700fu) << c->getName() << " " << ch;
    }
    Control* assign = controls.getControlByID(engine::DeckXFaderAssign);
    // Decks 0 and 2 start on one side of the crossfader and decks 1 and 3 on the other.
    EXPECT_EQ(assign->getValue(0), -1);
    EXPECT_EQ(assign->getValue(1), 1);
    EXPECT_EQ(assign->getValue(2), -1);
    EXPECT_EQ(assign->getValue(3), 1);
    EXPECT_EQ(std::string(controls.getControlByID(engine::DeckCueSetBeatLoop)->getName()), "Deck Cue Set Beat Loop");
    // The automation controls live outside the manager: a lookup by ID there finds nothing, and
    // getAutomationControl is the way to reach them.
    for (unsigned id : {1024u, 1028u, 1029u, 1030u, 1031u, 1033u, 1034u, 1035u})
    {
        EXPECT_EQ(controls.getControlByID(id), nullptr) << id;
        ASSERT_NE(engine.getAutomationControl(static_cast<engine::EAutomationControl>(id)), nullptr) << id;
    }
    EXPECT_EQ(engine.getAutomationControl(engine::AutoSpeed)->getMinimum(), -32768);
    EXPECT_NEAR(engine.getInternalClockTempo(), 120.0f, 1e-4f);
}

// Records the registrations of the engine's controls.
class RegistrationStore : public engine::MixAutomation
{
public:
    // Keeps the calls in the order they arrive, which is what the test compares. Returning true
    // accepts each control; the remaining overrides are inert and report that nothing is being
    // replayed or recorded.
    bool addControl(Control* control, bool takeOver, bool skipTicks) override
    {
        m_added.push_back({control->getID(), takeOver, skipTicks});
        return true;
    }
    bool getAutomate() override { return false; }
    bool getRecord() override { return false; }
    void setAutomate(bool) override {}
    void setRecord(bool) override {}
    void setRewrite(bool) override {}
    bool getRewrite() override { return false; }
    bool getAutomatedValues(bool, bool, unsigned*, unsigned*) override { return false; }
    void recordAutomatedValues() override {}
    SmartPtr<ContentEntry> getCurrentDeckEntry(int) override { return nullptr; }
    void setCurrentDeckEntry(int, const SmartPtr<ContentEntry>&) override {}
    void setControlRewrite(unsigned, unsigned char, bool) override {}
    bool isRepositionPending() override { return false; }
    void clearRepositionPending() override {}
    bool isOldMixFile() override { return false; }

    struct Added
    {
        unsigned id;
        bool takeOver;
        bool skipTicks;
    };
    std::vector<Added> m_added;
};

TEST(EngineControls, RecordedControlsRegisterInOrderWithTheirTakeOverFlags)
{
    TestEngine engine;
    RegistrationStore store;
    // Registration happens inside this call, so the list can be read straight away, with no
    // initEngine and no block before it.
    engine.setMixAutomation(&store);
    // The 47 entries are 39 ordinary controls, at indices 0 to 38, followed by the 8 automation
    // controls at 39 to 46. The fixed indices below depend on this count.
    ASSERT_EQ(store.m_added.size(), 47u);
    EXPECT_EQ(store.m_added[0].id, 5u);
    EXPECT_TRUE(store.m_added[0].takeOver);
    EXPECT_EQ(store.m_added[2].id, 64u);
    EXPECT_FALSE(store.m_added[2].takeOver) << "Master Tempo is replayed whatever the user does";
    EXPECT_EQ(store.m_added[38].id, 317u);
    const unsigned automation[] = {1031, 1035, 1033, 1024, 1034, 1028, 1029, 1030};
    for (unsigned i = 0; i < 8; ++i)
    {
        const auto& a = store.m_added[39 + i];
        EXPECT_EQ(a.id, automation[i]);
        EXPECT_FALSE(a.takeOver);
        // Of the eight, 1024 alone is registered with skipTicks set.
        EXPECT_EQ(a.skipTicks, a.id == 1024u) << a.id;
    }
    for (const auto& a : store.m_added)
    {
        if (a.id == 100 || a.id == 128 || a.id == 400)
        {
            EXPECT_FALSE(a.takeOver) << a.id;
        }
    }
}

TEST(EngineFrame, InitPicksTheBlockForTheRateAndSizesThePool)
{
    AppBaseDouble app;
    struct Case
    {
        unsigned rate, frames;
    };
    // The first four sizes keep one block at about 2.902 ms: 48000 * 128 / 44100 is 139.3, giving
    // 139, and 96000 gives 278.6, rounded to 279. At 22050 the same rule would give 64, but the
    // caller's 200 stays.
    for (const Case& c : {Case{44100, 128}, Case{48000, 139}, Case{88200, 256}, Case{96000, 279}, Case{22050, 200}})
    {
        TestEngine engine;
        // The frame count goes both ways: the engine reads the caller's wish and writes back the
        // size it will use. Starting from 200, which none of the first four cases expects, shows
        // that the engine replaced it.
        unsigned frames = 200;
        ASSERT_TRUE(engine.initEngine(c.rate, frames, true, &app));
        EXPECT_EQ(frames, c.frames) << c.rate;
        EXPECT_EQ(engine.getPipes().getBlockSize(), c.frames);
        EXPECT_EQ(engine.getPipes().getSampleRate(), c.rate);
        EXPECT_TRUE(engine.deinitEngine());
    }
}

// Logs the passes around the deck set's rendering.
class OrderEngine : public TestEngine
{
public:
    // The block length is logged in whole microseconds, cut and not rounded, so 128 frames at 44.1
    // kHz (2.9025 ms) always read "pre 2902" and the log compares as plain text.
    void updateEnginePre(float ms) override { m_log.push_back("pre " + std::to_string(static_cast<int>(ms * 1000))); }
    void updateEngine(float ms) override
    {
        // The base pass still has to run, as this override only adds a log entry after it.
        TestEngine::updateEngine(ms);
        m_log.push_back("engine");
    }
    void updateEnginePost(float) override { m_log.push_back("post"); }
    std::vector<std::string> m_log;
};

TEST(EngineFrame, EachBlockRunsThePassesInOrderAndNoBlockRendersNothing)
{
    AppBaseDouble app;
    OrderEngine engine;
    unsigned frames = 0;
    engine.initEngine(44100, frames, true, &app);
    engine.getDeckSet().pauseAutoRefresh(true);
    // Room for the six entries is made beforehand, so the vector does not have to grow inside the
    // real-time scope.
    engine.m_log.reserve(16);
    {
        QV::RealTimeScope guard;
        engine.getPipes().reset(false);
        // A count of zero returns false and runs no pass. The expected log shows it too, since it
        // holds just the two rounds of the next call.
        EXPECT_FALSE(engine.putAudio(engine.getPipes(), 0, 0, nullptr));
        engine.putAudio(engine.getPipes(), 0, 2, nullptr);
    }
    const std::vector<std::string> expected = {"pre 2902", "engine", "post", "pre 2902", "engine", "post"};
    EXPECT_EQ(engine.m_log, expected);
    // One call for each of the two blocks, and none for the call with no blocks.
    EXPECT_EQ(engine.m_runStopCalls, 2);
    engine.deinitEngine();
}

// Checks inside a block that a denormal result is flushed to zero.
class DenormalEngine : public TestEngine
{
public:
    void updateEnginePre(float) override
    {
        // Being volatile, the factor is read at run time, so the product is computed under the
        // floating-point mode of the block and not folded by the compiler.
        volatile float tiny = 1e-30f;
        m_product = tiny * 1e-10f; // 1e-40 is denormal
    }
    // Starts at a value the product cannot take, so a pass that never ran is not mistaken for a
    // flushed zero.
    float m_product = -1.0f;
};

TEST(EngineFrame, BlocksRenderWithDenormalsFlushedAndTheCallersModeComesBack)
{
    AppBaseDouble app;
    DenormalEngine engine;
    unsigned frames = 0;
    engine.initEngine(44100, frames, true, &app);
    engine.getDeckSet().pauseAutoRefresh(true);
    {
        QV::RealTimeScope guard;
        engine.getPipes().reset(false);
        engine.putAudio(engine.getPipes(), 0, 1, nullptr);
    }
    EXPECT_EQ(engine.m_product, 0.0f);
    // The same product, computed after the block on the same thread, must keep its denormal value:
    // the engine has to restore the mode it found.
    volatile float tiny = 1e-30f;
    EXPECT_GT(tiny * 1e-10f, 0.0f) << "outside the block, denormals are the caller's business";
    engine.deinitEngine();
}

TEST(EngineFrame, AFilledLoadSlotDropsNewerRequestsUntilTheMainThreadTakesIt)
{
    AppBaseDouble app;
    TestEngine engine;
    SmartPtr<ContentEntry> first = ContentEntry::create(&app, eContentEntryTypeTrack);
    SmartPtr<ContentEntry> second = ContentEntry::create(&app, eContentEntryTypeTrack);
    engine.setDeckLoadRequest(1, first);
    // Slot 1 still holds the first entry, so this request is dropped and does not replace it.
    engine.setDeckLoadRequest(1, second);
    engine.setDeckLoadRequest(4, second); // no such play deck
    // Fetching from an empty slot must not reach processLoadDeck.
    engine.fetchDeckLoadRequest(0);
    EXPECT_TRUE(engine.m_loads.empty());
    // The first fetch hands over the entry and empties the slot; the second finds nothing, which
    // is why one load is recorded and not two.
    engine.fetchDeckLoadRequest(1);
    engine.fetchDeckLoadRequest(1);
    ASSERT_EQ(engine.m_loads.size(), 1u);
    EXPECT_EQ(engine.m_loads[0].deck, 1u);
    EXPECT_EQ(engine.m_loads[0].entry, first);
    engine.fetchDeckLoadRequest(4);
    EXPECT_EQ(engine.m_loads.size(), 1u);
    // With the slot empty again, the entry that was dropped before is now accepted.
    engine.setDeckLoadRequest(1, second);
    engine.fetchDeckLoadRequest(1);
    ASSERT_EQ(engine.m_loads.size(), 2u);
    EXPECT_EQ(engine.m_loads[1].entry, second);
}

} // namespace
