// The select-folder dialog as the user meets it: the start folder in the path field, the
// desktop's chooser (its headless backend here) behind the choose button, keys that do nothing,
// and what OK and Cancel leave for the caller.
#include "Base/GUI/Browser/SelectDirectoryDlg.h"
#include "platform/filedialog/FileDialog.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using Base::GUI::Browser::SelectDirectoryDlg;

// Runs the modal dialog against scripted chooser answers. A test queues an answer, installs a
// timer callback that works the controls, then enters doDialog, which blocks until that callback
// presses OK or Cancel. The checks after it read the result, the folder and the request the
// chooser was given.
class SelectDirectoryDlgTest : public dialogtest::DialogFixture
{
protected:
    void SetUp() override
    {
        // The answer queue is static and outlives a test, so it is emptied here and again in
        // TearDown; a leftover answer would be given to the next test's chooser.
        DialogFixture::SetUp();
        plat::FileDialog::useQueue(true);
        plat::FileDialog::clearQueue();
        std::filesystem::create_directories(m_dir / "Chosen");
    }
    void TearDown() override
    {
        plat::FileDialog::clearQueue();
        DialogFixture::TearDown();
    }
    static QV::GP::FileName folderName(const std::string& colon) { return QV::GP::FileName(colon); }
    // Builds a colon-separated folder path under the temporary folder, ending in a colon: "Chosen"
    // gives the converted temporary path followed by ":Chosen:". The folder need not exist.
    std::string colon(const std::string& name) const
    {
        return QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":" + name + ":";
    }
    static std::string field(SelectDirectoryDlg& dialog)
    {
        // The cast is to a reference, so a control of another type throws std::bad_cast instead of
        // giving an empty text.
        return dynamic_cast<QV::KGL::TextEditControl&>(*dialog.getForm().getControl(SelectDirectoryDlg::ePathField))
            .getText();
    }

    testsupport::TempDir m_dir;
};

TEST_F(SelectDirectoryDlgTest, KeysDoNothingAndCancelAfterChoosingGivesFalse)
{
    // A start folder that does not exist: the field shows it, the chooser opens at its own place.
    SelectDirectoryDlg dialog(folderName(colon("Missing")), "Where is your music?");
    plat::FileDialog::Answer answer;
    answer.path = (m_dir / "Chosen").string();
    plat::FileDialog::queueAnswer(answer);
    std::string before;
    std::string after;
    // Starts as true so that EXPECT_FALSE below also fails if the callback never ran.
    bool enabled = true;
    // Installed before doDialog, which does not return until the callback has ended the dialog.
    // The callback holds references to these locals, so the timer is removed before they go out of
    // scope.
    const int timer = onEachDialog(
        [&](app::DisqoraDialogBase& top)
        {
            before = field(dialog);
            enabled = dialog.getForm().getControl(SelectDirectoryDlg::ePathField)->isEnabled();
            key(top, plat::scan::eReturn);
            key(top, plat::scan::eEscape);
            click(top, dialog.getForm(), SelectDirectoryDlg::eChooseButton);
            // The queue running empty shows that the chooser opened and took its answer.
            EXPECT_TRUE(pumpUntil([&] { return plat::FileDialog::pendingAnswers() == 0; }));
            EXPECT_EQ(app::DisqoraDialogBase::getTopMostDialog(), &dialog) << "a key ended the dialog";
            after = field(dialog);
            click(top, dialog.getForm(), SelectDirectoryDlg::eCancelButton);
            return true;
        });
    EXPECT_TRUE(dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String(SelectDirectoryDlg::kTitle)}));
    plat::EventLoop::removeTimer(timer);
    // doDialog returns true even after Cancel; only getResult tells the two apart, 0 here and 1
    // after OK.
    EXPECT_EQ(dialog.getResult(), 0);
    EXPECT_EQ(before, (m_dir / "Missing").string());
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(plat::FileDialog::lastQueuedRequest().initialFolder.empty());
    EXPECT_EQ(after, (m_dir / "Chosen").string());
    // Cancel does not restore the start folder, so a caller has to look at getResult before using
    // getFolder.
    EXPECT_EQ(dialog.getFolder().getSystemPath(false), (m_dir / "Chosen").string());
}

TEST_F(SelectDirectoryDlgTest, OkAcceptsTheFolderAndTheChooserStartsInAnExistingOne)
{
    SelectDirectoryDlg dialog(folderName(colon("Chosen")), "Where is your music?");
    // A cancelled chooser leaves the start folder in place, and OK then accepts it.
    plat::FileDialog::queueCancel();
    const int timer = onEachDialog(
        [&](app::DisqoraDialogBase& top)
        {
            click(top, dialog.getForm(), SelectDirectoryDlg::eChooseButton);
            EXPECT_TRUE(pumpUntil([&] { return plat::FileDialog::pendingAnswers() == 0; }));
            click(top, dialog.getForm(), SelectDirectoryDlg::eOkButton);
            return true;
        });
    EXPECT_TRUE(dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String(SelectDirectoryDlg::kTitle)}));
    plat::EventLoop::removeTimer(timer);
    EXPECT_EQ(dialog.getResult(), 1);
    EXPECT_EQ(plat::FileDialog::lastQueuedRequest().initialFolder, (m_dir / "Chosen").string());
    EXPECT_EQ(dialog.getFolder().getSystemPath(false), (m_dir / "Chosen").string());
}

} // namespace
