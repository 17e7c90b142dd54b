// The default keys in the track list as a DJ meets them on a busy machine: the window's key events
// are handled in one go before the next frame, and still each press of Down or Up moves the
// selection one row. Keys enter where the window system's do, through the main window's native
// window; the frame is the main window's update, run by hand.
#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/MainWindow/FrameWindow.h"
#include "collection/ContentEntryTrack.h"
#include "platform/events/EventLoop.h"
#include "platform/events/InputEvent.h"
#include "tests/support/AppSuiteTest.h"
#include "tests/support/TestSupport.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/WindowImplBaseNative.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class ListKeysTest : public testsupport::AppSuiteTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_app.start());
        m_window = dynamic_cast<Base::GUI::MainWindow::FrameWindow*>(m_app->getMainWindow());
        ASSERT_NE(m_window, nullptr);
        Base::GUI::Browser::BrowserFormBase* browser = m_window->getBrowser();
        ASSERT_NE(browser, nullptr);
        // The loaded collection reaches the browser through the command the start-up posted, run
        // here as the application's loop runs it.
        QV::UIA::CommandExecuteEventData loaded(DisqoraApp::kCommandCollectionLoaded);
        m_app->onEvent(QV::UIA::kEventCommandExecute, &loaded);
        SmartPtr<ContentList> collection = browser->getCollectionList();
        ASSERT_TRUE(collection);
        for (int i = 0; i < 30; ++i)
        {
            SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(m_app.get()));
            track->setTitle(String(("Track " + std::to_string(i)).c_str()));
            // Known lengths: the collection has no file of theirs to time.
            track->setPlayTime(300);
            collection->add(SmartPtr<ContentEntry>(track), -1, false, false, true);
        }
        browser->onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
        m_list = browser->getCurrContentList();
        ASSERT_EQ(m_list.get(), collection.get());
        frame();
    }

    // A frame of the main window: the control changes reach the browser.
    void frame() { m_window->update(false); }

    // Presses and releases of the keys, as a keyboard gives them, all waiting in the queue when
    // the loop turns once.
    void press(const std::string& keys)
    {
        const uint32_t window =
            dynamic_cast<QV::UIA::DETAIL::WindowImplBaseNative&>(*m_window->getImpl()).getNativeWindow().getId();
        for (const char key : keys)
            for (const bool down : {true, false})
            {
                plat::InputEvent event;
                event.kind = down ? plat::InputEvent::Kind::KeyDown : plat::InputEvent::Kind::KeyUp;
                event.windowId = window;
                event.scancode = key == 'd' ? plat::scan::eDown : plat::scan::eUp;
                event.key = key == 'd' ? plat::NamedKey::Down : plat::NamedKey::Up;
                ASSERT_TRUE(plat::EventLoop::push(event));
            }
        plat::EventLoop::runOnce(0);
    }

    testsupport::AppRun<> m_app;
    Base::GUI::MainWindow::FrameWindow* m_window = nullptr;
    SmartPtr<ContentList> m_list;
};

TEST_F(ListKeysTest, EachPressBeforeAFrameMovesTheSelectionOneRow)
{
    // The first Down selects the first row.
    press("d");
    frame();
    ASSERT_EQ(m_list->getTopSelection(), 0);
    struct Case
    {
        const char* keys; // 'd' Down, 'u' Up, all before one frame
        int row;
    } cases[] = {
        {"ddd", 3}, {"d", 4}, {"uuu", 1}, {"ddu", 2}, {"u", 1}, {"dudd", 3},
    };
    for (const Case& c : cases)
    {
        press(c.keys);
        frame();
        EXPECT_EQ(m_list->getTopSelection(), c.row) << c.keys;
        // A frame with no key moves nothing.
        frame();
        EXPECT_EQ(m_list->getTopSelection(), c.row) << c.keys << " then a frame without keys";
    }
}

} // namespace
