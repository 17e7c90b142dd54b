// The audio device of the layer driven cycle by cycle over a scripted platform device.
#include "ab/src/vsa/VSAAudioDevice.h"
#include "ab/src/VSATypes.h"
#include "platform/audio/AlsaDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace QV::AB;

namespace
{

// A platform device whose cycles the test runs itself.
class ScriptedDevice : public plat::audio::Device
{
public:
    // The name given here comes back in the device's port names, such as "Scripted Out 1".
    ScriptedDevice(unsigned int in, unsigned int out) : m_in(in), m_out(out)
    {
        m_info = {plat::audio::Kind::Null, "null:S", "Scripted"};
    }
    const plat::audio::DeviceInfo& getInfo() const override { return m_info; }
    unsigned int getInputChannels() const override { return m_in; }
    unsigned int getOutputChannels() const override { return m_out; }
    std::vector<unsigned int> getSampleRates() const override { return {44100, 48000}; }
    unsigned int getSampleRate() const override { return m_rate; }
    bool setSampleRate(unsigned int rate) override
    {
        // A refused rate leaves m_rate untouched, so the device above must go on reporting the old
        // one.
        if (rate != 44100 && rate != 48000)
            return false;
        m_rate = rate;
        return true;
    }
    void getPeriodRange(unsigned int& lo, unsigned int& hi) const override
    {
        // 14 is below the smallest size the layer offers, so the range test can see it raised to
        // 32.
        lo = 14;
        hi = 4096;
    }
    unsigned int getPeriodFrames() const override { return m_period; }
    // Any size is taken without a range check, so m_period shows exactly what the layer asked for.
    bool setPeriodFrames(unsigned int frames) override
    {
        m_period = frames;
        return true;
    }
    unsigned int getLatencyFrames(bool) const override { return 0; }
    bool open() override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    // The handler is ignored, so no cycle comes from here; a test's own call to runCycle is the
    // one source of audio.
    bool start(plat::audio::IOHandler*) override { return m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    plat::audio::DeviceInfo m_info;
    unsigned int m_in;
    unsigned int m_out;
    unsigned int m_rate = 44100;
    unsigned int m_period = 512;
    bool m_open = false;
    bool m_running = false;
};

// Records what the audio procedure saw and writes port-numbered ramps to its outputs.
struct Seen
{
    std::vector<int32_t> inPorts;
    std::vector<int32_t> outPorts;
    std::vector<float> firstInput;
    int32_t frames = 0;
    int calls = 0;
};

// Copies what it saw into the Seen behind user1. Each output buffer gets its port index plus one,
// the same on every frame, so port 1 carries 2.0 and a sample tells which port filled it, whatever
// its slot in the stream.
void procedure(VSAIOStream* stream, long, void* user1, void*)
{
    auto* seen = static_cast<Seen*>(user1);
    ++seen->calls;
    seen->frames = stream->numFrames;
    seen->inPorts.assign(stream->in.portIndex, stream->in.portIndex + stream->in.numChannels);
    seen->outPorts.assign(stream->out.portIndex, stream->out.portIndex + stream->out.numChannels);
    // Without a ready input there is no buffers[0] to read, and firstInput keeps what an earlier
    // call left.
    if (stream->in.numChannels > 0)
        seen->firstInput.assign(stream->in.buffers[0], stream->in.buffers[0] + stream->numFrames);
    for (int32_t j = 0; j < stream->out.numChannels; ++j)
        for (int32_t i = 0; i < stream->numFrames; ++i)
            stream->out.buffers[j][i] = static_cast<float>(stream->out.portIndex[j] + 1);
}

class VSAAudioDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The procedure runs under the real-time guard: its records never grow there.
        m_seen.inPorts.reserve(8);
        // Eight entries cover the six inputs and two outputs of the scripted device, so assign
        // finds its room already there.
        m_seen.outPorts.reserve(8);
        // 8192 frames is the largest piece the procedure gets, even when a cycle is longer.
        m_seen.firstInput.reserve(8192);
        auto platform = std::make_unique<ScriptedDevice>(6, 2);
        // The raw pointer is taken before ownership moves into the device, and is valid as long as
        // m_device lives.
        m_platform = platform.get();
        m_device = std::make_unique<VSAAudioDevice>(kVSAAudioDevice, std::move(platform));
        m_device->m_eventRing = &m_ring;
        m_device->setAudioIOProc(procedure, &m_seen, nullptr);
        ASSERT_EQ(m_device->doAcquire(true), 0);
    }

