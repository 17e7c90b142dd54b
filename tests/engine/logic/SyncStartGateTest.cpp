// The sync start's gate block by block against a master at 120 BPM and a deck standing a part of a
// beat off it: the block it lets the deck start in, whichever blocks could read the beat.
#include "engine/logic/SyncStartGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

using engine::SyncStartGate;
using Reading = engine::sync::MasterClock::SyncReading;

constexpr float kBpm = 120.0f;
constexpr float kBlockMs = 256.0f * 1000.0f / 44100.0f;
constexpr float kStep = kBpm / 60000.0f * kBlockMs; // the master's beat per block

// The deck's phase difference to the master in block k: the master moves on, the deck stands.
float phaseAt(float start, int k)
{
    float d = start - kStep * float(k);
    return d - std::round(d);
}

struct Start
{
    int startBlock = -1;
    float tempo = 0.0f;
};

// Blocks until the gate lets the deck start (or 2,000 blocks). readable(k) says whether block k
// can read the beat; coming(k) whether the master is still coming up; known(k) whether the deck's
// own tempo is known.
Start run(float start, const std::function<bool(int)>& readable, const std::function<bool(int)>& coming,
        const std::function<bool(int)>& known)
{
    SyncStartGate gate;
    gate.begin();
    for (int k = 0; k < 2000; ++k)
    {
        const Reading reading = coming(k) ? Reading::Coming : readable(k) ? Reading::Ready : Reading::TempoOnly;
        const float bpm = reading == Reading::Coming ? -1.0f : kBpm;
        const float phase = reading == Reading::Ready ? phaseAt(start, k) : 0.0f;
        if (!gate.hold(reading, known(k), bpm, phase, kBlockMs))
            return {k, gate.tempo()};
    }
    return {};
}

const auto always = [](int) { return true; };
const auto never = [](int) { return false; };

// The block nearest the beat: the first whose difference lies within the gate's window.
int beatBlock(float start, int from = 0)
{
    for (int k = from;; ++k)
        if (std::fabs(phaseAt(start, k)) < 0.6f * kStep)
            return k;
}

TEST(SyncStartGate, StartsTheDeckOnTheMastersBeatWhicheverBlocksCanReadIt)
{
    struct Case
    {
        const char* what;
        std::function<bool(int)> readable;
    };
    // On a busy machine the master's read-ahead holds its beat detector through most blocks,
    // often through the very block at the beat.
    const Case cases[] = {
        {"every block", always},
        {"one block in five", [](int k) { return k % 5 == 0; }},
        {"one block in seventeen", [](int k) { return k % 17 == 3; }},
        {"only the first", [](int k) { return k == 0; }},
    };
    for (const Case& c : cases)
        for (const float start : {0.05f, 0.2f, 0.45f, -0.3f, -0.49f})
        {
            SCOPED_TRACE(testing::Message() << c.what << ", the deck " << start << " of a beat off");
            const Start r = run(start, c.readable, never, always);
            EXPECT_EQ(r.startBlock, beatBlock(start));
            EXPECT_EQ(r.tempo, kBpm) << "the deck takes its master's tempo";
        }
}

TEST(SyncStartGate, WaitsAWhileForAMasterThatCannotGiveABeatYet)
{
    const int waitBlocks = int(std::ceil(SyncStartGate::c_maxWaitMs / kBlockMs));
    struct Case
    {
        const char* what;
        std::function<bool(int)> readable, coming, known;
        int startBlock;
        float tempo;
    };
    const int up = 100; // the block from which on the master gives its beat, or the deck its tempo
    const Case cases[] = {
        {"a beat never read", never, never, always, waitBlocks - 1, 0.0f},
        {"a master coming up for good", always, always, always, waitBlocks - 1, 0.0f},
        {"a master coming up for a while", always, [](int k) { return k < up; }, always, beatBlock(0.3f, up), kBpm},
        {"the deck's own tempo found late", always, never, [](int k) { return k >= up; }, beatBlock(0.3f, up), kBpm},
        {"its tempo found late, the beat then read once", [](int k) { return k == up; }, never,
         [](int k) { return k >= up; }, beatBlock(0.3f, up), kBpm},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Start r = run(0.3f, c.readable, c.coming, c.known);
        EXPECT_EQ(r.startBlock, c.startBlock);
        EXPECT_EQ(r.tempo, c.tempo);
    }
}

TEST(SyncStartGate, StartsAtOnceWithoutASource)
{
    SyncStartGate gate;
    gate.begin();
    EXPECT_FALSE(gate.hold(Reading::None, true, -1.0f, 0.0f, kBlockMs));
    EXPECT_EQ(gate.tempo(), 0.0f);
}

} // namespace
