// The main window headless, as a user meets it: drawn from the skin the build made, over a
// control manager of its own, with the application and its host as doubles that record what the
// window asks of them.
#pragma once

#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "Base/GUI/MainWindow/FrameWindow.h"
#include "Base/GUI/MainWindow/MainWindowHost.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "engine/EngineControls.h"
#include "engine/logic/ApplicationControls.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Controls/ShadeAreaControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/DeckFormClasses.h"
#include "tests/uia/WindowTestSupport.h"
#include "uia/src/draw/ResourceMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace mainwindowtest
{

using Base::GUI::MainWindow::FrameWindow;

// Getters answer from the public fields below, which a test sets directly, while the action
// methods only record the call in a list, counter or flag. A test drives the window and then reads
// those records. No command is carried out and no deck is loaded.
class WindowApp : public AppBaseDouble
{
public:
    ControlManager* getControlManager() override { return &controls; }
    QV::KGL::ResourceManager* getResourceManager() override { return &resources; }
    // None unless a test makes its window the application's (a drag starts from it).
    FrameWindowBase* getMainWindow() override { return mainWindow; }
    bool getTerminalMode() override { return terminalMode; }
    void doAboutDlg() override { ++aboutBoxes; }
    bool postCommand(int command) override
    {
        commands.push_back(command);
        return true;
    }
    void setActiveDecks(unsigned count) override { activeDecks = count; }
    // The pair keeps a SmartPtr of its own beside the deck number, in call order, so a test can
    // compare entries after the window has moved on. The third argument is dropped, and the
    // success reported here does not depend on the deck or the entry.
    bool loadDeck(unsigned deck, SmartPtr<ContentEntry>& entry, bool) override
    {
        loads.emplace_back(deck, entry);
        return true;
    }
    void enableKeyboardCharFilter(bool on) override { charFilter = on; }
    float getMasterTempo() override { return masterTempo; }
    // The counter tells a repeated setting from none: setting 120 over the default 120 leaves
    // masterTempo as it was but raises tempoSettings to 1.
    void setMasterTempo(float bpm) override
    {
        masterTempo = bpm;
        ++tempoSettings;
    }
    // The parameter is unsigned, so one test against 4 guards the whole array: deck 3 gives
    // decks[3], deck 4 gives null. A slot below 4 is null too until a test fills it.
    engine::deck::AudioDeckBase* getDeck(unsigned deck) override { return deck < 4 ? decks[deck] : nullptr; }
    TooltipManager* getTooltipManager() override { return tooltips; }
    SmartPtr<ContentList> getCollectionList() override { return collection; }

    ControlManager controls;
    QV::KGL::ResourceManager resources;
    FrameWindowBase* mainWindow = nullptr;
    bool terminalMode = false;
    int aboutBoxes = 0;
    std::vector<int> commands;
    std::vector<std::pair<unsigned, SmartPtr<ContentEntry>>> loads;
    unsigned activeDecks = 0;
    float masterTempo = 120.0f;
    int tempoSettings = 0;
    // These are plain pointers that the double does not own. A test that fills a slot must keep
    // its deck alive until the window is torn down.
    engine::deck::AudioDeckBase* decks[4] = {};
    // The window's, for the forms a test wants to show their tooltips; none otherwise.
    TooltipManager* tooltips = nullptr;
    // The collection the browser shows; none unless a test gives one.
    SmartPtr<ContentList> collection;
    bool charFilter = false;
};

// Answers the window's questions from fields and counts its requests. Nothing here waits for a
// user, so code that asks a question goes on at once with the prepared answer.
class WindowHost : public Base::GUI::MainWindow::MainWindowHost
{
public:
    bool getTerminalModeAllowQuit() const override { return allowQuit; }
    bool getLiveMode() const override { return live; }
    bool getExternalMixerSwitch() const override { return externalMixer; }
    // The text is copied into a std::string, so it outlives the caller's String. The box type is
    // not recorded. The reply is whatever answer holds at this moment, so a test has to set it
    // before the action that asks.
    int doMessageBox(const String& text, QV::GP::Message::eType) override
    {
        messages.push_back(static_cast<const char*>(text));
        return answer;
    }
    bool getFullScreen() const override { return fullScreen; }
    // Flips the state as a real switch would, so two calls bring fullScreen back to false while
    // the counter stands at 2.
    void OnFullScreen() override
    {
        fullScreen = !fullScreen;
        ++fullScreenSwitches;
    }
    bool doSetup() override
    {
        ++setups;
        return true;
    }

    bool allowQuit = false;
    bool live = false;
    bool externalMixer = false;
    bool fullScreen = false;
    int fullScreenSwitches = 0;
    int setups = 0;
    // Yes is the default, so a test of a refusal has to change this first.
    int answer = QV::GP::Message::eBtnYes;
    std::vector<std::string> messages;
};

class MainWindowTest : public windowtest::WindowFixture
{
protected:
    // The order matters: control classes, resources and the engine's controls have to be in place
    // before the window builds forms from them. An ASSERT that fails here leaves SetUp early;
    // GoogleTest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        QV::GP::Region::init();
        WindowFixture::SetUp();
        QV::KGL::LabelControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::LevelMonitorControl::doRegister();
        QV::KGL::SliderControl::doRegister();
        QV::KGL::ButtonMenuControl::doRegister();
        QV::KGL::TextEditControl::doRegister();
        testsupport::registerDeckFormClasses();
        QV::KGL::ValueEditControl::doRegister();
        QV::KGL::TabSubFormControl::doRegister();
        // This class is registered by handing over its id function and its factory directly, where
        // most of its neighbours go through doRegister.
        QV::KGL::Control::addControlClass(&Base::GUI::Controls::LevelMeterClipControl::getClassID,
                                          &Base::GUI::Controls::LevelMeterClipControl::createControl);
        // The details area's row and the messages panel's pages and console.
        QV::KGL::PanelSubFormControl::doRegister();
        QV::KGL::Control::addControlClass(&QV::KGL::MultiSubFormControl::getClassID,
                                          &QV::KGL::MultiSubFormControl::createControl);
        QV::KGL::ListControl::doRegister();
        QV::KGL::TreeControl::doRegister();
        QV::KGL::ShadeAreaControl::doRegister();
        // The last argument 1 overwrites a value already in the environment, so a developer's own
        // setting cannot redirect the tests to another skin.
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        ASSERT_TRUE(module.registerResourceContainer("DisqoraStudio"));
        ASSERT_TRUE(app.resources.init(1, 1));
        // The engine's and the application's controls, which the window and its forms bind.
        for (const engine::EngineControlDef& def : engine::c_engineControls)
            app.controls.createControl(String(def.m_name), def.m_id, def.m_channels, def.m_kind, def.m_minimum,
                                       def.m_maximum, def.m_default);
        engine::createApplicationControls(app.controls);
        window = std::make_unique<FrameWindow>(&app, &host);
        // The flag is read once, here, before the forms are created. A derived fixture has to set
        // it in its constructor or before it calls this SetUp; later changes have no effect.
        if (m_bTooltips)
            app.tooltips = window->getTooltipManager();
        ASSERT_TRUE(window->create());
        ASSERT_TRUE(window->init());
        window->initFonts(11);
        window->setWindowSize(1280, 778, true);
    }
    // Undoes SetUp from the window outwards: the window goes first, while the resources and
    // controls it was built on still exist, and the region support started first is shut down
    // last.
    void TearDown() override
    {
        // The pointer is null when SetUp stopped at an ASSERT before the window was made.
        if (window)
        {
            window->destroy();
            window->deInit();
            window.reset();
        }
        app.resources.deInit();
        // The map is a global that would otherwise carry this test's entries into the next test of
        // the same process.
        QV::UIA::s_theResourceMap.clear();
        unsetenv("DISQORA_RESOURCES");
        WindowFixture::TearDown();
        QV::GP::Region::deInit();
    }

    Base::GUI::MainWindow::PanelFormManager& rows() { return *window->getPanelFormManager(); }
    // The rows that show, as a string of row numbers ("0 1 2 4 9 10 12").
    std::string shownRows()
    {
        std::string text;
        // Rows are visited in ascending order and the space is put before every number but the
        // first, so rows 0, 4 and 12 give "0 4 12" and no shown row gives an empty string.
        for (unsigned r = 0; r < Base::GUI::MainWindow::PanelFormManager::kRows; ++r)
            if (rows().isRowVisible(r))
                text += (text.empty() ? "" : " ") + std::to_string(r);
        return text;
    }
    // The lookup is dereferenced unchecked, so the id must belong to a control that SetUp created.
    Control& control(unsigned id) { return *app.controls.getControlByID(id); }
    // A control written as a mapping writes it, then the window's frame delivers it.
    void writeAsMapping(unsigned id, int value)
    {
        // Only channel 0 is written. The frame update that follows is needed before a test looks
        // at what the window made of the value.
        control(id).setValue(0, value);
        window->update(false);
    }
    // The form must already stand in a row, because its layout entry is dereferenced unchecked.
    QV::GP::Rect rectOf(const QV::KGL::Form* form) { return rows().getFormLayout(form)->m_rect; }

    // The window holds pointers to app and host, so both are declared before it: members are
    // destroyed in reverse order and the window would go first even without TearDown.
    WindowApp app;
    WindowHost host;
    std::unique_ptr<FrameWindow> window;
    // Whether the window's forms know its tooltip manager, as in the program.
    bool m_bTooltips = false;
};

} // namespace mainwindowtest
