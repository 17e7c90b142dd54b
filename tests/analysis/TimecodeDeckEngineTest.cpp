/*
 * Checks how TLDeckEngine turns a producer's position and speed into deck moves: jump, bend the
 * speed, or leave the deck alone. Most tests replace process() with a script, so one block() call
 * feeds one chosen position and speed through the real processAudio(). The last two run the
 * engine's own producer on a synthesised carrier, with the test acting as the deck. Scripted
 * positions count from the start of the record, so the expected deck positions are lower by the
 * type-2 lead-in of 26000 ms. PositionProducer::staticInit() runs before an engine is built in
 * each test.
 */
#include "analysis/TLDeckEngine.h"
#include "tests/analysis/TimecodeSignal.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace
{
constexpr int c_iDeckBlock = 128;
// 128 samples at 44100 Hz last about 2.902 ms; the expected dead-reckoning steps and speed
// corrections are derived from this value.
constexpr double c_dBlockMs = 128.0 * 1000.0 / 44100.0;

// The engine over scripted producer blocks: each block reports the next queued position
// and speed, with the producer's state set by the test.
class ScriptedEngine : public TLDeckEngine
{
public:
    struct Step
    {
        double dPosition;
        double dSpeed;
    };

    void process(float* apBuffers[2], int iCount, double& dPosition, double& dSpeed) override
    {
        // An empty queue acts as a block without a position: -1.0 is the marker for that, and the
        // idle speed is still reported. Tests that care only about state can therefore call
        // block() without queuing anything.
        const Step step = m_steps.empty() ? Step{-1.0, m_dIdleSpeed} : m_steps.front();
        if (!m_steps.empty())
            m_steps.pop_front();
        dPosition = step.dPosition;
        dSpeed = step.dSpeed;
    }

    // One block; the returned position is the deck's own value when the engine leaves it.
    bool block(double dDeckPosition, double& dPosition, double& dSpeed)
    {
        std::vector<float> left(c_iDeckBlock, 0.0f), right(c_iDeckBlock, 0.0f);
        float* apBuffers[2] = {left.data(), right.data()};
        // Preloading the output with the deck position makes "no jump" visible: if processAudio()
        // does not write it, the caller gets its own deck position back.
        dPosition = dDeckPosition;
        return processAudio(apBuffers, c_iDeckBlock, c_dBlockMs, dDeckPosition, dPosition, dSpeed);
    }

    std::deque<Step> m_steps;
    double m_dIdleSpeed = 1.0;
};

// The caller owns the returned engine and wraps it in a unique_ptr. The locked state is forced
// after setStateOn(), because the scripted process() never changes the state and no block would
// reach lock by itself.
ScriptedEngine* lockedEngine()
{
    PositionProducer::staticInit();
    auto* pEngine = new ScriptedEngine;
    pEngine->setStateOn(false);
    pEngine->set_state(pp_state_locked);
    return pEngine;
}
} // namespace

TEST(TLDeckEngine, RecordLayouts)
{
    PositionProducer::staticInit();
    TLDeckEngine engine;
    struct Case
    {
        int iType;
        float fLeadIn;
        int iTotal, iMarkers, iDistance;
    };
    // The total is a value of its own, not markers times distance: type 720 expects 720 although
    // 15 * 60 is 900. Types 7 and 0 expect the same layout.
    for (const Case c :
         {Case{2, 26.0f, 900, 15, 60}, Case{3, 25.0f, 900, 15, 60}, Case{4, 26.0f, 900, 15, 60},
          Case{5, 16.0f, 300, 10, 30}, Case{6, 1.5f, 1380, 23, 60}, Case{720, 5.0f, 720, 15, 60},
          Case{7, 5.0f, 900, 15, 60}, Case{0, 5.0f, 900, 15, 60}})
    {
        engine.m_iRecordType = c.iType;
        EXPECT_EQ(c.fLeadIn, engine.getRecordLeadInTime()) << c.iType;
        EXPECT_EQ(c.iTotal, engine.getRecordTotalTime()) << c.iType;
        EXPECT_EQ(c.iMarkers, engine.getRecordMarkers()) << c.iType;
        EXPECT_EQ(c.iDistance, engine.getRecordMarkerDistance()) << c.iType;
    }
}

