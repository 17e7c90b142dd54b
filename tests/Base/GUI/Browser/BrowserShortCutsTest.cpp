// The favorites bar inside the browser panel built from the skin: the stored form of its paths,
// its layout, its slots as the tree selects and the controls step, a favorite whose node is missing,
// and the flash.
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/BrowserShortCutsForm.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "foundation/RealTimeScope.h"
#include "mapping/ControlAccessor.h"
#include "Base/GUI/Browser/BrowserStdTree.h"
#include "Base/GUI/Browser/DisqoraDragDropFormat.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "tests/Base/GUI/Browser/TrackEditFixture.h"

namespace Base::GUI::Browser
{


namespace
{

// The terminating zero lets this array be joined to a std::wstring and passed to String. Held as a
// string literal, "\x07" before a letter such as "F" would be read as one longer hex escape.
const wchar_t kSlotPathSep[] = {0x07, 0};

// Application double that gives the panel its own controls, settings and temporary folder, so each
// test starts from fresh ones.
class ShortCutsApp : public browsertest::EditorApp
{
public:
    ControlManager* getControlManager() override { return &m_controls; }
    Settings* getSettings() override { return &m_settings; }
    QV::GP::FileName getCollectionDir() override
    {
        QV::GP::FileName folder = browsertest::colonName(m_folder.path());
        return folder;
    }
    bool postCommand(int command) override
    {
        // The command is only recorded and reported as taken. Nothing carries it out, so a test
        // checks m_posted instead of an effect.
        m_posted.push_back(command);
        return true;
    }
    ControlManager m_controls;
    Settings m_settings;
    std::vector<int> m_posted;
    testsupport::TempDir m_folder;
};

class BrowserShortCutsTest : public browsertest::TrackEditFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first. The steps after it build on each other: settings,
        // control classes, a track, then the panel and at last the bar taken from it.
        TrackEditFixture::SetUp();
        Settings::initSettings();
        // The member was constructed together with the fixture, before initSettings ran, so it is
        // replaced by a newly constructed one.
        shortcuts.m_settings = Settings(); // with the keys defined now
        QV::KGL::SubFormControl::doRegister();
        QV::KGL::TreeControl::doRegister();
        // Gives the collection a track before the panel exists. tracksDrag copies from this
        // collection and would come out empty without it.
        shortcuts.addTrack("One", "Nova");
        panel = std::make_unique<BrowserForm>(&shortcuts);
        panel->setResourceManager(&resources);
        // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
        // with a panel that was not created.
        ASSERT_TRUE(panel->create(BrowserFormBase::kPanelForm));
        panel->postInitSubForms();
        panel->reloadForm();
        bar = panel->getShortCutsForm();
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        // The panel goes before the base fixture is torn down and while the application it points
        // to still exists. From here on bar points to a destroyed form.
        panel.reset();
        TrackEditFixture::TearDown();
    }
    std::string caption(int slot)
    {
        // Slots count from zero while captions count from one, so slot 0 reads "F1: ...". The cast
        // to a reference throws if the control is of another class, which fails the test at once.
        return dynamic_cast<QV::KGL::SwitchControl&>(*bar->getControl(BrowserShortCutsForm::s_aLabelIDs[slot])).getText();
    }
    bool lit(int slot)
    {
        // The switch's index 1 counts as lit. Any other index reads as dark.
        return dynamic_cast<QV::KGL::SwitchControl&>(*bar->getControl(BrowserShortCutsForm::s_aLabelIDs[slot])).getIndex() == 1;
    }
    void send(unsigned id, int value)
    {
        // Setting the value and running the sinks belong together: the pass runs on the test's own
        // thread, so the bar's reaction can be checked as soon as send returns.
        shortcuts.m_controls.getControlByID(id)->setValue(0, value);
        shortcuts.m_controls.processControlSinks(1, Control::eDirtySinkClass1);
    }

