// The deck-bound panels headless: what each shows of its deck's controls and what a click writes.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormDecks.h"

using namespace panelstest;
using Base::GUI::Panels::DetailFormBase;
using Base::GUI::Panels::DetailFormDecks;

namespace
{

std::string indexes(DetailFormBase& panel, uint32_t first, uint32_t count)
{
    std::string text;
    for (uint32_t id = first; id < first + count; ++id)
    {
        auto* button = dynamic_cast<QV::KGL::SwitchControl*>(panel.getControl(id));
        text += button == nullptr ? '?' : char('0' + button->getIndex());
    }
    return text;
}

} // namespace

TEST_F(PanelsTest, TheDecksPanelShowsFocusSidesAndWhetherTheDeckIsHeard)
{
    app.controls.createControl(String(L"X-Fader"), DetailFormDecks::kXFader, 1, 3, 0, 255, 128);
    app.controls.createControl(String(L"Deck Volume"), DetailFormDecks::kDeckVolume, 4, 3, 0, 255, 255);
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
    auto sink = [&] { app.controls.processControlSinks(1, Control::eDirtySinkClass1); };
    // B focused and assigned right with the crossfader fully left: cut off (2); C assigned left (1).
    EXPECT_EQ(indexes(*decks, DetailFormDecks::kFirstFocus, 4), "0200");
    EXPECT_EQ(indexes(*decks, DetailFormDecks::kFirstLeft, 4), "0010");
    EXPECT_EQ(indexes(*decks, DetailFormDecks::kFirstRight, 4), "0200");
    fader.setValue(0, 1);
    sink();
    EXPECT_EQ(indexes(*decks, DetailFormDecks::kFirstFocus, 4), "0300");
    EXPECT_EQ(indexes(*decks, DetailFormDecks::kFirstRight, 4), "0300");
    // The fader of the panel's deck down: silent again.
    app.controls.getControlByID(DetailFormDecks::kDeckVolume)->setValue(1, 0);
    sink();
    EXPECT_EQ(indexes(*decks, DetailFormDecks::kFirstFocus, 4), "0200");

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
    Control::s_iFocusedDeck.store(3);
    sink();
    EXPECT_EQ(indexes(*decks, DetailFormDecks::kFirstFocus, 4), "0003");
    // Focusing the focused deck again changes and marks nothing.
    app.controls.processControlSinks(1, Control::eDirtySinkClass1);
    decks->onControlEvent(DetailFormDecks::kFirstFocus + 3, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_FALSE(focus.isDirty(0, Control::eDirtySinkClass1));
    Control::s_iFocusedDeck.store(0);
}
