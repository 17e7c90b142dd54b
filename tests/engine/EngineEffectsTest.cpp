// Effect selection with per-slot, per-effect memory of knobs and buttons.
#include "tests/engine/EngineFixture.h"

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
    EXPECT_EQ(deckSlot(0), (std::array<int, 8>{128, 128, 128, 128, 0, 0, 0, 0}));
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

} // namespace
