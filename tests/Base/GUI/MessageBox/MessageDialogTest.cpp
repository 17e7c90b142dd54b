// The message box as the user meets it: the labels and answers of each button set, Return and
// Escape, the do-not-show-again switch and the automatic close.
#include "Base/GUI/MessageBox/MessageDialog.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Base::GUI::MessageBox::MessageDialog;
using QV::GP::Message;

// Each test builds a MessageDialog, hands it to run() with a callback that plays the user, and
// reads the answer from the dialog after run() has returned.
class MessageDialogTest : public dialogtest::DialogFixture
{
protected:
    // Runs the dialog; `act` runs once it is up.
    void run(MessageDialog& dialog, const std::function<void(MessageDialog&)>& act)
    {
        // The callback holds dialog and act by reference, so the timer has to be removed before
        // run() returns. It fires while doDialog() is still in progress, which is how act gets to
        // press buttons.
        const int timer = onEachDialog(
            [&](app::DisqoraDialogBase&)
            {
                act(dialog);
                return true;
            });
        // True is expected whichever button answered: the runs that end in Cancel, No or Abort
        // pass through here too.
        EXPECT_TRUE(dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData()));
        plat::EventLoop::removeTimer(timer);
        pump();
    }

    static std::string label(MessageDialog& dialog, uint32_t id)
    {
        // The pointer cast gives null for a control of another type. That case shares the "-" of a
        // hidden button, so one string comparison checks presence and text together.
        auto* button = dynamic_cast<QV::KGL::SwitchControl*>(dialog.getForm().getControl(id));
        return button && button->isVisible() ? button->getText() : "-";
    }
};

TEST_F(MessageDialogTest, EachButtonSetLabelsItsButtonsAndAnswersClicksReturnAndEscape)
{
    struct Case
    {
        Message::eType type;
        const char* labels[3]; // controls 9, 8, 10; "-" hidden
        Message::eButton clicks[3];
        // Return and Escape follow the answer, not the position: with Yes, No and Cancel, Return
        // gives Yes on the third control, while with Yes and No it gives Yes on the second.
        Message::eButton onReturn;
        Message::eButton onEscape;
    };
    // A dialog that has not been answered reports eBtnDefault, so the value is free to mark the
    // positions without a button.
    const Message::eButton none = Message::eBtnDefault;
    const Case cases[] = {
        {Message::eTypeOK, {"OK", "-", "-"}, {Message::eBtnOK, none, none}, Message::eBtnOK, Message::eBtnOK},
        {Message::eTypeOKCancel, {"Cancel", "Ok", "-"}, {Message::eBtnCancel, Message::eBtnOK, none}, Message::eBtnOK,
         Message::eBtnCancel},
        {Message::eTypeYesNo, {"No", "Yes", "-"}, {Message::eBtnNo, Message::eBtnYes, none}, Message::eBtnYes,
         Message::eBtnNo},
        {Message::eTypeYesNoCancel, {"Cancel", "No", "Yes"}, {Message::eBtnCancel, Message::eBtnNo, Message::eBtnYes},
         Message::eBtnYes, Message::eBtnCancel},
        {Message::eTypeRetryCancel, {"Cancel", "Retry", "-"}, {Message::eBtnCancel, Message::eBtnRetry, none},
         Message::eBtnRetry, Message::eBtnCancel},
        {Message::eTypeAbortRetryIgnore, {"Ignore", "Retry", "Abort"},
         {Message::eBtnIgnore, Message::eBtnRetry, Message::eBtnAbort}, Message::eBtnRetry, Message::eBtnAbort},
    };
    // Same order as labels and clicks in the table. For the Yes/No set this puts No on
    // eFirstButton and Yes on eSecondButton, which the later tests rely on.
    const uint32_t ids[3] = {MessageDialog::eFirstButton, MessageDialog::eSecondButton, MessageDialog::eThirdButton};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("button set " + std::to_string(c.type));
        for (int b = 0; b < 3; ++b)
        {
            // A hidden button cannot be clicked and would leave the dialog open. The six sets
            // therefore give 13 click runs, not 18.
            if (c.clicks[b] == none)
                continue;
            MessageDialog dialog(String("Question"), c.type);
            ASSERT_TRUE(dialog.isBuilt());
            run(dialog,
                [&](MessageDialog& d)
                {
                    // The labels are read before the click, while the dialog is still up.
                    for (int i = 0; i < 3; ++i)
                        EXPECT_EQ(label(d, ids[i]), c.labels[i]) << "control " << ids[i];
                    click(d, d.getForm(), ids[b]);
                });
            EXPECT_EQ(dialog.getResultButton(), c.clicks[b]) << "control " << ids[b];
        }
        // The keys need dialogs of their own, since a run ends with its first answer.
        for (const auto& [scancode, expected] :
             {std::pair{int(plat::scan::eReturn), c.onReturn}, std::pair{int(plat::scan::eEscape), c.onEscape}})
        {
            MessageDialog dialog(String("Question"), c.type);
            run(dialog, [&](MessageDialog& d) { key(d, scancode); });
            EXPECT_EQ(dialog.getResultButton(), expected) << "scancode " << scancode;
        }
    }
}

