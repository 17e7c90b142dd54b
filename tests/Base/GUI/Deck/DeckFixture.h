// The deck forms headless: built from the skin the build made over a control manager holding the
// engine's, the application's and the window's controls, with a deck double whose position, tempo,
// cue points and preview the test sets.
#pragma once

#include "Base/GUI/Deck/DeckForm.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/PhaseTempoControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/support/DeckDouble.h"
#include "tests/support/DeckFormClasses.h"
#include "tests/uia/WindowTestSupport.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/ResourceMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace decktest
{

using Base::GUI::Deck::DeckForm;

using decktest::DeckApp;
using decktest::DeckDouble;

// Where the form last warped the pointer.
inline QV::GP::Point s_warp(-1, -1);
// Takes the place of the real pointer mover: it notes the target and returns success, so the
// desktop's pointer stays put and a test reads s_warp after a press.
inline bool recordWarp(const QV::GP::Point& p)
{
    s_warp = p;
    return true;
}

// The fixture of the deck tests. Google Test builds a new one per test, so the forms, the deck
// double and the control values start fresh, while s_warp and the environment are shared by the
// whole process and are handled in SetUp and TearDown.
class DeckFormTest : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        Settings::initSettings();
        // The app member is constructed before SetUp runs, so its settings are replaced by ones
        // built after initSettings.
        app.settings = Settings();
        WindowFixture::SetUp();
        testsupport::registerDeckFormClasses();
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        // The resource folder variable is set just before this. A failed ASSERT here leaves SetUp
        // and skips the test body, but TearDown still runs.
        ASSERT_TRUE(module.registerResourceContainer("DisqoraStudio"));
        ASSERT_TRUE(app.resources.init(1, 1));
        s_warp = QV::GP::Point(-1, -1);
    }
    void TearDown() override
    {
        // The forms were given the address of app.resources, so they go before the resources are
        // shut down; Region, the first thing set up, goes last.
        forms.clear();
        app.resources.deInit();
        QV::UIA::s_theResourceMap.clear();
        unsetenv("DISQORA_RESOURCES");
        WindowFixture::TearDown();
        QV::GP::Region::deInit();
    }

    // Builds and loads a form and keeps it in forms. The reference stays valid when further forms
    // are added, because the vector moves only the unique_ptrs; it ends with forms.clear(). EXPECT
    // is used because ASSERT cannot stand in a function that returns a value.
    DeckForm& makeForm(Base::GUI::Deck::eDisplayMode mode = Base::GUI::Deck::eDisplayModeBig)
    {
        auto form = std::make_unique<DeckForm>();
        form->setResourceManager(&app.resources);
        EXPECT_TRUE(form->createAndInit(&app, mode == Base::GUI::Deck::eDisplayModeBig ? 34 : 32, mode, 0));
        EXPECT_TRUE(form->reloadForm());
        form->setCursorMover(&recordWarp);
        forms.push_back(std::move(form));
        return *forms.back();
    }

    // The id must be known to the control manager, as the pointer is dereferenced unchecked.
    Control& control(unsigned id) { return *app.controls.getControlByID(id); }
    int value(unsigned id, unsigned channel = 0) { return control(id).getValue(channel); }
    // Clears every consumer's bits, as if everyone had seen the current values.
    void settle()
    {
        for (unsigned id : {unsigned(engine::AppDeckJumpSnapFine), unsigned(engine::AppDeckJumpBeatsFine),
                            unsigned(engine::AppDeckJumpBeats), unsigned(engine::DeckCueSet),
                            unsigned(engine::AppSelectCuePoint), unsigned(engine::AppJumpToSelectedCuePoint)})
            control(id).testAndClearDirty(0, Control::eDirtyAll);
    }
    static QV::UIA::MouseButtonEventData button(int x, uint32_t which, uint32_t action, uint32_t modifiers = 0)
    {
        QV::UIA::MouseButtonEventData e;
        e.m_iX = x;
        e.m_iY = 10;
        e.m_uButton = which;
        e.m_uAction = action;
        e.m_uModifiers = modifiers;
        return e;
    }
    static QV::UIA::MouseEventData move(int x, uint32_t modifiers = 0)
    {
        QV::UIA::MouseEventData e;
        e.m_iX = x;
        e.m_iY = 10;
        e.m_uModifiers = modifiers;
        return e;
    }

    DeckApp app;
    std::vector<std::unique_ptr<DeckForm>> forms;
};

} // namespace decktest