TEST(TLDeckEngine, EngineStateFollowsTheProducer)
{
    std::unique_ptr<ScriptedEngine> engine(lockedEngine());
    engine->setStateOff();
    double dPosition = 0.0, dSpeed = 0.0;
    EXPECT_FALSE(engine->block(0.0, dPosition, dSpeed));
    EXPECT_EQ(TLDeckEngine::eOff, engine->getEngineState());

    EXPECT_TRUE(engine->setStateOn(false));
    EXPECT_EQ(TLDeckEngine::eOnNoSignal, engine->getEngineState());
    struct Case
    {
        pp_state state;
        int iEngine;
        bool bFollowing;
    };
    // The queue stays empty, so these blocks carry no position. The locked row still returns true,
    // which shows that following depends on the producer's state and not on having a position. A
    // producer that is off under an engine that is on gives eOther; eOff above came from switching
    // off the engine itself.
    for (const Case c : {Case{pp_state_calibrating, TLDeckEngine::eSearching, false},
                         Case{pp_state_calibrating_wait, TLDeckEngine::eSearching, false},
                         Case{pp_state_on, TLDeckEngine::eOnNoSignal, false},
                         Case{pp_state_off, TLDeckEngine::eOther, false},
                         Case{pp_state_locked, TLDeckEngine::eFollowing, true}})
    {
        engine->set_state(c.state);
        EXPECT_EQ(c.bFollowing, engine->block(0.0, dPosition, dSpeed)) << c.state;
        EXPECT_EQ(c.iEngine, engine->getEngineState()) << c.state;
    }
}

TEST(TLDeckEngine, LeadInHoldsTheDeckAtZero)
{
    std::unique_ptr<ScriptedEngine> engine(lockedEngine());
    // 20000 - 26000 = -6000 ms, so 6 s of lead-in remain. The raw record position stays negative
    // while the clamped one is 0, and the deck is pulled from 5000 to 0.
    engine->m_steps = {{20000.0, 1.0}};
    double dPosition = 0.0, dSpeed = 0.0;
    ASSERT_TRUE(engine->block(5000.0, dPosition, dSpeed));
    EXPECT_EQ(-6000.0, engine->getRecordPosition()); // type 2: 26 s lead-in
    EXPECT_FLOAT_EQ(6.0f, engine->getLeadInRemaining());
    EXPECT_EQ(0.0, engine->getClampedPosition());
    EXPECT_EQ(0.0, dPosition);
}

TEST(TLDeckEngine, SmallErrorsBendTheSpeedLargeOnesJump)
{
    struct Case
    {
        double dRecord, dDeck, dSpeedIn;
        double dPositionOut, dSpeedOut;
    };
    // Expected speed change for a 2 ms error: the error as a share of the block length, times
    // 0.03, so 2 / 2.902 * 0.03 is about 0.0207. In the last row 0.001 ms gives only about
    // 0.00001, so the speed stays at 1.0.
    const double k = 2.0 / c_dBlockMs * 0.03;
    for (const Case c : {Case{100002.0, 100000.0, 1.0, 100000.0, 1.0 + k}, // corrected, no jump
                         Case{100002.6, 100000.0, 1.0, 100002.6, 1.0},     // 2.6 ms: jump
                         Case{100002.0, 100000.0, 0.2, 100000.0, 0.2},     // too slow to correct
                         Case{100000.001, 100000.0, 1.0, 100000.0, 1.0}})  // correction below 0.0001
    {
        // A new engine per row keeps the position and speed history of one case out of the next.
        std::unique_ptr<ScriptedEngine> engine(lockedEngine());
        engine->m_steps = {{c.dRecord + 26000.0, c.dSpeedIn}};
        double dPosition = 0.0, dSpeed = 0.0;
        ASSERT_TRUE(engine->block(c.dDeck, dPosition, dSpeed));
        EXPECT_NEAR(c.dPositionOut, dPosition, 1e-6) << c.dRecord << " " << c.dSpeedIn;
        EXPECT_NEAR(c.dSpeedOut, dSpeed, 1e-9) << c.dRecord << " " << c.dSpeedIn;
    }
}

