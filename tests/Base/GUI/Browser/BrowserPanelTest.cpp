// The browser panel without a window: which list, flags and page each tree category gets, the
// browser commands as the control manager delivers them, the splitter's ratio, and the log lines
// that arrive on other threads.
#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserControlsTrackEdit.h"
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/BrowserControlsList.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/BrowserPageTrackEdit.h"
#include "Base/GUI/Browser/BrowserTrackEdit.h"
#include "Base/GUI/Browser/BrowserPreListen.h"
#include "Base/GUI/Controls/SplitterControl.h"
#include "collection/ContentListAccessorBase.h"
#include "collection/ContentListHistory.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "uia/src/WindowEventData.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// Inside the panel's namespace: its BrowserFormBase hides the application's interface of that name.
namespace Base::GUI::Browser
{

namespace
{

class PanelApp : public browsertest::CollectionApp
{
public:
    PanelApp()
    {
        createBrowserControls(&m_controls);
        SmartPtr<ContentCollection> none;
        m_collection = ContentList::create(this, eContentListTypeSet, m_collectionManager, none);
        for (int i = 0; i < 30; ++i)
        {
            SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(this));
            track->setTitle(String(("t" + std::to_string(i)).c_str()));
            track->setArtist(String(i % 2 ? "Nova" : "Axis"));
            m_collection->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
        }
    }
    ControlManager* getControlManager() override { return &m_controls; }
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    SmartPtr<ContentListAccessorBase> getPlaylistAccessor() override { return m_accessor; }
    bool loadDeck(unsigned deck, SmartPtr<ContentEntry>& entry, bool) override
    {
        m_loads.emplace_back(deck, entry);
        return true;
    }
    bool postCommand(int command) override
    {
        m_posted.push_back(command);
        return true;
    }

    ControlManager m_controls;
    SmartPtr<ContentList> m_collection;
    SmartPtr<ContentListAccessorBase> m_accessor;
    std::vector<std::pair<unsigned, SmartPtr<ContentEntry>>> m_loads;
    std::vector<int> m_posted;
};

class BrowserPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel.create(BrowserFormBase::kPanelForm);
        // No skin here: the message label and the track list's place are given by hand.
        auto* message = new QV::KGL::LabelControl();
        message->setID(BrowserFormBase::kMessageLabel);
        panel.addControl(message);
        panel.postInitSubForms();
        BrowserPageList* page = panel.getPageList();
        auto* place = new QV::KGL::LabelControl();
        place->setID(BrowserPageList::kListControlID);
        place->setPosition(QV::GP::Rect(0, 0, 400, 200));
        page->addControl(place);
        // The list bar's three buttons.
        for (uint32_t id : {BrowserControlsList::kAnalyze, BrowserControlsList::kEdit, BrowserControlsList::kDelete})
        {
            auto* button = new QV::KGL::SwitchControlEx();
            button->setID(id);
            panel.getControlsList()->addControl(button);
        }
        panel.reloadForm();
        panel.onCollectionLoaded(&app);
        list = page->getListControl();
        ASSERT_NE(list, nullptr);
    }
    Control* control(unsigned id) { return app.m_controls.getControlByID(id); }
    // What the main window's pass over the class-1 sinks does after a controller set a value.
    void send(unsigned id, int value, unsigned channel = 0)
    {
        control(id)->setValue(channel, value);
        app.m_controls.processControlSinks(1, Control::eDirtySinkClass1);
    }

    PanelApp app;
    BrowserForm panel{&app};
    DisqoraListControl* list = nullptr;
};

} // namespace

TEST_F(BrowserPanelTest, EachCategoryGetsItsListFlagsAndPage)
{
    struct Case
    {
        EBrowserCategory category;
        bool hasList;
        bool listPage;
        int flags;
    } cases[] = {
        {eBrowserCategoryCurrentPlaylist, true, true, 4},
        {eBrowserCategorySearch, true, true, 4 | 8},
        {eBrowserCategoryCollection, true, true, 4},
        {eBrowserCategoryArtists, true, true, 4},
        {eBrowserCategoryHistory, true, true, 4 | 8},
        {eBrowserCategoryExplorerFolder, true, true, 2},
        {eBrowserCategoryUserLists, false, false, 0},
        {eBrowserCategoryExplorer, false, false, 0},
        {eBrowserCategoryTrackstore, false, false, 0},
    };
    for (const Case& c : cases)
    {
        panel.onTreeSelect(String(categoryPrefix(c.category)), c.category);
        EXPECT_EQ(bool(panel.getCurrContentList()), c.hasList) << c.category;
        EXPECT_EQ(panel.getCurrPage() == panel.getPageList(), c.listPage) << c.category;
        if (!c.listPage)
            continue;
        const int flags = DisqoraListControl::makeFlag(list->isReadOnly(), list->isEditable(), list->hasListCommands());
        EXPECT_EQ(flags, c.flags) << c.category;
    }
}

