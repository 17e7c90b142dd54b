// Effect selection with per-slot, per-effect memory of knobs and buttons.
#include "tests/engine/EngineFixture.h"
#include "tests/support/EffectAudibility.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

class EngineEffectsTest : public enginefixture::EngineTest
{
protected:
    std::array<int, 8> deckSlot(int d)
    {
        std::array<int, 8> v{};
        for (unsigned i = 0; i < 4; ++i)
        {
            v[i] = ctl(engine::EffectKnob1 + i)->getValue(d);
            v[4 + i] = ctl(engine::EffectButton1 + i)->getValue(d);
        }
        return v;
    }
};

TEST_F(EngineEffectsTest, SelectingAnEffectRestoresItsRememberedKnobsAndButtons)
{
    block();
    ctl(engine::EffectSelect)->setValue(0, 2); // "Delay"
    block();
    EXPECT_EQ(deckSlot(0), (std::array<int, 8>{85, 128, 128, 128, 0, 0, 1, 0}));

    ctl(engine::EffectKnob1 + 1)->setValue(0, 200);
    ctl(engine::EffectButton4)->setValue(0, 1);
    block();
    ctl(engine::EffectSelect)->setValue(0, 3); // "Reverb"
    block();
    EXPECT_EQ(deckSlot(0), (std::array<int, 8>{128, 128, 128, 128, 1, 0, 0, 0}));
    ctl(engine::EffectSelect)->setValue(0, 2);
    block();
    EXPECT_EQ(deckSlot(0), (std::array<int, 8>{85, 200, 128, 128, 0, 0, 1, 0})) << "button 4 is not remembered";

    // Deck B keeps its own memory of the same effect.
    ctl(engine::EffectSelect)->setValue(1, 2);
    block();
    EXPECT_EQ(deckSlot(1), (std::array<int, 8>{85, 128, 128, 128, 0, 0, 1, 0}));

    ctl(engine::MasterEffectSelect)->setValue(0, 5); // "Stuttrix"
    block();
    EXPECT_EQ(ctl(engine::MasterEffectKnob1 + 1)->getValue(0), 64);
    EXPECT_EQ(ctl(engine::MasterEffectButton1 + 2)->getValue(0), 1);
}

TEST_F(EngineEffectsTest, SelectionSendsAllEightValuesInTheSamePass)
{
    block();
    ctl(engine::EffectSelect)->setValue(2, 1); // the current selection again
    ctl(engine::EffectSelect)->setDirty(2, Control::eDirtyEngine);
    block();
    for (unsigned i = 0; i < 4; ++i)
    {
        EXPECT_FALSE(ctl(engine::EffectKnob1 + i)->isDirty(2, Control::eDirtyEngine)) << "knob " << i;
        EXPECT_FALSE(ctl(engine::EffectButton1 + i)->isDirty(2, Control::eDirtyEngine)) << "button " << i;
    }
}

TEST_F(EngineEffectsTest, ANewDeckCountReselectsTheEffectsOfTheActiveDecks)
{
    block();
    m_engine.setDeckCount(4, false);
    EXPECT_FALSE(ctl(engine::MasterEffectSelect)->isDirty(0, Control::eDirtyEngine)) << "same count: nothing";
    m_engine.setDeckCount(2, false);
    EXPECT_TRUE(ctl(engine::MasterEffectSelect)->isDirty(0, Control::eDirtyEngine));
    EXPECT_TRUE(ctl(engine::EffectSelect)->isDirty(1, Control::eDirtyEngine));
    EXPECT_FALSE(ctl(engine::EffectSelect)->isDirty(2, Control::eDirtyEngine));
    block();
    EXPECT_FALSE(ctl(engine::EffectSelect)->isDirty(1, Control::eDirtyEngine));
}

// The application switches the effect slots on when the engine starts, and the control pass of
// that same block sends the selected effect's remembered knobs: they must reach the slot, whose
// buffer the mixer takes in that block too. Each effect is then heard at its start values once
// switched on ("On", or "Action" held for the slicer), in deck A's slot and in the master's.
TEST_F(EngineEffectsTest, EveryEffectIsHeardAtItsStartValuesOnceSwitchedOn)
{
    const std::filesystem::path track = m_dir / "bursts.wav";
    ASSERT_EQ(effecttest::makeBurstTrack(m_dir.path(), track, 90), "");
    loadTrack(0, track, 120.0f);
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    blocks(blocksFor(3000.0));
    const auto last = [&](double seconds)
    {
        const size_t n = size_t(seconds * effecttest::kRate);
        return effecttest::measure(m_master.left.data() + m_master.size() - n, n);
    };
    const effecttest::Measure without = last(2.0);
    ASSERT_LT(without.silent, 0.8);
    ASSERT_GT(without.silent, 0.5);

    struct Case
    {
        const char* name;
        int effect;
        unsigned button; // the button that makes it sound
    };
    const Case cases[] = {{"Filter X6", 0, 3}, {"Filter:92", 1, 3}, {"Delay", 2, 3},
                          {"Reverb", 3, 3},    {"Flanger", 4, 3},   {"Stuttrix", 5, 1}};
    for (const bool master : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (master ? " on the master" : " on deck A"));
            Control* select = ctl(master ? engine::MasterEffectSelect : engine::EffectSelect);
            Control* button = ctl((master ? engine::MasterEffectButton1 : engine::EffectButton1) + c.button);
            m_engine.enableAudioFX(false);
            block();
            select->setValue(0, c.effect);
            m_engine.enableAudioFX(true);
            blocks(blocksFor(500.0));
            button->setValue(0, 1);
            blocks(blocksFor(3000.0));
            const effecttest::Measure with = last(2.0);
            EXPECT_TRUE(effecttest::heard(without, with))
                << effecttest::describe(without, with);
            button->setValue(0, 0);
            select->setValue(0, 6);
            blocks(blocksFor(2000.0));
        }
    // "No FX" leaves the track as it is.
    const effecttest::Measure after = last(2.0);
    EXPECT_FALSE(effecttest::heard(without, after)) << effecttest::shapeChange(without, after);
}

} // namespace
