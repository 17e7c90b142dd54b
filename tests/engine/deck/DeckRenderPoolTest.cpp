// The decks rendered on the worker pool: every job once per block whatever the number of
// workers, blocks spread only while they are heavy, and a deck set that renders on workers gives exactly the samples of one that renders
// every deck on the audio thread. Every block runs under the real-time guard, which the workers
// carry as well.
#include "tests/engine/deck/DeckSetFixture.h"

#include "dsp/src/DenormalGuard.h"
#include "engine/deck/DeckRenderPool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>

namespace
{

using decksetfixture::kBlock;
using engine::deck::DeckRenderPool;
using engine::deck::MixerDeck;

TEST(DeckRenderPoolTest, EveryJobRunsOnceABlockWithAnyNumberOfWorkers)
{
    // Blocks of one to five jobs, and blocks of more jobs than the pool hands out.
    constexpr unsigned c_most = DeckRenderPool::c_maxJobs + 3;
    struct Counts
    {
        std::array<std::atomic<int>, c_most> calls{};
        std::atomic<bool> wrongThread{false};
    };
    for (unsigned workers : {0u, 1u, 4u})
    {
        DeckRenderPool pool;
        pool.setSpread(DeckRenderPool::Spread::Always);
        const unsigned started = pool.start(workers, 70);
        EXPECT_EQ(started, workers);
        Counts counts;
        for (unsigned block = 0; block < 2000; ++block)
        {
            const unsigned jobs = block % 6 == 5 ? c_most : 1 + block % 6;
            {
                QV::RealTimeScope guard;
                pool.run(
                    jobs,
                    [](void* context, unsigned job)
                    {
                        auto& c = *static_cast<Counts*>(context);
                        if (!QV::RealTimeScope::isInside())
                            c.wrongThread = true;
                        c.calls[job].fetch_add(1);
                    },
                    &counts, 0.003);
            }
            for (unsigned j = 0; j < c_most; ++j)
                ASSERT_EQ(counts.calls[j].exchange(0), j < jobs ? 1 : 0) << workers << " workers, block " << block;
        }
        EXPECT_FALSE(counts.wrongThread) << "a job ran outside the real-time guard";
        pool.stop();
        EXPECT_EQ(pool.getWorkers(), 0u);
    }
    // A machine with one core renders on the audio thread alone; five decks take four helpers
    // where there are five cores or more.
    EXPECT_LE(DeckRenderPool::workersFor(MixerDeck::c_iDecks), unsigned(MixerDeck::c_iDecks) - 1);
    EXPECT_LE(DeckRenderPool::workersFor(MixerDeck::c_iDecks) + 1, std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(DeckRenderPool::workersFor(1), 0u);
}

// Light blocks render on the calling thread, and the workers take part only while the jobs are
// a heavy share of the period, with room between the two bounds so a load near one does not flip.
TEST(DeckRenderPoolTest, BlocksAreSpreadOnlyWhileTheJobsAreAHeavyLoad)
{
    DeckRenderPool pool;
    if (pool.start(2, 70) == 0)
        GTEST_SKIP() << "no worker thread could start";
    struct Load
    {
        std::chrono::microseconds each{0};
        std::thread::id caller;
        std::atomic<bool> elsewhere{false};
    } load;
    load.caller = std::this_thread::get_id();
    // Four jobs of a known length against a 10 ms period.
    const auto blocks = [&](std::chrono::microseconds each, int count)
    {
        load.each = each;
        for (int b = 0; b < count; ++b)
        {
            load.elsewhere = false;
            QV::RealTimeScope guard;
            pool.run(
                4,
                [](void* context, unsigned)
                {
                    auto& l = *static_cast<Load*>(context);
                    if (std::this_thread::get_id() != l.caller)
                        l.elsewhere = true;
                    const auto end = std::chrono::steady_clock::now() + l.each;
                    while (std::chrono::steady_clock::now() < end)
                    {
                    }
                },
                &load, 0.010);
        }
    };
    blocks(std::chrono::microseconds(20), 300); // 0.8 % of the period
    EXPECT_FALSE(pool.isSpreading());
    EXPECT_FALSE(load.elsewhere) << "a light block went to the workers";
    blocks(std::chrono::microseconds(1500), 300); // 60 %
    EXPECT_TRUE(pool.isSpreading());
    blocks(std::chrono::microseconds(20), 300);
    EXPECT_FALSE(pool.isSpreading()) << "the load fell, the workers went on";
}

// Jobs that each hold their thread until all of a block's jobs have begun, so that every job of
// the block runs on a thread of its own.
struct Meeting
{
    std::atomic<unsigned> begun{0};
    std::atomic<bool> missed{false};

    // Bounded, so that a fault fails the test instead of hanging it.
    void arrive(unsigned jobs)
    {
        begun.fetch_add(1);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (begun.load() < jobs && std::chrono::steady_clock::now() < giveUp)
        {
        }
        if (begun.load() < jobs)
            missed = true;
    }
};

// Workers sleep until a block wakes them: a block reaches every one of them whether it comes back
// to back, while they are going to sleep or long after, the audio thread waking the first and each
// worker the next ones. Every job holds its thread until all five have begun, so no thread can
// take two of them and a worker left asleep would never end the block's jobs.
TEST(DeckRenderPoolTest, EveryWorkerTakesPartWhateverThePauseBeforeTheBlock)
{
    constexpr unsigned c_jobs = 5;
    DeckRenderPool pool;
    pool.setSpread(DeckRenderPool::Spread::Always);
    if (pool.start(c_jobs - 1, 70) != c_jobs - 1)
        GTEST_SKIP() << "not every worker thread could start";
    Meeting meeting;
    // Back to back (the workers still on their way to sleep); a pause near the 3 ms period; well past it.
    for (const auto gap : {std::chrono::milliseconds(0), std::chrono::milliseconds(2), std::chrono::milliseconds(60)})
    {
        for (int block = 0; block < 20; ++block)
        {
            std::this_thread::sleep_for(gap);
            meeting.begun = 0;
            {
                QV::RealTimeScope guard;
                pool.run(
                    c_jobs,
                    [](void* context, unsigned) { static_cast<Meeting*>(context)->arrive(c_jobs); },
                    &meeting, 0.003);
            }
            ASSERT_FALSE(meeting.missed) << "a worker missed a block after a pause of " << gap.count() << " ms";
        }
    }
}

// A worker done with its own deck takes one of the audio thread's only while the audio thread has
// another left: the last one, taken while the audio thread is still on the one before, would only
// leave it spinning. Job 0, on the calling thread, holds it until a worker has done what the case
// looks at (bounded, so that a fault fails the test instead of hanging it).
TEST(DeckRenderPoolTest, AWorkerLeavesTheAudioThreadItsLastDeck)
{
    DeckRenderPool pool;
    pool.setSpread(DeckRenderPool::Spread::Always);
    if (pool.start(1, 70) != 1)
        GTEST_SKIP() << "no worker thread could start";
    struct Case
    {
        std::thread::id caller;
        unsigned jobs = 0;
        std::atomic<bool> firstBegun{false};
        std::atomic<bool> workerDone{false};
        std::atomic<bool> lastBegun{false};
        std::atomic<bool> lastOnCaller{false};
        std::atomic<bool> timedOut{false};
    } c;
    c.caller = std::this_thread::get_id();
    const auto render = [](void* context, unsigned job)
    {
        auto& k = *static_cast<Case*>(context);
        const bool onCaller = std::this_thread::get_id() == k.caller;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        if (job == k.jobs - 1)
        {
            k.lastOnCaller = onCaller;
            k.lastBegun = true;
        }
        // The worker's own job ends only once the audio thread is on its first, as a deck's
        // would: one that ended before would find that job still free as well.
        if (job == 1)
        {
            while (!k.firstBegun && std::chrono::steady_clock::now() < giveUp)
            {
            }
            k.workerDone = true;
        }
        if (job != 0)
            return;
        k.firstBegun = true;
        // Three jobs: the worker's and one each for the audio thread, which stays in job 0 while
        // the worker could take job 2. Four: two left to the audio thread, the far one the worker's.
        if (k.jobs == 3)
        {
            while (!k.workerDone && std::chrono::steady_clock::now() < giveUp)
            {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        else
            while (!k.lastBegun && std::chrono::steady_clock::now() < giveUp)
            {
            }
        if (std::chrono::steady_clock::now() >= giveUp)
            k.timedOut = true;
    };
    for (const unsigned jobs : {3u, 4u})
    {
        for (int block = 0; block < 10; ++block)
        {
            c.jobs = jobs;
            c.firstBegun = false;
            c.workerDone = false;
            c.lastBegun = false;
            c.lastOnCaller = false;
            {
                QV::RealTimeScope guard;
                pool.run(jobs, render, &c, 0.003);
            }
            ASSERT_FALSE(c.timedOut) << jobs << " jobs, block " << block;
            EXPECT_EQ(c.lastOnCaller.load(), jobs == 3) << jobs << " jobs, block " << block;
        }
    }
}

// The workers compute in the float mode of the thread that hands out the block: a deck rendered
// on a worker flushes denormals exactly when the audio thread does, and so sounds the same. Every
// job holds its thread until all five have begun, so each block has one job on every thread.
TEST(DeckRenderPoolTest, TheWorkersTakeTheFloatModeOfTheBlocksThread)
{
    constexpr unsigned c_jobs = 5;
    DeckRenderPool pool;
    pool.setSpread(DeckRenderPool::Spread::Always);
    if (pool.start(c_jobs - 1, 70) != c_jobs - 1)
        GTEST_SKIP() << "not every worker thread could start";
    struct Floats : Meeting
    {
        std::array<float, c_jobs> product{};
    } floats;
    const auto render = [](void* context, unsigned job)
    {
        auto& f = *static_cast<Floats*>(context);
        // The smallest normal float halved: a denormal, or zero where denormals are flushed.
        volatile float tiny = std::numeric_limits<float>::min();
        f.product[job] = tiny * 0.5f;
        f.arrive(c_jobs);
    };
    for (const bool flushing : {true, false, true})
    {
        for (int block = 0; block < 10; ++block)
        {
            floats.begun = 0;
            {
                std::optional<QV::DSP::DenormalGuard> guard;
                if (flushing)
                    guard.emplace();
                QV::RealTimeScope scope;
                pool.run(c_jobs, render, &floats, 0.003);
            }
            ASSERT_FALSE(floats.missed);
            for (unsigned j = 0; j < c_jobs; ++j)
                ASSERT_EQ(floats.product[j] == 0.0f, flushing)
                    << "job " << j << ", block " << block << (flushing ? ", flushing" : ", not flushing");
        }
    }
}

class DeckRenderSetTest : public decksetfixture::DeckSetTest
{
protected:
    // The tracks of both sets, made once: sox dithers at random, so a track made again is not the
    // same track.
    void makeTracks()
    {
        static const char* const tones[] = {"220", "330", "550", "770", "990"};
        for (int d = 0; d < MixerDeck::c_iDecks; ++d)
            m_tracks[d] = makeWav("render" + std::to_string(d) + ".wav", 3.0, {"sine", tones[d], "vol", "0.3"});
    }

    // Loads the tracks into a set, starts its play decks under key lock at tempo 1.05, and plays
    // the preview deck beside them.
    void prepare(MixerDeck& set, decksetfixture::LoadCounter& loads, unsigned& loadCount)
    {
        for (int d = 0; d < MixerDeck::c_iDecks; ++d)
        {
            ASSERT_TRUE(set.loadDeck(d, track(m_tracks[d]), 0.0f, 0.0f, false, false));
            set.refreshAudio(true);
            ASSERT_TRUE(loads.waitFor(++loadCount));
            engine::deck::AudioDeckBase* deck = set.getDeck(d);
            deck->enableTimeStretch(true);
            deck->setTimeStretchFactor(1.0f / 1.05f);
            deck->setPitch(1.05f);
            deck->start();
        }
        for (int d = 0; d < MixerDeck::c_iPlayDecks; ++d)
            set.getMixer().setControl(engine::mixer::AudioMixer::DeckVolume, d, 1.0f);
        // Each refresh reads some 240 ms ahead: the whole of every track is then in its cache, in
        // both sets alike, however the loads and the refreshes met on the way.
        for (int i = 0; i < 40; ++i)
            set.refreshAudio(true);
    }

    // The master pair of one block.
    static void render(MixerDeck& set, engine::mixer::AudioPipes& pipes, AudioWave& left, AudioWave& right)
    {
        float* lines[8] = {};
        QV::RealTimeScope guard;
        pipes.reset(false);
        set.putAudio(pipes, 0, lines);
        pipes.flushStereo(1, left, right, 1u);
        pipes.m_dDeviceTime += pipes.getBlockDuration();
    }

    std::array<std::filesystem::path, MixerDeck::c_iDecks> m_tracks;
};

TEST_F(DeckRenderSetTest, FiveDecksUnderKeyLockSoundTheSameOnWorkersAsOnOneThread)
{
    engine::mixer::AudioPipes serialPipes{44100, kBlock, 4};
    MixerDeck serial;
    decksetfixture::LoadCounter serialLoads;
    unsigned serialCount = 0;
    serial.addCallbackSink(&serialLoads);
    serial.init(&m_beat, serialPipes, 4);
    serial.pauseAutoRefresh(true);
    EXPECT_EQ(serial.setRenderWorkers(0), 0u);
    EXPECT_EQ(m_set.setRenderWorkers(4), 4u);
    m_set.setRenderSpread(DeckRenderPool::Spread::Always);

    makeTracks();
    prepare(m_set, m_loads, m_loadCount);
    prepare(serial, serialLoads, serialCount);
    AudioWave left, right;
    left.create(kBlock, 44100), left.setSize(kBlock);
    right.create(kBlock, 44100), right.setSize(kBlock);
    float loudest = 0.0f;
    for (unsigned block = 0; block < 300; ++block)
    {
        render(m_set, m_pipes, m_outLeft, m_outRight);
        render(serial, serialPipes, left, right);
        for (unsigned i = 0; i < kBlock; ++i)
        {
            ASSERT_EQ(m_outLeft.getData()[i], left.getData()[i]) << "block " << block << ", sample " << i;
            ASSERT_EQ(m_outRight.getData()[i], right.getData()[i]) << "block " << block << ", sample " << i;
            loudest = std::max(loudest, std::fabs(left.getData()[i]));
        }
    }
    EXPECT_GT(loudest, 0.05f) << "the decks were silent: nothing was compared";
    serial.deinit();
    serial.removeCallbackSink(&serialLoads);
}

} // namespace
