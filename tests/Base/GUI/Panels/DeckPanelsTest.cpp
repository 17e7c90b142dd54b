// The deck-bound panels headless: what each shows of its deck's controls and what a click writes.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormDecks.h"
#include "Base/GUI/Panels/DetailFormHotCues.h"
#include "Base/GUI/Panels/DetailFormMovePresets.h"
#include "uia/src/WindowEventData.h"

using namespace panelstest;
using Base::GUI::Panels::DetailFormBase;
using Base::GUI::Panels::DetailFormDecks;

// Checks three panels that mirror deck controls, first by the lamps and texts they show, then by
// the values a click writes back. A test registers the controls, builds the panel, changes a value
// and passes it on through the control sinks or an update before reading the panel. Clicks are
// sent as control events, with a mouse event as their cause where the button matters. The focused
// deck is also held in a static of Control, which the first test sets by hand and puts back at its
// end.
TEST_F(PanelsTest, TheDecksPanelShowsFocusSidesAndWhetherTheDeckIsHeard)
{
    app.controls.createControl(String(L"X-Fader"), DetailFormDecks::kXFader, 1, 3, 0, 255, 128);
    app.controls.createControl(String(L"Deck Volume"), DetailFormDecks::kDeckVolume, 4, 3, 0, 255, 255);
    // The side is -1 for left, 0 for none and 1 for right, one value per deck.
    app.controls.createControl(String(L"Deck X-Fader Assign"), DetailFormDecks::kDeckXFaderAssign, 4, 3, -1, 1, 0);
    Control& focus = *app.controls.getControlByID(DetailFormBase::kDeckFocusSelect);
    Control& fader = *app.controls.getControlByID(DetailFormDecks::kXFader);
    Control& assign = *app.controls.getControlByID(DetailFormDecks::kDeckXFaderAssign);
    focus.setValue(0, 1); // deck B, focused as the deck logic does it
    Control::s_iFocusedDeck.store(1);
    assign.setValue(1, 1);
    assign.setValue(2, -1);
    fader.setValue(0, 0);
    DetailFormBase* decks = makeDetails(1200).addFormToPage(0, String(L"Decks"), nullptr);
    ASSERT_NE(decks, nullptr);
    // A changed value reaches the panel's lamps when the sinks are processed, so this runs between
    // a write and the check that depends on it.
    auto sink = [&] { app.controls.processControlSinks(1, Control::eDirtySinkClass1); };
    // B focused and assigned right with the crossfader fully left: cut off (2); C assigned left (1).
    EXPECT_EQ(buttonIndexes(*decks, DetailFormDecks::kFirstFocus, 4), "0200");
    EXPECT_EQ(buttonIndexes(*decks, DetailFormDecks::kFirstLeft, 4), "0010");
    EXPECT_EQ(buttonIndexes(*decks, DetailFormDecks::kFirstRight, 4), "0200");
    // One step off the left end is enough for deck B to be heard, which turns its 2 into a 3 on
    // both the focus and the right button.
    fader.setValue(0, 1);
    sink();
    EXPECT_EQ(buttonIndexes(*decks, DetailFormDecks::kFirstFocus, 4), "0300");
    EXPECT_EQ(buttonIndexes(*decks, DetailFormDecks::kFirstRight, 4), "0300");
    // The fader of the panel's deck down: silent again.
    app.controls.getControlByID(DetailFormDecks::kDeckVolume)->setValue(1, 0);
    sink();
    EXPECT_EQ(buttonIndexes(*decks, DetailFormDecks::kFirstFocus, 4), "0200");

    // Right on C (assigned left) moves it right, a second click back to none; left toggles left/none.
    const std::pair<uint32_t, int> clicks[] = {{DetailFormDecks::kFirstRight + 2, 1}, {DetailFormDecks::kFirstRight + 2, 0},
                                               {DetailFormDecks::kFirstLeft + 2, -1}, {DetailFormDecks::kFirstLeft + 2, 0}};
    for (const auto& [button, side] : clicks)
    {
        decks->onControlEvent(button, QV::KGL::kControlEventValueChanged, nullptr);
        EXPECT_EQ(assign.getValue(2), side) << button;
    }
    // A focus click moves the focus and the lamps with it.
    decks->onControlEvent(DetailFormDecks::kFirstFocus + 3, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_EQ(focus.getValue(0), 3);
    // The click wrote the focus control; the static is set here in place of the deck logic, before
    // the sinks refresh the lamps.
    Control::s_iFocusedDeck.store(3);
    sink();
    EXPECT_EQ(buttonIndexes(*decks, DetailFormDecks::kFirstFocus, 4), "0003");
    // Focusing the focused deck again changes and marks nothing.
    app.controls.processControlSinks(1, Control::eDirtySinkClass1);
    decks->onControlEvent(DetailFormDecks::kFirstFocus + 3, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_FALSE(focus.isDirty(0, Control::eDirtySinkClass1));
    // The static outlives this test, so deck A is made the focus again for the tests that follow.
    Control::s_iFocusedDeck.store(0);
}

TEST_F(PanelsTest, TheBeatJumpPanelShowsItsDistancesAndJumps)
{
    using Base::GUI::Panels::DetailFormMovePresets;
    // Distances are stored in 256ths of what the buttons show: 64 reads "1/4", 256 reads "1" and
    // 1024 reads "4".
    const int defaults[] = {64, 256, 1024};
    for (unsigned p = 0; p < 3; ++p)
        app.controls.createControl(String((L"Move Preset #" + std::to_wstring(p + 1)).c_str()),
                                   DetailFormMovePresets::kFirstMovePreset + p, 1, 3, 0, 32768, defaults[p]);
    for (unsigned id = DetailFormMovePresets::kFirstJumpForward; id < DetailFormMovePresets::kFirstJumpForward + 6; ++id)
        app.controls.createControl(String((L"Deck Jump " + std::to_wstring(id)).c_str()), id, 4, 2, 0, 1, 0);
    auto* panel = dynamic_cast<DetailFormMovePresets*>(makeDetails(1200).addFormToPage(0, String(L"BeatJump"), nullptr));
    ASSERT_NE(panel, nullptr);
    // Mode 2 is deck index 1, which is why the jump triggers are read at index 1 below.
    panel->setDeckMode(2); // deck B
    auto text = [&](uint32_t id) { return std::string(dynamic_cast<QV::KGL::SwitchControl*>(panel->getControl(id))->getText()); };
    // Buttons 30 to 32 jump backward and 33 to 35 forward, in preset order, so 30, 34 and 35 show
    // presets 1, 2 and 3.
    EXPECT_EQ(text(30) + " " + text(34) + " " + text(35), "1/4 1 4");
    // A distance the list lacks reads "-".
    app.controls.getControlByID(DetailFormMovePresets::kFirstMovePreset + 1)->setValue(0, 96);
    app.controls.processControlSinks(2, Control::eDirtySinkClass2);
    // Buttons 31 and 34 share preset 2, so the one changed value turns both texts into a dash.
    EXPECT_EQ(text(31) + text(34), "--");

    auto press = [&](uint32_t id, uint32_t button, uint32_t action)
    {
        QV::UIA::MouseButtonEventData mouse;
        mouse.m_uButton = button;
        mouse.m_uAction = action;
        QV::KGL::ControlEventData cause(QV::UIA::kEventMouseButton, &mouse);
        panel->onControlEvent(id, QV::KGL::kControlEventValueChanged, &cause);
    };
    auto fired = [&](unsigned id) { return app.controls.getControlByID(id)->getValue(1); };
    // Left on backward 1 jumps backward; right on backward 1 jumps forward, not backward.
    press(30, QV::UIA::kMouseLeft, QV::UIA::kMousePress);
    EXPECT_EQ(fired(2201), 1);
    // The forward trigger is still 0 here, so the right click that follows is what sets it to 1.
    EXPECT_EQ(fired(2200), 0);
    press(30, QV::UIA::kMouseRight, QV::UIA::kMousePress);
    EXPECT_EQ(fired(2200), 1);
    // A right click on forward 3 opens the menu for preset 3; "1/2" stores 128.
    press(35, QV::UIA::kMouseRight, QV::UIA::kMousePress);
    // The press and its release are both sent, as a whole click, before the menu is read.
    press(35, QV::UIA::kMouseRight, QV::UIA::kMouseRelease);
    QV::KGL::PopupMenu& menu = panel->getPresetMenu();
    ASSERT_EQ(menu.getEntryCount(), 11);
    EXPECT_EQ(menu.getEntry(3)->text, "1/4") << "no 1/16 or 1/8";
    menu.close(true);
    // Row 3 is "1/4", so row 4 is the "1/2" that is stored as 128, half of 256.
    QV::KGL::PopupMenuEventData chosen(0, nullptr, 4, &menu);
    panel->onControlEvent(DetailFormMovePresets::kMenuID, QV::KGL::kControlEventValueChanged, &chosen);
    // The presets hold a single value, not one per deck, so index 0 is read although the panel is
    // on deck B.
    EXPECT_EQ(app.controls.getControlByID(DetailFormMovePresets::kFirstMovePreset + 2)->getValue(0), 128);
    EXPECT_EQ(text(35), "1/2");
}

TEST_F(PanelsTest, TheCueListWithoutADeckShowsNothingToJumpTo)
{
    using Base::GUI::Panels::DetailFormHotCues;
    // A jump control exists for the first cue, so the 0 at the end shows that the click was
    // ignored, not that there was nothing to write to.
    app.controls.createControl(String(L"Jump Cue-List 1"), DetailFormHotCues::kFirstJumpCue, 4, 2, 0, 1, 0);
    DetailFormBase* cues = makeDetails(1200).addFormToPage(0, String(L"Cue List"), nullptr);
    ASSERT_NE(cues, nullptr);
    details->update(false);
    for (uint32_t id = DetailFormHotCues::kFirstCue; id < DetailFormHotCues::kFirstCue + 6; ++id)
    {
        EXPECT_STREQ(dynamic_cast<QV::KGL::SwitchControl*>(cues->getControl(id))->getText(), "n/a");
        EXPECT_FALSE(cues->getControlEnable(id));
    }
    // The event goes straight to the panel although its button is disabled, so the handler itself
    // has to cope with a missing deck and a null event.
    cues->onControlEvent(DetailFormHotCues::kFirstCue, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_EQ(app.controls.getControlByID(DetailFormHotCues::kFirstJumpCue)->getValue(0), 0);
}