TEST(TLDeckEngine, DeadReckoningLoopModeAndSpeedLimit)
{
    std::unique_ptr<ScriptedEngine> engine(lockedEngine());
    double dPosition = 0.0, dSpeed = 0.0;

    // Blocks without a position advance by the last speed.
    engine->m_steps = {{36000.0, 2.0}, {-1.0, 1.0}};
    engine->block(10000.0, dPosition, dSpeed);
    engine->block(10000.0, dPosition, dSpeed);
    // The first block sets 36000 - 26000 = 10000 at speed 2.0. The second has no position and
    // advances by that earlier 2.0, not by the 1.0 it reports itself, giving about 10005.8.
    EXPECT_NEAR(10000.0 + 2.0 * c_dBlockMs, engine->getRecordPosition(), 1e-9);

    // Loop mode folds the record position into the loop.
    engine->m_bLoopMode = true;
    engine->m_dLoopLength = 4000.0;
    engine->m_steps = {{36500.0, 1.0}};
    ASSERT_TRUE(engine->block(0.0, dPosition, dSpeed));
    // 36500 - 26000 = 10500, and two whole loops of 4000 taken off leave 2500.
    EXPECT_DOUBLE_EQ(2500.0, dPosition);

    // Relative mode never moves the deck.
    engine->m_bRelativeMode = true;
    engine->m_steps = {{90000.0, 20.0}};
    ASSERT_TRUE(engine->block(0.0, dPosition, dSpeed));
    EXPECT_EQ(0.0, dPosition);
    // The speed is limited to 15.9 in either direction, with the sign kept.
    EXPECT_EQ(15.9, dSpeed);
    engine->m_steps = {{90000.0, -20.0}};
    engine->block(0.0, dPosition, dSpeed);
    EXPECT_EQ(-15.9, dSpeed);
}

TEST(TLDeckEngine, SpeedAveragesOverTheRing)
{
    std::unique_ptr<ScriptedEngine> engine(lockedEngine());
    engine->m_bRelativeMode = true;
    double dPosition = 0.0, dSpeed = 0.0;
    // 32 blocks at 1.0 are followed by 32 at 2.0, so the change falls exactly between the two
    // averages. A fast window of 33 blocks would already drop to about 1.97, and a slow window
    // that took in one newer block would rise above 1.0.
    for (int i = 0; i < 64; ++i)
    {
        engine->m_steps = {{-1.0, i < 32 ? 1.0 : 2.0}};
        engine->block(0.0, dPosition, dSpeed);
    }
    EXPECT_DOUBLE_EQ(2.0, engine->getFastSpeedAverage());
    EXPECT_DOUBLE_EQ(1.0, engine->getSlowSpeedAverage()); // the 32 oldest of the last 64
}

TEST(TLDeckEngine, ScopeRecordsTheInputEvenWhenOff)
{
    PositionProducer::staticInit();
    TLDeckEngine engine;
    engine.m_bScopeEnabled = true;
    std::vector<float> left = {0.5f, -1.0f, 2.0f}, right = {0.0f, 1.0f, -3.0f};
    float* apBuffers[2] = {left.data(), right.data()};
    double dPosition = 0.0, dSpeed = 0.0;
    EXPECT_FALSE(engine.processAudio(apBuffers, 3, 1.0, 0.0, dPosition, dSpeed));
    // Full scale is 127, and 0.5 * 127 = 63.5 is cut to 63, not rounded up.
    EXPECT_EQ(63, engine.getScope(0)[0]);
    EXPECT_EQ(-127, engine.getScope(0)[1]);
    EXPECT_EQ(127, engine.getScope(0)[2]); // beyond full scale: clamped, not wrapped
    EXPECT_EQ(127, engine.getScope(1)[1]);
    EXPECT_EQ(-127, engine.getScope(1)[2]);
    EXPECT_EQ(3, engine.getScopeIndex());
}

