/*
 * Opens dialogs in both modes and closes them by close box, Escape, destroy and endDialog, with
 * injected events in place of a user. For a modal dialog doDialog runs its own loop and returns
 * after the dialog has closed, so a test must arrange its input beforehand, through a script that
 * runs on creation or through loop timers. What happened is then read from the event ids that
 * Recording kept. The last test checks the stacking order on a real X display by reading a screen
 * pixel.
 */
#include "ScreenGrab.h"
#include "WindowTestSupport.h"
#include "XvfbChild.h"

#include "uia/src/Dialog.h"
#include "uia/src/draw/DeviceContext.h"

#include <gtest/gtest.h>

using namespace QV::UIA;
using QV::GP::Point;
using windowtest::Recording;
using windowtest::WindowFixture;

namespace
{

class Dialogs : public WindowFixture
{
protected:
    // Runs a modal dialog; once it exists, `script` gets its SDL window id to inject events.
    // A loop timer ends the dialog after a while, so a dialog that fails to end ends the test.
    bool runModal(Recording<Dialog>& dialog, const std::function<void(uint32_t)>& script,
                  const WindowBase::CreateData& data = WindowBase::CreateData())
    {
        // Copied before the handler is replaced, so that a handler set by the test still sees each
        // event and decides the result. An empty one counts as not handled.
        auto previous = dialog.handler;
        dialog.handler = [&, previous](uint32_t id, EventData* eventData)
        {
            // The native window id exists from this event on. Events pushed now wait in the queue
            // until the modal loop takes them.
            if (id == kEventWindowCreated)
                script(nativeId(dialog));
            return previous && previous(id, eventData);
        };
        // Reset on each run, since a test may run several dialogs and look at the flag after each.
        timedOut = false;
        int timer = plat::EventLoop::addTimer(1500, 1500,
                                              [&](int)
                                              {
                                                  timedOut = true;
                                                  dialog.endDialog();
                                              });
        bool result = dialog.doDialog(data, Dialog::eModal);
        // Removed even if the dialog ended by itself: the callback refers to the dialog, and a
        // late tick would also set timedOut for a later run.
        plat::EventLoop::removeTimer(timer);
        return result;
    }

    bool timedOut = false;
};

} // namespace

