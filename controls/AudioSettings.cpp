/*
 * Keeps two complete configurations, normal and TL, and directs each read or write to one of them
 * by the current mode or by an explicit selector. Single-slot map writes, from the setters and
 * from restore alike, go through assign, which keeps a channel in one slot at most. store and
 * restore carry both configurations through the settings, pairing each slot with the key at the
 * same index of the name tables. Sinks are called through notify; changes to the sink set made
 * meanwhile wait in two pending sets until the outermost notification ends.
 */
#include "controls/AudioSettings.h"

#include "controls/Settings.h"
#include "foundation/Value.h"

#include <algorithm>
#include <vector>

// A key's position is its slot number in the map, even for left and odd for right: slot 5 is
// Booth.Right. Reordering the names would load saved channels into other slots.
const char* const AudioSettings::s_achChannelOutInternalSettings[kOutInternalSlots] = {
    "Routing.Out.Internal.Master.Left",  "Routing.Out.Internal.Master.Right",
    "Routing.Out.Internal.Monitor.Left", "Routing.Out.Internal.Monitor.Right",
    "Routing.Out.Internal.Booth.Left",   "Routing.Out.Internal.Booth.Right",
    "Routing.Out.Internal.Record.Left",  "Routing.Out.Internal.Record.Right"};
// Must keep the slot order of the normal table, because store and restore walk both with one
// index.
const char* const AudioSettings::s_achTLChannelOutInternalSettings[kOutInternalSlots] = {
    "Routing.TL.Out.Internal.Master.Left",  "Routing.TL.Out.Internal.Master.Right",
    "Routing.TL.Out.Internal.Monitor.Left", "Routing.TL.Out.Internal.Monitor.Right",
    "Routing.TL.Out.Internal.Booth.Left",   "Routing.TL.Out.Internal.Booth.Right",
    "Routing.TL.Out.Internal.Record.Left",  "Routing.TL.Out.Internal.Record.Right"};
const char* const AudioSettings::s_achChannelOutExternalSettings[kOutExternalSlots] = {
    "Routing.Out.External.A.Left",       "Routing.Out.External.A.Right", "Routing.Out.External.B.Left",
    "Routing.Out.External.B.Right",      "Routing.Out.External.C.Left",  "Routing.Out.External.C.Right",
    "Routing.Out.External.D.Left",       "Routing.Out.External.D.Right", "Routing.Out.External.Preview.Left",
    "Routing.Out.External.Preview.Right"};
const char* const AudioSettings::s_achTLChannelOutExternalSettings[kOutExternalSlots] = {
    "Routing.TL.Out.External.A.Left",       "Routing.TL.Out.External.A.Right",
    "Routing.TL.Out.External.B.Left",       "Routing.TL.Out.External.B.Right",
    "Routing.TL.Out.External.C.Left",       "Routing.TL.Out.External.C.Right",
    "Routing.TL.Out.External.D.Left",       "Routing.TL.Out.External.D.Right",
    "Routing.TL.Out.External.Preview.Left", "Routing.TL.Out.External.Preview.Right"};
const char* const AudioSettings::s_achChannelInSettings[kInSlots] = {
    "Routing.Input.Channel.A.Left",  "Routing.Input.Channel.A.Right", "Routing.Input.Channel.B.Left",
    "Routing.Input.Channel.B.Right", "Routing.Input.Channel.C.Left",  "Routing.Input.Channel.C.Right",
    "Routing.Input.Channel.D.Left",  "Routing.Input.Channel.D.Right"};
const char* const AudioSettings::s_achTLChannelInSettings[kInSlots] = {
    "Routing.TL.Input.Channel.A.Left", "Routing.TL.Input.Channel.A.Right",
    "Routing.TL.Input.Channel.B.Left", "Routing.TL.Input.Channel.B.Right",
    "Routing.TL.Input.Channel.C.Left", "Routing.TL.Input.Channel.C.Right",
    "Routing.TL.Input.Channel.D.Left", "Routing.TL.Input.Channel.D.Right"};

