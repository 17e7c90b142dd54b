// The text entry dialogs as the user meets them: typing at once, what Cancel and Terminal Mode
// refuse, and the password check and change with the messages it gives.
#include "Base/GUI/MessageBox/MessageDialog.h"
#include "Base/GUI/TextEntry/EnterPasswordDialog.h"
#include "Base/GUI/TextEntry/EnterStringDialog.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Base::GUI::MessageBox::MessageDialog;
using Base::GUI::TextEntry::EnterPasswordDialog;
using Base::GUI::TextEntry::EnterStringDialog;

// Each test opens a dialog with doDialog, which returns only when the dialog ends, so the user's
// part is played by a timer: script() hands each dialog that comes to the top to the next step of
// a list. The steps type and click, and note what they saw in m_boxes and m_plain for the checks
// that follow. Their order must match the order in which the dialogs appear, because a step casts
// its dialog to the type it expects and a wrong one throws. Each timer is removed once its dialog
// has ended. The conversion here makes the program's strings comparable with plain ones.
std::string narrow(const String& text)
{
    return static_cast<const char*>(text);
}

class TextEntryTest : public dialogtest::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        ASSERT_TRUE(dialogtest::loadStrings(
            "<STRING ID=\"IDS_PASSWORD_ENTER_OLD\"><p>wrong</p></STRING>"
            "<STRING ID=\"IDS_PASSWORD_CHANGED_SUCCESS\"><p>changed</p></STRING>"
            "<STRING ID=\"IDS_PASSWORD_CHANGED_FAILURE\"><p>differ</p></STRING>"
            "<STRING ID=\"IDS_MSG_TERMINAL_MODE_NO_STORE\"><p>locked</p></STRING>"));
    }

    // What each dialog that opens shows, and the steps that answer it, in order.
    int script(std::vector<std::function<void(app::DisqoraDialogBase&)>> steps)
    {
        // Shared, because the callback may be copied and its lambda cannot change its own
        // captures; every copy moves the same counter on.
        auto index = std::make_shared<size_t>(0);
        return onEachDialog(
            [steps, index](app::DisqoraDialogBase& top)
            {
                // The counter moves on before the step runs, so a dialog opened from within a step
                // gets the next step and not the same one again. Dialogs beyond the end of the
                // list are left alone.
                if (*index < steps.size())
                    steps[(*index)++](top);
                return false;
            });
    }
    // A message box's text, then its OK.
    std::function<void(app::DisqoraDialogBase&)> readBox()
    {
        return [this](app::DisqoraDialogBase& top)
        {
            auto& box = dynamic_cast<MessageDialog&>(top);
            // The text is read before the click, which ends the box.
            m_boxes.push_back(
                dynamic_cast<QV::KGL::TextEditControl&>(*box.getForm().getControl(MessageDialog::eTextControl))
                    .getText());
            click(box, box.getForm(), MessageDialog::eFirstButton);
        };
    }
    // Types into a string dialog and confirms; records whether its field showed plain text.
    std::function<void(app::DisqoraDialogBase&)> enter(const char* text)
    {
        // Only the pointer is captured, so the text must live until the step has run; the callers
        // pass string literals.
        return [this, text](app::DisqoraDialogBase& top)
        {
            auto& entry = dynamic_cast<EnterStringDialog&>(top);
            auto& edit =
                dynamic_cast<QV::KGL::TextEditControl&>(*entry.getForm().getControl(EnterStringDialog::eTextEdit));
            m_plain.push_back(!edit.isPasswordMode());
            pushText(nativeId(*entry.getWindowBase()), text);
            click(entry, entry.getForm(), EnterStringDialog::eOkButton);
        };
    }

    std::vector<std::string> m_boxes;
    std::vector<bool> m_plain;
};

TEST_F(TextEntryTest, TypingStartsAtOnceAndCancelLeavesTheCallersTextAlone)
{
    String name("Crates");
    {
        EnterStringDialog dialog(String("Name of the new playlist:"), name);
        const int timer = script({[](app::DisqoraDialogBase& top)
                                  {
                                      auto& d = dynamic_cast<EnterStringDialog&>(top);
                                      pushText(nativeId(*d.getWindowBase()), "Sets");
                                      click(d, d.getForm(), EnterStringDialog::eCancelButton);
                                  }});
        EXPECT_TRUE(dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("New Playlist")}));
        plat::EventLoop::removeTimer(timer);
        // A cancelled dialog gives 0 and a confirmed one 1, here and in the tests below.
        EXPECT_EQ(dialog.getResult(), 0);
        // The dialog holds what was typed (over the selected initial text); the caller takes it
        // only after OK.
        EXPECT_EQ(narrow(dialog.getText()), "Sets");
        // The pattern a caller follows: with a result of 0 the assignment is skipped, and name
        // stays "Crates" although the dialog holds "Sets".
        if (dialog.getResult() == 1)
            name = dialog.getText();
    }
    EXPECT_EQ(narrow(name), "Crates");

    EnterStringDialog dialog(String("Name of the new playlist:"), String(""));
    const int timer = script({[](app::DisqoraDialogBase& top)
                              {
                                  // Nothing is clicked first: the field takes the typing as soon
                                  // as the dialog opens, and Return then confirms like OK.
                                  pushText(nativeId(*top.getWindowBase()), "Warm-up");
                                  key(top, plat::scan::eReturn);
                              }});
    dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData());
    plat::EventLoop::removeTimer(timer);
    EXPECT_EQ(dialog.getResult(), 1);
    EXPECT_EQ(narrow(dialog.getText()), "Warm-up");

    // Escape while typing cancels the dialog, as it does before any typing: the field does not
    // keep the key to itself and leave the dialog open without its typing (the click on OK after
    // it would then end the dialog with OK).
    EnterStringDialog escaped(String("Name of the new playlist:"), String(""));
    const int third = script({[](app::DisqoraDialogBase& top)
                              {
                                  auto& d = dynamic_cast<EnterStringDialog&>(top);
                                  pushText(nativeId(*d.getWindowBase()), "Late");
                                  key(d, plat::scan::eEscape);
                                  click(d, d.getForm(), EnterStringDialog::eOkButton);
                              }});
    escaped.doDialog(app::DisqoraDialogBaseStatic::CreateData());
    plat::EventLoop::removeTimer(third);
    EXPECT_EQ(escaped.getResult(), 0);
}

