// One device cycle through the device layer's audio device, the host interface and the audio glue
// with a pass-through engine, in percent of the cycle's real-time period (goal: at most 5 %
// direct, 15 % converting).
#include "tests/ab/vsa/StubEngine.h"

#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "ab/src/vsa/VSA.h"
#include "ab/src/vsa/VSAAudioDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

// A device whose cycles the benchmark runs itself.
class ScriptedDevice : public plat::audio::Device
{
public:
    explicit ScriptedDevice(unsigned int rate) : m_rate(rate)
    {
        m_info = {plat::audio::Kind::Null, "null:B", "Bench"};
    }
    const plat::audio::DeviceInfo& getInfo() const override { return m_info; }
    unsigned int getInputChannels() const override { return 2; }
    unsigned int getOutputChannels() const override { return 2; }
    std::vector<unsigned int> getSampleRates() const override { return {m_rate}; }
    unsigned int getSampleRate() const override { return m_rate; }
    // Accepts just the rate it was built with, so a run can't drift from the direct to the
    // converting case.
    bool setSampleRate(unsigned int rate) override { return rate == m_rate; }
    void getPeriodRange(unsigned int& lo, unsigned int& hi) const override
    {
        lo = 32;
        hi = 8192;
    }
    unsigned int getPeriodFrames() const override { return m_period; }
    bool setPeriodFrames(unsigned int frames) override
    {
        m_period = frames;
        return true;
    }
    unsigned int getLatencyFrames(bool) const override { return 0; }
    bool open() override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    // The handler is ignored: no thread calls back, and cycles happen only when the benchmark
    // calls runCycle.
    bool start(plat::audio::IOHandler*) override { return true; }
    void stop() override {}
    bool isRunning() const override { return false; }

    plat::audio::DeviceInfo m_info;
    unsigned int m_rate;
    unsigned int m_period = 512;
};

// Two devices take part: the layer's Null device gives the host its routing, and the scripted one,
// wired to the host's callback, runs the timed cycles.
void deviceCycle(benchmark::State& state, unsigned int deviceRate)
{
    const auto frames = static_cast<unsigned int>(state.range(0));
    // Set before audio.init; the process ID in the name keeps a JACK server already running on the
    // machine out of the measurement.
    setenv("JACK_DEFAULT_SERVER", ("disqora-bench-absent-" + std::to_string(getpid())).c_str(), 1);
    StubEngine engine(StubEngine::Mode::PassThrough);
    DisqoraAudio audio(&engine);
    audio.init(nullptr);
    QV::AB::InterfaceVSA& host = *audio.getVSAInterface();
    // Routing through the layer's Null device gives the host its buffer positions (0 and 1).
    const long null = host.m_vAudioDeviceIDs.at(0);
    host.doAcquire(null, true);
    // Only the first two entries name a port, matching the two channels each way of the scripted
    // device.
    int outputs[12] = {0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int inputs[8] = {0, 1, -1, -1, -1, -1, -1, -1};
    host.enablePorts(null, outputs, 12, true);
    host.enablePorts(null, inputs, 8, false);
    host.applyOutputBusStates();
    host.applyInputBusStates();
    host.notifySampleRateChange(deviceRate);

    QV::AB::VSAAudioDevice device(QV::AB::kVSAAudioDevice, std::make_unique<ScriptedDevice>(deviceRate));
    device.doAcquire(true);
    QV::AB::VSAOnePort port;
    // Describes four ports, two for each direction, reusing one struct whose fields are all set
    // again on each pass.
    for (int p = 0; p < 2; ++p)
        for (int dir = 0; dir < 2; ++dir)
        {
            port.entry.index = p;
            port.entry.direction = static_cast<uint8_t>(dir);
            port.entry.active = port.entry.enabled = 1;
            device.setProperty("PortDescription", &port, sizeof port);
        }
    // The host is passed along with its own static callback, so the cycles of this device land in
    // the host routed above.
    device.setAudioIOProc(QV::AB::InterfaceVSA::VSA_IOProc, &host, &host);
    device.doPrime(true);

    // One block holds four channels: with 64 frames the inputs start at 0 and 64, the outputs at
    // 128 and 192. It must not be resized while these pointers are in use.
    std::vector<float> samples(4 * static_cast<size_t>(frames), 0.1f);
    const float* in[2] = {samples.data(), samples.data() + frames};
    float* out[2] = {samples.data() + 2 * frames, samples.data() + 3 * frames};
    // An untimed cycle first, so that work done only on the first pass stays out of the figure.
    device.runCycle(in, out, frames, 0);
    for (auto _ : state)
    {
        device.runCycle(in, out, frames, 0);
        benchmark::DoNotOptimize(out[0][0]);
    }
    const double period = static_cast<double>(frames) / deviceRate;
    // The flags turn this into time per cycle divided by a hundredth of the period. With 64 frames
    // at 32000 Hz the period is 2 ms, so a cycle of 0.1 ms reads as 5.
    state.counters["percent_of_period"] = benchmark::Counter(
        period / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Undone in reverse: the scripted device stops calling the host before the host lets go of the
    // Null device and the audio shuts down.
    device.doPrime(false);
    device.doAcquire(false);
    host.doAcquire(null, false);
    audio.deInit();
}

void BM_DeviceCycleDirect(benchmark::State& state)
{
    deviceCycle(state, 48000);
}
void BM_DeviceCycleConverting(benchmark::State& state)
{
    deviceCycle(state, 32000);
}

} // namespace

// Runs 64, 128, 256, 512 and 1024 frames, all inside the period range the scripted device reports.
BENCHMARK(BM_DeviceCycleDirect)->RangeMultiplier(2)->Range(64, 1024);
BENCHMARK(BM_DeviceCycleConverting)->RangeMultiplier(2)->Range(64, 1024);
