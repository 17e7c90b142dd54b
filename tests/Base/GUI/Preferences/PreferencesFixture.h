// The preferences dialog over the skin the build made, on the framework's headless video driver:
// an application double that counts stored settings, a sink that counts what the dialog hands it,
// and helpers that answer the dialog's message boxes.
#pragma once

#include "Base/GUI/MessageBox/MessageDialog.h"
#include "Base/GUI/Preferences/PreferencesDialog.h"
#include "app/AudioDeviceControl.h"
#include "controls/AudioSettings.h"
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"
#include "mapping/midi/ControlAccessorManagerMidi.h"
#include "mapping/osc/OSCPortManager.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace preftest
{

// Gives tests a real preferences dialog between two doubles: PrefsApp answers what the dialog asks
// of the application, and Sink fills the settings copy when the window opens and takes it back on
// apply. The fixture's SetUp lets a test prepare PrefsApp, registers controls and strings, then
// creates the dialog, which TearDown destroys. PrefsApp's device and mapping pointers are null
// until a test sets them and are not owned, so what they point to has to outlive the dialog. Tests
// read the doubles' counters and m_boxes for what happened.
class PrefsApp : public dialogtest::DialogApp
{
public:
    mapping::keyboard::ControlAccessorManagerKeyboard* getControlAccessorManagerKeyboard() override { return m_pKeys; }
    mapping::midi::ControlAccessorManagerMidi* getControlAccessorManagerMidi() override { return m_pMidi; }
    Settings* getSettings() override { return &m_live; }
    mapping::osc::TOSCPortManager* getOSC() override { return m_pOSC; }
    SmartPtr<Iterator<MidiDevice>> enumMidiDevices(bool output) override
    {
        // A new list for each call, from the output names or the input names: by default an input
        // query yields Controller One and Pads, an output query Clock Out.
        SmartPtr<Iterator<MidiDevice>> ports(new Iterator<MidiDevice>());
        for (const char* name : output ? m_midiOut : m_midiIn)
            ports->add(MidiDevice{String(name)});
        return ports;
    }
    void serializeSettings(Settings& settings, bool write) override
    {
        // Only writing is recorded. A read leaves the passed settings untouched and m_iStored as
        // it is.
        if (write)
        {
            ++m_iStored;
            m_stored = settings;
        }
    }
    // The audio pages' side: the application's device control when a test gives one.
    SmartPtr<Iterator<AudioDevice>> enumAudioDevices() override
    {
        return m_pAudio != nullptr ? m_pAudio->enumAudioDevices() : DialogApp::enumAudioDevices();
    }
    SmartPtr<Iterator<int>> enumSampleRates(int device) override
    {
        return m_pAudio != nullptr ? m_pAudio->enumSampleRates(device) : DialogApp::enumSampleRates(device);
    }
    SmartPtr<Iterator<int>> enumLatencies(int device) override
    {
        return m_pAudio != nullptr ? m_pAudio->enumLatencies(device) : DialogApp::enumLatencies(device);
    }
    AudioSettings* getAudioSettings() override { return m_pAudioSettings; }
    // Without a device control there is no current device, given as -1, and both channel counts
    // are 0.
    int getCurrentAudioDeviceId() override { return m_pAudio != nullptr ? m_pAudio->getCurrentAudioDeviceId() : -1; }
    int getInChannels(int device) override { return m_pAudio != nullptr ? m_pAudio->getChannels(device, false) : 0; }
    int getOutChannels(int device) override { return m_pAudio != nullptr ? m_pAudio->getChannels(device, true) : 0; }
    void getInChannelName(int device, int channel, String& name) override
    {
        // Without a device control the name stays as the caller passed it.
        if (m_pAudio != nullptr)
            m_pAudio->getChannelName(device, channel, false, name);
    }
    void getOutChannelName(int device, int channel, String& name) override
    {
        if (m_pAudio != nullptr)
            m_pAudio->getChannelName(device, channel, true, name);
    }
    bool hasAudioControlPanel(int device) override
    {
        return m_pAudio != nullptr && m_pAudio->hasAudioControlPanel(device);
    }
    bool startAudio(AudioSettings& settings) override
    {
        // Counted before the device is tried, so attempts that fail or find no device count too.
        ++m_iAudioStarts;
        return m_pAudio != nullptr && m_pAudio->startAudio(settings);
    }
    bool stopAudio() override { return m_pAudio != nullptr && m_pAudio->stopAudio(); }

    AudioDeviceControl* m_pAudio = nullptr;
    AudioSettings* m_pAudioSettings = nullptr;
    int m_iAudioStarts = 0;
    int m_iStored = 0;
    Settings m_stored;
    // What getSettings hands out. It is separate from Sink::live, which is where the dialog's copy
    // comes from and goes to.
    Settings m_live;
    mapping::keyboard::ControlAccessorManagerKeyboard* m_pKeys = nullptr;
    mapping::midi::ControlAccessorManagerMidi* m_pMidi = nullptr;
    mapping::osc::TOSCPortManager* m_pOSC = nullptr;
    std::vector<const char*> m_midiIn{"Controller One", "Pads"};
    std::vector<const char*> m_midiOut{"Clock Out"};
};

// The application's side: fills the copy from its own settings and takes it back.
class Sink : public Base::GUI::Preferences::PreferencesDialogSink
{
public:
    bool retrievePreferences(Settings& settings) override
    {
        ++retrieved;
        settings = live;
        // Has to follow the assignment: it clears the flags on the settings just handed over, so
        // the dialog starts with nothing marked as changed and an untouched window closes without
        // a question.
        settings.resetModifiedFlags();
        return true;
    }
    bool applyPreferences(Settings& settings) override
    {
        ++applied;
        live = settings;
        return true;
    }
    Settings live;
    int retrieved = 0;
    int applied = 0;
};

class PreferencesFixture : public dialogtest::DialogFixture
{
protected:
    // Before SetUp: the pages the dialog builds find what the application offers them.
    virtual void prepareApp() {}

    void SetUp() override
    {
        Settings::initSettings();
        DialogFixture::SetUp();
        // Runs with the base fixture up but before the dialog is constructed, so pointers set on
        // m_prefsApp are in place when the pages are built. m_prefsApp.m_pMain is assigned only
        // further down.
        prepareApp();
        QV::KGL::TreeControl::doRegister();
        QV::KGL::ValueEditControl::doRegister();
        QV::KGL::ButtonMenuControl::doRegister();
        QV::KGL::SubFormControl::doRegister();
        QV::KGL::TabSubFormControl::doRegister();
        QV::KGL::Control::addControlClass(&QV::KGL::MultiSubFormControl::getClassID,
                                          &QV::KGL::MultiSubFormControl::createControl);
        ASSERT_TRUE(dialogtest::loadStrings(
            "<STRING ID=\"IDS_APPLY_PREFERENCES\"><p>Use the changed preferences?</p></STRING>"
            "<STRING ID=\"IDS_MSG_TERMINAL_MODE_NO_STORE\"><p>Not stored in Terminal Mode.</p></STRING>"));
        m_prefsApp.m_pMain = &m_main;
        // The dialogs' shared state again, over the double that counts stored settings.
        app::DisqoraDialogBaseStatic::deInit();
        ASSERT_TRUE(app::DisqoraDialogBaseStatic::init(&m_prefsApp));
        app::DisqoraDialogBaseStatic::setFont(211);
        m_dialog = std::make_unique<Base::GUI::Preferences::PreferencesDialog>(&m_prefsApp);
        m_dialog->addCallbackSink(&m_sink);
        ASSERT_TRUE(m_dialog->create(app::DisqoraDialogBaseStatic::CreateData{String("Preferences...")}));
    }
    void TearDown() override
    {
        // The timer goes first, since its callback captures this fixture and would otherwise act
        // on dialogs being torn down.
        if (m_boxTimer >= 0)
            plat::EventLoop::removeTimer(m_boxTimer);
        m_dialog->destroy();
        m_dialog.reset();
        pump();
        DialogFixture::TearDown();
    }

    using Node = QV::KGL::TreeControl::Node;
    QV::KGL::TreeControl& tree() { return *m_dialog->getTree(); }
    // A node by its path of names from the top ("Deck Preferences/Transport").
    Node* node(const std::string& path) { return tree().getByPath(*tree().getRootNode(), '/', path); }
    // at throws for an id without a page, so a wrong id ends the test instead of giving null.
    Base::GUI::Preferences::PreferenceDialogPageBase* page(int id) { return m_dialog->getPages().at(id); }

    // Answers each message box that opens with the button of that answer and keeps its text.
    void answerBoxes(QV::GP::Message::eButton answer)
    {
        // Call this once in a test, before the box can open: m_boxTimer keeps one id, and TearDown
        // removes that one.
        m_boxTimer = onEachDialog(
            [this, answer](app::DisqoraDialogBase& top)
            {
                auto* box = dynamic_cast<Base::GUI::MessageBox::MessageDialog*>(&top);
                if (box == nullptr)
                    return false;
                auto* text = dynamic_cast<QV::KGL::TextEditControl*>(box->getForm().getControl(
                    Base::GUI::MessageBox::MessageDialog::eTextControl));
                std::string shown = text != nullptr ? text->getText() : std::string();
                // The string table ends a paragraph with a blank.
                while (!shown.empty() && shown.back() == ' ')
                    shown.pop_back();
                // Stored before the click, because the click may close this box and let the next
                // one open; m_boxes thus keeps the order of opening.
                m_boxes.push_back(shown);
                // The button showing the answer, else OK (a notice has no other).
                for (auto wanted : {answer, QV::GP::Message::eBtnOK})
                    if (uint32_t id = buttonFor(*box, wanted))
                    {
                        // The first match is clicked and ends the search, so a box offering both
                        // the answer and OK gets one click. With no match nothing is clicked.
                        click(*box, box->getForm(), id);
                        break;
                    }
                return false;
            });
    }

    // The visible button of the box whose label is that of the answer in some button set.
    static uint32_t buttonFor(Base::GUI::MessageBox::MessageDialog& box, QV::GP::Message::eButton answer)
    {
        using Base::GUI::MessageBox::MessageDialog;
        // The box is not asked which button set it shows. Each visible button is compared with the
        // sets 0 to 5 at its position, and both the result and the label have to fit: a first
        // button labelled for OK does not pass for Yes just because another set has Yes there. 0
        // means no button fits.
        for (uint32_t id : {uint32_t(MessageDialog::eFirstButton), uint32_t(MessageDialog::eSecondButton),
                            uint32_t(MessageDialog::eThirdButton)})
        {
            auto* button = dynamic_cast<QV::KGL::SwitchControl*>(box.getForm().getControl(id));
            if (button == nullptr || !button->isVisible())
                continue;
            for (int type = 0; type <= 5; ++type)
            {
                const auto* entry = MessageDialog::buttonEntry(QV::GP::Message::eType(type), id);
                if (entry != nullptr && entry->result == answer && std::string(button->getText()) == entry->label)
                    return id;
            }
        }
        return 0;
    }

    // Declared before m_dialog, which is given the addresses of both, so they would outlive it
    // even without the reset in TearDown.
    PrefsApp m_prefsApp;
    Sink m_sink;
    std::unique_ptr<Base::GUI::Preferences::PreferencesDialog> m_dialog;
    std::vector<std::string> m_boxes;
    // -1 while answerBoxes has not been called, which TearDown checks.
    int m_boxTimer = -1;
};

} // namespace preftest
