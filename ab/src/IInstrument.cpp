/*
 * Supplies the default answers of a processing client: generated names, a 0 to 1 parameter range
 * and conversion between scaled values and text. The text methods go through the two convert
 * methods, which ask the virtual getParameterInfo for the range, so overriding that one method
 * adapts them all. Automation calls are passed on to the host interface.
 */
#include "ab/src/IInstrument.h"

#include "ab/src/InterfaceBase.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace QV::AB
{

namespace
{
// The default bus names shorten to fit: "In 1", "In1", "I1", "1".
void nameBus(BusProperties& properties, unsigned int bus, bool input)
{
    // The caller sets this limit beforehand; at 0 the name is left as it was, but the arrangement
    // is still filled in. Output names need one more character: "Out 1" from 5, "Out1" at 4, "O1"
    // at 2 or 3.
    const int length = properties.m_iMaxNameLength;
    const std::string n = std::to_string(bus + 1);
    if (length >= 1)
    {
        if (length == 1)
            properties.m_name = n;
        else if (input)
            properties.m_name = (length == 2 ? "I" : length == 3 ? "In" : "In ") + n;
        else
            properties.m_name = (length <= 3 ? "O" : length == 4 ? "Out" : "Out ") + n;
    }
    properties.m_iArrangement = 2;
}
} // namespace

IInstrument::~IInstrument()
{
    m_outputBlocks.deleteBlocks();
    m_inputBlocks.deleteBlocks();
}

bool IInstrument::getInputBusProperties(unsigned int bus, BusProperties& properties) const
{
    nameBus(properties, bus, true);
    return true;
}

bool IInstrument::getOutputBusProperties(unsigned int bus, BusProperties& properties) const
{
    nameBus(properties, bus, false);
    return true;
}

void IInstrument::getParameterName(unsigned int parameter, int, std::string& name) const
{
    name = "Param " + std::to_string(parameter + 1);
}

void IInstrument::getParameterInfo(unsigned int parameter, ParameterInfo& info) const
{
    // A zero limit skips the name, which spares the convert methods building a string they do not
    // use.
    if (info.m_iMaxNameLength != 0)
        getParameterName(parameter, info.m_iMaxNameLength, info.m_name);
    info.m_label.clear();
    info.m_bFlags[0] = true;
    info.m_fMinimum = 0.0f;
    info.m_fMaximum = 1.0f;
    info.m_fDefault = 0.5f;
    info.m_iExtra[0] = info.m_iExtra[1] = info.m_iExtra[2] = 0;
}

bool IInstrument::getParameterAsString(unsigned int parameter, float value, std::string& text) const
{
    // Default stream notation with a float's 7 significant digits.
    std::ostringstream out;
    out << std::setprecision(7) << convertParameterScaledToUnscaled(parameter, value);
    text = out.str();
    return true;
}

bool IInstrument::getParameterAsString(unsigned int parameter, std::string& text) const
{
    return getParameterAsString(parameter, getParameterValue(parameter), text);
}

// Reads a leading number and ignores what follows, so "12 dB" gives 12. Text without a number
// returns false and leaves the parameter alone. Numbers outside the range are clamped by the
// default conversion.
bool IInstrument::setParameterFromString(unsigned int parameter, const std::string& text, eThread thread)
{
    std::istringstream in(text);
    float number = 0.0f;
    if (!(in >> number))
        return false;
    setParameterValue(parameter, convertParameterUnscaledToScaled(parameter, number), thread);
    return true;
}

float IInstrument::convertParameterScaledToUnscaled(unsigned int parameter, float value) const
{
    ParameterInfo info;
    getParameterInfo(parameter, info);
    // Not clamped: a value above 1 lands beyond the maximum.
    return info.m_fMinimum + (info.m_fMaximum - info.m_fMinimum) * value;
}

float IInstrument::convertParameterUnscaledToScaled(unsigned int parameter, float value) const
{
    ParameterInfo info;
    getParameterInfo(parameter, info);
    // For a range of -60 to 0, -15 gives 0.75, and 6 gives 1.1, which is cut to 1.
    const float x = (value - info.m_fMinimum) / (info.m_fMaximum - info.m_fMinimum);
    if (x > 1.0f)
        return 1.0f;
    // Written as a negated comparison so that NaN, such as 0/0 from an empty range, also ends up
    // as 0.
    if (!(x >= 0.0f))
        return 0.0f;
    return x;
}

void IInstrument::touchAutomationParameter(unsigned int parameter, eThread thread)
{
    m_pInterface->touchAutomationParameter(parameter, thread);
}

void IInstrument::changeAutomationParameter(unsigned int parameter, float value, eThread thread)
{
    m_pInterface->changeAutomationParameter(parameter, value, thread);
}

void IInstrument::releaseAutomationParameter(unsigned int parameter, eThread thread)
{
    m_pInterface->releaseAutomationParameter(parameter, thread);
}

} // namespace QV::AB
