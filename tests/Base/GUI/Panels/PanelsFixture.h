// The details area and the messages panel headless, as the main window builds them: from the
// skin the build made, over a control manager, settings and a tooltip manager of their own, with
// the application as a double.
#pragma once

#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "Base/GUI/Panels/DetailsForm.h"
#include "Base/GUI/Panels/MessagesForm.h"
#include "Base/GUI/Panels/TooltipManager.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "engine/deck/AudioDeckBase.h"
#include "gp/src/Region.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/ShadeAreaControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/support/XMLEnvironment.h"
#include "tests/uia/WindowTestSupport.h"
#include "uia/src/draw/ResourceMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace panelstest
{

// Sets up all that a panel needs to run without the real application, and gives tests short ways
// to build, drive and read it. SetUp registers the control classes and loads the skin before a
// test makes a form; the forms then reach controls, settings and resources through the application
// double. TearDown goes the other way, forms first and resources after. The environment registered
// here is owned by GoogleTest, and because the variable is inline, it is added once per program
// however many test sources include this header.
inline const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);

// The indexes of the buttons first to first + count - 1, one digit each ('?' for a missing one).
inline std::string buttonIndexes(QV::KGL::Form& panel, uint32_t first, uint32_t count)
{
    // The text is one digit per button only while the indexes stay within 0 to 9. A control that
    // exists but is not a switch counts as missing, because the cast gives null for it too.
    std::string text;
    for (uint32_t id = first; id < first + count; ++id)
    {
        auto* button = dynamic_cast<QV::KGL::SwitchControl*>(panel.getControl(id));
        text += button == nullptr ? '?' : char('0' + button->getIndex());
    }
    return text;
}

// Stands in for the application by handing out its own members. They are public so that a test can
// fill them before a panel asks and read back what the panel wrote.
class PanelsApp : public AppBaseDouble
{
public:
    ControlManager* getControlManager() override { return &controls; }
    QV::KGL::ResourceManager* getResourceManager() override { return &resources; }
    Settings* getSettings() override { return &settings; }
    TooltipManager* getTooltipManager() override { return &tooltips; }
    recording::AudioRecorder* getAudioRecorder() override { return audioRecorder; }
    // A deck number past 3 gives null, and so does a deck the test has not set.
    engine::deck::AudioDeckBase* getDeck(unsigned deck) override { return deck < 4 ? decks[deck] : nullptr; }
    void enableKeyboardCharFilter(bool on) override { charFilter = on; }
    float getMasterTempo() override { return masterTempo; }
    void setMasterTempo(float bpm) override { masterTempo = bpm; }

    ControlManager controls;
    QV::KGL::ResourceManager resources;
    Settings settings;
    TooltipManager tooltips;
    // This pointer and the decks below are not owned; whatever a test puts here must outlive the
    // forms that use it.
    recording::AudioRecorder* audioRecorder = nullptr;
    engine::deck::AudioDeckBase* decks[4] = {};
    bool charFilter = false;
    float masterTempo = 120.0f;
};

