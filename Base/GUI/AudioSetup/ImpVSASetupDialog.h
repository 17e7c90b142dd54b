// The audio host's modal setup dialog: the sound card, routing and MIDI pages under a tab bar,
// with OK and Cancel. While it runs the sound card page acts on the device at once; OK applies the
// whole setup to the host interface and stores it, Cancel brings back the device, routing, rate,
// buffer and MIDI ports that were in use when it opened. Forms come from the dialog's own resource
// manager (AudioHostResources). User-interface thread only; one setup dialog at a time.
#pragma once

#include "Base/GUI/AudioSetup/ImpVSAMidiForm.h"
#include "Base/GUI/AudioSetup/ImpVSARoutingForm.h"
#include "Base/GUI/AudioSetup/ImpVSASoundCardForm.h"
#include "ab/src/VSATypes.h"
#include "kgl/src/Forms/Window_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"

#include <cstdint>

namespace QV::AB
{
class InterfaceVSA;
}

namespace Base::GUI::AudioSetup
{

class ImpVSASetupDialog : public QV::KGL::Dialog, public QV::KGL::ControlListener
{
public:
    enum : uint32_t
    {
        eTabBarForm = 5007,
        eButtonBarForm = 5002,
        eSoundCardTab = 100,
        eRoutingTab = 103,
        eMidiTab = 104,
        eConfirm = 1,
        eCancel = 2,
        eConfigurationMenu = 5554,
        eNewConfiguration = 500,
        eEditConfigurations = 501,
    };

    explicit ImpVSASetupDialog(QV::KGL::ResourceManager* resources);
    ~ImpVSASetupDialog() override;

    void setHostInterface(QV::AB::InterfaceVSA* host) { m_pHost = host; }
    void setShowTabs(bool show) { m_bShowTabs = show; }
    void disableInterfaceType(long type) { m_soundCard.disableInterfaceType(type); }

    // Runs the dialog over the interface and applies (OK) or restores (Cancel); true when it ran.
    bool doDialog(const QV::UIA::WindowBase::CreateData& data);
    // The two halves of doDialog around the modal run: readying the pages from the interface, and
    // applying or restoring once the user decided.
    void beginSetup();
    void endSetup(bool confirmed);
    // 1 after OK, 0 after Cancel or the close box.
    int getResult() const { return m_iResult; }
    void endWith(int result);

    void switchPage(unsigned pageID);
    void updateAll();
    void updateConfigLabel() {}
    void doSetupFlavourPopup() {}

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    ImpVSASoundCardForm& getSoundCardPage() { return m_soundCard; }
    ImpVSARoutingForm& getRoutingPage() { return m_routing; }
    ImpVSAMidiForm& getMidiPage() { return m_midi; }
    QV::KGL::Form& getTabBar() { return m_tabBar; }
    QV::KGL::Form& getButtonBar() { return m_buttonBar; }
    QV::KGL::Form* getCurrentPage() const { return m_pCurrentPage; }

private:
    // What the interface used when the dialog opened, which Cancel puts back.
    struct Snapshot
    {
        long device = -1;
        bool running = false;
        long rate = 0;
        long frames = 0;
        bool hasInput = false;
        QV::AB::VSAAudioInDevice input;
        int32_t outputs[ImpVSARoutingForm::c_iMaxChannels];
        int32_t inputs[ImpVSARoutingForm::c_iMaxChannels];
        int32_t midiIn[ImpVSAMidiForm::c_iMaxPorts];
        int32_t midiOut[ImpVSAMidiForm::c_iMaxPorts];
    };

    void takeSnapshot();
    void restoreSnapshot();
    void apply();
    // Stacks the tab bar (when shown), the pages and the button bar.
    void layoutForms();

    QV::AB::InterfaceVSA* m_pHost = nullptr;
    bool m_bShowTabs = true;
    QV::KGL::Form m_tabBar;
    QV::KGL::Form m_buttonBar;
    ImpVSASoundCardForm m_soundCard;
    ImpVSARoutingForm m_routing;
    ImpVSAMidiForm m_midi;
    ImpVSASyncForm m_sync;
    QV::KGL::PopupMenu m_configMenu;
    QV::KGL::Form* m_pCurrentPage = nullptr;
    int m_iResult = 0;
    Snapshot m_before;
};

// Opens the setup dialog on the interface, modal over parent (may be null), with its own resource
// manager; title "Audio Setup" when none is given. False when the dialog's skin is missing.
bool openDefaultConfigurationDialog(QV::AB::InterfaceVSA& host, QV::UIA::WindowBase* parent, bool showTabs,
                                    const char* title);

} // namespace Base::GUI::AudioSetup
