// The audio glue's re-blocking, its MIDI hand-over and the MIDI clock sender, driven pass by pass
// without a device.
#include "StubEngine.h"

#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "ab/src/vsa/MidiOut.h"
#include "foundation/RealTimeScope.h"

#include <gtest/gtest.h>

#include <vector>

using namespace QV::AB;

namespace
{

// Runs the client's pass as the host would after pointing its blocks at n device frames.
class Glue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine comes first because the glue is given a pointer to it.
        m_engine = std::make_unique<StubEngine>(StubEngine::Mode::PassThrough);
        m_audio = std::make_unique<DisqoraAudio>(m_engine.get());
        m_client = static_cast<IInstrument*>(m_audio->getVSAInterface()->getInstrument());
        // Named with its class to run the base's init rather than the device interface's own, so
        // no device is opened. TearDown does the same with deInit.
        ASSERT_TRUE(m_audio->getVSAInterface()->InterfaceBase::init());
    }
    void TearDown() override { m_audio->getVSAInterface()->InterfaceBase::deInit(); }

    void rate(unsigned int r) { m_audio->getVSAInterface()->notifySampleRateChange(r); }

    // One pass of n frames: input channel 0 carries a ramp that continues across passes.
    std::vector<float> pass(unsigned int n)
    {
        // One vector per mono bus: up to 8 inputs and 12 outputs. Outputs start at -1, which is
        // neither ramp nor silence, so a frame left unwritten shows.
        m_in.assign(8, std::vector<float>(n, 0.0f));
        m_out.assign(12, std::vector<float>(n, -1.0f));
        for (unsigned int i = 0; i < n; ++i)
            m_in[0][i] = static_cast<float>(m_uRamp++);
        AudioBlockArray& in = m_client->m_inputBlocks;
        AudioBlockArray& out = m_client->m_outputBlocks;
        for (uint32_t b = 0; b < in.m_uNumBlocks; ++b)
        {
            m_inTables[b] = m_in[b].data();
            in.m_ppBlocks[b]->attach(&m_inTables[b], 1, n);
        }
        for (uint32_t b = 0; b < out.m_uNumBlocks; ++b)
        {
            m_outTables[b] = m_out[b].data();
            out.m_ppBlocks[b]->attach(&m_outTables[b], 1, n);
        }
        // The arrays carry their own frame count beside the one given to each block, and both must
        // agree.
        in.m_uNumFrames = out.m_uNumFrames = n;
        {
            // Opened just around the client's call, because setting up the buffers above
            // allocates.
            QV::RealTimeScope realTime;
            m_client->processAudio();
        }
        return m_out[0];
    }

    // Declared before m_audio so that it is destroyed after it; the glue holds a pointer to the
    // engine.
    std::unique_ptr<StubEngine> m_engine;
    std::unique_ptr<DisqoraAudio> m_audio;
    IInstrument* m_client = nullptr;
    std::vector<std::vector<float>> m_in;
    std::vector<std::vector<float>> m_out;
    float* m_inTables[8] = {};
    float* m_outTables[12] = {};
    // Starts at 1 so that a 0 in the output can only mean the silence before the first input
    // frame.
    uint64_t m_uRamp = 1;
};

TEST_F(Glue, EveryDeviceFrameIsWrittenOneBlockLessOneFrameLate)
{
    struct Case
    {
        unsigned int rate;
        unsigned int block;
        std::vector<unsigned int> passes;
    };
    // Passes shorter than a block, longer, equal and down to one frame, so that block ends fall at
    // many places within a pass. The block sizes match 128 frames at 44,100 Hz scaled by the rate:
    // 139.3 gives 139 and 278.6 gives 279.
    const Case cases[] = {{44100, 128, {512, 512}},
                          {44100, 128, {64, 64, 64, 64}},
                          {48000, 139, {100, 100, 100, 100, 100}},
                          {48000, 139, {1, 7, 300, 139, 2048, 13}},
                          {96000, 279, {4096, 5, 8192}}};
    for (const Case& c : cases)
    {
        rate(c.rate);
        EXPECT_EQ(m_audio->getBlockSize(), c.block);
        // The ramp starts again for each case, and the expected leading zeros mean that the change
        // of rate must also drop the frames held from the case before.
        m_uRamp = 1;
        uint64_t frame = 0;
        for (const unsigned int n : c.passes)
        {
            const std::vector<float> out = pass(n);
            for (unsigned int i = 0; i < n; ++i, ++frame)
            {
                // With a block of 128 the delay is 127 frames: frames 0 to 126 are 0, and frame
                // 127 carries the ramp's first value, 1.
                const float expected =
                    frame + 1 > c.block - 1 ? static_cast<float>(frame + 1 - (c.block - 1)) : 0.0f;
                ASSERT_EQ(out[i], expected) << "rate " << c.rate << " frame " << frame;
            }
        }
    }
}

TEST_F(Glue, ThePassesMidiReachesTheApplicationFirst)
{
    rate(44100);
    InterfaceVSA& host = *m_audio->getVSAInterface();
    host.getEventBuffer().insertMidiEvent(30, 0x90, 60, 100);
    host.getEventBuffer().insertMidiEvent(10, 0xB0, 7, 64);
    // 64 frames do not fill a block of 128, yet both messages must have arrived by the end of this
    // pass, sorted by position and not by insertion.
    pass(64);
    ASSERT_EQ(m_engine->m_uMidi.load(), 2u);
    EXPECT_EQ(m_engine->m_midi[0][0], 0xB0);
    EXPECT_EQ(m_engine->m_midi[1][0], 0x90);
    EXPECT_FALSE(DisqoraAudio::doesSupportSampleRate(32000));
}

// Keeps the status byte of each message in place of sending it to a device.
class Recorder : public InterfaceVSA
{
public:
    Recorder() : InterfaceVSA(0, 2) {}
    void sendMidiEvent(MidiEvent* event) override { m_sent.push_back(event->getStatus()); }
    std::vector<uint8_t> m_sent;
};

TEST(MidiOut, SendsFortyEightClocksASecondAt120Bpm)
{
    Recorder host;
    MidiOut out;
    // A whole second passes while nothing is linked; it must not turn into a burst of clocks
    // later.
    out.updateClock(1000.0, 120.0);
    EXPECT_FALSE(out.linkVSAInterface(&host, -1));
    out.setEnabled(true);
    out.startClock();
    EXPECT_TRUE(host.m_sent.empty()) << "unlinked: nothing";
    ASSERT_TRUE(out.linkVSAInterface(&host, 2));
    out.startClock();
    const double block = 128.0 * 1000.0 / 44100.0;
    // 3,445 blocks of about 2.9 ms make almost 10 s. At 120 bpm that is 2 beats of 24 clocks a
    // second, or 480 in all, give or take one at the ends.
    for (int i = 0; i < 44100 * 10 / 128; ++i)
        out.updateClock(block, 120.0);
    out.stopClock();
    const auto clocks = std::count(host.m_sent.begin(), host.m_sent.end(), 0xF8);
    // The start comes before the first clock, and no clock follows the stop.
    EXPECT_EQ(host.m_sent.front(), 0xFA);
    EXPECT_EQ(host.m_sent.back(), 0xFC);
    EXPECT_NEAR(static_cast<double>(clocks), 480.0, 1.0);
}

} // namespace
