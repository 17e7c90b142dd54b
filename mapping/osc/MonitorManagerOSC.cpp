/*
 * Polls the monitors and sends a value when it differs from the last one kept for that deck;
 * global monitors use slot 0 and go out as channel -1.
 */
#include "mapping/osc/MonitorManagerOSC.h"

#include "app/api/IAppBase.h"

#include <cmath>

namespace mapping::osc
{

bool MonitorOSC::getUpdateValue(int deck, float& value)
{
    value = getValue(deck);
    // NaN compares unequal even to itself, so without its own test it would be sent on every pass.
    if (std::isnan(value) || value == m_afLast[deck])
        return false;
    m_afLast[deck] = value;
    return true;
}

void MonitorManagerOSC::send()
{
    float value = 0;
    for (const auto& monitor : m_global)
    {
        if (monitor->getUpdateValue(0, value))
            m_pApp->sendOscControl(monitor->getName(), -1, value);
    }
    for (const auto& monitor : m_channel)
    {
        for (int deck = 0; deck < 4; ++deck)
        {
            if (monitor->getUpdateValue(deck, value))
                m_pApp->sendOscControl(monitor->getName(), deck, value);
        }
    }
}

} // namespace mapping::osc