    // A drag of some collection tracks, as the list would make it.
    DisqoraDragDropFormat tracksDrag(int count)
    {
        // The list is trimmed below, so it has to be a copy: removing from the collection's own
        // list would take the tracks away from the collection.
        SmartPtr<ContentList> tracks = shortcuts.getCollectionList()->copy(false);
        // Removes from the end, so the first tracks stay. If the collection holds fewer than
        // count, the loop does not run and the drag carries what there is.
        while (tracks->getEntryCount() > count)
            tracks->remove(tracks->getEntryCount() - 1, false);
        tracks->selectAll();
        return DisqoraDragDropFormat(tracks, false, false, String(L"$SEARCH"));
    }
    // Serves both the request and the receive event, which share these fields. A test that calls
    // the tree directly passes the target as a path and can leave the slot at 0.
    template <class Event> Event dragEvent(DisqoraDragDropFormat& data, int slot = 0)
    {
        Event event;
        event.m_uFormat = DisqoraDragDropFormat::s_hDragDropFormat;
        // The event keeps only the address, so the drag data must outlive it. The tests hold both
        // as locals, with the data declared first.
        event.m_pData = &data;
        QV::GP::Rect r;
        bar->getControlPosition(BrowserShortCutsForm::s_aLabelIDs[slot], r);
        // The middle of the slot's label lies clear of its edges, so the bar's search by position
        // finds this slot. A label from 30 to 70 gives x = 50.
        event.m_iX = (r.left() + r.right()) / 2;
        event.m_iY = (r.top() + r.bottom()) / 2;
        return event;
    }

    // Declared before the panel, which keeps a pointer to it: members are destroyed in reverse
    // order, so the application outlives the panel.
    ShortCutsApp shortcuts;
    std::unique_ptr<BrowserForm> panel;
    // Owned by the panel and valid only as long as it is. SetUp fills it after the sub forms have
    // been initialised.
    BrowserShortCutsForm* bar = nullptr;
};

} // namespace

TEST(BrowserShortCutsPaths, StoredFormDoublesColonsAndWritesTheSeparatorAsAColon)
{
    struct Case
    {
        std::wstring tree;
        const wchar_t* stored;
    } cases[] = {
        {std::wstring(L"$PLAYLIST") + kSlotPathSep + L"House" + kSlotPathSep + L"Fri:day", L"$PLAYLIST:House:Fri::day"},
        {L"", L""},
        {L"$COLLECTION", L"$COLLECTION"},
        {std::wstring(L"$EXPLORER") + kSlotPathSep + L"a::b", L"$EXPLORER:a::::b"},
    };
    // Each case runs both ways, which shows that the two conversions undo each other. A single
    // colon stands for the separator and a doubled one for a colon in a name, so "a::b" is stored
    // as "a::::b" and comes back unchanged.
    for (const Case& c : cases)
    {
        EXPECT_EQ(BrowserShortCutsForm::convertTreePathBeforeStorage(String(c.tree.c_str())), String(c.stored));
        EXPECT_EQ(BrowserShortCutsForm::convertTreePathAfterLoading(String(c.stored)), String(c.tree.c_str()));
    }
}

TEST_F(BrowserShortCutsTest, TheSlotsSpreadOverFiveColumns)
{
    bar->resize(QV::GP::Point(406, 40));
    // The columns start 80 apart after a margin of 3: column c begins at 3 + 80 * c. Slots 2c and
    // 2c + 1 share it, so slots 4 and 5 both begin at 163.
    const int lefts[] = {3, 83, 163, 243, 323};
    for (int c = 0; c < 5; ++c)
        for (int slot : {2 * c, 2 * c + 1})
        {
            QV::GP::Rect icon, button;
            bar->getControlPosition(BrowserShortCutsForm::s_aIconIDs[slot], icon);
            bar->getControlPosition(BrowserShortCutsForm::s_aLabelIDs[slot], button);
            EXPECT_EQ(icon.left(), lefts[c]) << slot;
            EXPECT_EQ(button.left(), lefts[c] + icon.width()) << slot;
            // Icon and button together take 74 of a column's 80, leaving a gap of 6. The last
            // column has no neighbour and runs to 3 before the right edge: 406 - 323 - 3 = 80 for
            // icon and button.
            EXPECT_EQ(button.width(), c == 4 ? 406 - (lefts[c] + icon.width()) - 3 : 80 - icon.width() - 6) << slot;
        }
    QV::GP::Rect separator;
    bar->getControlPosition(BrowserShortCutsForm::s_aSeparatorIDs[1], separator);
    // This is 160, the middle of the gap: the buttons of column 1 end at 157 and the icons of
    // column 2 begin at 163.
    EXPECT_EQ(separator.left(), 83 + 80 - 6 + 3);
}