TEST_F(Dialogs, InvalidModeOrASecondCreationIsRefused)
{
    Recording<Dialog> dialog;
    // The refusal has to come before anything is created: the dialog stays null and has recorded
    // no event.
    EXPECT_FALSE(dialog.doDialog(WindowBase::CreateData(), 3));
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(dialog.ids.empty());

    ASSERT_TRUE(dialog.doDialog(WindowBase::CreateData(), Dialog::eModeless));
    EXPECT_TRUE(dialog.isModeless());
    EXPECT_TRUE(dialog.isVisible());
    // An empty CreateData gives the default place and size, 300 by 200 at (100, 100).
    EXPECT_EQ(dialog.getPosition(true), Point(100, 100));
    EXPECT_EQ(dialog.getSize(true), Point(300, 200));
    // While its window exists a dialog cannot be created again, in this case even in the same
    // mode.
    EXPECT_FALSE(dialog.doDialog(WindowBase::CreateData(), Dialog::eModeless));
    dialog.destroy();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(Dialogs, DefaultModeAndTemplatesThatDoNotExist)
{
    Dialog dialog;
    WindowBase::CreateData data;
    data.setFlags(data.getFlags() | 0x80);
    data.setTemplateId(0x10080);
    // Mode 0 names neither mode, so the default applies.
    Dialog::setDefaultModeless(true);
    EXPECT_FALSE(dialog.doDialog(data, 0));
    // The default is static and shared by all dialogs, so it is put back for the tests that
    // follow. Doing so before the checks also shows that the dialog remembers its own mode,
    // although its creation failed.
    Dialog::setDefaultModeless(false);
    EXPECT_TRUE(dialog.isModeless());
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(Dialogs, ModalCloseBoxEndsTheLoopWhileTimersRun)
{
    Recording<Dialog> dialog;
    int ticks = 0;
    uint32_t dialogId = 0;
    // A loop timer goes on ticking inside the modal loop; its third tick clicks the close box.
    int timer = plat::EventLoop::addTimer(0, 5,
                                          [&](int)
                                          {
                                              // Zero means that the dialog does not exist yet, and
                                              // such ticks are not counted. The comparison with
                                              // exactly 3 pushes a single close event however long
                                              // the timer goes on.
                                              if (dialogId != 0 && ++ticks == 3)
                                                  pushWindowEvent(dialogId, plat::InputEvent::Change::Close);
                                          });
    ASSERT_TRUE(runModal(dialog, [&](uint32_t id) { dialogId = id; }));
    plat::EventLoop::removeTimer(timer);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(dialog.isNull());
    // At least three, because the timer may tick again between the push and the end of the dialog.
    EXPECT_GE(ticks, 3);
    // The close box of a modal dialog asks with the cancel query, not with a close request.
    EXPECT_EQ(dialog.count(kEventWindowCancelQuery), 1);
    EXPECT_EQ(dialog.count(kEventWindowCloseRequest), 0);
    EXPECT_EQ(dialog.count(kEventWindowClosed), 1);
}

TEST_F(Dialogs, EscapeClosesOnlyWithoutModifiers)
{
    Recording<Dialog> dialog;
    ASSERT_TRUE(runModal(dialog,
                         [](uint32_t id)
                         {
                             // Both presses are queued together. The one with Shift must arrive as
                             // a plain key down, so the test expects two key downs but one query.
                             pushKey(id, plat::scan::eEscape, plat::eModShift);
                             pushKey(id, plat::scan::eEscape, 0);
                         }));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(dialog.count(kEventKeyDown), 2);
    EXPECT_EQ(dialog.count(kEventWindowCancelQuery), 1);
}

TEST_F(Dialogs, WithoutCancelPermissionNeitherCloseBoxNorEscapeEndIt)
{
    Recording<Dialog> dialog;
    // Sets the close permission without the cancel permission.
    dialog.setClosePermissions(Dialog::eMayClose);
    ASSERT_TRUE(runModal(dialog,
                         [](uint32_t id)
                         {
                             pushWindowEvent(id, plat::InputEvent::Change::Close);
                             pushKey(id, plat::scan::eEscape, 0);
                         }));
    // Here the time limit is the expected way out: both queries were sent and neither closed the
    // dialog, while endDialog still works without the permission.
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(dialog.count(kEventWindowCancelQuery), 2);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(Dialogs, UnansweredCancelQueryLetsTheCloseBoxCloseButNotEscape)
{
    // Records the cancel query but reports it as unhandled, and keeps it from the base class,
    // which might answer it. The other events take their usual way.
    struct Silent : Recording<Dialog>
    {
        bool onEvent(uint32_t id, EventData* data) override
        {
            if (id == kEventWindowCancelQuery)
            {
                ids.push_back(id);
                return false;
            }
            return Recording<Dialog>::onEvent(id, data);
        }
    };
    Silent escape;
    ASSERT_TRUE(runModal(escape, [](uint32_t id) { pushKey(id, plat::scan::eEscape, 0); }));
    // For Escape, no answer means stay open, so the timer had to end the dialog.
    EXPECT_TRUE(timedOut);

    Silent closeBox;
    ASSERT_TRUE(runModal(closeBox, [](uint32_t id) { pushWindowEvent(id, plat::InputEvent::Change::Close); }));
    // For the close box, no answer counts as consent.
    EXPECT_FALSE(timedOut);
}

TEST_F(Dialogs, DestroyLeavesAModalDialogOpenEndDialogClosesIt)
{
    Recording<Dialog> dialog;
    bool openAfterDestroy = false;
    ASSERT_TRUE(runModal(dialog,
                         [&](uint32_t)
                         {
                             // The script runs while the creation event is being delivered, so a
                             // timer puts destroy off until the modal loop is running.
                             plat::EventLoop::addTimer(20, 1000,
                                                       [&](int self)
                                                       {
                                                           plat::EventLoop::removeTimer(self);
                                                           dialog.destroy();
                                                           // Read before endDialog, since afterwards the dialog
                                                           // would be null whichever call had closed it.
                                                           openAfterDestroy = !dialog.isNull();
                                                           dialog.endDialog();
                                                       });
                         }));
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(openAfterDestroy);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(Dialogs, ModalDialogKeepsInputFromOtherWindows)
{
    Recording<Dialog> other;
    ASSERT_TRUE(other.doDialog(WindowBase::CreateData(), Dialog::eModeless));
    uint32_t otherId = nativeId(other);
    Recording<Dialog> dialog;
    ASSERT_TRUE(runModal(dialog,
                         [&](uint32_t id)
                         {
                             // Input for the blocked window goes in first, so the modal loop has
                             // dealt with it by the time Escape ends the dialog.
                             pushKey(otherId, plat::scan::letter('A'), 0);
                             pushWindowEvent(otherId, plat::InputEvent::Change::Close);
                             pushKey(id, plat::scan::letter('A'), 0);
                             pushKey(id, plat::scan::eEscape, 0);
                         }));
    EXPECT_EQ(other.count(kEventKeyDown), 0);
    EXPECT_FALSE(other.isNull());
    // The letter and the Escape key.
    EXPECT_EQ(dialog.count(kEventKeyDown), 2);
    // After the modal dialog the other window takes input again.
    pushKey(otherId, plat::scan::letter('A'), 0);
    pump();
    // Exactly one: the key pressed during the modal dialog was dropped, not kept for later.
    EXPECT_EQ(other.count(kEventKeyDown), 1);
}

TEST_F(Dialogs, AutoDeletedModalDialogIsGoneWhenDoDialogReturns)
{
    bool gone = false;
    struct Tracked : Recording<Dialog>
    {
        bool* gone = nullptr;
        // Reports through a variable of the test, because the object cannot be asked once it is
        // deleted.
        ~Tracked() override { *gone = true; }
    };
    // On the heap and without a delete here, as auto-delete makes the dialog remove itself when it
    // closes.
    auto* dialog = new Tracked;
    dialog->gone = &gone;
    dialog->setAutoDelete(true);
    int timer = plat::EventLoop::addTimer(30, 1000, [&](int) { dialog->endDialog(); });
    ASSERT_TRUE(dialog->doDialog(WindowBase::CreateData(), Dialog::eModal));
    // The callback holds a pointer to the dialog that is now deleted, so the timer must go before
    // its second tick.
    plat::EventLoop::removeTimer(timer);
    EXPECT_TRUE(gone);
}

// On a real X display: a window the modal dialog blocks comes to the front while the dialog runs
// (its raise reaches the window system only now): the dialog goes back on top, where the screen
// shows it.
TEST_F(Dialogs, AModalDialogGoesBackAboveAWindowThatCameToTheFront)
{
    if (!xvfbchild::isChild())
    {
        xvfbchild::runInChild("Dialogs.AModalDialogGoesBackAboveAWindowThatCameToTheFront");
        return;
    }
    const auto paintedIn = [](uint32_t colour)
    {
        return [colour](uint32_t id, EventData* data)
        {
            if (id != kEventWindowPaint)
                return false;
            // The area is larger than either dialog, so the whole content takes one colour and a
            // single pixel tells which dialog is in front.
            reinterpret_cast<WindowBase::PaintEventData*>(data)->m_pDC->fillRect(QV::GP::Rect(0, 0, 400, 400), colour);
            return true;
        };
    };
    const auto at = [](int left, int top, int width, int height)
    {
        WindowBase::CreateData data;
        // The flags mark the rectangle as given and as that of the content, so the numbers apply
        // to the painted area and not to a frame around it.
        data.setFlags(WindowBase::CreateData::eSizeGiven | WindowBase::CreateData::ePositionGiven |
                      WindowBase::CreateData::eContentSize | WindowBase::CreateData::eContentPosition);
        data.setRect(QV::GP::Rect(left, top, left + width, top + height));
        return data;
    };
    Recording<Dialog> other;
    other.handler = paintedIn(0xFFFF0000u);
    ASSERT_TRUE(other.doDialog(at(20, 20, 300, 200), Dialog::eModeless));
    pump();

    Recording<Dialog> dialog;
    dialog.handler = paintedIn(0xFF0000FFu);
    uint32_t shown = 0;
    int step = 0;
    const int timer = plat::EventLoop::addTimer(300, 300,
                                                [&](int)
                                                {
                                                    // The first tick brings the blocked window forward;
                                                    // later ticks look at the screen.
                                                    if (step++ == 0)
                                                    {
                                                        other.activate();
                                                        return;
                                                    }
                                                    // The window system's answer may take a while on a busy machine.
                                                    std::vector<uint32_t> pixel;
                                                    // The point (110, 90) lies in both windows: the
                                                    // modal dialog covers 60 to 160 across and 60 to 140
                                                    // down, the other 20 to 320 and 20 to 220. The pixel
                                                    // shows whichever is on top.
                                                    if (screengrab::grab(110, 90, 1, 1, pixel))
                                                        shown = pixel[0];
                                                    // The 41st tick gives up, so a dialog that stays
                                                    // behind fails the colour check instead of running
                                                    // forever.
                                                    if (shown == 0xFF0000FFu || step > 40)
                                                        dialog.endDialog();
                                                });
    // Called directly because the limit in runModal would end the dialog after a few of these
    // ticks.
    EXPECT_TRUE(dialog.doDialog(at(60, 60, 100, 80), Dialog::eModal));
    plat::EventLoop::removeTimer(timer);
    EXPECT_EQ(shown, 0xFF0000FFu) << std::hex << "the screen shows " << shown;
    other.destroy();
}