TEST_F(TextEntryTest, TerminalModeRefusesTheTextButNotThePasswordDialogsOk)
{
    m_app.m_bTerminal = true;
    EnterStringDialog entry(String("Name:"), String("x"));
    // There is no step after the message box, so the refused OK must itself end the dialog with 0
    // once the message is answered.
    int timer = script({[](app::DisqoraDialogBase& top)
                        {
                            auto& d = dynamic_cast<EnterStringDialog&>(top);
                            click(d, d.getForm(), EnterStringDialog::eOkButton);
                        },
                        readBox()});
    entry.doDialog(app::DisqoraDialogBaseStatic::CreateData());
    plat::EventLoop::removeTimer(timer);
    EXPECT_EQ(entry.getResult(), 0);
    // The trailing space belongs to the text as the box gives it back for a single paragraph, so
    // the expected messages in this file carry it.
    EXPECT_EQ(m_boxes, std::vector<std::string>{"locked "});

    // OK ends the password dialog with true whether or not the password is right; the option
    // switch is read back on OK.
    for (const char* typed : {"wrong", "secret"})
    {
        EnterPasswordDialog dialog(String("Password:"), String("secret"));
        timer = script({[typed](app::DisqoraDialogBase& top)
                        {
                            auto& d = dynamic_cast<EnterPasswordDialog&>(top);
                            pushText(nativeId(*d.getWindowBase()), typed);
                            click(d, d.getForm(), EnterPasswordDialog::eOptionSwitch);
                            click(d, d.getForm(), EnterPasswordDialog::eOkButton);
                        }});
        dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData());
        plat::EventLoop::removeTimer(timer);
        SCOPED_TRACE(typed);
        EXPECT_EQ(dialog.getResult(), 1);
        // Made a std::string so that the characters are compared and not two pointers. "wrong"
        // expects false and "secret" true, although both runs ended with 1.
        EXPECT_EQ(dialog.isPasswordOk(), std::string(typed) == "secret");
        EXPECT_FALSE(dialog.getOption());
    }
}

TEST_F(TextEntryTest, ThePasswordChangesOnlyAfterTheCurrentOneAndTwoEqualEntries)
{
    struct Case
    {
        const char* what;
        const char* current;
        // The texts for the string dialogs that follow the click on Change, in order. Empty means
        // that no such dialog may open.
        std::vector<const char*> entries;
        const char* message;
        const char* password;
    };
    // Each case starts from the password "secret". The two refused changes leave it as it was, and
    // an empty new password is accepted like any other if it is entered twice.
    const Case cases[] = {
        {"a wrong current password", "nope", {}, "wrong ", "secret"},
        {"two entries that differ", "secret", {"one", "two"}, "differ ", "secret"},
        {"two equal entries", "secret", {"new", "new"}, "changed ", "new"},
        {"an empty password confirmed as empty", "secret", {"", ""}, "changed ", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so what the previous one noted has to go first.
        m_boxes.clear();
        m_plain.clear();
        EnterPasswordDialog dialog(String("Password:"), String("secret"));
        std::vector<std::function<void(app::DisqoraDialogBase&)>> steps;
        steps.push_back([&c](app::DisqoraDialogBase& top)
                        {
                            auto& d = dynamic_cast<EnterPasswordDialog&>(top);
                            pushText(nativeId(*d.getWindowBase()), c.current);
                            // Change, not OK: it checks the typed password and goes on to the new
                            // entries only if that is right.
                            click(d, d.getForm(), EnterPasswordDialog::eChangeButton);
                        });
        // The list grows with the case. Two entries make five steps: the current password, both
        // entries, the message and the final Cancel. The wrong password has no entries and makes
        // three.
        for (const char* entry : c.entries)
            steps.push_back(enter(entry));
        steps.push_back(readBox());
        // Back on the password dialog, which stayed open.
        steps.push_back([](app::DisqoraDialogBase& top)
                        {
                            auto& d = dynamic_cast<EnterPasswordDialog&>(top);
                            click(d, d.getForm(), EnterPasswordDialog::eCancelButton);
                        });
        const int timer = script(steps);
        dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData());
        plat::EventLoop::removeTimer(timer);
        // Comparing the whole list also shows that exactly one message came up.
        EXPECT_EQ(m_boxes, std::vector<std::string>{c.message});
        // The dialog was left with Cancel, which does not take back a change already made: the
        // third case still reads "new".
        EXPECT_EQ(narrow(dialog.getPassword()), c.password);
        // One true per entry: both new entries were shown as plain text. For the wrong password
        // the list must be empty, which shows that no entry dialog opened.
        EXPECT_EQ(m_plain, std::vector<bool>(c.entries.size(), true));
    }
}

} // namespace