TEST_F(BrowserShortCutsTest, SettingsRoundTripAndAMissingNodeKeepsItsPath)
{
    const String missing = String(L"$PLAYLIST") + String(kSlotPathSep) + String(L"House") + String(kSlotPathSep) + String(L"Fri:day");
    // Only four entries are stored for ten slots, with an empty one among them, so the test also
    // covers slots that the settings say nothing about.
    const Value stored(std::vector<String>{String(L"$COLLECTION"), String(L"$PLAYLIST:House:Fri::day"), String(L""),
                                           String(L"$SEARCH")});
    shortcuts.m_settings.setEntry(String(L"Browser.Shortcuts"), stored, false);
    // The settings entry is written after the panel was built, so the bar has to take its slots
    // from it here. The checks below depend on this call.
    panel->onCollectionLoaded(&shortcuts);

    String path;
    bar->getSlot(1, path);
    // The path survives although no node answers to it. Were it dropped, the next writing of the
    // settings would lose the user's favorite.
    EXPECT_EQ(path, missing);
    EXPECT_FALSE(bar->isSlotAvailable(1));
    EXPECT_NE(caption(1).find("unavailable"), std::string::npos) << caption(1);
    EXPECT_TRUE(bar->isSlotAvailable(0));
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // caption begins with "F1: ".
    EXPECT_EQ(caption(0).rfind("F1: ", 0), 0u) << caption(0);
    EXPECT_EQ(caption(2), "F3: not assigned");

    // Written to a separate object, so the values read back come from the bar and not from the
    // entry set above.
    Settings written;
    panel->writeShortcuts(written);
    Value value;
    ASSERT_TRUE(written.getEntry(String(L"Browser.Shortcuts"), value));
    std::vector<String> paths;
    value.getStringArray(paths);
    // Fatal because the indexes below reach up to 9. All ten slots are written, those beyond the
    // four stored entries as empty strings.
    ASSERT_EQ(paths.size(), 10u);
    EXPECT_EQ(paths[1], String(L"$PLAYLIST:House:Fri::day"));
    EXPECT_EQ(paths[3], String(L"$SEARCH"));
    EXPECT_EQ(paths[9], String(L""));
}

TEST_F(BrowserShortCutsTest, AMusicFolderFavoriteShowsTheFoldersNameAndStoresItsColonPath)
{
    const std::string colon = browsertest::colonName(shortcuts.m_folder.path()).getFull();
    shortcuts.m_settings.setEntry(String(L"Browser.Dir.Music"), Value(std::vector<String>{String(colon.c_str())}), true);
    // The folder's node exists only once the explorer part is built again from the changed
    // setting, so this comes before the slot is assigned.
    panel->getTree()->buildExplorerTree();
    const String path = String(L"$EXPLORER") + String(kSlotPathSep) + String(L"Music Folders") + String(kSlotPathSep) +
                        String(QV::GP::FileName(colon).getPath().c_str());
    bar->setSlot(0, path);
    // The path's last part is the whole folder path, but the caption shows just the folder's own
    // name.
    EXPECT_EQ(caption(0), "F1: " + shortcuts.m_folder.path().filename().string());
    Settings written;
    panel->writeShortcuts(written);
    Value value;
    ASSERT_TRUE(written.getEntry(String(L"Browser.Shortcuts"), value));
    std::vector<String> paths;
    value.getStringArray(paths);
    ASSERT_FALSE(paths.empty());
    // Compared after converting back, so the check holds for whatever colons the temporary
    // folder's path contains.
    EXPECT_EQ(BrowserShortCutsForm::convertTreePathAfterLoading(paths[0]), path);
}

TEST_F(BrowserShortCutsTest, TheLitSlotFollowsTheTreeAndTheControlsStepWithoutWrapping)
{
    bar->setSlot(0, String(L"$COLLECTION"));
    bar->setSlot(3, String(L"$COLLECTION"));
    panel->getTree()->selectTreeNode(String(L"$COLLECTION"), true, false, true);
    EXPECT_EQ(bar->getSelectedShortcut(), 0); // the lower of two equal slots
    EXPECT_TRUE(lit(0));
    EXPECT_FALSE(lit(3));

    struct Step
    {
        int from;
        int value;
        // A step moves by one and stops at both ends: 9 stays 9 and 0 stays 0. With no slot
        // selected (-1), next enters at slot 0 and previous at slot 9.
        int to;
    } steps[] = {{4, 1, 5}, {9, 1, 9}, {0, -1, 0}, {-1, 1, 0}, {-1, -1, 9}};
    for (const Step& s : steps)
    {
        bar->selectSlot(s.from, false);
        send(BrowserShortCutsForm::kCtrlSelectNextPrev, s.value);
        EXPECT_EQ(bar->getSelectedShortcut(), s.to) << s.from << " " << s.value;
        // The control is back at 0 once the step is handled, so it does not keep the direction of
        // the last press.
        EXPECT_EQ(shortcuts.m_controls.getControlByID(BrowserShortCutsForm::kCtrlSelectNextPrev)->getValue(0), 0);
    }
    // The controls for single slots have consecutive numbers, so the first one's number plus the
    // zero-based slot addresses a slot.
    send(BrowserShortCutsForm::kCtrlSelectFirst + 3, 1);
    EXPECT_EQ(panel->getTree()->getSelectedPath(), String(L"$COLLECTION"));
    send(BrowserShortCutsForm::kCtrlAddFirst + 2, 1);
    // Adding goes through a posted command. The list holds just this one, which also shows that
    // the steps and the direct selection above posted none.
    EXPECT_EQ(shortcuts.m_posted, std::vector<int>{13022});
}

