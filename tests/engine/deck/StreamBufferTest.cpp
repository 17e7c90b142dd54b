#include "foundation/RealTimeScope.h"

#include "engine/deck/StreamBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using engine::deck::StreamBuffer;

namespace
{

// A cache of 8,192 frames (16 blocks of 512) over a track of 100 blocks whose frame f holds f.
class StreamBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_cache.allocBuffer(8192);
        m_cache.init(44100, 512, 100, 0.5f);
    }

    // Decodes and publishes what the cache plans, as the read-ahead does.
    int refresh(int minBlocks = 8, int maxBlocks = 16)
    {
        int start = -1;
        unsigned count = 0;
        m_cache.lockRefresh(&start, &count, minBlocks, maxBlocks);
        std::vector<float> l(512), r(512);
        for (unsigned b = 0; b < count; ++b)
        {
            for (unsigned i = 0; i < 512; ++i)
                l[i] = r[i] = static_cast<float>((start + b) * 512 + i);
            m_cache.refreshFrame(start + static_cast<int>(b), l.data(), r.data());
        }
        if (count)
            m_cache.commitRefresh(static_cast<int>(count));
        return static_cast<int>(count);
    }

    bool fetch(unsigned n, std::vector<float>& out, unsigned* delivered)
    {
        out.assign(n, -1.0f);
        std::vector<float> right(n);
        QV::RealTimeScope guard;
        return m_cache.fetchPlayData(n, out.data(), right.data(), delivered);
    }

    StreamBuffer m_cache;
};

TEST_F(StreamBufferTest, AnEmptyWindowPlaysSilenceAndMovesOnWithoutInvalidating)
{
    m_cache.validate(0xffffffffu);
    std::vector<float> out;
    unsigned delivered = 99;
    EXPECT_FALSE(fetch(300, out, &delivered));
    EXPECT_EQ(delivered, 0u);
    EXPECT_EQ(out, std::vector<float>(300, 0.0f));
    EXPECT_EQ(m_cache.getPlayPos(), 300u);
    EXPECT_EQ(m_cache.getInvalidMask(), 0u);
}

