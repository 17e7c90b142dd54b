// Keeps chosen controls' values from one run to the next under the settings keys
// "Status." + the control's name, one integer per channel.
#pragma once

#include "foundation/String.h"

#include <vector>

class Control;
class ControlManager;
class Settings;

// Main thread only.
class ControlSettingsBridge
{
public:
    ControlSettingsBridge() = default;
    virtual ~ControlSettingsBridge() = default;

    // Defines the control's key with its default once per channel (page 0: always saved).
    void registerControl(Control* control);
    // The controls the application keeps, looked up by id; a control not created is skipped.
    void registerStatusControls(const ControlManager& manager);
    static void getControlSettingString(const Control* control, String& key);

    // Current values into the settings, marked modified unless the list is unchanged.
    bool storeControl(Settings& settings, Control* control) const;
    void store(Settings& settings) const;
    // A modified key with one value per channel sets the controls; anything else changes nothing.
    bool restoreControl(const Settings& settings, Control* control) const;
    void restore(const Settings& settings) const;

    const std::vector<Control*>& getControls() const { return m_vecControls; }

    // The ids of the persisted controls, in registration order.
    static const unsigned s_auStatusControlIDs[];
    static const unsigned s_uStatusControlCount;

private:
    std::vector<Control*> m_vecControls;
};