namespace
{

// Settings values of the routing and audio keys.
void storeInt(Settings& settings, const char* key, int value)
{
    // The last argument marks the entry modified, the condition under which takeInt later finds
    // it.
    settings.setEntry(String(key), Value(value), true);
}

bool takeInt(const Settings& settings, const char* key, int& out)
{
    Value value;
    // Without a modified entry, out stays untouched and the caller keeps the value it has.
    if (!settings.getModifiedEntry(String(key), value))
        return false;
    out = value.getInt();
    return true;
}

} // namespace

AudioSettings::AudioSettings()
{
    // TL mode starts with half the block size that ModeConfig gives the normal mode, 512 against
    // 1024.
    m_tl.m_uLatency = 512;
    for (ModeConfig* config : {&m_normal, &m_tl})
    {
        // ModeConfig gives its maps no initial values, so they would be indeterminate without
        // these fills. -1 marks a slot without a channel.
        std::fill(std::begin(config->m_aiOutInternal), std::end(config->m_aiOutInternal), -1);
        std::fill(std::begin(config->m_aiOutExternal), std::end(config->m_aiOutExternal), -1);
        std::fill(std::begin(config->m_aiIn), std::end(config->m_aiIn), -1);
    }
    m_csSinks.init();
}

AudioSettings::~AudioSettings()
{
    // No notification may still be running here: notify enters this lock again after each sink
    // returns.
    m_csSinks.deInit();
}

unsigned AudioSettings::getSampleRate() const
{
    // Any mode value other than kModeTL counts as normal, including an unknown number taken over
    // by restore.
    return isTL() ? m_tl.m_uSampleRate : m_normal.m_uSampleRate;
}

void AudioSettings::setSampleRate(unsigned rate)
{
    (isTL() ? m_tl : m_normal).m_uSampleRate = rate;
}

unsigned AudioSettings::getLatencyBlockSize() const
{
    return isTL() ? m_tl.m_uLatency : m_normal.m_uLatency;
}

void AudioSettings::setLatencyBlockSize(unsigned size)
{
    (isTL() ? m_tl : m_normal).m_uLatency = size;
}

// Selector numbers are not mode numbers: 1 picks the normal maps here, while mode 1 is TL. Passing
// getMode() as the selector would therefore pick the wrong maps in TL mode.
AudioSettings::ModeConfig& AudioSettings::select(int selector)
{
    if (selector == kSelectNormal)
        return m_normal;
    if (selector == kSelectTL)
        return m_tl;
    return isTL() ? m_tl : m_normal;
}

const AudioSettings::ModeConfig& AudioSettings::select(int selector) const
{
    // The non-const overload only picks a member and changes nothing, and its result leaves here
    // as const again.
    return const_cast<AudioSettings*>(this)->select(selector);
}

// Points into the live map of kOutInternalSlots entries, so later assignments show through it.
// With kSelectCurrent the mode is looked up once, at this call; a pointer kept across setMode
// still shows the former mode's map.
const int* AudioSettings::getOutChannelsInternal(int selector) const
{
    return select(selector).m_aiOutInternal;
}

const int* AudioSettings::getOutChannelsExternal(int selector) const
{
    return select(selector).m_aiOutExternal;
}

const int* AudioSettings::getInChannels(int selector) const
{
    return select(selector).m_aiIn;
}

int AudioSettings::getOutChannelInternal(unsigned slot, int selector) const
{
    // An out-of-range slot reads like an unassigned one. A negative index turns into a huge
    // unsigned number and fails the same test.
    return slot < kOutInternalSlots ? select(selector).m_aiOutInternal[slot] : -1;
}

int AudioSettings::getOutChannelExternal(unsigned slot, int selector) const
{
    return slot < kOutExternalSlots ? select(selector).m_aiOutExternal[slot] : -1;
}

int AudioSettings::getInChannel(unsigned slot, int selector) const
{
    return slot < kInSlots ? select(selector).m_aiIn[slot] : -1;
}

void AudioSettings::assign(int* map, unsigned slots, unsigned slot, int channel)
{
    if (slot >= slots)
        return;
    // Clearing comes before writing, or the new entry would be wiped too. With slots {3, 4},
    // giving channel 3 to slot 1 first makes {-1, 4}, then {-1, 3}; channel 4 ends up unassigned.
    // Assigning -1 just frees the slot.
    std::replace(map, map + slots, channel, -1);
    map[slot] = channel;
}

