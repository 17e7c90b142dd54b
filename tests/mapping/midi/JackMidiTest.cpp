// The whole road of a controller's note under a real JACK server (dummy driver): jack_midiseq
// plays note 60, the device layer and the audio glue hand it to the MIDI mapping on the audio
// thread, and the mapped control moves.
#include "MappingApp.h"
#include "MidiFixture.h"
#include "tests/support/JackFixture.h"

#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "ab/src/vsa/VSA.h"

#include "foundation/RealTimeScope.h"
#include "platform/midi/JackMidi.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace miditest;
using jacktest::JackServer;
using jacktest::Process;

namespace
{

// Before main makes any thread: the JACK servers of this program live in a /dev/shm of its own.
const bool s_privateShm = jacktest::usePrivateShm();

long findDevice(QV::AB::InterfaceVSA& host, const std::string& name)
{
    std::vector<long> ids;
    host.getAudioDeviceList(ids);
    for (const long id : ids)
    {
        std::string n;
        if (host.getDeviceName(id, n) == 0 && n == name)
            return id;
    }
    return -1;
}

// JACK's MIDI cycle runs under the real-time guard, as the audio cycles do.
thread_local std::optional<QV::RealTimeScope> t_midiCycle;
std::atomic<unsigned> s_uGuardedCycles{0};

struct GuardedMidiCycles
{
    GuardedMidiCycles()
    {
        plat::midi::JackMidi::setCycleMarks(
            [] {
                t_midiCycle.emplace();
                s_uGuardedCycles.fetch_add(1, std::memory_order_relaxed);
            },
            [] { t_midiCycle.reset(); });
    }
    ~GuardedMidiCycles() { plat::midi::JackMidi::setCycleMarks(nullptr, nullptr); }
};

int findMidiInput(QV::AB::InterfaceVSA& host, const std::string& name)
{
    for (int i = 0; i < host.getNumPorts(host.m_lMidiDeviceID, false); ++i)
    {
        std::string n;
        if (host.getPortName(host.m_lMidiDeviceID, false, i, n) && n == name)
            return i;
    }
    return -1;
}

TEST_F(MidiTest, JackMidiseqNotesMoveAMappedControl)
{
    SKIP_WITHOUT_JACKD();
    JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    Process sequencer({"jack_midiseq", "seq", "12000", "0", "60", "2000"},
                      (server.dir().path() / "seq.log").string());
    ASSERT_TRUE(jacktest::waitForPort("seq:out", 20));

    add(0, kCueSet, ControlAccessor::eAccessTrigger, ControlAccessorMidi::eModeButton, -1, 256 + 60, 2);
    const GuardedMidiCycles guarded;
    MappingApp app(m_midi.get());
    DisqoraAudio audio(&app);
    ASSERT_TRUE(audio.init(nullptr));
    QV::AB::InterfaceVSA& host = *audio.getVSAInterface();
    // Only the process's first interface takes the MIDI device by itself.
    if (host.m_lMidiDeviceID == -1)
    {
        host.m_lMidiDeviceID = static_cast<int32_t>(host.m_vMidiDeviceIDs.at(0));
        ASSERT_EQ(QV::AB::VSAAcquire(host.m_lMidiDeviceID, 1), 0);
    }
    const long device = findDevice(host, server.deviceName());
    ASSERT_GE(device, 0);
    ASSERT_TRUE(host.doAcquire(device, true));
    host.setSampleRate(device, 48000);
    int outputs[12] = {0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    host.enablePorts(device, outputs, 12, true);
    host.applyOutputBusStates();
    ASSERT_TRUE(host.doPrime(device, true));
    const int port = findMidiInput(host, "seq:out");
    ASSERT_GE(port, 0);
    std::vector<int> inputs(static_cast<size_t>(port) + 1, 0);
    inputs[static_cast<size_t>(port)] = 1;
    host.enableMidiPorts(host.m_lMidiDeviceID, inputs.data(), static_cast<int>(inputs.size()), false);

    for (int i = 0; i < 500 && value(kCueSet, 2) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(value(kCueSet, 2), 1) << "the note's trigger reached deck C";
    EXPECT_EQ(value(kCueSet, 0), 0);
    EXPECT_GE(app.m_uHandled.load(), 1u);
    EXPECT_GT(s_uGuardedCycles.load(), 0u);
    audio.deInit();
}

} // namespace
