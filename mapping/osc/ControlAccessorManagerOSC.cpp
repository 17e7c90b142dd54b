/*
 * Maps OSC names to application controls in both directions, with one table for global names and
 * one for per-deck names. The add methods fill the tables; handleMessage looks a name up and
 * either hands the arguments to a custom sink or scales, limits and stores a number. sendMessages
 * goes the other way for controls whose OSC dirty flag is set, dividing by the same scale so that
 * peers read values in the units they write.
 */
#include "mapping/osc/ControlAccessorManagerOSC.h"

#include "app/api/IAppBase.h"
#include "controls/Control.h"

#include <cmath>
#include <string_view>

namespace mapping::osc
{

void ControlAccessorManagerOSC::addGlobal(const std::string& name, Control* control, float scale)
{
    m_globalMap[name] = Entry{nullptr, control, scale};
}

void ControlAccessorManagerOSC::addChannel(const std::string& name, Control* control, float scale)
{
    m_channelMap[name] = Entry{nullptr, control, scale};
}

void ControlAccessorManagerOSC::addCustomGlobal(const std::string& name, OSCMessageSink* sink)
{
    m_globalMap[name] = Entry{sink, nullptr, 1.0f};
}

void ControlAccessorManagerOSC::addCustomChannel(const std::string& name, OSCMessageSink* sink)
{
    m_channelMap[name] = Entry{sink, nullptr, 1.0f};
}

bool ControlAccessorManagerOSC::handleMessage(const OSC::TMessage* message, const char* name, int deck)
{
    const Map& map = deck == -1 ? m_globalMap : m_channelMap;
    const auto it = map.find(std::string_view(name));
    if (it == map.end())
        return false;
    // Works on a copy, because the message is const and the readers need a stream they can change.
    OSC::TArgStream args = message->m_args;
    const Entry& entry = it->second;
    if (entry.m_pSink != nullptr)
    {
        entry.m_pSink->onCustomOSCMessage(deck, it->first, args);
        return true;
    }
    if (entry.m_pControl == nullptr || !args.hasArguments())
        return false;
    const char type = args.peekType();
    if (type != 'f' && type != 'i')
        return false;
    float argument = 0;
    if (!args.readFloat(argument))
    {
        m_uParseErrors.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Control* control = entry.m_pControl;
    float scaled = argument * entry.m_fScale;
    // NaN has to stop here: fmax returns its other operand, so the limits below would turn it into
    // the control's minimum.
    if (std::isnan(scaled))
        return false;
    // Every other input keeps a control inside its range; so does OSC.
    scaled = std::fmax(scaled, static_cast<float>(control->getMinimum()));
    scaled = std::fmin(scaled, static_cast<float>(control->getMaximum()));
    const unsigned channel = deck == -1 ? 0u : static_cast<unsigned>(deck);
    if (channel >= control->getChannels())
        return false;
    // Truncation drops the fraction: with a scale of 127, an argument of 0.5 becomes 63.5 and is
    // stored as 63, which goes back out as about 0.496.
    control->setValue(channel, static_cast<int>(std::trunc(static_cast<double>(scaled))));
    return true;
}

void ControlAccessorManagerOSC::sendMessages() const
{
    for (const auto& [name, entry] : m_globalMap)
    {
        // Custom entries hold no control, so nothing is sent for them here.
        Control* control = entry.m_pControl;
        if (control != nullptr && control->testAndClearDirty(0, Control::eDirtyOSC))
            m_pApp->sendOscControl(name, -1, static_cast<float>(control->getValue(0)) / entry.m_fScale);
    }
    for (const auto& [name, entry] : m_channelMap)
    {
        Control* control = entry.m_pControl;
        if (control == nullptr)
            continue;
        for (unsigned channel = 0; channel < 4 && channel < control->getChannels(); ++channel)
        {
            if (control->testAndClearDirty(channel, Control::eDirtyOSC))
                m_pApp->sendOscControl(name, static_cast<int>(channel),
                                       static_cast<float>(control->getValue(channel)) / entry.m_fScale);
        }
    }
}

} // namespace mapping::osc
