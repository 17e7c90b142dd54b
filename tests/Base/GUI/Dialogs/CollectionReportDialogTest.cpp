// The consistency report built from the skin: the summary's rows, a page chosen twice built once,
// and the relocate button that drops the tracks found again from the missing page.
#include "Base/GUI/Dialogs/CollectionJobs.h"
#include "Base/GUI/Dialogs/CollectionReportDialog.h"
#include "collection/ContentEntryTrack.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using Base::GUI::Dialogs::CollectionReportDialog;

// Fills the report's lists by hand and reads its pages from the list control. Buttons are pressed
// by handing the dialog the event directly, so the pages can be tested without a modal loop.
class CollectionReportDialogTest : public dialogtest::DialogFixture
{
protected:
    SmartPtr<ContentList> list()
    {
        SmartPtr<ContentCollection> none;
        return ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    }
    // With an ID the track counts as analyzed. The ID is made from the title's first letter alone,
    // so titles in one test need different initials to get different IDs.
    SmartPtr<ContentEntryTrack> track(const char* title, bool withID)
    {
        SmartPtr<ContentEntryTrack> t(new ContentEntryTrack(&app));
        t->setTitle(String(title));
        if (withID)
        {
            TrackID id;
            id.set(2, title[0]);
            t->setID(id);
        }
        return t;
    }
    // Sends the value change that a switch or button reports. The dialog handles it before the
    // call returns, so the rows can be checked at once.
    void press(CollectionReportDialog& dialog, uint32_t id)
    {
        QV::KGL::ControlEventData data;
        dialog.onControlEvent(id, QV::KGL::kControlEventValueChanged, &data);
    }
    std::string cell(CollectionReportDialog& dialog, int row, int column)
    {
        auto* control = dynamic_cast<QV::KGL::ListControl*>(dialog.getForm().getControl(CollectionReportDialog::eList));
        QV::KGL::ListControl::Entry* entry = control != nullptr ? control->getEntry(row) : nullptr;
        return entry != nullptr ? entry->m_texts[size_t(column)] : std::string("-");
    }
    // Returns -1 without a list control, so a missing list isn't mistaken for an empty page.
    int rows(CollectionReportDialog& dialog)
    {
        auto* control = dynamic_cast<QV::KGL::ListControl*>(dialog.getForm().getControl(CollectionReportDialog::eList));
        return control != nullptr ? control->getNumEntries() : -1;
    }

    browsertest::CollectionApp app;
};

} // namespace

TEST_F(CollectionReportDialogTest, SummaryPagesAndRelocateShowTheListsAsTheyStand)
{
    SmartPtr<ContentList> collection = list(), missing = list(), analyze = list();
    SmartPtr<ContentEntryTrack> lost1 = track("Lost One", false), lost2 = track("Lost Two", false);
    // Entries 0 and 1 are the lost tracks; 2 is Plain without an ID; 3 and 4 have one. The loop
    // below puts entries 2 to 4 on the list to analyze.
    for (const auto& t : {lost1, lost2, track("Plain", false), track("Striped", true), track("Other", true)})
        collection->add(SmartPtr<ContentEntry>(t.get()), -1, false, false, true);
    missing->add(SmartPtr<ContentEntry>(lost1.get()), -1, false, true, true);
    missing->add(SmartPtr<ContentEntry>(lost2.get()), -1, false, true, true);
    for (int i = 2; i < 5; ++i)
        analyze->add(collection->getEntry(i), -1, false, true, true);

    int relocations = 0;
    CollectionReportDialog dialog(
        [&](SmartPtr<ContentList>& tracks)
        {
            // Plays the search: the dialog passes its own missing list, and making Lost Two
            // readable stands for its file being found again.
            ++relocations;
            EXPECT_EQ(tracks.get(), missing.get());
            lost2->setReadable(true);
        },
        collection, missing, analyze);
    dialog.updateList(0);
    // Six rows for five totals: row 0 comes before them, which is why the loop reads row i + 1.
    ASSERT_EQ(rows(dialog), 6);
    const char* const labels[] = {"Total Tracks", "Tracks Missing", "Tracks Not Analyzed", "Tracks Missing Stripe",
                                  "Total Tracks To Analyze"};
    // Five tracks, two of them missing. Of the three to analyze, Plain has no ID and counts as not
    // analyzed, while Striped and Other have one and count as missing their stripe: 1 + 2 = 3.
    const char* const numbers[] = {"5", "2", "1", "2", "3"};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(cell(dialog, i + 1, 1), labels[i]);
        EXPECT_EQ(cell(dialog, i + 1, 2), numbers[i]);
    }

    press(dialog, CollectionReportDialog::eMissingSwitch);
    // This page has no leading row; the tracks start at row 0 in the order of the missing list.
    ASSERT_EQ(rows(dialog), 2);
    EXPECT_EQ(cell(dialog, 1, 0), "Lost Two");
    // Chosen again, the page is not rebuilt: a row added by hand stays.
    dynamic_cast<QV::KGL::ListControl*>(dialog.getForm().getControl(CollectionReportDialog::eList))->addEntry();
    press(dialog, CollectionReportDialog::eMissingSwitch);
    // The two tracks and the row added by hand; a rebuilt page would show 2.
    EXPECT_EQ(rows(dialog), 3);

    press(dialog, CollectionReportDialog::eRelocateButton);
    EXPECT_EQ(relocations, 1);
    EXPECT_EQ(dialog.getPage(), 1);
    // Relocating does rebuild the page: the row added by hand is gone along with Lost Two, and the
    // page shown is still the missing one.
    ASSERT_EQ(rows(dialog), 1);
    EXPECT_EQ(cell(dialog, 0, 0), "Lost One");
}

TEST_F(CollectionReportDialogTest, TheCheckRunsInItsProgressWindowAndTheRelocateJobInItsOwn)
{
    SmartPtr<ContentList> collection = list();
    SmartPtr<ContentEntryTrack> lost = track("Lost", false);
    // The first part of a colon path names the volume. No volume has this name, so the track can't
    // be readable.
    lost->setFileName(QV::GP::FileName("No Such Disk:lost.wav"));
    collection->add(SmartPtr<ContentEntry>(lost.get()), -1, false, false, true);
    SmartPtr<ContentList> missing = list(), analyze = list();
    // True means that the check ran to its end, not that every file was found.
    EXPECT_TRUE(Base::GUI::Dialogs::runCheckFiles(&app, String("Checking Consistency"), collection, missing, analyze));
    EXPECT_FALSE(lost->isReadable(false));
    EXPECT_EQ(missing->getEntryCount(), 1);
    // Nothing under the folder: no track file found.
    testsupport::TempDir dir;
    // The temporary folder is empty, so the job finds nothing and returns false.
    EXPECT_FALSE(Base::GUI::Dialogs::runRelocate(&app, browsertest::colonName(dir.path()), collection));
}
