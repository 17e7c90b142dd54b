// A controller on an in-process MIDI port, through the device layer, the Null audio device's
// cycles and the audio glue, drives the mapping on the audio thread: notes (and velocity 0),
// control changes and pitch bend as the tables say.
#include "MappingApp.h"
#include "MidiFixture.h"

#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "ab/src/vsa/VSA.h"
#include "gp/src/Registry.h"
#include "platform/midi/VirtualMidi.h"

#include <chrono>
#include <ctime>
#include <thread>

using namespace miditest;
using A = ControlAccessor;
using M = ControlAccessorMidi;

namespace
{

// Microseconds on the monotonic clock, used to stamp injected messages. 2 s and 500000 ns give
// 2000500. The seconds are widened before the multiplication so that it is done in 64 bits.
uint64_t nowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// Runs the whole chain from port to control. The mappings are on deck 1, apart from the master
// volume, which has a single channel. They are in place before the audio starts, so the audio
// thread finds them from its first cycle.
TEST_F(MidiTest, MessagesFromAVirtualPortDriveControlsThroughTheAudioGlue)
{
    // User settings and virtual ports are shared by the process, so both are cleared before the
    // device layer starts. The pad is added ahead of audio.init and found again by name further
    // down.
    QV::GP::Registry::removeAll(QV::GP::Registry::eSetUser);
    plat::midi::VirtualMidi::removeAll();
    const int pad = plat::midi::VirtualMidi::addSource("Pad");
    add(0, kPlay, A::eAccessHold, M::eModeButton, -1, 256 + 36, 1);
    add(0, kVolume, A::eAccessDirect, M::eModeAbsolute, 0, 7, 1);
    add(0, kEqLow, A::eAccessDirect, M::eModeAbsolute, -1, M::kPitchBend, 1);
    add(0, kLoopSize, A::eAccessDirect, M::eModeOffsetBinary, -1, 16, 1);
    add(0, kMasterVolume, A::eAccessDirect, M::eModeTwosComplement, -1, 17, 0);
    MappingApp app(m_midi.get());
    {
        // The inner scope destroys the audio before app, which it was given a pointer to, and well
        // before TearDown drops m_midi.
        DisqoraAudio audio(&app);
        ASSERT_TRUE(audio.init(nullptr));
        QV::AB::InterfaceVSA& host = *audio.getVSAInterface();
        // Only the process's first interface takes the MIDI device by itself.
        if (host.m_lMidiDeviceID == -1)
        {
            host.m_lMidiDeviceID = static_cast<int32_t>(host.m_vMidiDeviceIDs.at(0));
            ASSERT_EQ(QV::AB::VSAAcquire(host.m_lMidiDeviceID, 1), 0);
        }
        // Device ids come from the layer, so the Null device is found by name; -1 means not found
        // and stops the test at the ASSERT.
        long device = -1;
        std::vector<long> ids;
        host.getAudioDeviceList(ids);
        for (const long id : ids)
        {
            std::string name;
            if (host.getDeviceName(id, name) == 0 && name == "Null")
                device = id;
        }
        ASSERT_GE(device, 0);
        ASSERT_TRUE(host.doAcquire(device, true));
        // Sample rate, ports and bus states are set between acquiring the device and priming it.
        host.setSampleRate(device, 48000);
        int outputs[12] = {0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        host.enablePorts(device, outputs, 12, true);
        host.applyOutputBusStates();
        ASSERT_TRUE(host.doPrime(device, true));
        int port = -1;
        for (int i = 0; i < host.getNumPorts(host.m_lMidiDeviceID, false); ++i)
        {
            std::string name;
            if (host.getPortName(host.m_lMidiDeviceID, false, i, name) && name == "Pad")
                port = i;
        }
        ASSERT_GE(port, 0);
        // One flag per input port, indexed by port number. The list ends at the pad, and the ports
        // before it stay 0.
        std::vector<int> inputs(static_cast<size_t>(port) + 1, 0);
        inputs[static_cast<size_t>(port)] = 1;
        host.enableMidiPorts(host.m_lMidiDeviceID, inputs.data(), static_cast<int>(inputs.size()), false);

        // Each message, then waiting until the audio thread has mapped it.
        auto play = [&](std::vector<uint8_t> bytes, unsigned id, int expected)
        {
            // Polls for up to a second, 200 times 5 ms, and returns what the control really holds,
            // so a timeout shows as a wrong value. The channel 2 message below passes an expected
            // 0 that must not come: it waits the full second and then has to find 255.
            plat::midi::VirtualMidi::inject(pad, bytes.data(), bytes.size(), nowUs());
            for (int i = 0; i < 200 && value(id, 1) != expected; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return value(id, 1);
        };
        EXPECT_EQ(play({0x90, 36, 90}, kPlay, 1), 1);
        EXPECT_EQ(play({0x90, 36, 0}, kPlay, 0), 0) << "velocity 0 releases";
        EXPECT_EQ(play({0x99, 36, 1}, kPlay, 1), 1);
        EXPECT_EQ(play({0x89, 36, 0}, kPlay, 0), 0);
        EXPECT_EQ(play({0xB0, 7, 127}, kVolume, 255), 255);
        EXPECT_EQ(play({0xB1, 7, 0}, kVolume, 0), 255) << "channel 2: not this accessor's";
        EXPECT_EQ(play({0xE4, 0, 0x41}, kEqLow, 64), 64);
        // Starts at the bottom of -1..3. A step of 8 would lead to 7, so the clamp gives 3.
        control(kLoopSize)->setValue(1, -1);
        EXPECT_EQ(play({0xB0, 16, 0x41}, kLoopSize, 3), 3) << "an encoder step of 8 units, clamped";
        // Two's complement: 0x7F is one step down, 8 units of the master volume's 200.
        plat::midi::VirtualMidi::inject(pad, std::vector<uint8_t>{0xB2, 17, 0x7F}.data(), 3, nowUs());
        // play() reads channel 1, but the master volume has channel 0 alone, so the wait is
        // written out here. It ends as soon as the value leaves 200.
        for (int i = 0; i < 200 && control(kMasterVolume)->getValue(0) == 200; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(control(kMasterVolume)->getValue(0), 192);
        audio.deInit();
    }
    EXPECT_GE(app.m_uHandled.load(), 7u);
    // Leaves no port behind for later tests in the same process.
    plat::midi::VirtualMidi::removeAll();
}

} // namespace