TEST_F(BrowserPanelTest, SubsetHeadsSortTheCollectionAndLeavingThemRestoresTheSort)
{
    panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    ASSERT_TRUE(list->sort(eContentListColumnTitle, QV::KGL::DETAIL::ListControlBase::eSortReverse));
    panel.onTreeSelect(String(L"$COLLECTIONSET\x07" L"Artists"), eBrowserCategoryArtists);
    EXPECT_EQ(list->getSortColumn(), int(eContentListColumnArtist));
    panel.onTreeSelect(String(L"$COLLECTIONSET\x07" L"Genres"), eBrowserCategoryGenres);
    EXPECT_EQ(list->getSortColumn(), int(eContentListColumnGenre));
    panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    EXPECT_EQ(list->getSortColumn(), int(eContentListColumnTitle));
    EXPECT_EQ(list->getSortDirection(), 1);
    // One artist shows that artist's tracks only.
    panel.onTreeSelect(String(L"$COLLECTIONSET\x07" L"Artists\x07" L"Nova"), eBrowserCategoryArtist);
    EXPECT_EQ(panel.getCurrContentList()->getEntryCount(), 15);
}

TEST_F(BrowserPanelTest, CommandsActOnceAndTriggersReturnSilently)
{
    panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    const SmartPtr<ContentList> shown = panel.getCurrContentList();
    // 0 is ignored; a move acts and is reset for the display but not for the panel again.
    send(kCmdListSelectUpDown, 0);
    EXPECT_EQ(shown->getTopSelection(), -1);
    send(kCmdListSelectUpDown, 1);
    EXPECT_EQ(shown->getTopSelection(), 0);
    EXPECT_EQ(control(kCmdListSelectUpDown)->getValue(0), 0);
    EXPECT_FALSE(control(kCmdListSelectUpDown)->isDirty(0, Control::eDirtySinkClass1));
    send(kCmdListSelectUpDown, 1);
    send(kCmdListSelectExtend, 1);
    EXPECT_EQ(shown->getTopSelection(), 1);
    EXPECT_TRUE(shown->getSelection(2));
    send(kCmdListSelectTopBottom, 1);
    EXPECT_EQ(shown->getTopSelection(), 29);
    send(kCmdListSelectTopBottom, -1);

    // "Deck Load Selected" on channel 1 loads the first selected entry into deck B.
    send(kCmdDeckLoadSelected, 1, 1);
    ASSERT_EQ(app.m_loads.size(), 1u);
    EXPECT_EQ(app.m_loads[0].first, 1u);
    EXPECT_EQ(app.m_loads[0].second.get(), shown->getEntry(0).get());
    EXPECT_EQ(control(kCmdDeckLoadSelected)->getValue(1), 0);
    send(kCmdListSelectAll, 1);
    EXPECT_TRUE(shown->getSelection(29));
    EXPECT_EQ(control(kCmdListSelectAll)->getValue(0), 0);

    // A command that posts runs later through the application.
    send(3211, 1);
    EXPECT_EQ(app.m_posted, (std::vector<int>{13016}));
}

// The pre-listen player as the track list reaches it.
class PreListenDouble : public BrowserPreListen
{
public:
    void prelisten(SmartPtr<ContentEntry>& entry) override { m_entries.push_back(entry); }
    std::vector<SmartPtr<ContentEntry>> m_entries;
};

