/*
 * Builds and configures the host's side of one processing client: audio blocks, bus masks, the IO
 * lock and the event queues. init brings the client up, builds matching bus layouts for the device
 * and client sides, sizes the masks to them and switches processing on last; deInit takes this
 * down again. Mask changes and added events are only recorded when they arrive, and a later pass
 * or an explicit apply carries them into the blocks or the event buffer. doMute works between
 * enterIOConfig and leaveIOConfig, which make tryEnterPass refuse until the outermost caller has
 * left.
 */
#include "ab/src/InterfaceBase.h"

#include "ab/src/Clock.h"
#include "ab/src/OSCPortLink.h"
#include "gp/src/Timer.h"

#include <algorithm>
#include <cmath>

namespace QV::AB
{

namespace
{
// A client whose buses never add up to the host's channels would be asked forever.
constexpr unsigned int c_uMaxBuses = 64;

// Codes 3 and 4 both stand for three channels, so from 4 on the count is one below the code: 8
// gives 7. Larger codes are capped at 8 channels, and negative ones give 0, which keeps them from
// indexing the table.
unsigned int channelsOfArrangement(int code)
{
    static constexpr unsigned int table[] = {0, 1, 2, 3, 3, 4, 5, 6, 7};
    if (code < 0)
        return 0;
    return code > 8 ? 8 : table[code];
}
} // namespace

InterfaceBase::InterfaceBase(unsigned int numInputChannels, unsigned int numOutputChannels)
    : m_uNumOutputChannels(numOutputChannels), m_uNumInputChannels(numInputChannels)
{
    m_eventPool.init(1000, 1000);
    m_automationPool.init(10, 10);
    m_csIO.init();
    // Nanoseconds per frame times this give percent of real time, with 10 % headroom.
    m_fLoadScale = (1.0f / static_cast<float>(GP::Timer::getTicksPerSec())) * 4851000.0f;
}

InterfaceBase::~InterfaceBase()
{
    m_bProcessing.store(false);
    // A running pass ends before anything goes away.
    enterIOConfig();
    leaveIOConfig();
    // Both buffers were constructed on the pools, so they are emptied while the pools still stand.
    m_eventBuffer.removeAll();
    m_automationBuffer.removeAll();
    m_csIO.deInit();
    m_eventPool.deInit();
    m_automationPool.deInit();
}

void InterfaceBase::enterIOConfig()
{
    // The depth goes up before the lock is requested, so new passes are refused while this caller
    // is still waiting for the running one.
    m_iIOLockDepth.fetch_add(1, std::memory_order_acq_rel);
    m_csIO.enter();
}

void InterfaceBase::leaveIOConfig()
{
    // Released in the reverse order: until the count is back at zero tryEnterPass keeps refusing,
    // even though the lock is already free. With nested callers only the outermost leave gets it
    // there.
    m_csIO.leave();
    m_iIOLockDepth.fetch_sub(1, std::memory_order_acq_rel);
}

bool InterfaceBase::tryEnterPass()
{
    // Checking the depth and then entering would leave a window in which a configuring caller
    // takes the lock between the two and the audio thread blocks; trying the lock closes it.
    if (m_iIOLockDepth.load(std::memory_order_acquire) != 0)
        return false;
    if (!m_csIO.tryEnter())
        return false;
    // A configuring caller may have announced itself after the first test and now be waiting for
    // this lock. Handing it back lets that caller go first, at the cost of one skipped pass.
    if (m_iIOLockDepth.load(std::memory_order_acquire) != 0)
    {
        m_csIO.leave();
        return false;
    }
    return true;
}

// Needs setInstrument beforehand. Without a client, or when the client's own init fails, it
// returns false with processing still off.
bool InterfaceBase::init()
{
    if (m_pInstrument == nullptr)
        return false;
    if (!m_pInstrument->init())
        return false;
    // setupIO dereferences both pointers, so they are set before it is called.
    m_pInstrumentInputBlocks = &m_pInstrument->m_inputBlocks;
    m_pInstrumentOutputBlocks = &m_pInstrument->m_outputBlocks;
    setupIO();
    if (m_pClock != nullptr)
        m_pClock->onSampleRateChanged();
    m_pInstrument->onSampleRateChanged(m_uSampleRate);
    m_pInstrument->onIOConfigChanged();
    m_bInstrumentReady = true;
    // Last, because from here on isProcessing tells the device layer that blocks, rates and client
    // are in place.
    m_bProcessing.store(true);
    return true;
}

void InterfaceBase::deInit()
{
    m_bProcessing.store(false);
    if (m_pInstrument == nullptr)
        return;
    m_pInstrument->deInit();
    // Events still on the stacks are first moved into the buffers, so that removeAll clears them
    // along with those already there. The null argument takes the place of the host that
    // prepareProcessAudio passes.
    m_eventBuffer.insertEventsFrom(m_eventStack, nullptr);
    m_automationBuffer.insertEventsFrom(m_automationStack, nullptr);
    m_eventBuffer.removeAll();
    m_automationBuffer.removeAll();
    // These arrays are members of the client, and without rate conversion the device pointers
    // refer to them too, so all four pointers are cleared before the client is destroyed.
    m_pInstrumentInputBlocks = nullptr;
    m_pInstrumentOutputBlocks = nullptr;
    m_pDeviceInputBlocks = nullptr;
    m_pDeviceOutputBlocks = nullptr;
    m_pInstrument.reset();
    m_bInstrumentReady = false;
}

// The order matters: the masks are sized from the device blocks, and setupAudioBlocks ends by
// applying the masks, which skips buses that have no mask entry. The client's block pointers must
// already be set.
void InterfaceBase::setupIO()
{
    setupInputAudioBlocks(m_deviceInputBlocks);
    setupOutputAudioBlocks(m_deviceOutputBlocks);
    setupInputAudioBlocks(*m_pInstrumentInputBlocks);
    setupOutputAudioBlocks(*m_pInstrumentOutputBlocks);
    updateConnectedStates();
    setupAudioBlocks();
    if (m_bSRC)
        initConverters();
}

void InterfaceBase::initConverters()
{
    m_srcIn.init(static_cast<float>(m_uHWSampleRate), static_cast<float>(m_uSampleRate), m_uNumInputChannels,
                 DSP::SampleRateConverter::eQualityHigh);
    m_srcOut.init(static_cast<float>(m_uSampleRate), static_cast<float>(m_uHWSampleRate),
                  m_uNumOutputChannels, DSP::SampleRateConverter::eQualityHigh);
}

// Asks the client for one bus after another until their channels cover hostChannels. Four host
// channels and stereo buses make two blocks; a last bus wider than the remainder is kept whole, so
// the total may exceed hostChannels. Zero host channels leave the array empty.
void InterfaceBase::setupBlocks(AudioBlockArray& blocks, unsigned int hostChannels, bool input)
{
    blocks.deleteBlocks();
    if (hostChannels == 0)
        return;
    unsigned int total = 0;
    for (unsigned int bus = 0; total < hostChannels && bus < c_uMaxBuses; ++bus)
    {
        // Declared inside the loop so that nothing from the previous bus carries over when the
        // client leaves a field alone.
        BusProperties properties;
        if (input)
            m_pInstrument->getInputBusProperties(bus, properties);
        else
            m_pInstrument->getOutputBusProperties(bus, properties);
        const unsigned int channels = channelsOfArrangement(properties.m_iArrangement);
        auto* block = new AudioBlock;
        block->makeEmptyChannels(channels);
        block->m_uArrangement = static_cast<uint8_t>(properties.m_iArrangement);
        blocks.append(block);
        total += channels;
    }
}

void InterfaceBase::setupInputAudioBlocks(AudioBlockArray& blocks)
{
    setupBlocks(blocks, m_uNumInputChannels, true);
}

void InterfaceBase::setupOutputAudioBlocks(AudioBlockArray& blocks)
{
    setupBlocks(blocks, m_uNumOutputChannels, false);
}

// Growing a vector can move the entries that changeMask and load access atomically, so this
// belongs to set-up, with no other thread using the masks.
void InterfaceBase::updateConnectedStates()
{
    // resize keeps existing entries and zeroes new ones.
    m_auInputMute.resize(m_deviceInputBlocks.m_uNumBlocks, 0);
    m_auInputDisconnected.resize(m_deviceInputBlocks.m_uNumBlocks, 0);
    m_auOutputMute.resize(m_deviceOutputBlocks.m_uNumBlocks, 0);
    m_auOutputDisconnected.resize(m_deviceOutputBlocks.m_uNumBlocks, 0);
}

// Decides whether device and client share one set of blocks. It reads m_bSRC, m_dRateRatio and
// m_uSampleRate, so a rate change must update those first.
void InterfaceBase::setupAudioBlocks()
{
    m_bScaleEventPositions = false;
    // One second of client frames, and never less than the largest device buffer converts to:
    // a second is not enough when a slow device runs a fast client (8,192 frames at 8,000 Hz make
    // 45,159 frames at 44,100 Hz), and the client's output blocks are not grown per pass.
    unsigned int n = 0;
    if (m_bSRC)
    {
        // From 48,000 to 44,100 Hz this is 7,527 + 16 = 7,543 frames, so the one second of 44,100
        // wins. From 8,000 Hz it is 45,159 + 16 = 45,175, which then exceeds the second.
        const auto largest = static_cast<unsigned int>(std::ceil(c_uMaxDeviceFrames * m_dRateRatio)) + 16;
        n = std::max(m_uSampleRate, largest);
    }
    // The 16 extra frames keep n above zero whenever rates are converted, so zero means no
    // conversion: the device layer then works directly on the client's blocks and no samples are
    // copied between the two sides.
    if (n == 0)
    {
        m_pDeviceInputBlocks = m_pInstrumentInputBlocks;
        m_pDeviceOutputBlocks = m_pInstrumentOutputBlocks;
    }
    else
    {
        m_pDeviceInputBlocks = &m_deviceInputBlocks;
        m_pDeviceOutputBlocks = &m_deviceOutputBlocks;
        AudioBlockArray& in = *m_pInstrumentInputBlocks;
        in.resize(n);
        for (uint32_t i = 0; i < in.m_uNumBlocks; ++i)
        {
            in.m_ppBlocks[i]->m_uNumFrames = 0;
            in.m_ppBlocks[i]->setOffset(0);
        }
        in.m_uNumFrames = 0;
        in.m_uOffset = 0;
        AudioBlockArray& out = *m_pInstrumentOutputBlocks;
        out.resize(n);
        if (out.m_uOffset != 0)
            out.setOffset(0);
        m_bScaleEventPositions = true;
    }
    applyInputBusStates();
    applyOutputBusStates();
}

// Sets or clears one channel's bit, or the whole mask when channel is negative. The bus must have
// a mask entry and channel must be below 32; neither is checked here. Setting channel 2 in mask 1
// gives 5, and doing it again returns without counting a change.
void InterfaceBase::changeMask(std::vector<uint32_t>& masks, unsigned int bus, int channel, bool set,
                               GP::AtomicCounter& changes)
{
    std::atomic_ref<uint32_t> entry(masks[bus]);
    uint32_t old = entry.load();
    uint32_t wanted;
    // A failed exchange reloads old, and wanted is worked out again from it, so bits that other
    // threads change meanwhile are not lost.
    do
    {
        if (channel < 0)
            wanted = set ? 0xFFFFFFFFu : 0u;
        else
            wanted = set ? (old | (1u << channel)) : (old & ~(1u << channel));
        if (wanted == old)
            return;
    } while (!entry.compare_exchange_weak(old, wanted));
    // Counted only after the mask is written, so a pass that sees the count also finds the new
    // bits.
    changes.increment();
}

void InterfaceBase::muteInputBusChannel(unsigned int bus, int channel, bool mute)
{
    changeMask(m_auInputMute, bus, channel, mute, m_inputStateChanges);
}

void InterfaceBase::muteOutputBusChannel(unsigned int bus, int channel, bool mute)
{
    changeMask(m_auOutputMute, bus, channel, mute, m_outputStateChanges);
}

void InterfaceBase::connectInputBusChannel(unsigned int bus, int channel, bool connect)
{
    // The mask holds disconnected channels, hence the negation.
    changeMask(m_auInputDisconnected, bus, channel, !connect, m_inputStateChanges);
    // The counter stays above zero until a pass or an apply clears it, and muting raises it too,
    // so the client may be notified even if this call changed nothing.
    if (m_bInstrumentReady && m_inputStateChanges.get() != 0)
        m_pInstrument->onIOStateChanged();
}

void InterfaceBase::connectOutputBusChannel(unsigned int bus, int channel, bool connect)
{
    changeMask(m_auOutputDisconnected, bus, channel, !connect, m_outputStateChanges);
    if (m_bInstrumentReady && m_outputStateChanges.get() != 0)
        m_pInstrument->onIOStateChanged();
}

// Combines both masks for each bus. With two channels the absent bits are 0xFFFFFFFC: muting both
// channels fills the mask and the block becomes silent, while muting only channel 0 leaves
// 0xFFFFFFFD and an off mask of 0xFFFD. A bus without channels is silent from the start.
void InterfaceBase::applyBusStates(AudioBlockArray& blocks, const std::vector<uint32_t>& mute,
                                   const std::vector<uint32_t>& disconnected)
{
    for (uint32_t i = 0; i < blocks.m_uNumBlocks && i < mute.size(); ++i)
    {
        ConstAudioBlock& block = *blocks.m_ppBlocks[i];
        // Bits of channels the bus does not have count as off.
        const uint32_t absent = block.m_uNumChannels >= 32 ? 0u : (0xFFFFFFFFu << block.m_uNumChannels);
        const uint32_t mask = absent | load(mute, i) | load(disconnected, i);
        if (mask == 0xFFFFFFFFu)
        {
            block.m_bSilent = true;
        }
        else
        {
            block.m_bSilent = false;
            block.m_uChannelOffMask = static_cast<uint16_t>(mask & 0xFFFFu);
        }
    }
}

void InterfaceBase::applyInputBusStates(AudioBlockArray& blocks)
{
    applyBusStates(blocks, m_auInputMute, m_auInputDisconnected);
}

void InterfaceBase::applyOutputBusStates(AudioBlockArray& blocks)
{
    applyBusStates(blocks, m_auOutputMute, m_auOutputDisconnected);
}

void InterfaceBase::applyInputBusStates()
{
    // Cleared before the masks are read: a change arriving in between raises the counter again and
    // is applied by the next pass, where clearing afterwards would lose it.
    m_inputStateChanges.exchange(0);
    if (m_pInstrumentInputBlocks != nullptr)
        applyInputBusStates(*m_pInstrumentInputBlocks);
    if (&m_deviceInputBlocks != m_pInstrumentInputBlocks)
        applyInputBusStates(m_deviceInputBlocks);
}

void InterfaceBase::applyOutputBusStates()
{
    m_outputStateChanges.exchange(0);
    if (m_pInstrumentOutputBlocks != nullptr)
        applyOutputBusStates(*m_pInstrumentOutputBlocks);
    if (&m_deviceOutputBlocks != m_pInstrumentOutputBlocks)
        applyOutputBusStates(m_deviceOutputBlocks);
}

// Mute requests are counted: after two mutes, one unmute still leaves the count at 1 and m_pOSC
// inactive. An unmute at zero is ignored.
void InterfaceBase::doMute(bool mute)
{
    if (!mute && m_iMuteCount.load() == 0)
        return;
    enterIOConfig();
    // fetch_add returns the old value, so the step is added once more to get the new count.
    const int count = m_iMuteCount.fetch_add(mute ? 1 : -1) + (mute ? 1 : -1);
    if (m_pOSC != nullptr)
        m_pOSC->setActive(m_bProcessing.load() && count == 0);
    leaveIOConfig();
}

void InterfaceBase::enableOverloadDetection(bool on, float thresholdPercent)
{
    // Only a real switch restarts the overload count; a new threshold alone keeps it.
    if (on != m_bOverloadDetection)
    {
        m_bOverloadDetection = on;
        m_uOverloadCount = 0;
    }
    m_fOverloadThreshold = thresholdPercent;
}

// Id 0 is the only one known, as a read-only property of size zero, which is why
// getVendorSpecificProperty accepts it without writing any data. For other ids size and writable
// are left untouched.
bool InterfaceBase::getVendorSpecificPropertyInfo(unsigned int id, unsigned long& size, bool& writable)
{
    if (id != 0)
        return false;
    size = 0;
    writable = false;
    return true;
}

bool InterfaceBase::getVendorSpecificProperty(unsigned int id, void*)
{
    return id == 0;
}

bool InterfaceBase::setVendorSpecificProperty(unsigned int, const void*, unsigned long)
{
    return false;
}

bool InterfaceBase::addEvent(const Event& event)
{
    BufferedEvent* record = m_eventPool.take(true);
    if (record == nullptr)
        return false;
    // Filled in before the push, because the audio thread may take the record as soon as it is on
    // the stack. prepareProcessAudio moves it into the event buffer.
    record->m_event = event;
    m_eventStack.push(record);
    return true;
}

// Replays queued automation through the subclass's touch, change and release methods, marked as
// not coming from the GUI thread. While reporting is off the stack is left as it is.
void InterfaceBase::reportNonGUIAutomation()
{
    if (!m_bReportAutomation)
        return;
    m_automationBuffer.insertEventsFrom(m_automationStack, nullptr);
    for (const BufferedEvent* r = m_automationBuffer.first(); r != nullptr; r = r->m_pNext)
    {
        const Event& e = r->m_event;
        switch (e.getAutomationAction())
        {
        case Event::eTouch:
            touchAutomationParameter(e.getParameter(), eThreadNonGUI);
            break;
        case Event::eChange:
            changeAutomationParameter(e.getParameter(), e.getAutomationValue(), eThreadNonGUI);
            break;
        case Event::eRelease:
            releaseAutomationParameter(e.getParameter(), eThreadNonGUI);
            break;
        default:
            break;
        }
    }
    m_automationBuffer.removeAll();
}

// Empties the client event stack as well as the automation stack, handing the records back to the
// pools they came from. Events already moved into the buffers stay there.
void InterfaceBase::resetAutomationEventStacks()
{
    for (auto [stack, pool] :
         {std::pair{&m_eventStack, &m_eventPool}, std::pair{&m_automationStack, &m_automationPool}})
    {
        BufferedEvent* r = stack->takeAll();
        while (r != nullptr)
        {
            // Read before the record is given back, since from then on it belongs to the pool.
            BufferedEvent* next = r->m_pStackLink;
            pool->give(r);
            r = next;
        }
    }
}

void InterfaceBase::onProcessModeChanged(eProcessMode mode)
{
    if (m_pInstrument != nullptr)
        m_pInstrument->onProcessModeChanged(mode);
}

} // namespace QV::AB