// A controller's or the keyboard's steps come on their own threads, as fast as the DJ presses:
// several before one pass of the bar each move the lit slot once.
TEST_F(BrowserShortCutsTest, StepsFasterThanThePassEachMoveOnce)
{
    // Both accessors work on this one control, so presses in opposite directions meet in the same
    // queue and have to be taken together.
    Control* control = shortcuts.m_controls.getControlByID(BrowserShortCutsForm::kCtrlSelectNextPrev);
    mapping::ControlAccessor next(control, mapping::ControlAccessor::eAccessIncrement, 0);
    mapping::ControlAccessor previous(control, mapping::ControlAccessor::eAccessDecrement, 0);
    struct Case
    {
        int from;
        std::string presses; // n: next, p: previous
        // With "nnp" from 2 the slot goes 3, 4, 3. With "nnnn" from 8 it reaches 9 and stays
        // there, and from no selection "nn" enters at 0 and moves on to 1.
        int to;
    } cases[] = {{2, "nnn", 5}, {5, "ppp", 2}, {2, "nnp", 3}, {8, "nnnn", 9}, {-1, "nn", 1}};
    for (const Case& c : cases)
    {
        bar->selectSlot(c.from, false);
        for (const char press : c.presses)
        {
            // Each press is a value of 1 followed by its release, 0. The pair counts as one step,
            // so "nnn" moves three slots and not six.
            QV::RealTimeScope realTime;
            (press == 'n' ? next : previous).process(1, 1);
            (press == 'n' ? next : previous).process(1, 0);
        }
        shortcuts.m_controls.processControlSinks(1, Control::eDirtySinkClass1);
        EXPECT_EQ(bar->getSelectedShortcut(), c.to) << c.from << " " << c.presses;
        EXPECT_EQ(control->getValue(0), 0);
        // One pass takes every queued step. A remainder would move the slot again in the next
        // case.
        EXPECT_EQ(control->getQueuedSteps(0), 0);
    }
}

