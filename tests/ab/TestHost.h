// A host over plain float buffers, standing in for the device layer: one call is one device cycle.
// Shared by the tests and the benchmark.
#pragma once

#include "ab/src/ClockVSA.h"
#include "ab/src/IInstrument.h"
#include "ab/src/InterfaceBase.h"
#include "ab/src/MidiClock.h"
#include "ab/src/OSCPortLink.h"
#include "foundation/RealTimeScope.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace abtest
{

// One incoming message. A status of 0xF0 or more is kept for the MIDI clock; the others go into
// the client's event buffer at a converted position.
struct MidiIn
{
    unsigned int offset; // device frames
    unsigned char status;
    unsigned char data1;
    unsigned char data2;
};

// An event with the zero-based number of the pass that delivered it; events of one pass share the
// number.
struct ReceivedEvent
{
    unsigned int pass;
    QV::AB::Event event;
};

// Mono buses; accepts the rates in m_rates (all when empty); writes m_fOutput to every output
// channel and records what it was given, into records reserved up front (a pass allocates
// nothing; a test that outgrows them aborts under the real-time scope).
class TestClient : public QV::AB::IInstrument
{
public:
    // 16,384 entries. The two frame records grow by one each pass, so a test that does not clear
    // them can run that many passes.
    static constexpr size_t c_uRecords = 1 << 14;

    explicit TestClient(QV::AB::InterfaceBase* host, int arrangement = 1)
        : IInstrument(host, 1), m_iArrangement(arrangement)
    {
        m_inputFrames.reserve(c_uRecords);
        m_outputFrames.reserve(c_uRecords);
        m_events.reserve(c_uRecords);
    }

    // Records the frame counts first, then fills the outputs, then drains the event buffer.
    // m_uPass goes up at the very end so that the events drained here carry this pass's number.
    void processAudio() override
    {
        // Without input buses there is no first block to read, and 0 is recorded so that both
        // records keep one entry per pass.
        m_inputFrames.push_back(m_inputBlocks.m_uNumBlocks ? m_inputBlocks.m_ppBlocks[0]->m_uNumFrames : 0);
        m_outputFrames.push_back(m_outputBlocks.m_uNumFrames);
        // The frame count is checked because it is unsigned: with 0 frames the index m_uNumFrames
        // - 1 would wrap to a huge value.
        if (m_inputBlocks.m_uNumBlocks && m_inputBlocks.m_ppBlocks[0]->m_ppChannels &&
            m_inputBlocks.m_ppBlocks[0]->m_uNumFrames)
            m_lastInput =
                m_inputBlocks.m_ppBlocks[0]->m_ppChannels[0][m_inputBlocks.m_ppBlocks[0]->m_uNumFrames - 1];
        for (uint32_t b = 0; b < m_outputBlocks.m_uNumBlocks; ++b)
        {
            auto& block = *m_outputBlocks.m_ppBlocks[b];
            // A silent block is left untouched; runCycle zeroes its device channels after the
            // pass.
            if (block.m_bSilent || !block.m_ppChannels)
                continue;
            for (uint32_t c = 0; c < block.m_uNumChannels; ++c)
                if (block.m_ppChannels[c])
                    std::fill_n(block.m_ppChannels[c], m_outputBlocks.m_uNumFrames, m_fOutput);
        }
        // The drain loop of the engine glue.
        QV::AB::BufferedEvent* cursor = nullptr;
        int position = 0;
        QV::AB::Event event;
        auto& buffer = m_pInterface->getEventBuffer();
        while (position != -1)
        {
            // Starts at -1 each time round. An event found keeps the position, since more may
            // follow at the same place; a miss moves to the next position, and if none was given
            // the -1 ends the loop.
            int next = -1;
            if (buffer.getNextEvent(cursor, position, &event, &next))
                m_events.push_back({m_uPass, event});
            else
                position = next;
        }
        ++m_uPass;
    }
    void onIOConfigChanged() override { ++m_iIOConfigChanges; }
    void onIOStateChanged() override { ++m_iIOStateChanges; }
    void onSampleRateChanged(unsigned int rate) override { m_uRate = rate; }
    bool doesSupportSampleRate(unsigned int rate) override { return m_rates.empty() || m_rates.count(rate); }
    // The base fills in the properties first and the arrangement is set over them; in the other
    // order the base could overwrite it.
    bool getInputBusProperties(unsigned int bus, QV::AB::BusProperties& p) const override
    {
        IInstrument::getInputBusProperties(bus, p);
        p.m_iArrangement = m_iArrangement;
        return true;
    }
    bool getOutputBusProperties(unsigned int bus, QV::AB::BusProperties& p) const override
    {
        IInstrument::getOutputBusProperties(bus, p);
        p.m_iArrangement = m_iArrangement;
        return true;
    }

    int m_iArrangement;
    std::set<unsigned int> m_rates;
    // Constant written to the outputs. Tests change it between cycles to see what the host makes
    // of a known value.
    float m_fOutput = 0.5f;
    float m_lastInput = 0.0f;
    unsigned int m_uPass = 0;
    unsigned int m_uRate = 0;
    int m_iIOConfigChanges = 0;
    int m_iIOStateChanges = 0;
    std::vector<unsigned int> m_inputFrames;
    std::vector<unsigned int> m_outputFrames;
    std::vector<ReceivedEvent> m_events;
};

class TestOSC : public QV::AB::OSCPortLink
{
public:
    void setActive(bool active) override { m_bActive = active; }
    int getNetSyncState() const override { return m_iState; }
    void sendTempo(double bpm) override { m_tempos.push_back(bpm); }
    bool isRunning() const override { return m_bRunning; }

    // Set by setActive and not tied to m_bRunning, which a test sets itself to play a link that is
    // active but not running.
    bool m_bActive = true;
    bool m_bRunning = false;
    int m_iState = 0;
    std::vector<double> m_tempos;
};

// Holds the device clock and the MIDI clock follower and advances both itself in each cycle. Use
// it in this order: attachClient, init, then runCycle; a cycle outside processing is answered with
// silence.
class TestHost : public QV::AB::InterfaceBase
{
public:
    TestHost(unsigned int inputs, unsigned int outputs)
        : InterfaceBase(inputs, outputs), m_clock(this, 120.0f)
    {
        // Set in the body because the base is constructed before m_clock exists.
        m_pClock = &m_clock;
    }
    // Stops the host while m_clock and the channel tables still exist; by the time the base
    // destructor runs they are gone.
    ~TestHost() override { deInit(); }

    // Gives the host a new client of type T and answers it for inspection.
    template <class T = TestClient, class... Args> T* attachClient(Args... args)
    {
        auto client = std::make_unique<T>(this, args...);
        // Taken before the move, which empties client. The pointer is good for as long as the host
        // keeps this client.
        T* inspected = client.get();
        setInstrument(std::move(client));
        return inspected;
    }

    // Sent during passes: reserved as the client's records are.
    void sendMidiEvent(QV::AB::MidiEvent* event) override
    {
        if (m_sent.capacity() == 0)
            m_sent.reserve(TestClient::c_uRecords);
        m_sent.push_back(*event);
    }
    void touchAutomationParameter(unsigned int, QV::AB::eThread) override {}
    void changeAutomationParameter(unsigned int, float, QV::AB::eThread) override {}
    void releaseAutomationParameter(unsigned int, QV::AB::eThread) override {}
    void onProgramChange() override {}
    void onProgramNameChange(int) override {}
    void onPresetDataChange() override {}
    void onParameterInfoChange(long, QV::AB::eParameterInfoChange) override {}
    void onLatencyChanged() override {}
    void getInterfaceTimeInfo(QV::AB::TimeInfo& info) override
    {
        // 2 is added while the clock runs and 4 while its loop is active, so a running loop gives
        // 0x3006.
        info.m_uFlags = 0x3000 | (m_clock.isRunning() ? 2u : 0u) | (m_clock.isLoopActive() ? 4u : 0u);
        info.m_position = m_clock.getPosition();
        info.m_fTempo = m_clock.getTempo();
        info.m_loopBegin = m_clock.getLoopBegin();
        info.m_loopEnd = m_clock.getLoopEnd();
        info.m_uNumerator = m_clock.getMeterNumerator();
        info.m_uDenominator = m_clock.getMeterDenominator();
    }

    void setOSC(QV::AB::OSCPortLink* osc) { m_pOSC = osc; }
    // The tempo goes in before sync is switched on, so the follower starts from the host's tempo.
    // m_bExternalSync is the host's own switch: without it prepare feeds the follower nothing.
    void setExternalSync(bool on)
    {
        m_midiClock.setBPM(m_clock.getRequestedTempo_Or_CurrentTempo());
        m_midiClock.setExternalSync(on);
        m_bExternalSync = on;
    }
    // Opens the base's configuration hold to tests. Each hold must be paired with
    // releaseIOForConfig.
    void holdIOForConfig() { enterIOConfig(); }
    void releaseIOForConfig() { leaveIOConfig(); }

    // One device cycle over numInputs input and numOutputs output buffers, inside a real-time
    // scope as the device layer runs it. False when the cycle was passed as silence.
    bool runCycle(float* const* inputs, float* const* outputs, unsigned int frames,
                  const std::vector<MidiIn>& midi = {})
    {
        QV::RealTimeScope scope;
        const auto silence = [&]
        {
            for (unsigned int c = 0; c < m_uNumOutputChannels; ++c)
                std::fill_n(outputs[c], frames, 0.0f);
            return false;
        };
        // Tested before the pass is entered, so this way out has no pass to leave.
        if (!isProcessing() || getMuteCount() > 0)
            return silence();
        // A try, not a wait: if the pass can't be entered now, the cycle goes out as silence.
        if (!tryEnterPass())
            return silence();
        prepare(frames, midi);
        attach(*m_pDeviceInputBlocks, inputs, m_uNumInputChannels, frames);
        attach(*m_pDeviceOutputBlocks, outputs, m_uNumOutputChannels, frames);
        processAudio();
        // Runs after the client because silent blocks and switched-off channels may still hold old
        // samples or what the client wrote.
        for (uint32_t b = 0; b < m_pDeviceOutputBlocks->m_uNumBlocks; ++b)
        {
            auto& block = *m_pDeviceOutputBlocks->m_ppBlocks[b];
            for (uint32_t c = 0; c < block.m_uNumChannels; ++c)
                if (block.m_ppChannels[c] && (block.m_bSilent || block.isChannelOff(c)))
                    std::fill_n(block.m_ppChannels[c], frames, 0.0f);
        }
        // Comes last, as the blocks are in use up to here.
        leavePass();
        return true;
    }

    QV::AB::ClockVSA m_clock;
    QV::AB::MidiClock m_midiClock;
    bool m_bExternalSync = false;
    std::vector<QV::AB::MidiEvent> m_sent;

private:
    // The order matters. The follower learns the buffer length before it gets offsets within it,
    // its result is handed to m_clock, and checkChangeRequestFlags applies that before tick. A
    // start or a new position therefore takes effect in the same cycle.
    void prepare(unsigned int frames, const std::vector<MidiIn>& midi)
    {
        if (m_bExternalSync)
            m_midiClock.setBufferStart(static_cast<int>(frames));
        for (const MidiIn& m : midi)
        {
            if (m.status >= 0xF0)
            {
                // 0xF0 itself is dropped, and so are the other system messages when external sync
                // is off.
                if (m.status != 0xF0 && m_bExternalSync)
                    m_midiClock.DoMidiSysEx(m.status, m.data1, m.data2, static_cast<int>(m.offset));
                continue;
            }
            m_eventBuffer.insertMidiEvent(toClientPosition(m.offset), m.status, m.data1, m.data2);
        }
        if (m_bExternalSync)
            m_midiClock.updateMasterClock(m_clock);
        m_clock.checkChangeRequestFlags();
        // A stopped clock neither advances nor writes events, so its position stays where it was.
        if (m_clock.isRunning())
        {
            m_clock.tick(frames, false);
            // Goes into the same buffer as the incoming MIDI, so the client gets both in one
            // drain. m_uEventFlags selects what is written.
            m_clock.createEvents(m_eventBuffer, m_uEventFlags);
        }
        InterfaceBase::prepareProcessAudio(frames);
    }

    // The blocks take consecutive runs of one fixed channel table per direction.
    void attach(QV::AB::AudioBlockArray& blocks, float* const* buffers, unsigned int count,
                unsigned int frames)
    {
        // The array's address tells the direction, so inputs and outputs never share a table.
        float** table = &blocks == m_pDeviceInputBlocks ? m_inputTable : m_outputTable;
        unsigned int next = 0;
        for (uint32_t b = 0; b < blocks.m_uNumBlocks; ++b)
        {
            auto& block = *blocks.m_ppBlocks[b];
            const unsigned int n = block.m_uNumChannels;
            // Channels beyond the device's buffers get null. With three mono blocks and two
            // buffers, the third block has a null channel, which the client and runCycle both
            // skip.
            for (unsigned int c = next; c < next + n && c < c_uTableSize; ++c)
                table[c] = c < count ? buffers[c] : nullptr;
            block.attach(table + next, n, frames);
            next += n;
        }
        blocks.m_uCapacity = frames;
        blocks.m_uNumFrames = frames;
        blocks.m_uOffset = 0;
    }

    // 64 buses of at most 8 channels.
    static constexpr unsigned int c_uTableSize = 64 * 8;
    float* m_inputTable[c_uTableSize] = {};
    float* m_outputTable[c_uTableSize] = {};
};

// Device buffers for a host: numChannels channels of maxFrames frames.
struct DeviceBuffers
{
    // The pointers are taken once, after the samples have their full size. Assigning up to
    // maxFrames again keeps them valid; growing a channel beyond that, or copying the struct,
    // would leave them pointing at other storage.
    DeviceBuffers(unsigned int channels, unsigned int maxFrames)
        : samples(channels, std::vector<float>(maxFrames))
    {
        for (auto& s : samples)
            pointers.push_back(s.data());
    }
    float* const* data() { return pointers.data(); }
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
};

} // namespace abtest
