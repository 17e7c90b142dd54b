// The export dialog and its progress window on the toolkit's headless driver, built from the
// skin: the choice comes back as the user left it (typed name, chosen folder, the tags switch),
// Cancel and Terminal Mode export nothing, and a whole export runs in its window with the
// replace question answered in a real message box.
#include "Base/GUI/Dialogs/CollectionExportDialog.h"
#include "Base/GUI/Dialogs/CollectionJobs.h"
#include "Base/GUI/MessageBox/MessageDialog.h"
#include "collection/ContentEntryTrack.h"
#include "platform/filedialog/FileDialog.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

using Base::GUI::Dialogs::CollectionExportDialog;
using Base::GUI::MessageBox::MessageDialog;
using QV::GP::Message;

// Runs the export dialogs against a temporary folder and a file chooser that takes its answers
// from a queue. The dialogs run modally, so each test acts from an onEachDialog timer while the
// call under test blocks.
class CollectionExportDialogTest : public dialogtest::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // From here the chooser takes queued answers instead of waiting for a user. The queue is
        // static and outlives a test, so it is emptied both before and after each one.
        plat::FileDialog::useQueue(true);
        plat::FileDialog::clearQueue();
        std::filesystem::create_directories(m_dir.path() / "Chosen");
    }
    void TearDown() override
    {
        plat::FileDialog::clearQueue();
        DialogFixture::TearDown();
    }
    static std::string text(CollectionExportDialog& dialog, uint32_t id)
    {
        // The dash stands for a missing or different control and so differs from a field that is
        // merely empty.
        auto* field = dynamic_cast<QV::KGL::TextEditControl*>(dialog.getForm().getControl(id));
        return field != nullptr ? field->getText() : "-";
    }
    // Clicks the button of the message box that gives the answer.
    static bool answer(app::DisqoraDialogBase& top, Message::eType type, Message::eButton wanted)
    {
        // False for a dialog that is no message box, so callers may pass whatever is on top.
        auto* box = dynamic_cast<MessageDialog*>(&top);
        if (box == nullptr)
            return false;
        // Which button gives which answer depends on the type of message, so the three places are
        // searched for the wanted result instead of assuming a position. A place without an entry
        // is passed over, and false means that no button gives that answer.
        for (uint32_t id : {uint32_t(MessageDialog::eFirstButton), uint32_t(MessageDialog::eSecondButton),
                            uint32_t(MessageDialog::eThirdButton)})
        {
            const MessageDialog::ButtonEntry* entry = MessageDialog::buttonEntry(type, id);
            if (entry != nullptr && entry->result == wanted)
            {
                click(top, box->getForm(), id);
                return true;
            }
        }
        return false;
    }

    testsupport::TempDir m_dir;
    // Owns the collection side, while the fixture's m_app serves the dialogs. Having the same name
    // as the namespace does no harm in app::DisqoraDialogBase, because a name before :: is looked
    // up only among namespaces and types.
    browsertest::CollectionApp app;
};

} // namespace

TEST_F(CollectionExportDialogTest, TheChoiceComesBackAsTheUserLeftIt)
{
    // Queued before the dialog opens, because the chooser is asked for in the middle of the modal
    // call.
    plat::FileDialog::Answer chosen;
    chosen.path = (m_dir.path() / "Chosen").string();
    plat::FileDialog::queueAnswer(chosen);
    std::string shownName, shownFolder;
    const int timer = onEachDialog(
        [&](app::DisqoraDialogBase& top)
        {
            // A cast to a reference throws when another dialog is on top, so an unexpected window
            // can't pass unnoticed.
            auto& dialog = dynamic_cast<CollectionExportDialog&>(top);
            // Both fields are read before anything is changed, so they show what the dialog made
            // of the caller's values.
            shownName = text(dialog, CollectionExportDialog::eNameField);
            shownFolder = text(dialog, CollectionExportDialog::eFolderField);
            dynamic_cast<QV::KGL::TextEditControl&>(*dialog.getForm().getControl(CollectionExportDialog::eNameField))
                .setText("Friday Set.qrb");
            click(top, dialog.getForm(), CollectionExportDialog::eTagsSwitch);
            click(top, dialog.getForm(), CollectionExportDialog::eChooseButton);
            // OK may only be clicked once the chooser has taken its answer, or the dialog could
            // end with the old folder. This turns the event loop from within the timer's callback,
            // which onEachDialog allows for.
            EXPECT_TRUE(pumpUntil([&] { return plat::FileDialog::pendingAnswers() == 0; }));
            click(top, dialog.getForm(), CollectionExportDialog::eOkButton);
            return true;
        });
    // The three values go in as the preselection and come back as the choice. Each starts out
    // different from what is expected at the end, so a value that was never written back fails the
    // test.
    bool writeTags = true;
    QV::GP::FileName folder = browsertest::colonName(m_dir.path());
    std::string name = "Party.qrb";
    // Blocks until the dialog ends; all the clicks above happen during this call.
    EXPECT_TRUE(Base::GUI::Dialogs::runExportDialog(String("Exporting Tracks"), writeTags, folder, name));
    plat::EventLoop::removeTimer(timer);
    EXPECT_EQ(shownName, "Party.qrb");
    EXPECT_EQ(shownFolder, m_dir.path().string());
    EXPECT_FALSE(writeTags);
    EXPECT_EQ(folder.getSystemPath(false), (m_dir.path() / "Chosen").string());
    EXPECT_EQ(name, "Friday Set.qrb");
}