TEST_F(StreamBufferTest, ReadsForwardAndBackwardFromTheWindow)
{
    EXPECT_EQ(refresh(), 8); // a restart plans half the ring ahead
    std::vector<float> out;
    unsigned delivered = 0;
    m_cache.setPlayPosition(1000);
    fetch(4, out, &delivered);
    EXPECT_EQ(out, (std::vector<float>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(m_cache.getInvalidMask(), 0xffffffffu);
    m_cache.setPlayDirection(true);
    fetch(3, out, &delivered);
    EXPECT_EQ(out, (std::vector<float>{1004, 1003, 1002}));
    std::vector<float> ahead(2), right(2);
    m_cache.aheadPlayData(-100, 2, ahead.data(), right.data(), nullptr);
    EXPECT_EQ(ahead, (std::vector<float>{901, 900}));
    EXPECT_EQ(m_cache.getPlayPos(), 1001u);
}

TEST_F(StreamBufferTest, TheEndAndTheStartOfTheTrackHoldThePosition)
{
    std::vector<float> out;
    m_cache.setPlayPosition(100 * 512);
    EXPECT_TRUE(fetch(0, out, nullptr));
    EXPECT_TRUE(fetch(10, out, nullptr));
    EXPECT_EQ(m_cache.getPlayPos(), 100u * 512);
    m_cache.setPlayPosition(0);
    m_cache.setPlayDirection(true);
    EXPECT_FALSE(fetch(10, out, nullptr));
    EXPECT_EQ(m_cache.getPlayPos(), 0u);
    EXPECT_EQ(out, std::vector<float>(10, 0.0f));
}

TEST_F(StreamBufferTest, PlanningRestartsExtendsBatchesAndCutsAtTheEnds)
{
    int start = 0;
    unsigned count = 0;
    struct Case
    {
        const char* what;
        unsigned playPos;
        bool reverse;
        int minBlocks, maxBlocks;
        int start;
        unsigned count;
    };
    m_cache.setRatio(1.0f); // ahead = the whole capacity of 16 blocks
    const Case cases[] = {
        {"restart a quarter of the maximum before the play block", 40 * 512, false, 8, 16, 36, 16},
        {"the window's end counts as inside: extended", 52 * 512, false, 8, 16, 52, 16},
        {"7 wanted with a minimum of 8: none", 59 * 512, false, 8, 16, -1, 0},
        {"10 wanted with a minimum of 8: 10", 62 * 512, false, 8, 16, 68, 10},
        {"cut to the track's end even below the minimum", 97 * 512, false, 8, 16, 93, 7},
        {"reverse restart after the play block, extending below it", 20 * 512, true, 8, 8, 14, 8},
        {"reverse at the track's start is cut to the blocks below the window", 1 * 512, true, 8, 8, 0, 3},
    };
    for (const Case& c : cases)
    {
        m_cache.setPlayPosition(c.playPos);
        m_cache.setPlayDirection(c.reverse);
        m_cache.lockRefresh(&start, &count, c.minBlocks, c.maxBlocks);
        EXPECT_EQ(start, c.start) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        if (count)
            m_cache.commitRefresh(static_cast<int>(count));
    }
}

TEST_F(StreamBufferTest, AllocatingTheSameSizeKeepsTheRing)
{
    refresh();
    m_cache.allocBuffer(8192);
    std::vector<float> out;
    fetch(2, out, nullptr);
    EXPECT_EQ(out, (std::vector<float>{0, 1}));
}

// A new ring holds nothing yet: the frames cached in the old one, and a refresh under way while it
// was replaced, are gone, while the track's format, the play position and the direction stay.
TEST_F(StreamBufferTest, ANewRingForgetsWhatWasCachedAndKeepsThePlace)
{
    ASSERT_GT(refresh(), 0);
    m_cache.setPlayPosition(3 * 512 + 7);
    int start = -1;
    unsigned count = 0;
    m_cache.lockRefresh(&start, &count, 1, 16);
    m_cache.allocBuffer(16384);
    m_cache.commitRefresh(static_cast<int>(count));
    unsigned first = 1, end = 1;
    m_cache.getCachedArea(first, end);
    EXPECT_EQ(first, end) << "the window still claims frames of the old ring";
    EXPECT_EQ(m_cache.getPlayPos(), 3u * 512 + 7);
    EXPECT_EQ(m_cache.getBlockFrames(), 512u);
    EXPECT_EQ(m_cache.getNumBlocks(), 100u);

    std::vector<float> out;
    unsigned delivered = 99;
    fetch(4, out, &delivered);
    EXPECT_EQ(delivered, 0u);
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
    EXPECT_GT(refresh(), 0) << "the read-ahead fills the new ring from the play position";
    fetch(2, out, &delivered);
    EXPECT_EQ(out, (std::vector<float>{3 * 512 + 11, 3 * 512 + 12}));

    m_cache.setPlayDirection(true);
    m_cache.freeBuffer();
    m_cache.getCachedArea(first, end);
    EXPECT_EQ(first, end);
    EXPECT_TRUE(m_cache.isReverse());
}

TEST_F(StreamBufferTest, PreviewEnvelope)
{
    signed char bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(m_cache.getSamplePreview(0, 0.0, bytes, 0, 1), 0.0f);
    EXPECT_EQ(m_cache.getSamplePreview(0, 0.0, bytes, 2, 0), 0.0f);
    EXPECT_EQ(bytes[0], 9);

    std::vector<float> loud(512, 1.5f), quiet(512, -0.25f);
    int start = 0;
    unsigned count = 0;
    m_cache.lockRefresh(&start, &count, 1, 2);
    ASSERT_EQ(start, 0);
    m_cache.refreshFrame(0, loud.data(), loud.data());
    m_cache.refreshFrame(1, quiet.data(), quiet.data());
    m_cache.commitRefresh(2);
    // Cell 0 holds frame 0 only; cell 1 the envelope up to frame 512.
    EXPECT_FLOAT_EQ(m_cache.getSamplePreview(0, 0.0, bytes, 2, 1), 2 * 11.609977f);
    // Minimum first, then maximum; a mono value of 1.5 stores 127.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 127);
    EXPECT_EQ(bytes[2], -32);
    EXPECT_EQ(bytes[3], 127);
    signed char outside[2] = {5, 5};
    m_cache.getSamplePreview(0, 1000.0, outside, 1, 1);
    EXPECT_EQ(outside[0], 5); // not cached: the caller's bytes stay
    // A window from one and a half columns before the track's start: the column wholly before it
    // is left alone, the track's first cell comes next.
    signed char early[6] = {9, 9, 9, 9, 9, 9};
    m_cache.getSamplePreview(0, -1.5 * 11.609977, early, 3, 1);
    EXPECT_EQ(std::vector<signed char>(early, early + 6), (std::vector<signed char>{9, 9, 0, 127, -32, 127}));
}

// The read-ahead refreshes on its own thread while the audio thread plays forward and now and then
// jumps back into the oldest cached blocks, which a refresh gives up: every frame the audio thread
// takes from the cache is the frame of its position, never one a refresh wrote over it.
TEST_F(StreamBufferTest, FramesTakenWhileTheReadAheadRefreshesAreThoseOfTheirPositions)
{
    constexpr unsigned c_blocks = 4000;
    m_cache.init(44100, 512, c_blocks, 0.75f);
    std::atomic<bool> stop{false};
    std::thread readAhead(
        [&]
        {
            while (!stop)
                if (refresh(1, 16) == 0)
                    std::this_thread::yield();
        });
    std::vector<float> l(256), r(256);
    bool right = true;
    unsigned taken = 0;
    for (int i = 0; i < 100000 && right; ++i)
    {
        unsigned pos = m_cache.getPlayPos();
        if (pos >= (c_blocks - 100) * 512)
            pos = 0;
        else if (i % 32 == 31)
            pos -= std::min(pos, 1024u + 256u * static_cast<unsigned>(i / 32 % 8));
        unsigned delivered = 0;
        {
            QV::RealTimeScope guard;
            if (pos != m_cache.getPlayPos())
                m_cache.setPlayPosition(pos);
            m_cache.fetchPlayData(256, l.data(), r.data(), &delivered);
        }
        for (unsigned k = 0; k < delivered; ++k)
            right = right && l[k] == static_cast<float>(pos + k) && r[k] == static_cast<float>(pos + k);
        taken += delivered;
        if (delivered < 256)
        {
            // Ahead of the read-ahead: wait for it where the cache ran out.
            m_cache.setPlayPosition(pos + delivered);
            std::this_thread::yield();
        }
    }
    stop = true;
    readAhead.join();
    EXPECT_TRUE(right);
    EXPECT_GT(taken, 100000u);
}

// The deck form draws the preview while the read-ahead refreshes the cells it reads: every cell it
// finds cached holds the envelope of the refreshed audio (a constant 0.5: maximum 63, minimum 0).
TEST_F(StreamBufferTest, ThePreviewIsDrawnWhileTheReadAheadRefreshesItsCells)
{
    constexpr unsigned c_blocks = 4000;
    m_cache.init(44100, 512, c_blocks, 0.75f);
    std::atomic<bool> stop{false};
    std::thread readAhead(
        [&]
        {
            std::vector<float> half(512, 0.5f);
            unsigned pos = 0;
            while (!stop)
            {
                int start = -1;
                unsigned count = 0;
                m_cache.lockRefresh(&start, &count, 1, 16);
                for (unsigned b = 0; b < count; ++b)
                    m_cache.refreshFrame(start + static_cast<int>(b), half.data(), half.data());
                if (count)
                    m_cache.commitRefresh(static_cast<int>(count));
                pos = pos + 4096 >= (c_blocks - 32) * 512 ? 0 : pos + 4096;
                m_cache.setPlayPosition(pos);
            }
        });
    unsigned cached = 0;
    bool right = true;
    std::vector<signed char> cells(2 * 64);
    for (int i = 0; i < 100000 && right && cached < 20000; ++i)
    {
        unsigned first = 0, end = 0;
        m_cache.getCachedArea(first, end);
        std::fill(cells.begin(), cells.end(), static_cast<signed char>(-99));
        m_cache.getSamplePreview(0, first / 44.1, cells.data(), 64, 1);
        for (unsigned k = 0; k < 64; ++k)
            if (cells[2 * k] != -99)
            {
                right = right && cells[2 * k] == 0 && cells[2 * k + 1] == 63;
                ++cached;
            }
    }
    stop = true;
    readAhead.join();
    EXPECT_TRUE(right);
    EXPECT_GT(cached, 0u);
}

// The audio thread never waits behind a re-initialisation: it plays silence for that block.
TEST_F(StreamBufferTest, TheAudioThreadNeverWaitsBehindAReinitialisation)
{
    std::atomic<bool> stop{false};
    std::thread owner(
        [&]
        {
            for (int i = 0; i < 300 && !stop; ++i)
            {
                m_cache.allocBuffer(i % 2 ? 8192 : 16384);
                m_cache.init(44100, 512, 100, 0.5f);
                m_cache.deInit();
            }
            stop = true;
        });
    std::vector<float> l(128), r(128);
    size_t blocks = 0;
    {
        QV::RealTimeScope guard;
        while (!stop)
        {
            unsigned delivered = 1;
            m_cache.fetchPlayData(128, l.data(), r.data(), &delivered);
            EXPECT_EQ(delivered, 0u); // never a cached frame: nothing is ever refreshed
            ++blocks;
        }
    }
    owner.join();
    EXPECT_GT(blocks, 0u);
}

} // namespace
