#include "controls/Control.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::atomic<int32_t> Control::s_iFocusedDeck{0};

Control::Control(const String& name, unsigned id, unsigned channels, unsigned kind, int minimum, int maximum,
                 int defaultValue)
    : m_strName(name), m_uID(id), m_uChannels(std::min(channels, kMaxChannels)), m_uKind(kind),
      m_iMinimum(minimum), m_iMaximum(maximum), m_iDefault(defaultValue),
      m_fDisplayHigh(static_cast<float>(maximum)), m_fDisplayLow(static_cast<float>(minimum)),
      m_strDisplayFormat(L"%5.1f")
{
    // Every consumer sees the start value once.
    for (unsigned channel = 0; channel < m_uChannels; ++channel)
    {
        m_aiValue[channel].store(defaultValue, std::memory_order_relaxed);
        m_auDirty[channel].store(eDirtyAll, std::memory_order_relaxed);
    }
    m_cs.init();
}

Control::~Control()
{
    if (!m_cs.isInitialised())
        return;
    // A sink that outlives its control must hear of it, or it would keep a dangling pointer.
    // The map is emptied first, so a sink that removes itself in its answer finds nothing to do.
    std::vector<ControlSink*> sinks;
    m_cs.enter();
    for (const auto& entry : m_mapSinks)
        sinks.push_back(entry.first);
    m_mapSinks.clear();
    m_cs.leave();
    for (ControlSink* sink : sinks)
        sink->onControlDestroyed(this);
    m_cs.deInit();
}

float Control::getNormValue(unsigned channel) const
{
    const int range = m_iMaximum - m_iMinimum;
    if (range == 0)
        return 0.0f;
    return static_cast<float>(getValue(channel) - m_iMinimum) / static_cast<float>(range);
}

void Control::setValue(unsigned channel, int value)
{
    if (m_aiValue[channel].load(std::memory_order_relaxed) == value)
        return;
    // The value goes first and the mask publishes it: a consumer that clears its bit and then
    // reads never misses the new value.
    m_aiValue[channel].store(value, std::memory_order_relaxed);
    m_auDirty[channel].fetch_or(eDirtyAll, std::memory_order_release);
}

void Control::setNormValue(unsigned channel, float x)
{
    const float value = static_cast<float>(m_iMinimum) + static_cast<float>(m_iMaximum - m_iMinimum) * x;
    // lrintf rounds ties to even in the default rounding mode.
    setValue(channel, static_cast<int>(std::lrintf(value)));
}

void Control::getValueString(unsigned channel, String& text) const
{
    if (m_strDisplayFormat.isEmpty())
    {
        text = L"";
        return;
    }
    const float display = m_fDisplayLow + getNormValue(channel) * (m_fDisplayHigh - m_fDisplayLow);
    text.format(m_strDisplayFormat.getBuffer(), static_cast<double>(display));
}

void Control::initDisplayValue(float low, float high, float step, const String& format)
{
    m_fDisplayLow = low;
    m_fDisplayHigh = high;
    m_fDisplayStep = step;
    m_strDisplayFormat = format;
}

uint32_t Control::translateToSinkFlags(uint32_t classes)
{
    uint32_t bits = 0;
    if (classes & 1)
        bits |= eDirtySinkClass1;
    if (classes & 2)
        bits |= eDirtySinkClass2;
    if (classes & 4)
        bits |= eDirtySinkClass4;
    return bits;
}

void Control::addCallbackSink(ControlSink* sink, uint32_t classes, int channel)
{
    m_cs.enter();
    m_removedSinks.erase(std::remove(m_removedSinks.begin(), m_removedSinks.end(), sink), m_removedSinks.end());
    ControlSinkData& data = m_mapSinks[sink];
    data.m_uClasses = classes;
    data.m_iChannel = channel;
    // The next pass of these classes delivers the current value to the new sink.
    if (channel != kAllChannels)
    {
        const int target = channel == kFocusedChannel ? s_iFocusedDeck.load() : channel;
        if (target >= 0 && static_cast<unsigned>(target) < m_uChannels)
            setDirty(static_cast<unsigned>(target), translateToSinkFlags(classes));
    }
    m_cs.leave();
}

void Control::removeCallbackSink(ControlSink* sink)
{
    m_cs.enter();
    if (m_iNotifying == 0)
        m_mapSinks.erase(sink);
    else if (const auto found = m_mapSinks.find(sink); found != m_mapSinks.end())
    {
        // The pass walking the map may stand on this entry: keep it, silenced, until it ends.
        found->second.m_uClasses = 0;
        found->second.m_iChannel = kAllChannels;
        m_removedSinks.push_back(sink);
    }
    m_cs.leave();
}

void Control::processSinks(uint32_t classes, uint32_t dirtyBits)
{
    m_cs.enter();
    if (!m_mapSinks.empty())
    {
        const int focused = s_iFocusedDeck.load();
        for (unsigned channel = 0; channel < m_uChannels; ++channel)
        {
            if (!testAndClearDirty(channel, dirtyBits))
                continue;
            ++m_iNotifying;
            for (const auto& [sink, data] : m_mapSinks)
            {
                if ((data.m_uClasses & classes) == 0)
                    continue;
                if (data.m_iChannel == kAllChannels || data.m_iChannel == static_cast<int>(channel) ||
                    (data.m_iChannel == kFocusedChannel && focused == static_cast<int>(channel)))
                    sink->onControlValueChanged(this, static_cast<int>(channel));
            }
            endNotifying();
        }
    }
    m_cs.leave();
}

void Control::processSinksFocusChange()
{
    m_cs.enter();
    const int focused = s_iFocusedDeck.load();
    ++m_iNotifying;
    for (const auto& [sink, data] : m_mapSinks)
        if (data.m_iChannel == kFocusedChannel)
            sink->onControlValueChanged(this, focused);
    endNotifying();
    m_cs.leave();
}

void Control::endNotifying()
{
    if (--m_iNotifying > 0)
        return;
    for (ControlSink* sink : m_removedSinks)
        m_mapSinks.erase(sink);
    m_removedSinks.clear();
}

size_t Control::getSinkCount()
{
    m_cs.enter();
    const size_t count = m_mapSinks.size();
    m_cs.leave();
    return count;
}
