// GUI accessors and control handlers on toolkit doubles made by class id, and the GUI mapping
// store that gives all faders of one control one resolution.
#include "ToolkitDoubles.h"

#include "controls/ControlManager.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "mapping/ControlAccessorGUISerialize.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/ControlAccessorManagerGUI.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace guitest;
using mapping::ControlAccessor;
using mapping::ControlAccessorGUI;
using mapping::ControlAccessorGUISerialize;
using mapping::ControlAccessorManagerGUI;
using A = ControlAccessor;
using G = ControlAccessorGUI;

namespace
{

// The ids double as the ID attributes in the XML texts and XPath checks below: 102 is kVolume and
// 256 is kEffect. Changing a constant here means changing those strings too.
constexpr unsigned kPlay = 100;
constexpr unsigned kVolume = 102;
constexpr unsigned kEffect = 256;
constexpr unsigned kMeter = 2688;

// Gives each test fresh controls with four channels each and one GUI accessor manager. No default
// GUI store is set here, so accessors made in tests of this class work without one; GUIStoreTest
// adds it.
class GUITest : public ::testing::Test
{
protected:
    // The start value 200 of the volume lies away from both ends of 0 to 255, so a reset, which
    // goes back to 200, can be told from a move to an end.
    void SetUp() override
    {
        mapping::ControlAccessorManager::init();
        m_controls.createControl("Deck Play/Pause", kPlay, 4, Control::eKindToggle, 0, 1, 0);
        m_controls.createControl("Deck Volume", kVolume, 4, Control::eKindContinuous, 0, 255, 200);
        m_controls.createControl("Effect Select", kEffect, 4, Control::eKindStepped, 0, 6, 0);
        m_controls.createControl("Level", kMeter, 4, Control::eKindMonitor, 0, 99, 0);
        // The raw range 0 to 255 is shown as 0 to 100 percent. The value 128 gives 128 / 255 * 100
        // = 50.2, which the format prints in three places as " 50%".
        control(kVolume)->initDisplayValue(0.0f, 100.0f, 1.0f, "%3.0f%%");
        // The focus is static and outlives a test, so it is put back both here and in TearDown().
        Control::s_iFocusedDeck = 0;
    }
    // The order matters. Destroying the manager takes its handlers off the controls and its
    // accessors out of the store, so it goes first, while the store pointer and the shared
    // accessor state are still there.
    void TearDown() override
    {
        m_manager.reset();
        // The store is a member of the derived fixture and dies with it, so the static pointer
        // must not be left pointing at it.
        ControlAccessorGUI::m_pDefaultAccessorGUISerialize = nullptr;
        mapping::ControlAccessorManager::deInit();
        Control::s_iFocusedDeck = 0;
    }
    Control* control(unsigned id) { return m_controls.getControlByID(id); }
    int value(unsigned id, unsigned channel = 0) { return control(id)->getValue(channel); }
    // Delivers changed values to the GUI handlers. Tests call it after a change and before they
    // look at what a double shows.
    void sinks() { m_controls.processControlSinks(2, Control::eDirtySinkClass2); }

