// The search in playlists on the toolkit's headless driver: which cached lists hold every
// selected track (by the entry itself), a double click on a row that shows the list with each
// place of those tracks selected while the dialog stays open, and Close.
#include "Base/GUI/Dialogs/CollectionJobs.h"
#include "Base/GUI/Dialogs/SearchInPlaylistsDialog.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListManager.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using Base::GUI::Dialogs::SearchInPlaylistsDialog;

// The tests build playlists in a temporary folder through the app's list manager, mark a selection
// in one list and let the dialog search the others for it. BrowserDouble stands in for the
// browser: it gives the dialog that list as the current one, counts the loads the dialog asks for
// and records the lists it is told to show. The lists draw their tracks by index from one shared
// pool, so equal indices mean the same entry object. The first test calls findLists directly,
// while the second runs the whole dialog and works it from a callback.
class BrowserDouble : public Base::GUI::Dialogs::PlaylistSearchOwner
{
public:
    bool loadAllUserLists() override
    {
        ++loads;
        return true;
    }
    SmartPtr<ContentList> getCurrContentList() override { return shown; }
    bool selectContentList(SmartPtr<ContentList>& list) override
    {
        selected.push_back(list);
        return true;
    }

    int loads = 0;
    // Null until a test sets it, which has to happen before the dialog searches.
    SmartPtr<ContentList> shown;
    std::vector<SmartPtr<ContentList>> selected;
};

class SearchInPlaylistsDialogTest : public dialogtest::DialogFixture
{
protected:
    // A cached playlist of the tracks (by index, repeats allowed).
    SmartPtr<ContentList> playlist(const std::string& name, const std::vector<int>& tracks)
    {
        QV::GP::FileName file;
        file.setFullAsFile(QV::GP::FileName::POSIX2HFSPath((m_dir.path() / name).string()));
        // Created through the manager, the list becomes one of those the search goes through.
        SmartPtr<ContentList> list = app.m_listManager->createContentList(eContentListTypeList, file);
        for (int i : tracks)
            list->add(SmartPtr<ContentEntry>(track(i).get()), -1, false, false, true);
        return list;
    }
    SmartPtr<ContentEntryTrack>& track(int i)
    {
        // Grows the pool just far enough: with three tracks made, track(3) adds t3.wav alone. The
        // index must not be negative, and a later call that grows the pool invalidates references
        // returned earlier.
        while (int(m_tracks.size()) <= i)
        {
            SmartPtr<ContentEntryTrack> made(new ContentEntryTrack(&app));
            made->setFileName(browsertest::colonName(m_dir.path() / ("t" + std::to_string(m_tracks.size()) + ".wav")));
            m_tracks.push_back(made);
        }
        return m_tracks[size_t(i)];
    }
    std::vector<std::string> found(SearchInPlaylistsDialog& dialog)
    {
        std::vector<std::string> names;
        for (const auto& list : dialog.getFoundLists())
            names.push_back(list->getFileName().getName());
        // Sorted so that the comparison does not depend on the order in which the search finds the
        // lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir m_dir;
    // Members are destroyed in reverse order, so the tracks and the double's list references are
    // released before the app they were created with.
    browsertest::CollectionApp app;
    BrowserDouble browser;
    std::vector<SmartPtr<ContentEntryTrack>> m_tracks;
};

} // namespace

TEST_F(SearchInPlaylistsDialogTest, TheListsHoldingEverySelectedTrackAreFound)
{
    SmartPtr<ContentList> shown = playlist("Shown.qrb", {0, 1, 2});
    playlist("Both.qrb", {1, 0});
    playlist("One.qrb", {0});
    playlist("None.qrb", {3});
    // With nothing selected every list qualifies, even None.qrb. For {0, 1} One.qrb drops out for
    // lack of track 1, while Both.qrb stays although it holds the two in the other order.
    struct Case
    {
        std::vector<int> selected;
        std::vector<std::string> lists;
    } cases[] = {
        {{}, {"Both.qrb", "None.qrb", "One.qrb", "Shown.qrb"}},
        {{0}, {"Both.qrb", "One.qrb", "Shown.qrb"}},
        {{0, 1}, {"Both.qrb", "Shown.qrb"}},
        {{2}, {"Shown.qrb"}},
    };
    for (const Case& c : cases)
    {
        // The same list serves every case, so without this the marks would add up and the case {2}
        // would search for tracks 0, 1 and 2.
        shown->clearSelection();
        for (int i : c.selected)
            shown->setSelection(i, true);
        browser.shown = shown;
        SearchInPlaylistsDialog dialog(&app, &browser);
        dialog.findLists();
        EXPECT_EQ(found(dialog), c.lists) << c.selected.size();
    }
    EXPECT_EQ(browser.loads, 4) << "every playlist is loaded before the search";

    // A track of another entry with the same file is not the selected track.
    SmartPtr<ContentEntryTrack> twin(new ContentEntryTrack(&app));
    // The same file name as track 3, which None.qrb holds: a search that compared files would find
    // that list.
    twin->setFileName(browsertest::colonName(m_dir.path() / "t3.wav"));
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentCollectionManager> noManager;
    // Created without a manager or collection, so this list is not itself among the searched ones.
    SmartPtr<ContentList> elsewhere = ContentList::create(&app, eContentListTypeList, noManager, none);
    elsewhere->add(SmartPtr<ContentEntry>(twin.get()), -1, false, false, true);
    // Needed because an empty selection matches every list, as the first case shows.
    elsewhere->selectAll();
    browser.shown = elsewhere;
    SearchInPlaylistsDialog dialog(&app, &browser);
    dialog.findLists();
    EXPECT_TRUE(found(dialog).empty());
}

