/*
 * Links live controls to stored settings through a list of registered controls. Registration
 * defines the control's key, store copies every channel's value into a settings object, and
 * restore pushes modified entries back through setValue, so consumers see a differing value as an
 * ordinary change. The list holds plain pointers, so the controls must outlive every store and
 * restore.
 */
#include "controls/ControlSettingsBridge.h"

#include "controls/ControlManager.h"
#include "controls/ControlsLog.h"
#include "controls/Settings.h"
#include "foundation/Value.h"

// Levels, EQ, tempo master options, loop and move presets and the deck window modes.
const unsigned ControlSettingsBridge::s_auStatusControlIDs[] = {
    6,    7,    8,    10,   11,   14,   17,   18,   20,   24,   25,   26,   69,   70,
    64,   2052, 2050, 28,   29,   31,   301,  302,  316,  317,  303,  32,   48,   122,
    128,  127,  117,  129,  256,  400,  2373, 2580, 2196, 2060, 2061, 2062, 2063, 2072,
    2073, 2074, 2075, 2076, 2077, 2078, 2079, 2080, 2081, 2082, 2083, 4161};
const unsigned ControlSettingsBridge::s_uStatusControlCount =
    sizeof(s_auStatusControlIDs) / sizeof(s_auStatusControlIDs[0]);

namespace
{

// List index equals channel number, which restoreControl relies on when it writes the values back.
std::vector<int> channelValues(const Control* control)
{
    std::vector<int> values;
    for (unsigned channel = 0; channel < control->getChannels(); ++channel)
        values.push_back(control->getValue(channel));
    return values;
}

} // namespace

void ControlSettingsBridge::getControlSettingString(const Control* control, String& key)
{
    key = L"Status.";
    key += control->getName();
}

void ControlSettingsBridge::registerControl(Control* control)
{
    m_vecControls.push_back(control);
    String key;
    getControlSettingString(control, key);
    // A four-channel control with default 64 gets 64, 64, 64, 64, the same shape that storeControl
    // writes.
    const std::vector<int> defaults(control->getChannels(), control->getDefault());
    Settings::addSetting(key, 0, Value(defaults));
}

void ControlSettingsBridge::registerStatusControls(const ControlManager& manager)
{
    for (unsigned i = 0; i < s_uStatusControlCount; ++i)
    {
        // The controls must exist by now: an id without one is logged and left out of the list, so
        // store and restore pass it by.
        Control* control = manager.getControlByID(s_auStatusControlIDs[i]);
        if (control == nullptr)
        {
            String message;
            message.format(L"Settings: no control %u to keep between runs", s_auStatusControlIDs[i]);
            controls::logWarning(message);
            continue;
        }
        registerControl(control);
    }
}

bool ControlSettingsBridge::storeControl(Settings& settings, Control* control) const
{
    String key;
    getControlSettingString(control, key);
    settings.setEntry(key, Value(channelValues(control)), true);
    return true;
}

void ControlSettingsBridge::store(Settings& settings) const
{
    for (Control* control : m_vecControls)
        storeControl(settings, control);
}

bool ControlSettingsBridge::restoreControl(const Settings& settings, Control* control) const
{
    String key;
    getControlSettingString(control, key);
    Value value;
    // Without a modified entry the control keeps the value it has, rather than being set to the
    // default.
    if (!settings.getModifiedEntry(key, value))
        return true;
    std::vector<int> values;
    value.getIntArray(values);
    // A list with another channel count, such as two values for a four-channel control, is dropped
    // whole, which also keeps the index below in range.
    if (values.size() != control->getChannels())
        return true;
    for (unsigned channel = 0; channel < control->getChannels(); ++channel)
        control->setValue(channel, values[channel]);
    return true;
}

void ControlSettingsBridge::restore(const Settings& settings) const
{
    for (Control* control : m_vecControls)
        restoreControl(settings, control);
}