TEST_F(BrowserPanelTest, ADoubleClickLoadsTheFocusedDeckAndThePreListenColumnPreListens)
{
    panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    const SmartPtr<ContentList> shown = panel.getCurrContentList();
    PreListenDouble player;
    list->enableColumn(eContentListColumnNone, true);
    auto doubleClick = [&](int row, int dataCol)
    {
        const int col = list->getViewColumn(dataCol);
        const QV::GP::Rect cell = list->getCellPos(row, col);
        QV::UIA::MouseButtonEventData press;
        press.m_iX = list->getRect().left() + list->getOrigin().x + cell.left() + cell.width() / 2;
        press.m_iY = list->getRect().top() + list->getOrigin().y + cell.top() + cell.height() / 2;
        press.m_uAction = QV::UIA::kMouseDoublePress;
        list->onEvent(QV::UIA::kEventMouseButton, &press);
        QV::UIA::MouseButtonEventData release = press;
        release.m_uAction = QV::UIA::kMouseRelease;
        list->onEvent(QV::UIA::kEventMouseButton, &release);
    };
    const int focused = Control::s_iFocusedDeck.load();
    Control::s_iFocusedDeck = 2;
    doubleClick(3, eContentListColumnTitle);
    Control::s_iFocusedDeck = focused;
    ASSERT_EQ(app.m_loads.size(), 1u);
    EXPECT_EQ(app.m_loads[0].first, 2u);
    EXPECT_EQ(app.m_loads[0].second.get(), shown->getEntry(3).get());
    // Without a player the pre-listen column asks nobody; with one it goes there, not to a deck.
    doubleClick(4, eContentListColumnNone);
    panel.setPreListen(&player);
    doubleClick(5, eContentListColumnNone);
    panel.setPreListen(nullptr);
    EXPECT_EQ(app.m_loads.size(), 1u);
    ASSERT_EQ(player.m_entries.size(), 1u);
    EXPECT_EQ(player.m_entries[0].get(), shown->getEntry(5).get());
}

TEST_F(BrowserPanelTest, TheListBarFollowsTheSelectionAndTheKindOfList)
{
    BrowserControlsList* bar = panel.getControlsList();
    auto enabled = [&](uint32_t id) { return bar->getControl(id)->isEnabled(); };
    struct Case
    {
        const wchar_t* path;
        EBrowserCategory category;
        bool select;
        bool analyze, edit, remove;
    } cases[] = {
        {L"$COLLECTION", eBrowserCategoryCollection, false, false, false, false},
        {L"$COLLECTION", eBrowserCategoryCollection, true, true, true, true},
        {L"$EXPLORER", eBrowserCategoryExplorerFolder, true, true, false, false},
    };
    for (const Case& c : cases)
    {
        panel.onTreeSelect(String(c.path), c.category);
        ASSERT_EQ(panel.getCurrControls(), bar) << c.category;
        EXPECT_TRUE(bar->isActive());
        if (SmartPtr<ContentList> shown = panel.getCurrContentList())
        {
            shown->clearSelection();
            if (c.select && shown->getEntryCount() == 0)
                shown->add(SmartPtr<ContentEntry>(new ContentEntryTrack(&app)), -1, false, false, false);
            if (c.select)
                shown->setSelection(0, true);
        }
        panel.update(false);
        EXPECT_EQ(enabled(BrowserControlsList::kAnalyze), c.analyze) << c.category;
        EXPECT_EQ(enabled(BrowserControlsList::kEdit), c.edit) << c.category;
        EXPECT_EQ(enabled(BrowserControlsList::kDelete), c.remove) << c.category;
    }
    // A node without a list shows the empty bar; the list bar stops listening.
    panel.onTreeSelect(String(L"$USERLISTS"), eBrowserCategoryUserLists);
    EXPECT_NE(panel.getCurrControls(), bar);
    EXPECT_FALSE(bar->isActive());
}

TEST_F(BrowserPanelTest, GroupBWaitsForTheListPageWhileGroupAActs)
{
    panel.onTreeSelect(String(L"$USERLISTS"), eBrowserCategoryUserLists);
    send(kCmdDeckLoadSelected, 1, 0);
    send(kCmdListSelectUpDown, 1);
    send(3357, 1);
    EXPECT_TRUE(app.m_loads.empty());
    EXPECT_EQ(control(kCmdDeckLoadSelected)->getValue(0), 0); // a trigger returns to 0 anyway
    EXPECT_EQ(control(kCmdListSelectUpDown)->getValue(0), 1); // a move keeps its value
    EXPECT_EQ(app.m_posted, (std::vector<int>{13033}));
    // The tree moves are group A, but without a tree they wait too.
    send(kCmdTreeSelectUpDown, 1);
    EXPECT_EQ(control(kCmdTreeSelectUpDown)->getValue(0), 1);
}

