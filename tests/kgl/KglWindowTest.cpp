// Toolkit windows on the framework's headless video driver: sizing to the forms, the frame timer
// driving the drawing, paints copying the off-screen picture, and modal dialogs.
#include "FormContainerSupport.h"
#include "kgl/src/Forms/Window_KGL.h"
#include "tests/uia/WindowTestSupport.h"

#include <gtest/gtest.h>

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
