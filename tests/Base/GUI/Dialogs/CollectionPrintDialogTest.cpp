// Printing: the column rows as the caller preselects them, a double click and a move, the title
// made a safe file name, and the HTML page that xmllint and tidy accept, opened through a stub
// opener that writes down the URI it was given.
#include "Base/GUI/Dialogs/CollectionPrintDialog.h"
#include "collection/ContentEntryTrack.h"
#include "platform/process/Launch.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

using Base::GUI::Dialogs::CollectionPrintDialog;

// Reads the print dialog's column list through its form. Text 0 of a row is the mark and text 1
// the column's name; getColumns gives the marked columns in row order.
class CollectionPrintDialogTest : public dialogtest::DialogFixture
{
protected:
    std::vector<EContentListColumns> columns(CollectionPrintDialog& dialog)
    {
        std::vector<EContentListColumns> out;
        dialog.getColumns(out);
        return out;
    }
    std::string row(CollectionPrintDialog& dialog, int r, int column)
    {
        auto* list = dynamic_cast<QV::KGL::ListControl*>(dialog.getForm().getControl(CollectionPrintDialog::eColumnList));
        QV::KGL::ListControl::Entry* entry = list != nullptr ? list->getEntry(r) : nullptr;
        // A dash means there is no such row or list, whereas an empty string is a real row without
        // a mark.
        return entry != nullptr ? entry->m_texts[size_t(column)] : std::string("-");
    }
    browsertest::CollectionApp app;
};

} // namespace

TEST_F(CollectionPrintDialogTest, ColumnsFollowThePreselectionTheDoubleClickAndTheMove)
{
    // The dialog is never opened here: the rows are filled by setData, and the calls behind the
    // double click and the move are made directly.
    CollectionPrintDialog dialog(&app);
    dialog.setColumns({});
    EXPECT_TRUE(columns(dialog).empty());

    // The preselected columns come first, marked and in the order given; the others follow without
    // a mark, beginning with Entry # and Time.
    dialog.setColumns({EContentListColumns(2), EContentListColumns(3)});
    dialog.setData();
    EXPECT_EQ(row(dialog, 0, 1), "Title");
    EXPECT_EQ(row(dialog, 0, 0), "   X");
    EXPECT_EQ(row(dialog, 1, 1), "Artist");
    EXPECT_EQ(row(dialog, 2, 1), "Entry #");
    EXPECT_EQ(row(dialog, 2, 0), "");
    EXPECT_EQ(row(dialog, 3, 1), "Time");
    EXPECT_EQ(columns(dialog), (std::vector<EContentListColumns>{EContentListColumns(2), EContentListColumns(3)}));

    // Row 3 is Time, column 4, which so joins the chosen columns.
    dialog.toggleRow(3);
    // Row 5 ("Track"... after Entry #, Time, BPM) moves onto row 1; rows 1 to 4 move down.
    EXPECT_EQ(row(dialog, 5, 1), "Track");
    // Track is marked before it moves, so the test also shows that a row takes its mark along.
    dialog.toggleRow(5);
    // Title, Artist, Entry #, Time, BPM, Track becomes Title, Track, Artist, Entry #, Time, BPM.
    // The marked rows read from the top are then Title, Track, Artist and Time, which are columns
    // 2, 6, 3 and 4.
    dialog.moveColumn(5, 1);
    EXPECT_EQ(row(dialog, 1, 1), "Track");
    EXPECT_EQ(row(dialog, 2, 1), "Artist");
    EXPECT_EQ(columns(dialog), (std::vector<EContentListColumns>{EContentListColumns(2), EContentListColumns(6),
                                                                 EContentListColumns(3), EContentListColumns(4)}));
}

TEST_F(CollectionPrintDialogTest, ThePageIsValidHTMLNamedSafelyAndOpensAsAFileURI)
{
    if (!testsupport::haveTool("xmllint") || !testsupport::haveTool("tidy"))
        GTEST_SKIP() << "needs xmllint and tidy";
    // A slash or a tab becomes an underscore, so ../up turns into .._up and can't leave the
    // folder. A title that is empty or just two dots gives no usable name and falls back to
    // Playlist.
    struct Name
    {
        const char* title;
        const char* file;
    } names[] = {{"Party", "Party"}, {"../up", ".._up"}, {"..", "Playlist"}, {"a/b\tc", "a_b_c"}, {"", "Playlist"}};
    for (const Name& n : names)
        EXPECT_EQ(Base::GUI::Dialogs::printFileName(n.title), n.file) << n.title;

    testsupport::TempDir dir;
    // A small shell script that writes its first argument and a newline to the file named opened,
    // which the test reads at the end.
    testsupport::writeFile(dir.path() / "opener", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" +
                                                      (dir.path() / "opened").string() + "'\n");
    // The script has to be executable before it can be started as the opener.
    std::filesystem::permissions(dir.path() / "opener", std::filesystem::perms::owner_all);
    plat::Launch::setOpener((dir.path() / "opener").string());

    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> list = ContentList::create(&app, eContentListTypeList, app.m_collectionManager, none);
    // The first title holds characters that HTML must escape. The second holds the single byte E8,
    // an e with a grave accent in Latin-1 but not valid UTF-8 on its own; the hex escape ends
    // there because s is no hex digit.
    for (const char* title : {"One <&> \"Two\"", "Tr\xe8s"})
    {
        SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
        track->setTitle(String(title));
        track->setArtist(String("Nova"));
        list->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
    }
    ASSERT_TRUE(Base::GUI::Dialogs::printList(list, browsertest::colonName(dir.path()), "Set 1",
                                              {EContentListColumns(2), EContentListColumns(3)}, true));
    // The opener is a setting of the whole program, so the usual one is put back for later tests.
    plat::Launch::setOpener("xdg-open");
    const std::filesystem::path page = dir.path() / "Set 1.html";
    ASSERT_TRUE(std::filesystem::exists(page));
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--html", "--noout", page.string()}).exitCode, 0);
    const auto tidy = testsupport::runCommand({"tidy", "-q", "-e", page.string()});
    // Tidy exits with 1 for warnings and 2 for errors, so warnings are let through.
    EXPECT_LT(tidy.exitCode, 2) << tidy.output;
    std::ifstream in(dir.path() / "opened");
    std::stringstream opened;
    opened << in.rdbuf();
    // The blank in the file name has to arrive as %20; the newline at the end comes from the
    // script's printf.
    EXPECT_EQ(opened.str(), "file://" + dir.path().string() + "/Set%201.html\n");
}

TEST_F(CollectionPrintDialogTest, CancelPrintsNothing)
{
    CollectionPrintDialog dialog(&app);
    const int timer = onEachDialog(
        [&](app::DisqoraDialogBase& top)
        {
            // Clicks in the form of the dialog on the stack above, which is the one running, so no
            // cast is needed.
            click(top, dialog.getForm(), CollectionPrintDialog::eCancelButton);
            return true;
        });
    EXPECT_FALSE(dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Print Track List")}));
    plat::EventLoop::removeTimer(timer);
}
