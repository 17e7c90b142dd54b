// Toolkit windows on the framework's headless video driver: sizing to the forms, the frame timer
// driving the drawing, paints copying the off-screen picture, modal dialogs, and the mouse a button
// gives up when a modal window opens from its press.
#include "FormContainerSupport.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Forms/Window_KGL.h"
#include "platform/filedialog/FileDialog.h"
#include "uia/src/FileDialog.h"
#include "tests/uia/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using Log = std::vector<std::string>;

namespace
{

class KglWindows : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        WindowFixture::SetUp();
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        QV::GP::Region::deInit();
    }
    Log log;
};

using PopupWindow = QV::KGL::Window<QV::UIA::PopupWindow>;

} // namespace

TEST_F(KglWindows, WindowOpensAtTheFormsSizeFollowsThemAndDrawsOnFrameTicks)
{
    PopupWindow window(nullptr, nullptr, false);
    LogForm a("a", &log, Point(120, 80));
    a.setBackgroundColor(0xFF336699);
    a.init();
    window.getFormManager()->addForm(&a, true);
    QV::UIA::WindowBase::CreateData data;
    data.setRect(Rect(50, 60, 0, 0));
    ASSERT_TRUE(window.create(data));
    pump();
    EXPECT_EQ(window.getSize(true), Point(120, 80));

    // The frame timer ticks the form manager: the form is drawn into the picture.
    for (int i = 0; i < 20 && a.m_drawn.empty(); ++i)
    {
        plat::EventLoop::runOnce(30);
        pump();
    }
    ASSERT_FALSE(a.m_drawn.empty());
    EXPECT_EQ(window.getFormManager()->getDrawPicture().getPixel(60, 40), 0xFF336699u);

    // A layout that changes the forms' size resizes the window to exactly that size.
    window.getFormManager()->resizeForm(&a, 150, 90);
    pump();
    EXPECT_EQ(window.getSize(true), Point(150, 90));
    window.destroy();
    pump();
}

TEST_F(KglWindows, ModalDialogOfOneResizableFormEndsWithEscape)
{
    QV::KGL::Dialog dialog(nullptr, nullptr, false);
    LogForm a("a", &log, Point(100, 60));
    a.setResizable(true, Point(50, 30));
    dialog.getFormManager()->addForm(&a, true);
    Point opened;
    int timer = plat::EventLoop::addTimer(30, 1000,
                                          [&](int)
                                          {
                                              opened = dialog.getSize(true);
                                              pushKey(nativeId(dialog), plat::scan::eEscape, 0);
                                          });
    EXPECT_TRUE(dialog.doDialog(QV::UIA::WindowBase::CreateData(), 0));
    plat::EventLoop::removeTimer(timer);
    EXPECT_EQ(opened, Point(100, 60));
    EXPECT_TRUE(dialog.getFormManager()->getAutoSizeWindow());
    EXPECT_TRUE(dialog.isNull());
}

// Return reaches the dialog's forms through the form manager; a form that takes it ends the dialog.
TEST_F(KglWindows, ModalDialogEndsWhenAFormTakesReturn)
{
    QV::KGL::Dialog dialog(nullptr, nullptr, false);
    LogForm a("a", &log, Point(100, 60));
    a.m_onEvent = [&](uint32_t id)
    {
        if (id == QV::UIA::kEventKeyDown)
            dialog.endDialog();
        return false;
    };
    dialog.getFormManager()->addForm(&a, true);
    int timer =
        plat::EventLoop::addTimer(30, 1000, [&](int) { pushKey(nativeId(dialog), plat::scan::eReturn, 0); });
    EXPECT_TRUE(dialog.doDialog(QV::UIA::WindowBase::CreateData(), 0));
    plat::EventLoop::removeTimer(timer);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_NE(std::find(log.begin(), log.end(), "a:1100"), log.end());
}

namespace
{

// A button whose press opens a modal window, as the mix recorder's WRITE, LOAD and SAVE AS do.
struct DialogOnPress : QV::KGL::ControlListener
{
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        if (eventID != QV::KGL::kControlEventValueChanged)
            return false;
        const auto* cause = static_cast<const QV::UIA::MouseButtonEventData*>(data->m_pEventData);
        if (cause != nullptr && cause->m_uAction == QV::UIA::kMousePress)
        {
            ++presses;
            open();
        }
        return true;
    }
    std::function<void()> open;
    int presses = 0;
};

} // namespace

// The release of the press that opened a modal window goes to that window (or to the desktop's
// file dialog) and never reaches the button: the button gives the mouse up as the window opens,
// so the next click elsewhere reaches what is under it instead of opening the window again.
TEST_F(KglWindows, AButtonThatOpensAModalWindowFromItsPressLetsTheMouseGo)
{
    PopupWindow window(nullptr, nullptr, false);
    LogForm form("main", &log, Point(200, 100));
    form.init();
    auto* button = new QV::KGL::SwitchControl();
    button->setID(7);
    button->setPosition(Rect(10, 10, 60, 30));
    button->setHasClickedState(true);
    DialogOnPress listener;
    button->addEventListener(&listener);
    form.addControl(button);
    window.getFormManager()->addForm(&form, true);
    ASSERT_TRUE(window.create(QV::UIA::WindowBase::CreateData()));
    pump();
    const uint32_t main = nativeId(window);

    const std::function<void()> toolkitDialog = [&]
    {
        QV::KGL::Dialog dialog(nullptr, nullptr, false);
        LogForm content("dialog", &log, Point(80, 40));
        dialog.getFormManager()->addForm(&content, true);
        // The user lets the button go over the dialog, which drops it for the main window, and
        // closes the dialog.
        const int timer = plat::EventLoop::addTimer(30, 1000,
                                                    [&](int)
                                                    {
                                                        pushButton(main, 1, false, 1, 30, 20);
                                                        pushKey(nativeId(dialog), plat::scan::eEscape, 0);
                                                    });
        dialog.doDialog(QV::UIA::WindowBase::CreateData(), 0);
        plat::EventLoop::removeTimer(timer);
    };
    const std::function<void()> desktopFileDialog = [&]
    {
        plat::FileDialog::useQueue(true);
        plat::FileDialog::queueCancel();
        QV::UIA::FileDialog dialog;
        EXPECT_FALSE(dialog.doModal(QV::UIA::FileDialog::eFA_OPEN, nullptr));
        plat::FileDialog::clearQueue();
    };
    for (const auto& [name, open] : {std::pair{"toolkit dialog", toolkitDialog}, std::pair{"file dialog", desktopFileDialog}})
    {
        SCOPED_TRACE(name);
        listener.presses = 0;
        listener.open = open;
        pushMotion(main, 30, 20);
        pushButton(main, 1, true, 1, 30, 20);
        pump();
        EXPECT_EQ(listener.presses, 1);
        EXPECT_EQ(form.getMouseCaptureControl(), nullptr);
        EXPECT_FALSE(button->isPressed());
        EXPECT_EQ(button->getClickedCount(), 0) << "the button stays lit";

        // A click elsewhere reaches the form, not the button.
        log.clear();
        pushMotion(main, 150, 70);
        pushButton(main, 1, true, 1, 150, 70);
        pushButton(main, 1, false, 1, 150, 70);
        pump();
        EXPECT_EQ(listener.presses, 1) << "the click elsewhere opened the dialog again";
        EXPECT_NE(std::find(log.begin(), log.end(), "main:1000@150,70"), log.end());
    }
    window.destroy();
    pump();
}