TEST_F(BrowserShortCutsTest, AFlashShowsOnOffOnThenTheSelectionAndASecondFlashRestoresTheFirst)
{
    // With nothing selected, a slot that has finished flashing must be dark, so the fourth tick
    // can be told from the third.
    bar->selectSlot(-1, false);
    bar->flashSlot(2);
    std::vector<bool> seen;
    for (int tick = 0; tick < 4; ++tick)
    {
        // The test calls the tick itself, so no timer is involved. flashSlot only starts the
        // sequence and the first tick lights the slot.
        bar->onFlash();
        seen.push_back(lit(2));
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    bar->flashSlot(4);
    bar->onFlash();
    EXPECT_TRUE(lit(4));
    bar->flashSlot(5);
    // Slot 4 was lit by its first tick. Starting the flash of slot 5 must put it back at once,
    // since no further tick would come for it.
    EXPECT_FALSE(lit(4));
}

TEST_F(BrowserShortCutsTest, TreeNodesAcceptTracksByCategoryAndNeverThemselves)
{
    panel->onCollectionLoaded(&shortcuts);
    BrowserStdTree& tree = *panel->getTree();
    const String music = String(L"$EXPLORER") + String(kSlotPathSep) + String(L"Music Folders");
    DisqoraDragDropFormat tracks = tracksDrag(1);
    // The same kind of target takes tracks dragged from "$SEARCH", but this drag carries the
    // collection's own path and is refused there.
    DisqoraDragDropFormat self(shortcuts.getCollectionList(), false, true, String(L"$COLLECTION"));
    // A dragged music folder has no list, only its path. The collection accepts it, while the
    // current playlist does not.
    DisqoraDragDropFormat musicNode(SmartPtr<ContentList>(), false, true, music);
    struct Case
    {
        DisqoraDragDropFormat* data;
        const wchar_t* target;
        bool accepted;
    } cases[] = {
        {&tracks, L"$CURRENTPLAYLIST", true}, {&tracks, L"$COLLECTION", true}, {&tracks, L"$SEARCH", false},
        {&tracks, L"$HISTORY", false},         {&self, L"$COLLECTION", false},  {&musicNode, L"$COLLECTION", true},
        {&musicNode, L"$CURRENTPLAYLIST", false},
    };
    for (const Case& c : cases)
    {
        auto request = dragEvent<QV::UIA::DragDropRequestEventData>(*c.data);
        EXPECT_EQ(tree.onDropRequestTreeControl(String(c.target), &request), c.accepted)
            << static_cast<const char*>(String(c.target));
    }
    EXPECT_TRUE(BrowserStdTree::isMusicNode(music));
    // Being a music node does not make a node take files: the two questions are answered
    // separately.
    EXPECT_FALSE(BrowserStdTree::canNodeReceiveFiles(music));
    EXPECT_TRUE(BrowserStdTree::canNodeReceiveFiles(String(L"$PLAYLIST")));
}

// A drop that was taken answers so: through the tree, and through a favorite passing it on.
TEST_F(BrowserShortCutsTest, DroppedTracksGoToTheNodeAndTheAnswerSaysTheyWereTaken)
{
    panel->onCollectionLoaded(&shortcuts);
    BrowserStdTree& tree = *panel->getTree();
    SmartPtr<ContentList> playlist = panel->getCurrentPlaylist();
    ASSERT_TRUE(playlist);
    // The later checks count from here: one track dropped on the tree, one through the favorite
    // and one added from the list.
    const int before = playlist->getEntryCount();
    DisqoraDragDropFormat tracks = tracksDrag(1);
    auto drop = dragEvent<QV::UIA::DragDropReceiveEventData>(tracks);
    EXPECT_TRUE(tree.onDropTreeControl(String(L"$CURRENTPLAYLIST"), &drop));
    EXPECT_EQ(playlist->getEntryCount(), before + 1);
    EXPECT_EQ(tree.getSelectedPath(), String(L"$COLLECTION")); // the node selected before

    // A tree node dropped on a favorite assigns it; tracks dropped on it go to its node.
    DisqoraDragDropFormat node(SmartPtr<ContentList>(), false, true, String(L"$CURRENTPLAYLIST"));
    auto assign = dragEvent<QV::UIA::DragDropRequestEventData>(node, 2);
    EXPECT_TRUE(bar->requestDragDrop(&assign));
    EXPECT_EQ(bar->getHighlightedSlot(), 2);
    auto assignDrop = dragEvent<QV::UIA::DragDropReceiveEventData>(node, 2);
    // The slot is assigned, yet the answer is false: true is kept for drops whose tracks were
    // taken.
    EXPECT_FALSE(bar->receiveDragDrop(&assignDrop));
    String path;
    bar->getSlot(2, path);
    EXPECT_EQ(path, String(L"$CURRENTPLAYLIST"));

    // Slot 2 now holds "$CURRENTPLAYLIST", so the same place that was just assigned passes tracks
    // on to the playlist.
    auto request = dragEvent<QV::UIA::DragDropRequestEventData>(tracks, 2);
    EXPECT_TRUE(bar->requestDragDrop(&request));
    auto onFavorite = dragEvent<QV::UIA::DragDropReceiveEventData>(tracks, 2);
    EXPECT_TRUE(bar->receiveDragDrop(&onFavorite));
    EXPECT_EQ(playlist->getEntryCount(), before + 2);

    // A favorite whose node refuses tracks refuses the drag and lights nothing.
    bar->setSlot(3, String(L"$SEARCH"));
    auto refused = dragEvent<QV::UIA::DragDropRequestEventData>(tracks, 3);
    EXPECT_FALSE(bar->requestDragDrop(&refused));
    EXPECT_EQ(bar->getHighlightedSlot(), -1);

    // "Browser Favorites Add 3" runs as a drop of the list's selection on the slot.
    SmartPtr<ContentList> shown = panel->getPageListList();
    ASSERT_TRUE(shown);
    // The add works on the list's selection, so one entry is selected first and the playlist grows
    // by exactly one.
    shown->setSelection(0, true);
    bar->addSelectionToSlot(2);
    EXPECT_EQ(playlist->getEntryCount(), before + 3);
    EXPECT_EQ(bar->getHighlightedSlot(), -1);
}

} // namespace Base::GUI::Browser