    ControlManager m_controls;
    // Held by pointer so that a test can destroy it midway and look at what its accessors and
    // handlers leave behind.
    std::unique_ptr<ControlAccessorManagerGUI> m_manager = std::make_unique<ControlAccessorManagerGUI>();
};

// A refused accessor comes back as nullptr and is not counted. The level monitor shows that the
// two rules differ: it takes no accessor but does take a handler.
TEST_F(GUITest, OnlySwitchesSelectorsAndSlidersTakeAccessorsAndOnlyKnownClassesTakeHandlers)
{
    auto label = make<LabelDouble>("Label", 1);
    auto meter = make<LevelDouble>("LevelMonitor", 2);
    // The same LevelDouble as the meter above, under another class id. It is refused below while
    // the other is taken, so the class id decides and not the C++ interface.
    auto oldMeter = make<LevelDouble>("levelMonitor.dll", 3);
    EXPECT_EQ(m_manager->createAccessor(control(kPlay), A::eAccessToggle, 0, label.get(), G::eGUISwitchLeft),
              nullptr);
    EXPECT_EQ(m_manager->createAccessor(control(kPlay), A::eAccessToggle, 0, meter.get(), G::eGUISwitchLeft),
              nullptr);
    EXPECT_EQ(m_manager->getAccessorCount(), 0u);
    EXPECT_FALSE(m_manager->addGUIHandler(control(kPlay), 0, label.get()));
    EXPECT_FALSE(m_manager->addGUIHandler(control(kMeter), 0, oldMeter.get()));
    EXPECT_TRUE(m_manager->addGUIHandler(control(kMeter), 0, meter.get()));
    // The plain meter gets the number of values, 99 - 0 + 1 = 100, while the clip meter further
    // down gets the highest value, 99.
    EXPECT_EQ(meter->m_uRange, 100u);
    control(kMeter)->setValue(0, 42);
    sinks();
    // The double starts at -1, so 42 can only have come through the handler.
    EXPECT_EQ(meter->m_iLevel, 42);

    auto clip = make<LevelDouble>("Disqora.LevelMeterClip", 4);
    EXPECT_TRUE(m_manager->addGUIHandler(control(kMeter), 1, clip.get()));
    EXPECT_EQ(clip->m_uRange, 99u);
    EXPECT_TRUE(clip->m_bVertical);
    EXPECT_TRUE(clip->m_bEven);
}

// One button carries two accessors, a toggle for left clicks on channel 0 and a hold for right
// clicks on channel 1, so the channel that changes tells which accessor acted.
TEST_F(GUITest, SwitchAccessorsActOnTheirOwnButtonAndOnlyOnMouseCauses)
{
    auto button = make<SwitchDouble>("switch.dll", 10);
    m_manager->createAccessor(control(kPlay), A::eAccessToggle, 0, button.get(), G::eGUISwitchLeft);
    m_manager->createAccessor(control(kPlay), A::eAccessHold, 1, button.get(), G::eGUISwitchRight);
    button->click(QV::UIA::kMouseRight, QV::UIA::kMousePress);
    EXPECT_EQ(value(kPlay, 0), 0) << "the left accessor ignores right clicks";
    EXPECT_EQ(value(kPlay, 1), 1);
    // The tick comes while the right button is still down, and the release after it must still
    // bring the hold back to 0.
    button->repeatTick();
    button->click(QV::UIA::kMouseRight, QV::UIA::kMouseRelease);
    EXPECT_EQ(value(kPlay, 1), 0);
    button->click(QV::UIA::kMouseLeft, QV::UIA::kMousePress);
    button->click(QV::UIA::kMouseLeft, QV::UIA::kMouseRelease);
    button->repeatTick();
    EXPECT_EQ(value(kPlay, 0), 1) << "one flip: releases and repeat ticks do not toggle";
    // A double press arrives as an action of its own, not as a second kMousePress. An accessor
    // that knew only the plain press would miss every second click of a fast pair; here it flips
    // the toggle from 1 back to 0.
    button->click(QV::UIA::kMouseLeft, QV::UIA::kMouseDoublePress);
    EXPECT_EQ(value(kPlay, 0), 0) << "the second press of a double click presses";

    // The handler works the other way from the accessors: it carries the control's value to the
    // button's index.
    EXPECT_TRUE(m_manager->addGUIHandler(control(kPlay), 0, button.get()));
    control(kPlay)->setValue(0, 1);
    sinks();
    EXPECT_EQ(button->m_uIndex, 1u);
}

// Accessors turn a position into a value, handlers turn a value into an index that the double
// divides by its steps. Selectors and sliders count steps differently, so both are traced here.
TEST_F(GUITest, SelectorsAndSlidersSetThePositionAndShowTheValue)
{
    auto knob = make<SelectorDouble>("Selector", 20);
    m_manager->createAccessor(control(kEffect), A::eAccessDirect, 0, knob.get(), G::eGUISelector);
    // A selector has one step for each value: 6 - 0 + 1 = 7. A slider gets the width of its range
    // instead, 255 - 0 = 255.
    EXPECT_EQ(knob->m_uSteps, 7u);
    EXPECT_EQ(knob->m_fMax, 6.0f);
    // The position is taken as a share of the range, not as a step number: 4/7 of 6 is 3.43, which
    // ends as 3 and not 4.
    knob->move(4.0f / 7.0f);
    EXPECT_EQ(value(kEffect), 3) << "4 of 7 steps on 0..6";
    m_manager->addGUIHandler(control(kEffect), 0, knob.get());
    control(kEffect)->setValue(0, 6);
    sinks();
    // The index 6 is divided by 7 steps, so the highest value is shown one step short of the end,
    // at 0.857 and not at 1.
    EXPECT_FLOAT_EQ(knob->m_fPosition, 6.0f / 7.0f);

    auto fader = make<SelectorDouble>("Slider", 21);
    // The handler is added before any accessor exists, so it must set the steps by itself.
    m_manager->addGUIHandler(control(kVolume), 0, fader.get());
    EXPECT_EQ(fader->m_uSteps, 255u) << "max - min";
    m_manager->createAccessor(control(kVolume), A::eAccessDirect, 0, fader.get(), G::eGUISlider);
    EXPECT_EQ(fader->m_fDefault, 200.0f);
    // Half of 255 is 127.5 and the control ends at 128, so the value is rounded and not cut off.
    // The sinks then bring the fader from 0.5 to 128 / 255 = 0.502.
    fader->move(0.5f);
    EXPECT_EQ(value(kVolume), 128);
    sinks();
    EXPECT_FLOAT_EQ(fader->m_fPosition, 128.0f / 255.0f);
    EXPECT_EQ(fader->m_strValueText, " 50%");
}

// Covers the actions a slider offers to its listeners before doing them itself. Creating an
// accessor for the wheel or a button also switches on the matching delegation at the slider.
TEST_F(GUITest, WheelAndButtonsGoToTheAccessorOfTheirDirectionAtTheFadersResolution)
{
    auto fader = make<SelectorDouble>("Disqora.PhaseTempo", 30);
    // Both wheel accessors listen to the same fader and the same event. The sign of the wheel
    // amount picks the one that acts, so a turn must not step up and down at once.
    m_manager->createAccessor(control(kVolume), A::eAccessDecrement, 0, fader.get(), G::eGUISliderWheel);
    m_manager->createAccessor(control(kVolume), A::eAccessIncrement, 0, fader.get(), G::eGUISliderWheel);
    ControlAccessorGUI* up = m_manager->createAccessor(control(kVolume), A::eAccessIncrement, 0, fader.get(),
                                                       G::eGUISliderIncrement);
    m_manager->createAccessor(control(kVolume), A::eAccessReset, 0, fader.get(), G::eGUISliderReset);
    EXPECT_TRUE(fader->m_abDelegated[mapping::GUISlider::eDelegateWheel]);
    EXPECT_TRUE(fader->m_abDelegated[mapping::GUISlider::eDelegateIncrement]);
    EXPECT_TRUE(fader->m_abDelegated[mapping::GUISlider::eDelegateReset]);
    // Starting from 0 rather than 200 leaves room for a step of half the range.
    control(kVolume)->setValue(0, 0);

    // Written straight into the field, so no resolution event is sent. The step below can be right
    // only if the accessor asks the fader for its resolution when it acts. Half of 255 is 127.5,
    // which gives 128.
    fader->m_uResolution = 4; // "Switch": half the range a step
    EXPECT_TRUE(fader->offer(mapping::kSliderEventWheel, 1));
    EXPECT_EQ(value(kVolume), 128) << "up once, by the increment accessor";
    EXPECT_TRUE(fader->offer(mapping::kSliderEventWheel, -1));
    // Stepping 127.5 down from 128 leaves a half, which may end as 0 or 1 depending on rounding,
    // so the test sets a bound instead of one value.
    EXPECT_LT(value(kVolume), 2) << "down once, by the decrement accessor";
    control(kVolume)->setValue(0, 0);
    fader->m_uResolution = 3; // "Coarse": an eighth
    EXPECT_TRUE(fader->offer(mapping::kSliderEventIncrement));
    // An eighth of 255 is 31.875, which gives 32.
    EXPECT_EQ(value(kVolume), 32);
    // The accessor keeps the resolution on a scale of its own: the fader's index 3 is 64 here, and
    // index 0 is -128 in the store tests.
    EXPECT_EQ(up->getResolution(), 64);
    EXPECT_TRUE(fader->offer(mapping::kSliderEventReset));
    EXPECT_EQ(value(kVolume), 200);
    EXPECT_TRUE(fader->offer(mapping::kSliderEventDecrement)) << "a button accessor answers every event";
    EXPECT_EQ(fader->m_iOwnActions, 0) << "the slider never stepped itself";
}

// A binding to kFocusedDeck names no fixed channel. The channel is looked up when the fader moves
// or the value is shown, not when the binding is made.
TEST_F(GUITest, AFocusedDeckBindingFollowsTheFocusBothWays)
{
    auto fader = make<SelectorDouble>("Slider", 40);
    m_manager->createAccessor(control(kVolume), A::eAccessDirect, ControlAccessor::kFocusedDeck, fader.get(),
                              G::eGUISlider);
    m_manager->addGUIHandler(control(kVolume), ControlAccessor::kFocusedDeck, fader.get());
    // The focus moves after the binding was made on deck 0. The move must change channel 2 and
    // leave channel 0 at its start value of 200.
    Control::s_iFocusedDeck = 2;
    fader->move(1.0f);
    EXPECT_EQ(value(kVolume, 2), 255);
    EXPECT_EQ(value(kVolume, 0), 200);
    sinks();
    control(kVolume)->setValue(3, 0);
    Control::s_iFocusedDeck = 3;
    // Brings the handler to the newly focused deck: the fader goes from 1.0, the value of channel
    // 2, to 0.0, the value of channel 3.
    m_controls.processControlSinksFocusChange();
    EXPECT_FLOAT_EQ(fader->m_fPosition, 0.0f) << "shows deck D once it has the focus";
}

// The button outlives three rounds of bindings. A listener left from an earlier round would flip
// deck 0 or 1, or flip deck 2 twice and so back to 0.
TEST_F(GUITest, ResetAndRebindLeaveOneListenerPerToolkitControl)
{
    auto button = make<SwitchDouble>("Switch", 50);
    for (int deck = 0; deck < 3; ++deck)
    {
        // In the first round this runs on an empty manager, which must do no harm.
        m_manager->reset(true);
        m_manager->createAccessor(control(kPlay), A::eAccessToggle, deck, button.get(), G::eGUISwitchLeft);
        m_manager->createAccessor(control(kPlay), A::eAccessToggle, deck, button.get(), G::eGUISwitchRight);
        m_manager->addGUIHandler(control(kPlay), deck, button.get());
    }
    // The counts are those of the last round alone: a left and a right accessor, and one handler.
    // The two accessors share one listener at the button.
    EXPECT_EQ(m_manager->getAccessorCount(), 2u);
    EXPECT_EQ(m_manager->getHandlerCount(), 1u);
    button->click(QV::UIA::kMouseLeft, QV::UIA::kMousePress);
    EXPECT_EQ(value(kPlay, 2), 1) << "one listener: one flip";
    EXPECT_EQ(value(kPlay, 0), 0);
    m_manager.reset();
    EXPECT_EQ(control(kPlay)->getSinkCount(), 0u) << "handlers leave their controls";
}

// Adds a store as the default for all GUI accessors, and the file types that reading and writing
// need. The accessors then register with the store as they are created, without a call from the
// test.
class GUIStoreTest : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        QV::GP::FileTypeManager::init();
        // Must be set before a test creates its accessors, since that is when they register.
        ControlAccessorGUI::m_pDefaultAccessorGUISerialize = &m_store;
    }
    void TearDown() override
    {
        // The base goes first, as it destroys the accessors that are registered with m_store.
        GUITest::TearDown();
        QV::GP::FileTypeManager::deInit();
    }
    // Converts the temporary directory to the colon-separated form that FileName takes, so the
    // file name is joined with a colon and not a slash.
    QV::GP::FileName name(const std::string& file) const
    {
        return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":" + file);
    }
    QV::GP::FileName writeText(const std::string& file, const std::string& text)
    {
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the file is read.
        std::ofstream(m_dir / file) << text;
        return name(file);
    }

    // Members of a derived class are destroyed before those of its base, so the store would go
    // before m_manager. GUITest::TearDown() prevents this by destroying the manager earlier.
    ControlAccessorGUISerialize m_store;
    testsupport::TempDir m_dir;
};

