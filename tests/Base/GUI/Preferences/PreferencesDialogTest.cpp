// The preferences dialog: its tree from the settings store's string, the pages on each node, the
// copy it fills on opening and applies, the closing question, and Terminal Mode.
#include "Base/GUI/Preferences/PreferenceDialogPageConsistencyCheck.h"
#include "tests/Base/GUI/Preferences/PreferencesFixture.h"

#include <gtest/gtest.h>

namespace
{

using Base::GUI::Preferences::PreferencesDialog;
using QV::GP::Message;
using preftest::PreferencesFixture;

// Drives the preferences dialog and reads the outcome in three places: the pages on display, the
// message boxes that opened, and what reached the sink and the application double. Tree tests
// select a node and read the result through displayedIds and showsBlank. Tests of closing set
// answerBoxes before they close, because each box is answered from a callback while it is open.
// They change one setting, Browser.Trackstore.Hide on page 5024, and hideStore looks for it in the
// dialog's copy, the sink's live settings or the stored ones, which tells how far a change got.
class PreferencesDialogTest : public PreferencesFixture
{
protected:
    // Finds each displayed page in the map by pointer and yields its id, so the ids come out in
    // display order, not in the map's. A displayed page that is not in the map adds nothing.
    std::vector<int> displayedIds()
    {
        std::vector<int> ids;
        for (auto* shown : m_dialog->getDisplayedPages())
            for (const auto& [id, built] : m_dialog->getPages())
                if (built == shown)
                    ids.push_back(id);
        return ids;
    }
    bool showsBlank()
    {
        // Mixing the method's result with an empty vector makes the conditional a temporary, and
        // the reference keeps it alive to the end of the method. Without a tree the vector is
        // empty and the answer is false.
        const auto& panels = m_dialog->getTree() ? dynamic_cast<QV::KGL::MultiSubFormControl*>(
                                                       m_dialog->getMainForm().getControl(PreferencesDialog::ePageArea))
                                                       ->getPanels()
                                                 : std::vector<QV::KGL::PanelSubFormControl*>{};
        return m_dialog->getDisplayedPages().empty() && panels.size() == 1 &&
               panels[0]->getEmbeddedForm() == &m_dialog->getBlankPage();
    }
    // Clicks the hide-the-store switch on its page, as the user does.
    void toggleHideStore()
    {
        auto* page = m_dialog->getPages().at(5024);
        auto* button = dynamic_cast<QV::KGL::SwitchControl*>(page->getControl(2));
        ASSERT_NE(button, nullptr);
        button->setIndex(button->getIndex() != 0 ? 0 : 1);
        dynamic_cast<QV::KGL::ControlListener*>(page)->onControlEvent(2, 100001, nullptr);
    }
    bool hideStore(const Settings& settings)
    {
        ::Value value;
        settings.getEntry(String("Browser.Trackstore.Hide"), value);
        return value.getBool();
    }
    // Hides the window through show, the path that asks about changes; onCancel closes without
    // asking.
    void closeBox() { m_dialog->show(false, false); }
};

TEST_F(PreferencesDialogTest, TheTreeHasTheGroupsAndLeavesOfTheStringAndEachNodeItsPagesInOrder)
{
    std::vector<std::string> top;
    for (Node* n : tree().getRootNode()->m_children)
        top.push_back(n->m_strName);
    EXPECT_EQ(top, (std::vector<std::string>{"Audio Setup", "Deck Preferences", "Browser Preferences", "Recording",
                                             "Broadcasting", "Hotkey & MIDI Setup", "Appearance", "External Sync"}));
    EXPECT_TRUE(node("Recording")->m_children.empty());
    EXPECT_EQ(node("Recording")->m_iIconIndex, 2);
    EXPECT_EQ(node("Appearance")->m_iIconIndex, 0);
    EXPECT_EQ(node("Appearance")->m_iOpenIconIndex, 1);

    // Every page the string names is built once, the one-switch pages by their class.
    EXPECT_EQ(m_dialog->getPages().size(), 45u);
    EXPECT_NE(dynamic_cast<Base::GUI::Preferences::PreferenceDialogPageConsistencyCheck*>(page(5024)), nullptr);
    EXPECT_NE(dynamic_cast<Base::GUI::Preferences::PreferenceDialogPageConsistencyCheck*>(page(5058)), nullptr);

    // Page ids in the order expected on display. 5096 after 5100 and 5002 after 5024 show that the
    // pages are not sorted by id.
    const std::pair<const char*, std::vector<int>> nodes[] = {
        {"Deck Preferences/Transport", {5062, 5063, 5099, 5100, 5096}},
        {"Broadcasting", {5045, 5046, 5047}},
        {"Appearance/Miscellaneous", {5054, 5082, 5035, 5024, 5002}},
        {"External Sync/Open Sound Control (OSC)", {5048}},
    };
    for (const auto& [path, ids] : nodes)
    {
        // Stops here for a missing node, because selecting null is a valid call that shows the
        // blank page.
        ASSERT_NE(node(path), nullptr) << path;
        m_dialog->onSelectTreeNode(node(path));
        EXPECT_EQ(displayedIds(), ids) << path;
    }
    m_dialog->onSelectTreeNode(node("Appearance"));
    EXPECT_TRUE(showsBlank()) << "a group shows the blank page";
    m_dialog->onSelectTreeNode(nullptr);
    EXPECT_TRUE(showsBlank());
}

TEST_F(PreferencesDialogTest, SelectingByPageIdExpandsToItsNodeOrClearsTheSelection)
{
    m_dialog->selectTreeNode(5038);
    Node* midi = node("Hotkey & MIDI Setup/MIDI Interfaces");
    EXPECT_TRUE(midi->m_bSelected);
    EXPECT_TRUE(midi->m_pParent->m_bExpanded);
    EXPECT_EQ(displayedIds(), std::vector<int>{5038});
    // No node carries this id. It comes after a selection that worked, so the empty result below
    // means the old selection was cleared, not that none was ever made.
    m_dialog->selectTreeNode(5004);
    std::vector<Node*> selected;
    tree().getSelectedNodes(selected, *tree().getRootNode());
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(showsBlank());
}

TEST_F(PreferencesDialogTest, TheParserStopsAtAMalformedStringKeepingWhatItBuilt)
{
    // Text, expected result, and nodes left at the top. In the first, A is a group around leaf B
    // with two pages and C is a leaf beside it: two top nodes. In the fourth, B stays in the tree
    // although its page list never ends.
    const std::tuple<const wchar_t*, bool, size_t> cases[] = {
        {L"A{B:5024,5058;}C:0;", true, 2},
        {L"A{B:5024;", false, 1},     // a group never closed
        {L"B:5024;}C:0;", false, 1},  // a stray close at the top
        {L"B:5024,50", false, 1},     // a number running to the end
        {L",5024;", false, 0},        // a comma after no leaf
    };
    for (const auto& [text, ok, topNodes] : cases)
    {
        QV::KGL::TreeControl control;
        int position = 0;
        EXPECT_EQ(m_dialog->generateTreeEntriesRecursive(String(text), control, position, 0, *control.getRootNode()),
                  ok)
            << String(text);
        EXPECT_EQ(control.getRootNode()->m_children.size(), topNodes) << String(text);
    }
    // Reading starts at index 2, the 4, and stops at index 4, the semicolon, which is left for the
    // caller. The -1 cannot be mistaken for a number that was read.
    int position = 2, value = -1;
    EXPECT_TRUE(PreferencesDialog::getNumber(String(L"x:42;"), position, value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(position, 4);
}

TEST_F(PreferencesDialogTest, OpeningRetrievesOnceAndClosingUnchangedAsksNothing)
{
    // Set after the dialog was created, so opening has to fetch it: a copy taken at creation would
    // not hold it.
    m_sink.live.setEntry(String("Browser.Trackstore.Hide"), ::Value(true), false);
    m_dialog->show(true, false);
    m_dialog->show(true, false);
    EXPECT_EQ(m_sink.retrieved, 1) << "showing an open window retrieves nothing";
    auto* button = dynamic_cast<QV::KGL::SwitchControl*>(page(5024)->getControl(2));
    EXPECT_EQ(button->getIndex(), 1u) << "the page shows the application's value";
    answerBoxes(Message::eBtnYes);
    // A click that writes the stored value again is no change: no question.
    dynamic_cast<QV::KGL::ControlListener*>(page(5024))->onControlEvent(2, 100001, nullptr);
    closeBox();
    EXPECT_FALSE(m_dialog->isShown());
    // A change changed back still counts.
    m_dialog->show(true, false);
    toggleHideStore();
    toggleHideStore();
    closeBox();
    // Two closings, one box: the first, without a change, asked nothing. The Yes to the second is
    // the one apply.
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"Use the changed preferences?"}));
    EXPECT_EQ(m_sink.applied, 1);
}

