// The MIDI port pages: which MIDI input ports drive the controllers (a double click on a port
// switches it), and the MIDI clock's output port, on/off and time offset.
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPage.h"

#include <vector>

namespace Base::GUI::Preferences
{

class PreferenceDialogPageInputInterfaces : public PreferenceDialogPage
{
public:
    static constexpr uint32_t kList = 99;
    static constexpr const char* kKey = "Input.InterfacesMidiIn";

    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void updateMidiInterface();
    void toggleMidiInterface(const String& name);
    const std::vector<String>& getPortNames() const { return m_ports; }

private:
    std::vector<String> m_ports;
    std::vector<String> m_active;
};

class PreferenceDialogPageSyncMIDI : public PreferenceDialogPage
{
public:
    enum : uint32_t
    {
        eOffsetKnob = 1,
        eSendClock = 3,
        ePortMenu = 18,
        eOffsetField = 28,
    };
    static constexpr const char* kNone = "- none -";

    using PreferenceDialogPage::PreferenceDialogPage;
    bool create(uint32_t resourceID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
};

} // namespace Base::GUI::Preferences
