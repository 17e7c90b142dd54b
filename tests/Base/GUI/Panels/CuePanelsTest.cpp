// The cue panels headless over a deck double: the shown cue point's texts, editing its name and
// type, the list of stored points, and the Cue List's buttons.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormCueEdit.h"
#include "Base/GUI/Panels/DetailFormHotCues.h"
#include "tests/support/DeckDouble.h"
#include "uia/src/WindowEventData.h"

using namespace panelstest;
using Base::GUI::Panels::DetailFormBase;
using Base::GUI::Panels::DetailFormCueEdit;
using Base::GUI::Panels::DetailFormHotCues;
using CuePoint = engine::deck::AudioDeckBase::CuePoint;

namespace
{

// Drives two cue panels without a window, by handing them control events, and compares their
// texts, the control values they write and the cue points they change. The fixture registers the
// controls and puts a deck double in the first deck slot; a test then stores its points and builds
// a panel. From there it either sets controls and updates the panel, or sends an event and reads
// the controls and the deck back, for deck index 0 throughout.
CuePoint cueAt(double ms, const char* label, uint32_t type)
{
    CuePoint point;
    point.m_pos = ms;
    point.setLabel(label);
    point.m_type = type;
    return point;
}

class CuePanelsTest : public PanelsTest
{
protected:
    void SetUp() override
    {
        PanelsTest::SetUp();
        // Both the panels and the tests look these controls up by number, so they are registered
        // before a panel is built. They start at 0 with one value for each of 4 decks.
        for (auto [id, name, kind, low, high] :
             {std::tuple{2307u, L"Select Cue Point", 3, 0, 9}, std::tuple{2308u, L"Lock Cue Point", 1, 0, 1},
              std::tuple{2312u, L"Jump to selected Cue Point", 2, 0, 1}, std::tuple{2305u, L"Deck Cue/Play", 1, 0, 1},
              std::tuple{2330u, L"Jump Cue-List 2", 2, 0, 1}})
            app.controls.createControl(String(name), id, 4, kind, low, high, 0);
        app.decks[0] = &deck;
    }
    void TearDown() override
    {
        // The panels go first, while the deck they were built over is still in its slot; the slot
        // is emptied before the base class tears the rest down.
        details.reset();
        app.decks[0] = nullptr;
        PanelsTest::TearDown();
    }
    int value(unsigned id) { return app.controls.getControlByID(id)->getValue(0); }
    void set(unsigned id, int v)
    {
        app.controls.getControlByID(id)->setValue(0, v);
    }
    decktest::DeckDouble deck;
};

std::string editText(DetailFormBase& panel)
{
    // The cast result is used unchecked, so the panel passed in must own a text edit under this
    // id.
    return dynamic_cast<QV::KGL::TextEditControl*>(panel.getControl(DetailFormCueEdit::kName))->getText();
}
std::string typeText(DetailFormBase& panel)
{
    return dynamic_cast<QV::KGL::LabelControl*>(panel.getControl(DetailFormCueEdit::kType))->getText();
}

} // namespace

TEST(CueEditPanelText, NamesAndTypes)
{
    std::string name, type;
    // Index -1 stands for the floating point, which hides its label. Stored points count from zero
    // but show from one, so index 2 below reads "03".
    DetailFormCueEdit::getCueLabel(-1, cueAt(100.0, "Cue", 0), name, type);
    EXPECT_EQ(name + "|" + type, " --- |Floating");
    DetailFormCueEdit::getCueLabel(2, cueAt(100.0, "Cue", 1), name, type);
    EXPECT_EQ(name + "|" + type, "03: Cue|In");
    DetailFormCueEdit::getCueLabel(2, cueAt(100.0, "Cue", 7), name, type);
    EXPECT_EQ(type, "???");
    // A negative position marks the slot as empty: the number stays, but the label "Cue" and type
    // 1 are both ignored.
    DetailFormCueEdit::getCueLabel(0, cueAt(-1.0, "Cue", 1), name, type);
    EXPECT_EQ(name + "|" + type, "01:  --- |Floating") << "an empty slot";
}