// The two faders sit in different managers and on different channels, yet share one resolution:
// the store groups accessors by control id alone.
TEST_F(GUIStoreTest, FadersOfOneControlShareOneResolutionWithoutALoop)
{
    auto deckFader = make<SelectorDouble>("Slider", 60);
    auto panelFader = make<SelectorDouble>("Slider", 61);
    auto button = make<SwitchDouble>("Switch", 62);
    ControlAccessorManagerGUI panel;
    ControlAccessorGUI* a =
        m_manager->createAccessor(control(kVolume), A::eAccessDirect, 0, deckFader.get(), G::eGUISlider);
    ControlAccessorGUI* b =
        panel.createAccessor(control(kVolume), A::eAccessDirect, 1, panelFader.get(), G::eGUISlider);
    ControlAccessorGUI* sw =
        m_manager->createAccessor(control(kVolume), A::eAccessReset, 0, button.get(), G::eGUISwitchLeft);
    EXPECT_EQ(m_store.getRegistered(kVolume), 2u) << "the switch is not taken";
    EXPECT_FALSE(m_store.addControlAccessorManagerGUI(sw));
    EXPECT_FALSE(m_store.addControlAccessorManagerGUI(a)) << "already registered";

    // The fader reports its change from 2 to 0, and the store sets the other fader, which reports
    // too. That report ends there, because a fader already at 0 ignores being set to 0 again. One
    // report each is the proof.
    deckFader->setResolution(0); // the user picks "Min" in one fader's menu
    EXPECT_EQ(panelFader->m_uResolution, 0u);
    EXPECT_EQ(a->getResolution(), -128);
    EXPECT_EQ(b->getResolution(), -128);
    EXPECT_EQ(deckFader->m_iResolutionReports, 1);
    EXPECT_EQ(panelFader->m_iResolutionReports, 1) << "no notification loop";

    ASSERT_TRUE(m_store.writeConfig(name("DSQ3Gui.qks"), String("Disqora Test")));
    const std::string path = (m_dir / "DSQ3Gui.qks").string();
    // An exit status of 0 from xmllint means the file is well formed. The tool must be installed
    // where the tests run.
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    // The shell's test command turns the XPath count into an exit status. Two accessors are
    // registered for the control, but the file must hold one entry.
    EXPECT_EQ(
        std::system(
            ("test \"$(xmllint --xpath 'count(/QKS_GUI[@VERSION=6]/ACCESSOR[@ID=102][@RESOLUTION=0])' " +
             path + ")\" = 1")
                .c_str()),
        0)
        << "one entry for the control";

    // Takes the deck fader's accessor along, while the one in the other manager stays registered:
    // 2 becomes 1.
    m_manager.reset();
    EXPECT_EQ(m_store.getRegistered(kVolume), 1u) << "a destroyed accessor leaves the store";
    // Moves the fader away from the saved 0, so that the read below has something to change.
    panelFader->setResolution(3);
    ASSERT_TRUE(m_store.readConfig(name("DSQ3Gui.qks")));
    EXPECT_EQ(panelFader->m_uResolution, 0u);
    EXPECT_EQ(b->getResolution(), -128);
}