TEST(TLDeckEngine, FollowsASynthesisedRecord)
{
    PositionProducer::staticInit();
    TLDeckEngine engine;
    engine.setStateOn(false);
    // 60 s into a type-2 record: 34 s past its 26 s lead-in.
    timecodesignal::Generator gen(60.0 * 2400.0);
    double dDeck = 0.0;
    int iJumps = 0;
    bool bFollowing = false;
    for (int b = 0; b < 4 * 44100 / c_iDeckBlock; ++b)
    {
        std::vector<float> left, right;
        gen.render(c_iDeckBlock, 1.0, left, right);
        float* apBuffers[2] = {left.data(), right.data()};
        // Reset to -1 for each block, so a value of 0 or more afterwards can only be a jump
        // written by the engine.
        double dPosition = -1.0, dSpeed = 0.0;
        bFollowing = engine.processAudio(apBuffers, c_iDeckBlock, c_dBlockMs, dDeck, dPosition, dSpeed);
        if (!bFollowing)
            continue;
        if (dPosition >= 0.0)
        {
            dDeck = dPosition;
            ++iJumps;
        }
        // The test plays the deck's part: it takes a jump first, then advances by one block at the
        // returned speed. The deck then stands at the end of the block, where the generator also
        // stands after render(), so the two can be compared after the loop. Until the engine
        // follows, the deck waits at 0.
        dDeck += c_dBlockMs * dSpeed;
    }
    ASSERT_TRUE(bFollowing);
    EXPECT_EQ(TLDeckEngine::eFollowing, engine.getEngineState());
    EXPECT_TRUE(engine.isPositionKnown());
    EXPECT_EQ(1, iJumps); // one jump onto the record, then speed corrections only
    EXPECT_NEAR(gen.positionMs() - 26000.0, dDeck, 2.5);
    EXPECT_NEAR(1.0, engine.getSlowSpeedAverage(), 0.01);
}

TEST(TLDeckEngine, SkiplessModeHoldsTheSpeedThroughALift)
{
    PositionProducer::staticInit();
    TLDeckEngine::s_bSkiplessContinuePlay = true;
    TLDeckEngine engine;
    engine.m_bSkiplessMode = true;
    engine.setStateOn(false);
    timecodesignal::Generator gen(100.0 * 2400.0);
    double dPosition = -1.0, dSpeed = 0.0;
    // Keeps dPosition and dSpeed of the last block for the checks after each run. The deck
    // position passed in stays 0 while the record is some 74 s past its lead-in, a gap that would
    // call for a jump outside skipless mode.
    auto run = [&](timecodesignal::Generator& g, double dSeconds)
    {
        for (int b = 0; b < static_cast<int>(dSeconds * 44100 / c_iDeckBlock); ++b)
        {
            std::vector<float> left, right;
            g.render(c_iDeckBlock, 1.0, left, right);
            float* apBuffers[2] = {left.data(), right.data()};
            dPosition = -1.0;
            engine.processAudio(apBuffers, c_iDeckBlock, c_dBlockMs, 0.0, dPosition, dSpeed);
        }
    };
    run(gen, 3.0);
    ASSERT_EQ(TLDeckEngine::eFollowing, engine.getEngineState());
    EXPECT_EQ(-1.0, dPosition); // skipless: never a jump
    // True while the carrier is still playing and before the silence below, so this does not by
    // itself mean that the signal has gone.
    EXPECT_TRUE(engine.isNeedleUpInSkipless());

    timecodesignal::Options silent;
    silent.fAmplitude = 0.0f;
    timecodesignal::Generator quiet(0, silent);
    run(quiet, 0.2);
    // A lift is kept separately for index 0 and index 1, and fetching clears it: the second read
    // of 0 is false while 1 still holds its own.
    EXPECT_TRUE(engine.fetchNeedleLifted(0));
    EXPECT_FALSE(engine.fetchNeedleLifted(0));
    EXPECT_TRUE(engine.fetchNeedleLifted(1));
    EXPECT_NEAR(1.0, dSpeed, 0.02); // the held slow average keeps the deck going
    // The flag is static and so shared by all engines in the process; it goes back to false for
    // the tests that run later.
    TLDeckEngine::s_bSkiplessContinuePlay = false;
}