TEST_F(CuePanelsTest, CueEditShowsEditsAndListsTheDecksCuePoints)
{
    deck.addCuePoint(cueAt(1000.0, "Intro", 0));
    deck.addCuePoint(cueAt(2000.0, "Drop", 1));
    deck.addCuePoint(cueAt(3000.0, "Break", 2));
    auto* edit = dynamic_cast<DetailFormCueEdit*>(makeDetails(1200).addFormToPage(0, String(L"Cue Edit"), nullptr));
    ASSERT_NE(edit, nullptr);
    // The floating cue point: no name to edit.
    EXPECT_EQ(editText(*edit), " --- ");
    EXPECT_EQ(typeText(*edit), "Floating");
    EXPECT_FALSE(edit->getControlEnable(DetailFormCueEdit::kName));
    // The second stored one, held by the lock.
    set(2307, 1);
    set(2308, 1);
    // The two writes above went to the controls, so the panel is updated before its texts are
    // read.
    edit->update(false);
    EXPECT_EQ(editText(*edit), "02: Drop");
    EXPECT_EQ(typeText(*edit), "In");
    EXPECT_TRUE(edit->getControlEnable(DetailFormCueEdit::kName));

    // Focusing the edit shows the bare label and keeps typing from key assignments; a commit with
    // its cause renames the point, cut to 15 characters.
    QV::KGL::ControlEventData focus(0, nullptr);
    focus.m_bSelected = true;
    edit->onControlEvent(DetailFormCueEdit::kName, QV::KGL::kControlEventSelectionChanged, &focus);
    EXPECT_EQ(editText(*edit), "Drop");
    EXPECT_TRUE(app.charFilter);
    dynamic_cast<QV::KGL::TextEditControl*>(edit->getControl(DetailFormCueEdit::kName))->setText("A much longer name");
    QV::UIA::EventData key;
    // The event carries a cause, unlike the focus event above with its null one; that is what
    // makes it a commit.
    QV::KGL::ControlEventData commit(1100, &key);
    edit->onControlEvent(DetailFormCueEdit::kName, QV::KGL::kControlEventValueChanged, &commit);
    EXPECT_FALSE(app.charFilter);
    // Selection value 1 is the second stored point, index 1 in the deck. The typed 18 characters
    // end after the "n" of "name".
    EXPECT_STREQ(deck.getCuePoint(1).getLabel(), "A much longer n");
    EXPECT_EQ(editText(*edit), "02: A much longer n");

    // Retyping the stored point keeps it; "Floating" lets the lock go.
    auto chooseType = [&](int index)
    {
        QV::KGL::PopupMenuEventData chosen(0, nullptr, index, &edit->getTypeMenu());
        edit->onControlEvent(DetailFormCueEdit::kTypeMenuID, QV::KGL::kControlEventValueChanged, &chosen);
    };
    // The menu has "Floating" in row 0, so a stored type is its row less one: row 5 gives type 4,
    // and row 3 further down gives type 2.
    chooseType(5); // "Grid"
    EXPECT_EQ(deck.getCuePoint(1).m_type, 4u);
    EXPECT_EQ(typeText(*edit), "Grid");
    chooseType(0);
    EXPECT_EQ(value(2308), 0);
    // While the floating one shows, a type goes to the active point and the lock stores it.
    chooseType(3); // "Out"
    EXPECT_EQ(deck.getActiveCuePoint().m_type, 2u);
    EXPECT_EQ(value(2308), 1);

    // The list: one entry per stored point; choosing the second selects and jumps to it.
    edit->onControlEvent(DetailFormCueEdit::kListButton, QV::KGL::kControlEventValueChanged, nullptr);
    QV::KGL::PopupMenu& list = edit->getListMenu();
    // The entries can still be read after the menu closes; the choice is then sent as an event
    // instead of a click.
    list.close(true);
    ASSERT_EQ(list.getEntryCount(), 3);
    EXPECT_EQ(list.getEntry(0)->text.substr(0, 4), "01: ");
    set(2307, 0);
    // The selection was put back to 0 just before, so the 1 read below can come only from choosing
    // row 1.
    QV::KGL::PopupMenuEventData chosen(0, nullptr, 1, &list);
    edit->onControlEvent(DetailFormCueEdit::kListMenuID, QV::KGL::kControlEventValueChanged, &chosen);
    EXPECT_EQ(value(2307), 1);
    EXPECT_EQ(value(2312), 1);
}

TEST_F(CuePanelsTest, TheCueListShowsTheFirstSixAndPlaysFromOneWhileHeld)
{
    const char* labels[] = {"Intro", "Verse one", "Drop", "Break", "Outro", "Six", "Seven", "Eight"};
    // Eight points, two more than the panel has buttons, show that the seventh and eighth are left
    // out.
    for (int i = 0; i < 8; ++i)
        deck.addCuePoint(cueAt(1000.0 * (i + 1), labels[i], 0));
    DetailFormBase* cues = makeDetails(1200).addFormToPage(0, String(L"Cue List"), nullptr);
    ASSERT_NE(cues, nullptr);
    std::string shown;
    for (uint32_t id = DetailFormHotCues::kFirstCue; id < DetailFormHotCues::kFirstCue + 6; ++id)
        shown += std::string(dynamic_cast<QV::KGL::SwitchControl*>(cues->getControl(id))->getText()) + "|";
    // "Verse one" is shortened to fit its button, while the five-letter labels stay whole.
    EXPECT_EQ(shown, "Intro|Verse|Drop|Break|Outro|Six|");

    auto press = [&](uint32_t button, uint32_t action)
    {
        QV::UIA::MouseButtonEventData mouse;
        mouse.m_uButton = button;
        mouse.m_uAction = action;
        // The panel tells left from right and press from release by this cause, so the mouse event
        // has to outlive the call below.
        QV::KGL::ControlEventData cause(QV::UIA::kEventMouseButton, &mouse);
        // The second button belongs to the second cue, hence control 2330, "Jump Cue-List 2".
        cues->onControlEvent(DetailFormHotCues::kFirstCue + 1, QV::KGL::kControlEventValueChanged, &cause);
    };
    press(QV::UIA::kMouseRight, QV::UIA::kMousePress);
    EXPECT_EQ(value(2330), 1);
    EXPECT_EQ(value(2305), 1);
    set(2330, 0); // the deck logic acted on the jump
    // With the jump trigger back at 0, the 1 read next proves that the release jumps a second
    // time, returning to the cue as Cue/Play drops to 0.
    press(QV::UIA::kMouseRight, QV::UIA::kMouseRelease);
    EXPECT_EQ(value(2330), 1);
    EXPECT_EQ(value(2305), 0);
}