TEST_F(BrowserPanelTest, AddingAsNextGoesAfterThePlayCursorOrToTheEnd)
{
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> playlist = ContentList::create(&app, eContentListTypeList, app.m_collectionManager, none);
    for (int i = 0; i < 3; ++i)
        playlist->add(app.m_collection->getEntry(20 + i), -1, false, false, true);
    panel.setCurrentPlaylist(playlist);
    panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    app.m_collection->setSelection(5, true);
    // Without an accessor "As Next" appends; with the cursor on entry 0 it goes to position 1.
    send(kCmdListAddToPlaylistNext, 1);
    EXPECT_EQ(playlist->getEntry(3).get(), app.m_collection->getEntry(5).get());
    app.m_accessor = SmartPtr<ContentListAccessorBase>(new ContentListAccessorBase(&app));
    app.m_accessor->attachContentList(playlist, true);
    app.m_accessor->setPlayCursor(0);
    app.m_collection->clearSelection();
    app.m_collection->setSelection(6, true);
    send(kCmdListAddToPlaylistNext, 1);
    EXPECT_EQ(playlist->getEntry(app.m_accessor->getPlayCursor() + 1).get(), app.m_collection->getEntry(6).get());
    // The tree variant adds the whole list at the end.
    send(kCmdTreeAddToPlaylistEnd, 1);
    EXPECT_EQ(playlist->getEntryCount(), 5 + 30);
}

// The automatic mix hands each track it loads from the playlist to the browser through the
// application's interface; the list scrolls at the next update, while it shows the current
// playlist, so that the track's row comes to the middle of the visible rows.
TEST_F(BrowserPanelTest, TheCurrentPlaylistScrollsToTheTrackTheAutomaticMixLoaded)
{
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> playlist = ContentList::create(&app, eContentListTypeList, app.m_collectionManager, none);
    for (int i = 0; i < 30; ++i)
        playlist->add(app.m_collection->getEntry(i), -1, false, false, true);
    panel.setCurrentPlaylist(playlist);
    panel.onTreeSelect(String(L"$CURRENTPLAYLIST"), eBrowserCategoryCurrentPlaylist);
    panel.update(false);
    ::BrowserFormBase& browser = panel;
    const QV::GP::Rect work = list->getWorkArea();
    const int rowsTop = work.top() + list->getHeaderHeight();
    ASSERT_GT(30 * list->getStandardRowHeight(), work.bottom() - rowsTop) << "the list is longer than its view";
    // The rows at the top, the middle and the bottom of the visible band.
    auto rowAt = [&](int y) { return list->getCellUnderPoint(QV::GP::Point(work.left() + 2, y)).first; };
    auto middleRow = [&] { return rowAt((rowsTop + work.bottom()) / 2); };
    auto lastRow = [&] { return rowAt(work.bottom() - 1); };
    ASSERT_EQ(rowAt(rowsTop), 0);
    ASSERT_LT(lastRow(), 15);

    browser.showInvisibleTrack(playlist->getEntry(15));
    EXPECT_EQ(rowAt(rowsTop), 0) << "nothing moves before the update";
    panel.update(false);
    EXPECT_EQ(middleRow(), 15);
    // A visible row leaves the list where it is, and the track is used once.
    const QV::GP::Point origin = list->getOrigin();
    browser.showInvisibleTrack(playlist->getEntry(16));
    panel.update(false);
    panel.update(false);
    EXPECT_EQ(list->getOrigin().y, origin.y);
    // Near the end the list stops at its last row, which shows whole.
    browser.showInvisibleTrack(playlist->getEntry(29));
    panel.update(false);
    EXPECT_LT(rowAt(rowsTop), 29);
    EXPECT_GE(lastRow(), 29);

    // The collection shows the same tracks but does not follow the playlist.
    panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    panel.update(false);
    const int collectionTop = list->getOrigin().y;
    browser.showInvisibleTrack(app.m_collection->getEntry(0));
    browser.showInvisibleTrack(app.m_collection->getEntry(29));
    panel.update(false);
    EXPECT_EQ(list->getOrigin().y, collectionTop);

    // A track handed over while the track editor hides the list page is forgotten, and so is one
    // still pending when the page is hidden.
    panel.onTreeSelect(String(L"$CURRENTPLAYLIST"), eBrowserCategoryCurrentPlaylist);
    browser.showInvisibleTrack(playlist->getEntry(0));
    panel.update(false);
    ASSERT_EQ(rowAt(rowsTop), 0);
    for (bool handedWhileHidden : {true, false})
    {
        if (!handedWhileHidden)
            browser.showInvisibleTrack(playlist->getEntry(20));
        send(kCmdTreeEdit, 1);
        ASSERT_TRUE(panel.isTrackEditMode());
        if (handedWhileHidden)
            browser.showInvisibleTrack(playlist->getEntry(20));
        panel.update(false);
        panel.leaveTrackEditMode();
        ASSERT_EQ(panel.getCurrPage(), panel.getPageList());
        panel.update(false);
        EXPECT_EQ(rowAt(rowsTop), 0) << handedWhileHidden;
    }
}