void AudioSettings::setOutChannelInternal(unsigned slot, int channel, int selector)
{
    assign(select(selector).m_aiOutInternal, kOutInternalSlots, slot, channel);
}

void AudioSettings::setOutChannelExternal(unsigned slot, int channel, int selector)
{
    assign(select(selector).m_aiOutExternal, kOutExternalSlots, slot, channel);
}

void AudioSettings::setInChannel(unsigned slot, int channel, int selector)
{
    assign(select(selector).m_aiIn, kInSlots, slot, channel);
}

void AudioSettings::resetOutChannels(int selector)
{
    ModeConfig& config = select(selector);
    std::fill(std::begin(config.m_aiOutInternal), std::end(config.m_aiOutInternal), -1);
    std::fill(std::begin(config.m_aiOutExternal), std::end(config.m_aiOutExternal), -1);
}

void AudioSettings::store(Settings& settings) const
{
    storeInt(settings, "Audio.Mode", m_iMode);
    settings.setEntry(String(L"Audio.DeviceName"), Value(m_strDeviceName), true);
    // Both modes are written whatever the current one is, so switching modes later finds its own
    // values. The unsigned numbers travel as int and restore casts them back.
    storeInt(settings, "Audio.SampleRate", static_cast<int>(m_normal.m_uSampleRate));
    storeInt(settings, "Audio.Latency", static_cast<int>(m_normal.m_uLatency));
    settings.setEntry(String(L"Routing.Mixer.External"), Value(m_bExternalMixer), true);
    storeInt(settings, "Audio.TL.SampleRate", static_cast<int>(m_tl.m_uSampleRate));
    storeInt(settings, "Audio.TL.Latency", static_cast<int>(m_tl.m_uLatency));
    for (unsigned slot = 0; slot < kInSlots; ++slot)
    {
        storeInt(settings, s_achChannelInSettings[slot], m_normal.m_aiIn[slot]);
        storeInt(settings, s_achTLChannelInSettings[slot], m_tl.m_aiIn[slot]);
    }
    for (unsigned slot = 0; slot < kOutExternalSlots; ++slot)
    {
        storeInt(settings, s_achChannelOutExternalSettings[slot], m_normal.m_aiOutExternal[slot]);
        storeInt(settings, s_achTLChannelOutExternalSettings[slot], m_tl.m_aiOutExternal[slot]);
    }
    for (unsigned slot = 0; slot < kOutInternalSlots; ++slot)
    {
        storeInt(settings, s_achChannelOutInternalSettings[slot], m_normal.m_aiOutInternal[slot]);
        storeInt(settings, s_achTLChannelOutInternalSettings[slot], m_tl.m_aiOutInternal[slot]);
    }
}