// Shows what refuses a whole file and what costs one entry only. A wrong root element, version 5
// or broken XML fails the read; a bad entry is left out and the rest still counts.
TEST_F(GUIStoreTest, GUIFileReadCases)
{
    auto fader = make<SelectorDouble>("Slider", 70);
    m_manager->createAccessor(control(kVolume), A::eAccessDirect, 0, fader.get(), G::eGUISlider);
    // The resolution is the fader's index after the read. Each case starts at 2, so an expected 2
    // means that the file changed nothing.
    struct Case
    {
        const char* what;
        std::string text;
        bool read;
        unsigned resolution;
        bool logged;
    };
    // A bad id or a resolution out of range is logged. A missing resolution and an id that no
    // control has are passed over in silence. Version 7 is read like version 6.
    const Case cases[] = {
        {"a keyboard file", "<QKS VERSION=\"6\"><ACCESSOR ID=\"102\" RESOLUTION=\"1\"/></QKS>", false, 2,
         true},
        {"version 5", "<QKS_GUI VERSION=\"5\"><ACCESSOR ID=\"102\" RESOLUTION=\"1\"/></QKS_GUI>", false, 2,
         true},
        {"broken", "<QKS_GUI VERSION=\"6\"><ACCESSOR", false, 2, true},
        {"an id in words, left out beside a good entry",
         "<QKS_GUI VERSION=\"6\"><ACCESSOR ID=\"x\" RESOLUTION=\"1\"/><ACCESSOR ID=\"102\" "
         "RESOLUTION=\"3\"/></QKS_GUI>",
         true, 3, true},
        {"without a resolution, skipped",
         "<QKS_GUI VERSION=\"6\"><HEAD/><ACCESSOR ID=\"102\"/><ACCESSOR ID=\"999\" "
         "RESOLUTION=\"3\"/></QKS_GUI>",
         true, 2, false},
        {"a resolution beyond 4, left out",
         "<QKS_GUI VERSION=\"6\"><ACCESSOR ID=\"102\" RESOLUTION=\"9\"/></QKS_GUI>", true, 2, true},
        {"version 7", "<QKS_GUI VERSION=\"7\"><ACCESSOR ID=\"102\" RESOLUTION=\"4\"/></QKS_GUI>", true, 4,
         false},
    };
    for (const Case& c : cases)
    {
        // Set directly and not through setResolution(), so the store hears nothing of it and each
        // case starts alike.
        fader->m_uResolution = 2;
        // Made anew for each case, so lines logged by an earlier one do not count.
        LogLines log;
        EXPECT_EQ(m_store.readConfig(writeText("gui.qks", c.text)), c.read) << c.what;
        EXPECT_EQ(fader->m_uResolution, c.resolution) << c.what;
        EXPECT_EQ(!log.m_lines.empty(), c.logged) << c.what;
    }
}