TEST_F(BrowserPanelTest, EachListComesBackScrolledWhereItWasLeft)
{
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> playlist = ContentList::create(&app, eContentListTypeList, app.m_collectionManager, none);
    for (int i = 0; i < 30; ++i)
        playlist->add(app.m_collection->getEntry(i), -1, false, false, true);
    panel.setCurrentPlaylist(playlist);
    panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    ASSERT_EQ(list->getOrigin().y, 0);
    list->scrollToRow(25);
    const int collectionAt = list->getOrigin().y;
    ASSERT_NE(collectionAt, 0) << "the collection is longer than its view";

    panel.onTreeSelect(String(L"$CURRENTPLAYLIST"), eBrowserCategoryCurrentPlaylist);
    EXPECT_EQ(list->getOrigin().y, 0) << "a list shown for the first time starts at its top";
    list->scrollToRow(10);
    const int playlistAt = list->getOrigin().y;
    panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    EXPECT_EQ(list->getOrigin().y, collectionAt);
    panel.onTreeSelect(String(L"$CURRENTPLAYLIST"), eBrowserCategoryCurrentPlaylist);
    EXPECT_EQ(list->getOrigin().y, playlistAt);
}

TEST_F(BrowserPanelTest, PageDownInAListUnderTwoRowsStillMoves)
{
    panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    list->setPosition(QV::GP::Rect(0, 0, 400, list->getStandardRowHeight() + 4));
    send(kCmdListSelectUpDown, 1);
    send(kCmdListSelectPage, 1);
    EXPECT_EQ(panel.getCurrContentList()->getTopSelection(), 1);
}

TEST_F(BrowserPanelTest, LogLinesFromOtherThreadsShowOnlyInTheNextUpdate)
{
    QV::KGL::LabelControl* label = panel.getMessageLabel();
    ASSERT_NE(label, nullptr);
    std::thread writer([] { Log::log(Log::eWarning, String(L"The disk is nearly full.")); });
    writer.join();
    // Nothing of the panel was touched on the writing thread.
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(panel.getMessageBlink(), 0);
    panel.update(false);
    EXPECT_TRUE(label->isVisible());
    EXPECT_NE(label->getText().find("The disk is nearly full."), std::string::npos);
    EXPECT_EQ(panel.getMessageBlink(), BrowserFormBase::kMessageBlinkUpdates);
    // Lines below warnings never show; the label hides once its time is up.
    Log::log(Log::eInfo, String(L"Loaded."));
    for (int i = 0; i < BrowserFormBase::kMessageBlinkUpdates; ++i)
        panel.update(false);
    EXPECT_FALSE(label->isVisible());
}

TEST(SplitterControl, CollapsedPanelsGiveAHalfRatioAndNotANumber)
{
    QV::KGL::Form owner;
    owner.resize(QV::GP::Point(400, 100));
    auto* first = new QV::KGL::PanelSubFormControl();
    auto* second = new QV::KGL::PanelSubFormControl();
    first->setID(4);
    second->setID(2);
    first->setPosition(QV::GP::Rect(10, 0, 10, 100));
    second->setPosition(QV::GP::Rect(14, 0, 14, 100));
    owner.addControl(first);
    owner.addControl(second);
    Base::GUI::Controls::SplitterControl splitter;
    splitter.setOwner(&owner);
    splitter.setProperties(first, second, true, nullptr);
    EXPECT_EQ(splitter.getSplitRatio(), 0.5f);
    splitter.setSplitRatio(std::nanf(""));
    EXPECT_EQ(splitter.getSplitRatio(), 0.5f);
    first->setPosition(QV::GP::Rect(0, 0, 300, 100));
    second->setPosition(QV::GP::Rect(304, 0, 404, 100));
    EXPECT_FLOAT_EQ(splitter.getSplitRatio(), 0.75f);
}