    // Sends a record holding a single port entry. The same record serves the full description and
    // the properties for one flag, and the result code goes back to the caller to check.
    long setPort(const char* property, int port, bool output, bool active, bool enabled)
    {
        VSAOnePort record;
        record.entry.index = port;
        record.entry.direction = output ? 1 : 0;
        record.entry.active = active ? 1 : 0;
        record.entry.enabled = enabled ? 1 : 0;
        return m_device->setProperty(property, &record, sizeof record);
    }

    // Runs cycles of frames frames over fresh buffers; the first after a prime moves no audio.
    void cycle(unsigned int frames)
    {
        m_in.assign(6, std::vector<float>(frames));
        // The outputs start at -9, a value nobody writes, so a sample the device failed to fill or
        // silence stands out.
        m_out.assign(2, std::vector<float>(frames, -9.0f));
        // Each input sample names its channel and frame: channel 2, frame 3 holds 200003. The
        // values stay far below 2^24, so a float holds them exactly.
        for (unsigned int c = 0; c < 6; ++c)
            for (unsigned int i = 0; i < frames; ++i)
                m_in[c][i] = static_cast<float>(c * 100000 + i);
        std::vector<const float*> in;
        std::vector<float*> out;
        for (auto& v : m_in)
            in.push_back(v.data());
        for (auto& v : m_out)
            out.push_back(v.data());
        m_device->runCycle(in.data(), out.data(), frames, 1000);
    }

    // The ring and the records are declared before the device, so they are destroyed after it and
    // its pointers to them stay valid to the end.
    VSAEventRing m_ring;
    Seen m_seen;
    ScriptedDevice* m_platform = nullptr;
    std::unique_ptr<VSAAudioDevice> m_device;
    std::vector<std::vector<float>> m_in;
    std::vector<std::vector<float>> m_out;
};