// The file is read before any form exists: what it holds reaches the faders bound later and
// goes back into the file at the shutdown, even from a session that bound no fader at all.
TEST_F(GUIStoreTest, ResolutionsReadBeforeTheFormsReachLaterFadersAndAreWrittenBack)
{
    ASSERT_TRUE(m_store.readConfig(writeText(
        "DSQ3Gui.qks", "<QKS_GUI VERSION=\"6\"><ACCESSOR ID=\"102\" RESOLUTION=\"0\"/><ACCESSOR ID=\"256\" "
                       "RESOLUTION=\"4\"/></QKS_GUI>")));
    ASSERT_TRUE(m_store.writeConfig(name("DSQ3Gui.qks"), String("Disqora Test")));
    const std::string path = (m_dir / "DSQ3Gui.qks").string();
    // True if exactly one element matches, so a missing entry and a doubled one both fail.
    const auto count = [&](const std::string& xpath) {
        return std::system(("test \"$(xmllint --xpath 'count(" + xpath + ")' " + path + ")\" = 1").c_str()) ==
               0;
    };
    EXPECT_TRUE(count("/QKS_GUI/ACCESSOR[@ID=102][@RESOLUTION=0]"));
    EXPECT_TRUE(count("/QKS_GUI/ACCESSOR[@ID=256][@RESOLUTION=4]"));

    auto fader = make<SelectorDouble>("Slider", 80);
    ControlAccessorGUI* accessor =
        m_manager->createAccessor(control(kVolume), A::eAccessDirect, 0, fader.get(), G::eGUISlider);
    // The double starts at 2, so the 0 comes from the file read earlier and was applied while the
    // accessor was created.
    EXPECT_EQ(fader->m_uResolution, 0u);
    EXPECT_EQ(accessor->getResolution(), -128);
    fader->setResolution(3);
    m_manager.reset(); // the form goes before the shutdown writes
    ASSERT_TRUE(m_store.writeConfig(name("DSQ3Gui.qks"), String("Disqora Test")));
    EXPECT_TRUE(count("/QKS_GUI/ACCESSOR[@ID=102][@RESOLUTION=3]")) << "the user's last choice";
    // No fader was ever bound to control 256, so its entry must pass through both writes
    // unchanged.
    EXPECT_TRUE(count("/QKS_GUI/ACCESSOR[@ID=256][@RESOLUTION=4]"));
}

} // namespace