void AudioSettings::restore(const Settings& settings)
{
    Value value;
    int number = 0;
    if (takeInt(settings, "Audio.Mode", number))
    {
        m_iMode = number;
        // Raised for a modified key even when its value equals the present one; restore never
        // lowers the flag, that is left to setChanged.
        m_bChanged = true;
    }
    if (settings.getModifiedEntry(String(L"Audio.DeviceName"), value))
    {
        m_strDeviceName = value.getString();
        m_bChanged = true;
    }
    // The members are addressed directly because setSampleRate and setLatencyBlockSize reach only
    // the current mode, and both modes have to be restored.
    const struct
    {
        const char* key;
        unsigned* member;
    } numbers[] = {{"Audio.SampleRate", &m_normal.m_uSampleRate},
                   {"Audio.TL.SampleRate", &m_tl.m_uSampleRate},
                   {"Audio.Latency", &m_normal.m_uLatency},
                   {"Audio.TL.Latency", &m_tl.m_uLatency}};
    for (const auto& entry : numbers)
    {
        if (takeInt(settings, entry.key, number))
        {
            *entry.member = static_cast<unsigned>(number);
            m_bChanged = true;
        }
    }
    if (settings.getModifiedEntry(String(L"Routing.Mixer.External"), value))
    {
        m_bExternalMixer = value.getBool();
        m_bChanged = true;
    }

    // Routing changes are applied by the running engine; they do not restart audio.
    for (unsigned slot = 0; slot < kInSlots; ++slot)
    {
        // Slots are taken in ascending order through assign, so if two keys name one channel, the
        // later slot keeps it. A swap works: {1, 2} with saved 2 and 1 becomes {2, -1}, then {2,
        // 1}. If only the first key is modified, the second slot stays at -1.
        if (takeInt(settings, s_achChannelInSettings[slot], number))
            assign(m_normal.m_aiIn, kInSlots, slot, number);
        if (takeInt(settings, s_achTLChannelInSettings[slot], number))
            assign(m_tl.m_aiIn, kInSlots, slot, number);
    }
    for (unsigned slot = 0; slot < kOutExternalSlots; ++slot)
    {
        if (takeInt(settings, s_achChannelOutExternalSettings[slot], number))
            assign(m_normal.m_aiOutExternal, kOutExternalSlots, slot, number);
        if (takeInt(settings, s_achTLChannelOutExternalSettings[slot], number))
            assign(m_tl.m_aiOutExternal, kOutExternalSlots, slot, number);
    }
    for (unsigned slot = 0; slot < kOutInternalSlots; ++slot)
    {
        if (takeInt(settings, s_achChannelOutInternalSettings[slot], number))
            assign(m_normal.m_aiOutInternal, kOutInternalSlots, slot, number);
        if (takeInt(settings, s_achTLChannelOutInternalSettings[slot], number))
            assign(m_tl.m_aiOutInternal, kOutInternalSlots, slot, number);
    }
}

void AudioSettings::addSink(AudioSettingsSink* sink)
{
    m_csSinks.enter();
    // Withdrawing a pending removal is enough: the sink is still in m_setSinks, and a running pass
    // that has not reached it yet will call it.
    if (m_setRemoveSinks.erase(sink) == 0)
    {
        if (m_iNotifying > 0)
            m_setAddSinks.insert(sink);
        else
            m_setSinks.insert(sink);
    }
    m_csSinks.leave();
}

void AudioSettings::removeSink(AudioSettingsSink* sink)
{
    m_csSinks.enter();
    // A sink that was still waiting to be added is just dropped from the pending set.
    if (m_setAddSinks.erase(sink) == 0)
    {
        if (m_iNotifying > 0)
        {
            // During a notification the sink stays in m_setSinks and is only listed for removal;
            // notify skips listed sinks. An unknown sink is not listed.
            if (m_setSinks.count(sink) != 0)
                m_setRemoveSinks.insert(sink);
        }
        else
        {
            m_setSinks.erase(sink);
        }
    }
    m_csSinks.leave();
}

void AudioSettings::notify(void (AudioSettingsSink::*operation)())
{
    m_csSinks.enter();
    // Counts nested and concurrent notifications. If a sink starts another one, the count goes
    // from 1 to 2, and the inner end brings it back to 1 without touching the sets.
    ++m_iNotifying;
    // The set stays as it is while anyone notifies: changes wait in the pending sets.
    const std::vector<AudioSettingsSink*> sinks(m_setSinks.begin(), m_setSinks.end());
    for (AudioSettingsSink* sink : sinks)
    {
        // Tested again before each call, under the lock, since a sink called earlier in this pass
        // may have removed this one.
        if (m_setRemoveSinks.count(sink) != 0)
            continue;
        // The lock is released for the call, so other threads can add or remove sinks while this
        // one runs.
        m_csSinks.leave();
        (sink->*operation)();
        m_csSinks.enter();
    }
    if (--m_iNotifying == 0)
    {
        // Only the last notification to end merges the changes. addSink and removeSink each take a
        // sink out of the opposite pending set first, so none is in both and the order of the two
        // merges does not matter.
        m_setSinks.insert(m_setAddSinks.begin(), m_setAddSinks.end());
        for (AudioSettingsSink* sink : m_setRemoveSinks)
            m_setSinks.erase(sink);
        m_setAddSinks.clear();
        m_setRemoveSinks.clear();
    }
    m_csSinks.leave();
}