TEST_F(VSAAudioDeviceTest, ReadyPortsAloneTakePartInACycle)
{
    setPort("PortDescription", 2, false, true, true);
    setPort("PortDescription", 5, false, true, true);
    setPort("PortDescription", 4, false, true, false); // active only
    setPort("EnableAudioPort", 1, true, false, true);
    // Output 1 becomes ready through two calls, each with the other flag at zero. It is ready
    // afterwards only if each property changes its own flag and leaves the other alone.
    setPort("ActiveAudioPort", 1, true, true, false);
    setPort("PortDescription", 0, true, true, false);
    ASSERT_EQ(m_device->doPrime(true), 0);
    cycle(64);
    EXPECT_EQ(m_seen.calls, 0) << "the first cycle after a start moves no audio";
    cycle(64);
    ASSERT_EQ(m_seen.calls, 1);
    // The stream holds the ready ports packed together: input 2 is slot 0 and input 5 is slot 1,
    // and portIndex leads back to the real numbers.
    EXPECT_EQ(m_seen.inPorts, (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(m_seen.outPorts, (std::vector<int32_t>{1}));
    // Slot 0 is input 2, so frame 3 reads 2 * 100000 + 3.
    EXPECT_FLOAT_EQ(m_seen.firstInput[3], 200003.0f);
    EXPECT_FLOAT_EQ(m_out[0][10], 0.0f) << "a port not ready stays silent";
    EXPECT_FLOAT_EQ(m_out[1][10], 2.0f);

    long size = 28 + 16 * 3;
    std::vector<char> record(static_cast<size_t>(size));
    ASSERT_EQ(m_device->getProperty("StreamDescription", record.data(), &size), 0);
    int32_t header[3];
    std::memcpy(header, record.data(), 12);
    EXPECT_EQ(header[0], 3);
    int32_t outputEntry[3];
    // The entries are 16 bytes each after a 12-byte header. Skipping 32 bytes passes the two
    // inputs and lands on the output, whose first byte is checked apart from the two integers that
    // start at its offset 4.
    std::memcpy(outputEntry, record.data() + 12 + 32 + 4, 8);
    EXPECT_EQ(record[12 + 32], 1);
    EXPECT_EQ(outputEntry[0], 0);
    EXPECT_EQ(outputEntry[1], 1);
}

TEST_F(VSAAudioDeviceTest, CyclesOfAnyFrameCountStayInsideTheBuffers)
{
    setPort("PortDescription", 0, false, true, true);
    setPort("PortDescription", 0, true, true, true);
    ASSERT_EQ(m_device->doPrime(true), 0);
    // Uses up the first cycle after the start, which moves no audio, so the loop below counts full
    // cycles.
    cycle(16);
    // The sizes lie below the device's smallest period, at the buffer limit, one above it and well
    // above it.
    for (const unsigned int frames : {1u, 13u, 512u, 8192u, 8193u, 20000u})
    {
        m_seen.calls = 0;
        cycle(frames);
        // Cycles above the buffers' 8,192 frames reach the procedure in pieces; every frame moves.
        EXPECT_EQ(m_seen.calls, static_cast<int>((frames + 8191) / 8192)) << frames;
        EXPECT_FLOAT_EQ(m_out[0][frames - 1], 1.0f) << frames;
        EXPECT_FLOAT_EQ(m_out[1][frames - 1], 0.0f) << frames;
        // The record holds the last piece. For 20000 frames that is the third, 3616 frames long,
        // and its final sample is 19999, which shows that no frame was lost or repeated between
        // pieces.
        EXPECT_FLOAT_EQ(m_seen.firstInput[m_seen.frames - 1], static_cast<float>(frames - 1)) << frames;
    }
}

TEST_F(VSAAudioDeviceTest, AStoppedDeviceCallsNothing)
{
    setPort("PortDescription", 0, true, true, true);
    ASSERT_EQ(m_device->doPrime(true), 0);
    cycle(32);
    cycle(32);
    EXPECT_EQ(m_seen.calls, 1);
    m_device->doPrime(false);
    cycle(32);
    EXPECT_EQ(m_seen.calls, 1) << "a stopped device calls nothing";
    // The stopped device still has to overwrite the -9 with silence, or the hardware would play
    // stale samples.
    EXPECT_FLOAT_EQ(m_out[0][0], 0.0f);
}

TEST_F(VSAAudioDeviceTest, ARateTheDeviceDoesNotRunIsRefused)
{
    int32_t rate = 32000;
    // The device is acquired here; the code serves as the answer to a refused value.
    EXPECT_EQ(m_device->setProperty("SampleRate", &rate, 4), kVSANotAcquired);
    long size = 4;
    ASSERT_EQ(m_device->getProperty("SampleRate", &rate, &size), 0);
    // rate still held 32000 before the read, so 44100 can only have come from the device.
    EXPECT_EQ(rate, 44100);
    rate = 48000;
    EXPECT_EQ(m_device->setProperty("SampleRate", &rate, 4), 0);
    ASSERT_EQ(m_device->getProperty("SampleRate", &rate, &size), 0);
    EXPECT_EQ(rate, 48000);
}

TEST_F(VSAAudioDeviceTest, PortRecordsAndRangesAreChecked)
{
    long size = 0;
    long settable = 0;
    ASSERT_EQ(m_device->getPropertyInfo("PortDescription", &size, &settable), 0);
    // A 4-byte count is followed by 76 bytes for each of the six inputs and two outputs, 612 bytes
    // in all.
    EXPECT_EQ(size, 4 + 76 * 8);
    std::vector<char> full(static_cast<size_t>(size));
    ASSERT_EQ(m_device->getProperty("PortDescription", full.data(), &size), 0);
    VSAPortEntry entry;
    // Inputs come first, so entry 6 is the first output. Its name counts from one although its
    // index counts from zero.
    std::memcpy(&entry, full.data() + 4 + 76 * 6, sizeof entry);
    EXPECT_STREQ(entry.name, "Scripted Out 1");
    EXPECT_EQ(entry.direction, 1);

    std::vector<char> wrong(80);
    const int32_t two = 2;
    std::memcpy(wrong.data(), &two, 4);
    // 80 bytes hold the count and one entry, but the count claims two. The record must be refused
    // before the second entry is read.
    EXPECT_EQ(m_device->setProperty("PortDescription", wrong.data(), 80), kVSANotAcquired);
    EXPECT_EQ(setPort("PortDescription", 9, true, true, true), 0) << "an out-of-range entry is skipped";

    int32_t range[3] = {};
    size = 12;
    ASSERT_EQ(m_device->getProperty("BufferSizeList", range, &size), 0);
    EXPECT_EQ(range[1], 32);
    EXPECT_EQ(range[2], 4096);
    char name[4];
    size = sizeof name;
    ASSERT_EQ(m_device->getProperty("DeviceName", name, &size), 0);
    // Four bytes take three characters and the terminator; a longer name is cut, not refused.
    EXPECT_STREQ(name, "Scr");
    EXPECT_EQ(m_device->getPropertyInfo("DeviceDescription", &size, &settable), kVSAUnknownProperty);
    size = 4;
    EXPECT_EQ(m_device->getProperty("ClockList", range, &size), kVSAUnknownProperty);
}

TEST_F(VSAAudioDeviceTest, LatencyChoosesABufferSize)
{
    int32_t ms = 10; // 441 frames at 44.1 kHz: half of it, rounded down to 32s
    ASSERT_EQ(m_device->setProperty("Latency", &ms, 4), 0);
    int32_t frames = 0;
    long size = 4;
    ASSERT_EQ(m_device->getProperty("BufferSize", &frames, &size), 0);
    // Half of 441 is 220, and the largest multiple of 32 within it is 192.
    EXPECT_EQ(frames, 192);
    // The chosen size must reach the platform device too, in place of its initial 512.
    EXPECT_EQ(m_platform->m_period, 192u);
}

} // namespace

namespace
{

// Atomic because the procedure raises it while the test's thread sleeps and polls.
std::atomic<int> g_alsaCalls{0};

void countingProcedure(QV::AB::VSAIOStream* stream, long, void*, void*)
{
    for (int32_t j = 0; j < stream->out.numChannels; ++j)
        std::fill_n(stream->out.buffers[j], stream->numFrames, 0.1f);
    g_alsaCalls.fetch_add(1);
}

TEST(VSAAudioDeviceOverAlsa, RunsOnTheNullPcm)
{
    auto platform = std::make_unique<plat::audio::AlsaDevice>("null", "ALSA null");
    // Asked before ownership moves to the device, since platform is empty after that.
    if (platform->getOutputChannels() == 0)
        GTEST_SKIP() << "alsa-lib offers no \"null\" PCM here";
    QV::AB::VSAAudioDevice device(QV::AB::kVSAAudioDevice, std::move(platform));
    device.setAudioIOProc(countingProcedure, nullptr, nullptr);
    ASSERT_EQ(device.doAcquire(true), 0);
    int32_t rate = 48000;
    ASSERT_EQ(device.setProperty("SampleRate", &rate, 4), 0);
    QV::AB::VSAOnePort port;
    port.entry.index = 0;
    port.entry.direction = 1;
    port.entry.active = port.entry.enabled = 1;
    ASSERT_EQ(device.setProperty("PortDescription", &port, sizeof port), 0);
    ASSERT_EQ(device.doPrime(true), 0);
    // Waits at most 200 times 10 ms, about two seconds, and leaves as soon as ten calls have come.
    for (int i = 0; i < 200 && g_alsaCalls.load() < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    device.doPrime(false);
    EXPECT_GE(g_alsaCalls.load(), 10);
    long size = 4;
    ASSERT_EQ(device.getProperty("SampleRate", &rate, &size), 0);
    EXPECT_EQ(rate, 48000);
}

} // namespace