// The edit commands swap the list page for the track editor; the editor's OK and Cancel, the bar's
// buttons and any tree selection bring the list page back.
TEST_F(BrowserPanelTest, TrackEditingTakesThePageAndEveryWayOutReturnsToTheList)
{
    panel.onTreeSelect(String(categoryPrefix(eBrowserCategoryCollection)), eBrowserCategoryCollection);
    BrowserPageTrackEdit* editPage = panel.getPageTrackEdit();
    ASSERT_NE(editPage, nullptr);
    BrowserTrackEdit* editor = editPage->getTrackEdit();
    ASSERT_EQ(panel.getControlsTrackEdit()->getAttachedTrackEditControl(), editor);

    send(kCmdListEdit, 1); // nothing selected: nothing to edit
    EXPECT_FALSE(panel.isTrackEditMode());
    panel.getCurrContentList()->setSelection(3, true);
    panel.getCurrContentList()->setSelection(5, true);
    send(kCmdListEdit, 1);
    ASSERT_TRUE(panel.isTrackEditMode());
    EXPECT_EQ(panel.getCurrPage(), editPage);
    EXPECT_EQ(panel.getCurrControls(), static_cast<BrowserComponentBase*>(panel.getControlsTrackEdit()));
    EXPECT_EQ(editor->getEditList()->getEntryCount(), 2);
    editor->onCancel();
    EXPECT_FALSE(panel.isTrackEditMode());
    EXPECT_EQ(panel.getCurrPage(), panel.getPageList());
    EXPECT_EQ(panel.getCurrControls(), static_cast<BrowserComponentBase*>(panel.getControlsList()));

    send(kCmdTreeEdit, 1); // the whole list
    EXPECT_EQ(editor->getEditList()->getEntryCount(), 30);
    panel.getControlsTrackEdit()->onControlEvent(BrowserControlsTrackEdit::kOk, QV::KGL::kControlEventValueChanged,
                                                 nullptr);
    EXPECT_EQ(panel.getCurrPage(), panel.getPageList());

    send(kCmdTreeEdit, 1);
    ASSERT_TRUE(panel.isTrackEditMode());
    panel.onTreeSelect(String(categoryPrefix(eBrowserCategorySearch)), eBrowserCategorySearch);
    EXPECT_FALSE(panel.isTrackEditMode());
    EXPECT_EQ(panel.getCurrPage(), panel.getPageList());
}

// The run's play history: a list of its own for a file named after the program and the moment it
// was made, in "History" of the playlists folder and not written yet; the "History" node
// shows it, and a panel made again in the same run keeps the one the play cursor fills.
TEST(BrowserHistoryTest, TheRunsHistoryHasAFileOfItsOwnAndOutlivesANewPanel)
{
    class HistoryApp : public PanelApp
    {
    public:
        QV::GP::FileName getPlaylistDir() override
        {
            QV::GP::FileName folder;
            folder.setPath(QV::GP::FileName::POSIX2HFSPath(m_playlists.string()) + ":");
            return folder;
        }
        std::filesystem::path m_playlists;
    };
    testsupport::TempDir dir;
    HistoryApp app;
    app.m_playlists = dir / "Playlists";
    std::filesystem::create_directories(app.m_playlists);
    auto panel = std::make_unique<BrowserForm>(&app);
    panel->create(BrowserFormBase::kPanelForm);
    const SmartPtr<ContentList> history = panel->getContentListHistory();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->getContentListType(), eContentListTypeProtocol);
    EXPECT_EQ(history->getFileName().getSystemPath(false),
              (app.m_playlists / "History" / "DSQ3_2026-01-01_0h00m00.qrb").string());
    EXPECT_FALSE(std::filesystem::exists(app.m_playlists / "History")) << "nothing is written before the run ends";
    panel->onTreeSelect(String(L"$HISTORY"), eBrowserCategoryHistory);
    EXPECT_EQ(panel->getCurrContentList(), history);

    app.m_accessor = SmartPtr<ContentListAccessorBase>(new ContentListAccessorBase(&app));
    app.m_accessor->attachHistoryList(SmartPtr<ContentListHistory>(dynamic_cast<ContentListHistory*>(history.get())));
    panel.reset();
    BrowserForm again(&app);
    again.create(BrowserFormBase::kPanelForm);
    EXPECT_EQ(again.getContentListHistory(), history);
    app.m_accessor = nullptr;
}

} // namespace Base::GUI::Browser
