// The storage recorder with an encoder double that keeps every frame it is handed: resampling to
// the output rate across engine blocks, the 4096-frame drain, and a ring the reader fell behind.
#include "recording/StorageAudioRecorder.h"
#include "foundation/RealTimeScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using recording::StorageAudioRecorder;


struct KeepingEncoder : QV::MEDIA::AudioEncoderStream
{
    uint32_t implPutSamples(const QV::AB::ConstAudioBlock& block) override
    {
        pieces.push_back(block.getNumFrames());
        for (uint32_t i = 0; i < block.getNumFrames(); ++i)
        {
            left.push_back(block.getChannel(0)[i]);
            right.push_back(block.getChannel(1)[i]);
        }
        return block.getNumFrames();
    }
    bool seekToSample(uint32_t) override { return false; }
    std::vector<uint32_t> pieces;
    std::vector<float> left, right;
};

struct TestRecorder : StorageAudioRecorder
{
    void setEncoder(QV::MEDIA::AudioEncoderStream* encoder) { m_encoder = encoder; }
};

// Feeds `frames` frames in engine blocks of `block` frames, on an audio thread under the guard:
// left a sine at hz, right a counter (frame number / 2^20) when counting, else the sine too.
struct RecorderFeeder
{
    RecorderFeeder(uint32_t rate, uint32_t block) : rate(rate)
    {
        l.create(block, rate);
        r.create(block, rate);
    }
    std::vector<uint32_t> feed(StorageAudioRecorder& recorder, uint64_t frames, double hz, bool counting)
    {
        std::vector<uint32_t> produced;
        while (frames > 0)
        {
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(frames, l.getCapacity()));
            l.setSize(n);
            r.setSize(n);
            for (uint32_t i = 0; i < n; ++i)
            {
                l[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * double(next + i) / rate));
                r[i] = counting ? static_cast<float>(double(next + i) / 1048576.0) : l[i];
            }
            const uint64_t before = recorder.getWritePos();
            {
                QV::RealTimeScope audioThread;
                recorder.record(l, r);
            }
            produced.push_back(static_cast<uint32_t>(recorder.getWritePos() - before));
            next += n;
            frames -= n;
        }
        return produced;
    }
    uint32_t rate;
    uint64_t next = 0;
    AudioWave l, r;
};

TEST(StorageAudioRecorderTest, ResamplesToTheOutputRateWithoutClicksAcrossBlocks)
{
    struct Case
    {
        uint32_t in, out, block;
    } cases[] = {{44100, 22050, 128}, {48000, 22050, 128}, {48000, 22050, 279}, {44100, 44100, 139}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out) + " in blocks of " +
                     std::to_string(c.block));
        TestRecorder recorder;
        KeepingEncoder encoder;
        recorder.init(c.in);
        recorder.setOutputSampleRate(c.out);
        recorder.setEncoder(&encoder);
        EXPECT_FLOAT_EQ(recorder.getRecordedSeconds(), 0.5f);
        ASSERT_TRUE(recorder.start());
        RecorderFeeder feeder(c.in, c.block);
        const uint64_t inputFrames = 2 * c.in - (2 * c.in) % c.block;
        const std::vector<uint32_t> produced = feeder.feed(recorder, inputFrames, 440.0, false);
        if (c.in == c.out)
            for (uint32_t n : produced)
                ASSERT_EQ(n, c.block);
        const double expected = double(inputFrames) * c.out / c.in;
        EXPECT_NEAR(double(recorder.getWritePos()), expected, 2.0);
        recorder.processStoring();
        // Every drained block is whole and at most one block waits for later.
        EXPECT_EQ(encoder.left.size() % StorageAudioRecorder::sc_blockFrames, 0u);
        EXPECT_LE(recorder.getWritePos() - recorder.getReadPos(), StorageAudioRecorder::sc_blockFrames);

        // The output is the same 440 Hz sine at the output rate: no step at block boundaries. The
        // interpolator's history delays it by a frame or two (not a whole number of output frames), so
        // the best of a range of delays is taken.
        double best = 1e9;
        for (double lag = 0; lag <= 4; lag += 0.05)
        {
            double worst = 0;
            for (size_t i = 8; i < encoder.left.size(); ++i)
            {
                const double t = (double(i) - lag) * c.in / c.out;
                const double ideal = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * (t / c.in));
                worst = std::max(worst, std::abs(encoder.left[i] - ideal));
            }
            best = std::min(best, worst);
        }
        EXPECT_LT(best, 0.005);
        recorder.stop();
        recorder.deInit();
    }
}

