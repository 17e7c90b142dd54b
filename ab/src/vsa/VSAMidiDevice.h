// The MIDI device of the layer over the machine's MIDI ports (plat::midi): ports listed, enabled
// and activated through "PortDescription", input parsed per source into the engine's event ring,
// short messages sent at once.
#pragma once

#include "ab/src/vsa/VSADevice.h"
#include "platform/midi/MidiSystem.h"

#include <memory>
#include <vector>

namespace QV::AB
{

// Properties, acquire and prime: main thread. Input: the MIDI backend's receive thread, the
// only writer of the ring's MIDI slots and of the parse states; a release closes the backend,
// which stops that thread, before the state goes. WriteEvent: any thread, while acquired (the
// host stops its audio device before it releases this one).
class VSAMidiDevice : public VSADevice, private plat::midi::InputSink
{
public:
    static constexpr int32_t c_iSysExSize = 65536;

    // Without a system the machine's ports are used (plat::midi::CombinedMidi).
    VSAMidiDevice(long kind, const char* name, VSAMidiIOProc* midiProc,
                  std::unique_ptr<plat::midi::MidiSystem> system = nullptr);
    ~VSAMidiDevice() override;

    long WriteEvent(VSAEvent* event) override;
    long doAcquire(bool acquire) override;
    bool isAcquired() const override { return m_acquired; }
    long doPrime(bool start) override
    {
        m_primed = start;
        return 0;
    }
    bool isPrimed() const override { return m_primed; }

    // Packets arrive here from the backend; public for tests that feed bytes directly.
    void onPacket(int source, const uint8_t* bytes, size_t count, uint64_t stampUs) override;

private:
    // System Exclusive collection belongs to one source, so a message left open by one source
    // never takes another source's bytes.
    struct SourceState
    {
        bool sysExActive = false;
        bool sysExEntered = false; // the 0xF0 that opened the message is the next byte stored
        int32_t sysExLength = 0;
        std::unique_ptr<uint8_t[]> sysEx;
    };

    long getPortDescriptionInfo(long* size, long* settable) const;
    long getPortDescription(void* value, long* size) const;
    long setPortDescription(void* value, long size);
    void setInPort(int index, bool enabled, bool active);
    void setOutPort(int index, bool enabled, bool active);
    void deliverSysEx(int source, SourceState& state);
    static void report(const char* text);

    std::unique_ptr<plat::midi::MidiSystem> m_pSystem;
    std::string m_name;
    bool m_acquired = false;
    bool m_primed = false;
    VSAMidiIOProc* m_midiProc;
    int m_iNumSources = 0;
    int m_iNumDestinations = 0;
    // Port states: bit 0 active, bit 1 enabled; read by WriteEvent on any thread.
    std::unique_ptr<std::atomic<uint8_t>[]> m_inState;
    std::unique_ptr<std::atomic<uint8_t>[]> m_outState;
    std::vector<SourceState> m_sources;
};

} // namespace QV::AB