TEST_F(MessageDialogTest, TheTextEndsWithOneBlankAndReturnAnswersEvenInTerminalMode)
{
    // Set before the dialog is constructed, so that building it and answering it both happen in
    // terminal mode.
    m_app.m_bTerminal = true;
    MessageDialog dialog(String("Quit now?"), Message::eTypeYesNo);
    std::string shown;
    run(dialog,
        [&](MessageDialog& d)
        {
            // The text is copied out while the dialog runs and compared afterwards: the 9
            // characters of the question come back as 10.
            shown = dynamic_cast<QV::KGL::TextEditControl&>(*d.getForm().getControl(MessageDialog::eTextControl))
                        .getText();
            key(d, plat::scan::eReturn);
        });
    EXPECT_EQ(shown, "Quit now? ");
    // The box stores nothing: no terminal-mode refusal stands between the user and the answer.
    EXPECT_EQ(dialog.getResultButton(), Message::eBtnYes);
    EXPECT_EQ(dialog.getResult(), 1);
}

TEST_F(MessageDialogTest, TheSwitchIsOfferedOnlyWithATargetAndItsStateGoesThereWhateverTheButton)
{
    {
        // Declared before the dialog, so it outlives the dialog that was given its address.
        bool target = false;
        MessageDialog dialog(String("Notice"), Message::eTypeOKCancel);
        dialog.enableDoNotShowAgainCheckBox(&target, "Never again");
        std::string text;
        run(dialog,
            [&](MessageDialog& d)
            {
                text = dynamic_cast<QV::KGL::LabelControl&>(*d.getForm().getControl(MessageDialog::eDoNotShowAgainLabel))
                           .getText();
                // The switch comes first because the button closes the dialog. Cancel is chosen on
                // purpose: the state must reach target even when the answer is negative.
                click(d, d.getForm(), MessageDialog::eDoNotShowAgainSwitch);
                click(d, d.getForm(), MessageDialog::eFirstButton);
            });
        EXPECT_EQ(text, "Never again");
        EXPECT_EQ(dialog.getResultButton(), Message::eBtnCancel);
        EXPECT_TRUE(target);
    }
    {
        MessageDialog dialog(String("Notice"), Message::eTypeOK);
        dialog.enableDoNotShowAgainCheckBox(nullptr, nullptr);
        // Starts as true, so the test fails if the callback never runs. One visible control of the
        // pair is enough to fail it as well.
        bool visible = true;
        run(dialog,
            [&](MessageDialog& d)
            {
                visible = d.getForm().getControlVisible(MessageDialog::eDoNotShowAgainSwitch) ||
                          d.getForm().getControlVisible(MessageDialog::eDoNotShowAgainLabel);
                click(d, d.getForm(), MessageDialog::eFirstButton);
            });
        EXPECT_FALSE(visible);
    }
}

TEST_F(MessageDialogTest, TheAutomaticCloseAnswersThePresetResultOnItsOwnTimerOnly)
{
    MessageDialog dialog(String("Closing soon"), Message::eTypeYesNo);
    // No differs from the Yes that Return would give, so the result shows which path answered.
    dialog.enableAutoClose(Message::eBtnNo);
    bool survivedForeignTimer = false;
    run(dialog,
        [&](MessageDialog& d)
        {
            // A fatal assertion inside the lambda leaves only the lambda; the test itself goes on.
            ASSERT_NE(d.getAutoCloseTimer(), nullptr);
            // The address of a local serves as a handle that differs from the dialog's own timer.
            // The interval is the same 6000, so the handle alone tells the two events apart.
            int other = 0;
            QV::UIA::TimerEventData foreign(reinterpret_cast<QV::UIA::HEventTimer>(&other), 6000);
            d.sendEvent(2, &foreign);
            survivedForeignTimer = d.getResultButton() == Message::eBtnDefault;
            // What the master timer sends when the 6000 ms have passed.
            QV::UIA::TimerEventData due(d.getAutoCloseTimer(), MessageDialog::kAutoCloseMS);
            // Sending the event by hand spares the test the six seconds of waiting.
            d.sendEvent(2, &due);
        });
    EXPECT_TRUE(survivedForeignTimer);
    EXPECT_EQ(dialog.getResultButton(), Message::eBtnNo);

    // A button pressed before wins, and the timer is gone with the dialog.
    MessageDialog pressed(String("Closing soon"), Message::eTypeYesNo);
    pressed.enableAutoClose(Message::eBtnNo);
    run(pressed, [&](MessageDialog& d) { click(d, d.getForm(), MessageDialog::eSecondButton); });
    EXPECT_EQ(pressed.getResultButton(), Message::eBtnYes);
    EXPECT_EQ(pressed.getAutoCloseTimer(), nullptr);
}

} // namespace
