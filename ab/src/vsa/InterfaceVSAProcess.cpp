// The real-time half of the host interface: the audio procedure, MIDI in and out, and the
// default answer to device events.
#include "ab/src/vsa/InterfaceVSA.h"

#include "ab/src/MidiInputTiming.h"
#include "ab/src/vsa/VSA.h"
#include "foundation/RealTimeScope.h"

#include <algorithm>
#include <cstring>

namespace QV::AB
{

// Registered by restoreSetup with the host as user1, which is how this static function reaches the
// object. Until m_bInit is set it leaves the host alone and clears the outputs, so no old buffer
// contents are played.
void InterfaceVSA::VSA_IOProc(VSAIOStream* stream, long, void* user1, void*)
{
    auto* host = static_cast<InterfaceVSA*>(user1);
    if (stream == nullptr)
        return;
    if (!m_bInit.load(std::memory_order_acquire) || host == nullptr)
    {
        for (int32_t j = 0; j < stream->out.numChannels; ++j)
            std::fill_n(stream->out.buffers[j], stream->numFrames, 0.0f);
        return;
    }
    host->ioProc(stream);
}

// Does nothing: prepareProcessAudio takes MIDI input from the stream's event ring.
void InterfaceVSA::VSA_MidiIOProc(VSAEvent&, long, void*, void*) {}

void InterfaceVSA::silence(VSAIOStream* stream) const
{
    for (int32_t j = 0; j < stream->out.numChannels; ++j)
        std::fill_n(stream->out.buffers[j], stream->numFrames, 0.0f);
}

// Gives the blocks consecutive runs of the table: with blocks of 2 and 1 channels, the first takes
// table[0] and table[1], the second table[2]. The table needs one pointer for each channel of all
// blocks together.
void InterfaceVSA::attachBlocks(AudioBlockArray& blocks, float** table, unsigned int frames)
{
    unsigned int next = 0;
    for (uint32_t b = 0; b < blocks.m_uNumBlocks; ++b)
    {
        ConstAudioBlock& block = *blocks.m_ppBlocks[b];
        const unsigned int n = block.m_uNumChannels;
        // Mask and flag are put back after attach, so their earlier values hold whatever attach
        // does to them.
        const uint16_t mask = block.m_uChannelOffMask;
        const bool silent = block.m_bSilent;
        block.attach(table + next, n, frames);
        block.m_uChannelOffMask = mask;
        block.m_bSilent = silent;
        next += n;
    }
    blocks.m_uCapacity = frames;
    blocks.m_uNumFrames = frames;
    blocks.m_uOffset = 0;
}

// Runs one device cycle: checks, lock, MIDI and clock, routing, processing, then clearing of
// silent outputs. Each early return clears the outputs itself.
void InterfaceVSA::ioProc(VSAIOStream* stream)
{
    QV::RealTimeScope realTime;
    const auto frames = static_cast<unsigned int>(std::max(stream->numFrames, 0));
    // Counted before the checks, so muted and skipped cycles advance the sample count too.
    m_uSampleCount.fetch_add(frames, std::memory_order_relaxed);
    if (!isProcessing() || getMuteCount() > 0 || frames > c_uMaxDeviceFrames)
    {
        silence(stream);
        return;
    }
    if (m_bOverloadDetection)
    {
        if (getProcessorLoad() < m_fOverloadThreshold)
        {
            m_uOverloadCount = 0;
        }
        else if (++m_uOverloadCount > 1)
        {
            // The first overloaded cycle is only counted; from the second in a row, each takes its
            // frames off the countdown. At 48000 Hz and 480 frames, a full countdown lasts 100
            // such cycles before the instrument is asked.
            m_iOverloadCountdown -= static_cast<int>(frames);
            if (m_iOverloadCountdown <= 0)
            {
                m_iOverloadCountdown = static_cast<int>(m_uHWSampleRate);
                if (m_pInstrument != nullptr && m_pInstrument->onCPUOverload())
                {
                    m_fProcessorLoad.store(0.0f, std::memory_order_relaxed);
                    // The raised mute count ends later cycles at the first check until it is
                    // lowered. With the countdown at 0, the next counted overload asks at once.
                    m_iMuteCount.fetch_add(1);
                    m_iOverloadCountdown = 0;
                    silence(stream);
                    return;
                }
                m_fProcessorLoad.store(m_fOverloadThreshold, std::memory_order_relaxed);
            }
        }
    }
    // A configuring thread holds the lock: this cycle is silence, never a wait.
    if (!tryEnterPass())
    {
        silence(stream);
        return;
    }
    m_pEventList = stream->events;
    m_uFrames = frames;
    prepareProcessAudio(frames);

    // Picks a buffer for each client channel. With two device channels, the indices 1 and -1 give
    // buffers[1] and the unrouted buffer, so an unmapped channel still has memory behind it.
    const auto route = [&](const int32_t* index, float** table, unsigned int count, const VSAIODirection& dir,
                           float* unrouted)
    {
        for (unsigned int c = 0; c < count; ++c)
        {
            const int32_t k = index[c];
            table[c] = k >= 0 && k < dir.numChannels ? dir.buffers[k] : unrouted;
        }
    };
    if (m_uNumInputChannels != 0)
    {
        route(m_aiInputBufferIndex, m_apInputBuffers, m_uNumInputChannels, stream->in, m_silentInput.data());
        attachBlocks(*m_pDeviceInputBlocks, m_apInputBuffers, frames);
    }
    route(m_aiOutputBufferIndex, m_apOutputBuffers, m_uNumOutputChannels, stream->out,
          m_droppedOutput.data());
    attachBlocks(*m_pDeviceOutputBlocks, m_apOutputBuffers, frames);

    processAudio();

    // Processing may mark a block silent or a channel off without writing it; the device plays the
    // buffers regardless of flags, so these are zeroed.
    const AudioBlockArray& out = *m_pDeviceOutputBlocks;
    for (uint32_t b = 0; b < out.m_uNumBlocks; ++b)
    {
        const ConstAudioBlock& block = *out.m_ppBlocks[b];
        for (uint32_t c = 0; c < block.m_uNumChannels; ++c)
            if (block.m_ppChannels[c] != nullptr && (block.m_bSilent || block.isChannelOff(c)))
                std::fill_n(block.m_ppChannels[c], frames, 0.0f);
    }
    // A silent input read by the client stays silent for the next cycle.
    std::fill_n(m_silentInput.data(), frames, 0.0f);
    leavePass();
}

// Queues the cycle's events before processAudio runs: MIDI input first, then the clock's own
// events, then the base class step.
void InterfaceVSA::prepareProcessAudio(unsigned int frames)
{
    if (m_bExternalSync)
        m_midiClock.setBufferStart(static_cast<int>(frames));
    VSAEventRing* ring = m_pEventList;
    if (ring != nullptr)
    {
        if ((m_uEventFlags & 1u) == 0)
        {
            // With bit 0 clear, waiting input is skipped, so it does not arrive in a burst once
            // the bit is set.
            m_uEventReadPos = static_cast<uint32_t>(ring->writePos.load(std::memory_order_acquire));
        }
        else
        {
            const int64_t listTime = static_cast<int64_t>(ring->now.load(std::memory_order_acquire));
            const unsigned int rate = getHWSampleRate();
            while (!ring->empty(static_cast<int32_t>(m_uEventReadPos)))
            {
                const VSAEvent& e = ring->at(static_cast<int32_t>(m_uEventReadPos));
                if (e.length <= 4)
                {
                    const unsigned int offset =
                        midiInputFrameOffset(listTime, static_cast<int64_t>(e.timeStamp), m_uFrames, rate);
                    // An event due after this cycle stays in the ring, and those behind it wait
                    // too, which keeps their order.
                    if (offset >= m_uFrames)
                        break;
                    const unsigned int at = toClientPosition(offset);
                    const uint8_t status = e.data.bytes[0];
                    // Statuses above 0xF0 go only to the external clock, with the device offset;
                    // those below are queued at the client position. 0xF0 itself is passed over
                    // but still consumed.
                    if (status > 0xF0)
                    {
                        if (m_bExternalSync)
                            m_midiClock.scanMidiTC(e, static_cast<int>(offset));
                    }
                    else if (status < 0xF0)
                    {
                        BufferedEvent* inserted =
                            m_eventBuffer.insertMidiEvent(at, status, e.data.bytes[1], e.data.bytes[2]);
                        if (inserted != nullptr)
                            inserted->m_event.m_iWord = e.port;
                    }
                }
                m_uEventReadPos = (m_uEventReadPos + 1) % static_cast<uint32_t>(ring->capacity);
            }
        }
        ring->setReadPos(static_cast<int32_t>(m_uEventReadPos));
    }
    if (m_bExternalSync)
        m_midiClock.updateMasterClock(*m_pClockVSA);
    // Requests are handled before isRunning is asked, so a change they make counts in this cycle.
    m_pClockVSA->checkChangeRequestFlags();
    if (m_pClockVSA->isRunning())
    {
        m_pClockVSA->tick(frames, false);
        m_pClockVSA->createEvents(m_eventBuffer, m_uEventFlags);
    }
    InterfaceBase::prepareProcessAudio(frames);
}

void InterfaceVSA::sendMidiEvent(MidiEvent* event)
{
    if (event == nullptr)
        return;
    VSAEvent out;
    const uint8_t status = event->getStatus();
    out.data.bytes[0] = status;
    out.data.bytes[1] = event->getData1();
    out.data.bytes[2] = event->getData2();
    out.data.bytes[3] = 0;
    // Channel messages are sized by their upper four bits: 0xC5 becomes 0xC0 and is sent as 2
    // bytes. From 0xF0 up the whole status decides, so 0xF8 is sent as 1 byte.
    const uint8_t kind = status >= 0xF0 ? status : static_cast<uint8_t>(status & 0xF0);
    switch (kind)
    {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
    case 0xF2:
        out.length = 3;
        break;
    case 0xC0:
    case 0xD0:
    case 0xF1:
    case 0xF3:
        out.length = 2;
        break;
    default:
        out.length = 1;
        break;
    }
    const int32_t port = event->getPort();
    // A negative port sends to each output port that is switched on.
    if (port < 0)
    {
        for (int i = 0; i < c_iMaxChannels; ++i)
            if (m_aiMidiOutPorts[i] != 0)
            {
                out.port = i;
                VSAWriteEvent(&out);
            }
        return;
    }
    if (port < c_iMaxChannels && m_aiMidiOutPorts[port] != 0)
    {
        out.port = port;
        VSAWriteEvent(&out);
    }
}

void InterfaceVSA::pokeMidiDataToEventStream(VSAEvent* event)
{
    if (m_pEventList != nullptr && event != nullptr)
        m_pEventList->push(*event);
}

void InterfaceVSA::getInterfaceTimeInfo(TimeInfo& info)
{
    if (m_pClockVSA == nullptr)
        return;
    // 0x3000 is set in either case; a running clock without a loop gives 0x3002, with a loop
    // 0x3006.
    info.m_uFlags = 0x3000 | (m_pClockVSA->isRunning() ? 2u : 0u) | (m_pClockVSA->isLoopActive() ? 4u : 0u);
    info.m_position = m_pClockVSA->getPosition();
    info.m_fTempo = m_pClockVSA->getTempo();
    info.m_loopBegin = m_pClockVSA->getLoopBegin();
    info.m_loopEnd = m_pClockVSA->getLoopEnd();
    info.m_uNumerator = m_pClockVSA->getMeterNumerator();
    info.m_uDenominator = m_pClockVSA->getMeterDenominator();
}

DefaultVSACallback::~DefaultVSACallback()
{
    if (m_hTimer != nullptr)
        killEventTimer(m_hTimer);
}

void DefaultVSACallback::reset()
{
    // A timer already running is kept, so repeated resets lead to one restart.
    if (m_hTimer == nullptr)
        m_hTimer = setEventTimer(40, -10);
}

void DefaultVSACallback::sampleRateChangedCallback(long rate)
{
    if (m_pInterface->getSampleRate(m_pInterface->m_lAudioDeviceID) != rate)
        m_pInterface->setSampleRate(m_pInterface->m_lAudioDeviceID, rate);
}

// Restarts the device in two steps, one per event with id 2. The first stores the setup and stops
// the device; the second ends the timer, releases the device and opens it again from the stored
// setup.
bool DefaultVSACallback::onEvent(uint32_t id, QV::UIA::EventData*)
{
    if (id != 2)
        return false;
    if (!m_bStopped)
    {
        // Stored while the device id is still valid, because restoreSetup reads everything back
        // from the registry.
        m_pInterface->storeSetup();
        m_pInterface->doPrime(m_pInterface->m_lAudioDeviceID, false);
        m_bStopped = true;
        return true;
    }
    killEventTimer(m_hTimer);
    m_hTimer = nullptr;
    m_pInterface->doAcquire(m_pInterface->m_lAudioDeviceID, false);
    m_pInterface->restoreSetup(true);
    m_bStopped = false;
    return true;
}

} // namespace QV::AB