TEST_F(CollectionExportDialogTest, CancelAndOkInTerminalModeExportNothing)
{
    // Two ways to the same result: Cancel in the normal mode, and OK in Terminal Mode, where even
    // a confirmed dialog must give false.
    struct Case
    {
        bool terminal;
        uint32_t button;
    } cases[] = {{false, CollectionExportDialog::eCancelButton}, {true, CollectionExportDialog::eOkButton}};
    for (const Case& c : cases)
    {
        m_app.m_bTerminal = c.terminal;
        const int timer = onEachDialog(
            [&](app::DisqoraDialogBase& top)
            {
                // Anything but the export dialog is taken for a message box and answered with its
                // OK button. The callback returns false to stay active, since a box may follow the
                // click in the same run.
                if (auto* dialog = dynamic_cast<CollectionExportDialog*>(&top))
                    click(top, dialog->getForm(), c.button);
                else
                    answer(top, Message::eTypeOK, Message::eBtnOK);
                return false;
            });
        bool writeTags = true;
        QV::GP::FileName folder = browsertest::colonName(m_dir.path());
        std::string name;
        // The streamed flag tells which of the two cases failed.
        EXPECT_FALSE(Base::GUI::Dialogs::runExportDialog(String("Exporting Tracks"), writeTags, folder, name))
            << c.terminal;
        plat::EventLoop::removeTimer(timer);
    }
}

TEST_F(CollectionExportDialogTest, TheProgressWindowExportsAndAsksBeforeReplacing)
{
    const std::filesystem::path music = m_dir.path() / "music", out = m_dir.path() / "Chosen";
    std::filesystem::create_directories(music);
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> list = ContentList::create(&app, eContentListTypeList, app.m_collectionManager, none);
    for (const char* name : {"a.wav", "b.wav"})
    {
        // Each file holds its own name, so a copy can be told from its neighbour and from the
        // older file it replaces.
        testsupport::writeFile(music / name, std::string("RIFF data of ") + name);
        SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
        track->setFileName(browsertest::colonName(music / name));
        list->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
    }
    QV::GP::FileName file;
    // Gives the list the file Party.qrb in the target folder; the export is expected to write the
    // list there beside the tracks.
    file.setFullAsFile(QV::GP::FileName::POSIX2HFSPath((out / "Party.qrb").string()));
    list->setFileName(file);
    // Only b.wav is there beforehand, so a.wav has nothing to replace and the first question has
    // to be about b.wav.
    testsupport::writeFile(out / "b.wav", "older b");

    std::vector<std::string> asked;
    const int timer = onEachDialog(
        [&](app::DisqoraDialogBase& top)
        {
            // The progress window comes through here as well if it is the innermost dialog; it is
            // left alone and only message boxes are answered.
            auto* box = dynamic_cast<MessageDialog*>(&top);
            if (box == nullptr)
                return false;
            asked.push_back(dynamic_cast<QV::KGL::TextEditControl&>(*box->getForm().getControl(MessageDialog::eTextControl))
                                .getText());
            // Yes to every question. The callback keeps returning false, because a second question
            // follows the first and needs an answer too.
            answer(top, Message::eTypeYesNoCancel, Message::eBtnYes);
            return false;
        });
    EXPECT_TRUE(Base::GUI::Dialogs::runListExport(&app, String("Exporting Tracks..."),
                                                  browsertest::colonName(out), list, false));
    plat::EventLoop::removeTimer(timer);
    // Has to be an ASSERT: the next line reads the first element, which would be out of range if
    // nothing was asked.
    ASSERT_EQ(asked.size(), 2u) << "replace b.wav?, then replace every other?";
    EXPECT_NE(asked[0].find("b.wav"), std::string::npos) << asked[0];
    std::ifstream in(out / "b.wav");
    std::stringstream b;
    b << in.rdbuf();
    // The older text is gone, so the Yes really replaced the file.
    EXPECT_EQ(b.str(), "RIFF data of b.wav");
    EXPECT_TRUE(std::filesystem::exists(out / "a.wav"));
    EXPECT_TRUE(std::filesystem::exists(out / "Party.qrb"));
}
