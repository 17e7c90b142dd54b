// The automatic cross-fade, driven through the engine's blocks.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

namespace
{

using EngineCrossfadeTest = enginefixture::EngineTest;

TEST_F(EngineCrossfadeTest, AFadeSweepsTheFaderOverItsTimeAndEnds)
{
    // Both ends are set by hand: the sweep starts at 0 and runs to 255 over two seconds.
    ctl(engine::XFader)->setValue(0, 0);
    block();
    m_engine.setXFade(2.0f, 255);
    int target = 0;
    EXPECT_TRUE(m_engine.inXFade(target));
    EXPECT_EQ(target, 255);
    blocks(345); // one second: half way
    EXPECT_NEAR(ctl(engine::XFader)->getValue(0), 127, 2);
    // A block is 128 frames at 44.1 kHz, about 2.902 ms, so two seconds take about 689 blocks.
    // After 345 + 343 = 688 the fade is still running, and after 692 it is over.
    blocks(343);
    EXPECT_TRUE(m_engine.inXFade(target));
    blocks(4);
    EXPECT_FALSE(m_engine.inXFade(target));
    EXPECT_EQ(ctl(engine::XFader)->getValue(0), 255);
}

TEST_F(EngineCrossfadeTest, CutsDelaysAndStops)
{
    ctl(engine::XFader)->setValue(0, 200);
    m_engine.setXFade(0.0f, 0);
    block();
    EXPECT_EQ(ctl(engine::XFader)->getValue(0), 0);

    ctl(engine::XFader)->setValue(0, 100);
    // A negative time means wait, then jump: 1500 ms rounds to 517 blocks, so the fader still
    // holds after 515 and has cut to 30 by 518.
    m_engine.setXFade(-1.5f, 30);
    blocks(blocksFor(1500.0) - 2);
    EXPECT_EQ(ctl(engine::XFader)->getValue(0), 100) << "a delay holds the fader";
    blocks(3);
    EXPECT_EQ(ctl(engine::XFader)->getValue(0), 30);

    int target = 0;
    m_engine.setXFade(3.0f, 30);
    block();
    EXPECT_FALSE(m_engine.inXFade(target)) << "already on target";
    EXPECT_EQ(ctl(engine::XFader)->getValue(0), 30);

    m_engine.setXFade(1.0f, 230);
    blocks(100);
    const int reached = ctl(engine::XFader)->getValue(0);
    m_engine.stopXFade(true);
    blocks(10);
    EXPECT_EQ(ctl(engine::XFader)->getValue(0), reached);
    m_engine.setXFade(1.0f, 230);
    block();
    // Stopping with false jumps to the target at once, without another block; true left the fader
    // where it was.
    m_engine.stopXFade(false);
    EXPECT_EQ(ctl(engine::XFader)->getValue(0), 230);
    EXPECT_FALSE(m_engine.inXFade(target));
}

} // namespace