TEST_F(PreferencesDialogTest, ClosingAChangeAsksAndNoLeavesTheApplicationAsItWas)
{
    answerBoxes(Message::eBtnNo);
    m_dialog->show(true, false);
    toggleHideStore();
    closeBox();
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_sink.applied, 0);
    EXPECT_EQ(m_prefsApp.m_iStored, 0);
    EXPECT_FALSE(hideStore(m_sink.live));
    // The next opening shows the application's value again.
    m_dialog->show(true, false);
    EXPECT_FALSE(hideStore(m_dialog->getSettingsCopy()));
    EXPECT_EQ(dynamic_cast<QV::KGL::SwitchControl*>(page(5024)->getControl(2))->getIndex(), 0u);
}

TEST_F(PreferencesDialogTest, ApplyHandsTheCopyOverStoresItAndLeavesNothingToAsk)
{
    // No box is expected here; one that did open would be answered and recorded, and the checks
    // for an empty m_boxes would catch it.
    answerBoxes(Message::eBtnYes);
    m_dialog->show(true, false);
    toggleHideStore();
    dynamic_cast<QV::KGL::ControlListener*>(m_dialog.get())->onControlEvent(PreferencesDialog::eApplyButton, 100001,
                                                                             nullptr);
    EXPECT_EQ(m_sink.applied, 1);
    EXPECT_TRUE(hideStore(m_sink.live));
    // The copy goes two ways: to the sink, and through serializeSettings to the application's
    // store.
    EXPECT_EQ(m_prefsApp.m_iStored, 1);
    EXPECT_TRUE(hideStore(m_prefsApp.m_stored));
    EXPECT_TRUE(m_dialog->isShown()) << "Apply leaves the window open";
    closeBox();
    EXPECT_TRUE(m_boxes.empty());
    // Cancel discards and asks nothing.
    m_dialog->show(true, false);
    toggleHideStore();
    m_dialog->onCancel();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_sink.applied, 1);
}

TEST_F(PreferencesDialogTest, TerminalModeRefusesOkApplyAndTheClosingYes)
{
    m_prefsApp.m_bTerminal = true;
    answerBoxes(Message::eBtnYes);
    m_dialog->show(true, false);
    toggleHideStore();
    dynamic_cast<QV::KGL::ControlListener*>(m_dialog.get())->onControlEvent(PreferencesDialog::eApplyButton, 100001,
                                                                             nullptr);
    // OK: the refusal, then the closing question, whose Yes is refused as well.
    m_dialog->onOk();
    // The first entry is from Apply, the other three from onOk.
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"Not stored in Terminal Mode.", "Not stored in Terminal Mode.",
                                                 "Use the changed preferences?", "Not stored in Terminal Mode."}));
    EXPECT_EQ(m_sink.applied, 0);
    EXPECT_EQ(m_prefsApp.m_iStored, 0);
    EXPECT_FALSE(m_dialog->isShown());
}

} // namespace