TEST(StorageAudioRecorderTest, StopThenStartRestartsThePositionsButKeepsThePhase)
{
    TestRecorder recorder;
    KeepingEncoder encoder;
    recorder.init(48000);
    recorder.setOutputSampleRate(22050);
    recorder.setEncoder(&encoder);
    recorder.start();
    RecorderFeeder feeder(48000, 128);
    feeder.feed(recorder, 48000, 440.0, false);
    recorder.stop();
    EXPECT_FALSE(recorder.isActive());
    // Nothing is recorded or drained while stopped.
    const uint64_t stoppedAt = recorder.getWritePos();
    EXPECT_EQ(feeder.feed(recorder, 128, 440.0, false), std::vector<uint32_t>{0});
    EXPECT_EQ(recorder.getWritePos(), stoppedAt);
    const size_t drained = encoder.left.size();
    recorder.processStoring();
    EXPECT_EQ(encoder.left.size(), drained);

    recorder.start();
    EXPECT_EQ(recorder.getWritePos(), 0u);
    EXPECT_EQ(recorder.getReadPos(), 0u);
    EXPECT_FLOAT_EQ(recorder.getRecordedSeconds(), 0.5f);
    // 256 input frames at 48 kHz make 117 or 118 output frames, whatever phase was left over.
    const auto produced = feeder.feed(recorder, 256, 440.0, false);
    EXPECT_NEAR(double(produced[0] + produced[1]), 256.0 * 22050 / 48000, 1.0);
    recorder.deInit();
}

TEST(StorageAudioRecorderTest, AReaderFarBehindSkipsToRecentAudioAndDrainsWhatIsIntact)
{
    TestRecorder recorder;
    KeepingEncoder encoder;
    recorder.init(44100);
    recorder.setOutputSampleRate(44100);
    recorder.setEncoder(&encoder);
    recorder.start();
    RecorderFeeder feeder(44100, 1000);
    // More than a ring's worth arrives before the recorder thread runs.
    feeder.feed(recorder, 200000, 440.0, true);
    recorder.processStoring();
    ASSERT_FALSE(encoder.right.empty());
    // The frames handed on are consecutive and recent: none of them was overwritten.
    const uint64_t firstFrame = static_cast<uint64_t>(std::llround(encoder.right[0] * 1048576.0));
    EXPECT_GT(firstFrame, 200000u - StorageAudioRecorder::sc_ringFrames);
    for (size_t i = 1; i < encoder.right.size(); ++i)
        ASSERT_EQ(std::llround(encoder.right[i] * 1048576.0), static_cast<long long>(firstFrame + i)) << i;
    // The skip left the read position off the ring's 4096-frame grid: a drained block that
    // crosses the ring's end reaches the encoder in two pieces making one whole block.
    for (int i = 0; i < 8; ++i)
    {
        feeder.feed(recorder, 20000, 440.0, true);
        recorder.processStoring();
    }
    bool split = false;
    for (size_t i = 0; i + 1 < encoder.pieces.size(); ++i)
        if (encoder.pieces[i] < StorageAudioRecorder::sc_blockFrames)
        {
            split = true;
            EXPECT_EQ(encoder.pieces[i] + encoder.pieces[i + 1], StorageAudioRecorder::sc_blockFrames);
            ++i;
        }
    EXPECT_TRUE(split);
    recorder.deInit();
}

} // namespace