TEST_F(SearchInPlaylistsDialogTest, ADoubleClickShowsTheListWithEveryPlaceSelectedAndTheDialogStaysOpen)
{
    SmartPtr<ContentList> shown = playlist("Shown.qrb", {0, 1, 2});
    SmartPtr<ContentList> twice = playlist("Twice.qrb", {0, 3, 0, 4});
    shown->setSelection(0, true);
    browser.shown = shown;
    std::vector<std::string> rows;
    bool openAfterSingle = false, openAfterDouble = false;
    // Has to be set up before the dialog runs, since the click on Close at the end of this
    // callback is what lets the run call return.
    const int timer = onEachDialog(
        [&](app::DisqoraDialogBase& top)
        {
            auto& dialog = dynamic_cast<SearchInPlaylistsDialog&>(top);
            auto& list = dynamic_cast<QV::KGL::ListControl&>(*dialog.getForm().getControl(SearchInPlaylistsDialog::eFoundList));
            for (int row = 0; row < list.getNumEntries(); ++row)
                rows.push_back(list.getEntry(row)->m_texts[0]);
            // Looked up because the dialog's row order is not assumed; rows is sorted only after
            // the dialog has closed, as this index must match the screen.
            const auto at = std::find(rows.begin(), rows.end(), "Twice.qrb") - rows.begin();
            // A press on the row as the user makes it, then a second one that makes it a double click.
            auto press = [&](uint8_t clicks)
            {
                QV::GP::Rect r;
                dialog.getForm().getControlPosition(SearchInPlaylistsDialog::eFoundList, r);
                // The header is one line high, and so is each row.
                const int line = list.getLineHeight();
                // Aims at the middle of the row: with a line height of 20 and at equal to 1, y is
                // 20 + 20 + 10 = 50 below the control's top.
                QV::GP::Point point(r.left() + 40, r.top() + line + int(at) * line + line / 2);
                dialog.getForm().translatePointToWindow(point);
                const uint32_t window = nativeId(*dialog.getWindowBase());
                pushMotion(window, point);
                pushButton(window, 1, true, clicks, point.x, point.y);
                pushButton(window, 1, false, clicks, point.x, point.y);
                // The condition never holds, so the pump runs to its limit and the events are
                // handled before the state is read.
                pumpUntil([] { return false; }, 60);
            };
            press(1);
            openAfterSingle = browser.selected.empty() && app::DisqoraDialogBase::getTopMostDialog() == &dialog;
            press(2);
            openAfterDouble = app::DisqoraDialogBase::getTopMostDialog() == &dialog;
            click(top, dialog.getForm(), SearchInPlaylistsDialog::eCloseButton);
            return true;
        });
    Base::GUI::Dialogs::runSearchInPlaylists(&app, &browser, String("Search in Playlists"));
    plat::EventLoop::removeTimer(timer);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Shown.qrb", "Twice.qrb"}));
    EXPECT_TRUE(openAfterSingle) << "a single click shows nothing";
    EXPECT_TRUE(openAfterDouble);
    ASSERT_EQ(browser.selected.size(), 1u);
    // Compares pointers: the browser must get the cached list itself, not an equal one.
    EXPECT_EQ(browser.selected[0].get(), twice.get());
    std::vector<bool> marks;
    for (int i = 0; i < twice->getEntryCount(); ++i)
        marks.push_back(twice->getSelection(i));
    // Twice.qrb holds tracks 0, 3, 0, 4 and track 0 was selected, so places 0 and 2 are marked.
    EXPECT_EQ(marks, (std::vector<bool>{true, false, true, false}));
}