// Holds the application double and at most one form of each kind, and brings them up and down in
// the order they depend on each other.
class PanelsTest : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        WindowFixture::SetUp();
        Settings::initSettings();
        QV::KGL::LabelControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::ButtonMenuControl::doRegister();
        QV::KGL::SliderControl::doRegister();
        QV::KGL::TextEditControl::doRegister();
        QV::KGL::ValueEditControl::doRegister();
        QV::KGL::PanelSubFormControl::doRegister();
        // This class and two more below are registered by passing their ID and creation functions
        // directly.
        QV::KGL::Control::addControlClass(&QV::KGL::MultiSubFormControl::getClassID,
                                          &QV::KGL::MultiSubFormControl::createControl);
        QV::KGL::TabSubFormControl::doRegister();
        QV::KGL::ListControl::doRegister();
        QV::KGL::ShadeAreaControl::doRegister();
        QV::KGL::LevelMonitorControl::doRegister();
        QV::KGL::Control::addControlClass(&Base::GUI::Controls::LevelMeterClipControl::getClassID,
                                          &Base::GUI::Controls::LevelMeterClipControl::createControl);
        QV::KGL::Control::addControlClass(&QV::KGL::SwitchControlEx::getClassID,
                                          &QV::KGL::SwitchControlEx::createControl);
        // The folder is set before the container is registered, and the last argument replaces any
        // value already in the environment.
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        // When an assertion fails here, SetUp ends and the test body is skipped, but TearDown
        // still runs, so it has to cope with forms that were never made.
        ASSERT_TRUE(module.registerResourceContainer("DisqoraStudio"));
        ASSERT_TRUE(app.resources.init(1, 1));
        // The focus starts at 0, deck A, which is the deck a new deck panel follows.
        app.controls.createControl(String(L"Deck Focus Select"), 9, 1, 3, 0, 3, 0);
        // The member was constructed with the fixture, before initSettings ran; a new one built
        // now replaces it.
        app.settings = Settings();
    }
    void TearDown() override
    {
        // The forms hold pointers to the application double and its resource manager, so they go
        // before the resources are shut down. Left to the destructor, they would outlive deInit.
        details.reset();
        messages.reset();
        app.resources.deInit();
        QV::UIA::s_theResourceMap.clear();
        unsetenv("DISQORA_RESOURCES");
        WindowFixture::TearDown();
        QV::GP::Region::deInit();
    }

    // The area as the main window makes it, at the given width.
    Base::GUI::Panels::DetailsForm& makeDetails(int width = 1000)
    {
        // A second call replaces the form, so a reference from an earlier call no longer holds.
        details = std::make_unique<Base::GUI::Panels::DetailsForm>(&app);
        details->setResourceManager(&app.resources);
        // EXPECT is used because GoogleTest's ASSERT macros work only in functions that return
        // void.
        EXPECT_TRUE(details->create(30));
        details->setVisible(true);
        details->reloadForm();
        // Only the width is chosen; the height stays as the form has it after reloading.
        details->resize(QV::GP::Point(width, details->getSize().y));
        return *details;
    }
    Base::GUI::Panels::MessagesForm& makeMessages()
    {
        // The settings live in the application double, so a second panel made in the same test
        // starts from what the first one stored.
        messages = std::make_unique<Base::GUI::Panels::MessagesForm>(&app);
        messages->setResourceManager(&app.resources);
        EXPECT_TRUE(messages->create(69));
        messages->setVisible(true);
        messages->reloadForm();
        return *messages;
    }
    // The names on the shown row, edge forms and page selector included.
    std::string rowNames()
    {
        std::string text;
        // Holders whose embedded form is not a details panel are passed over. The rest are joined
        // in row order with a semicolon between names and none at the end, as in "Decks;Key".
        for (QV::KGL::PanelSubFormControl* holder : details->getPanelRow()->getPanels())
            if (auto* panel = dynamic_cast<Base::GUI::Panels::DetailFormBase*>(holder->getEmbeddedForm()))
                text += (text.empty() ? "" : ";") + std::string(static_cast<const char*>(panel->getPanelName()));
        return text;
    }
    // Writes a page control as a mapping does, then runs the window's pass for GUI sinks.
    void trigger(unsigned id, int value)
    {
        // Only index 0 is written, which suits controls with a single value. Sinks of the second
        // class are not served here; a test that needs them runs that pass itself.
        app.controls.getControlByID(id)->setValue(0, value);
        app.controls.processControlSinks(1, Control::eDirtySinkClass1);
    }
    void deliverPosted() { pump(); }

    // Declared before the forms, so it is destroyed after them.
    PanelsApp app;
    std::unique_ptr<Base::GUI::Panels::DetailsForm> details;
    std::unique_ptr<Base::GUI::Panels::MessagesForm> messages;
};

// The details area in a main window of its own, clicked through the window's dispatch.
class PanelsInWindowTest : public PanelsTest
{
protected:
    void TearDown() override
    {
        // The form is taken out of the window's manager while it still exists, since the base
        // TearDown deletes it. A test that made no details area skips this.
        if (details)
            window.getFormManager()->removeForm(details.get());
        window.destroy();
        // Messages left over from destroying the window are handled while the fixture is still up.
        pump();
        PanelsTest::TearDown();
    }
    // The centre of a control of a panel, in the window.
    QV::GP::Point centre(QV::KGL::Form& form, uint32_t id)
    {
        QV::GP::Rect r;
        form.getControlPosition(id, r);
        // Integer division drops a half pixel: edges at 10 and 31 give 20.
        QV::GP::Point at((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
        // The point is changed in place, from the form's coordinates to the window's.
        form.translatePointToWindow(at);
        return at;
    }

    MainWindowDouble window;
};

} // namespace panelstest
