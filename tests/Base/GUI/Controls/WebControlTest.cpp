// The web view: nothing is made before a page is asked for; without a plug-in for the page the
// control says it is not available; with the test plug-in the page is painted into its area,
// follows the control's place and visibility, and hears the events of the view's window.
#include "Base/GUI/Controls/WebControl.h"

#include "kgl/src/Forms/Window_KGL.h"
#include "tests/kgl/ListTestSupport.h"
#include "tests/uia/plugin/PlugInTestSupport.h"

#include <gtest/gtest.h>

using Base::GUI::Controls::WebControl;
using Base::GUI::Controls::WebControlPlugIn;

namespace
{

class WebControlTest : public kgltest::ListWindowTest
{
protected:
    // A 60 x 30 web view at (10, 5) on the window's form, picture font 1 for its text.
    WebControlPlugIn* openView(const std::string& plugInFolder)
    {
        openListWindow(32, QV::GP::Point(80, 40));
        auto* view = new WebControlPlugIn();
        view->setPlugInFolder(plugInFolder);
        view->setPosition(QV::GP::Rect(10, 5, 70, 35));
        m_pForm->addControl(view);
        view->setFontID(1);
        return view;
    }
    int drawnPixels(WebControlPlugIn* view, uint32_t background)
    {
        kgltest::fill(m_picture, 80, 40, background);
        view->onDraw(m_picture, QV::GP::Region(view->getRect()));
        int count = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                count += m_picture.getPixel(x, y) != background;
        return count;
    }

    QV::UIA::Picture m_picture;
};

} // namespace

TEST(WebControlType, ThePlugInsContentTypeComesFromTheAddresssExtension)
{
    struct Case
    {
        const char* url;
        const char* type;
    } cases[] = {{"https://shop.example/movie.SWF?x=1", "application/x-shockwave-flash"},
                 {"file:///tmp/a.pdf#page=2", "application/pdf"},
                 {"https://shop.example/dir.swf/page", "text/html"},
                 {"https://shop.example/", "text/html"}};
    for (const Case& c : cases)
        EXPECT_EQ(WebControlPlugIn::contentTypeOf(c.url), c.type) << c.url;
}

TEST_F(WebControlTest, NothingIsMadeBeforeAPageAndWithoutAPlugInItSaysSo)
{
    WebControlPlugIn* view = openView((m_dir.path() / "none").string());
    view->setPosition(QV::GP::Rect(12, 5, 72, 35));
    view->setVisible(false);
    view->setVisible(true);
    EXPECT_FALSE(view->isBrowserCreated());
    EXPECT_EQ(view->getContext(), nullptr);
    EXPECT_EQ(drawnPixels(view, 0xFF000000), 0);

    EXPECT_FALSE(view->openURL("https://shop.example/movie.swf"));
    EXPECT_TRUE(view->isBrowserCreated());
    EXPECT_FALSE(view->isAvailable());
    EXPECT_TRUE(view->isNotAvailableShown());
    EXPECT_GT(drawnPixels(view, 0xFF000000), 0);
    // Asked again, it stays created without a plug-in and says the same.
    EXPECT_FALSE(view->openURL("https://shop.example/movie.swf"));
    EXPECT_TRUE(view->isNotAvailableShown());
}

TEST_F(WebControlTest, ThePlugInPaintsThePageIntoTheControlsArea)
{
    plugintest::TestPlugIn plugIn(m_dir.path(), DISQORA_TEST_PLUGIN_FULL);
    WebControlPlugIn* view = openView(plugIn.folder().string());
    testsupport::writeFile(m_dir.path() / "page.swf", "#movie\n");
    ASSERT_TRUE(view->openURL("file://" + (m_dir.path() / "page.swf").string()));
    ASSERT_TRUE(view->isAvailable());
    EXPECT_FALSE(view->isNotAvailableShown());
    drawnPixels(view, 0xFF000000);
    // The plug-in's pattern, in its own coordinates, fills the control and nothing beside it.
    EXPECT_EQ(m_picture.getPixel(10, 5), 0xFF00005Au);
    EXPECT_EQ(m_picture.getPixel(69, 34), 0xFF000000u | (59u << 16) | (29u << 8) | 0x5Au);
    EXPECT_EQ(m_picture.getPixel(9, 5), 0xFF000000u);
    EXPECT_EQ(m_picture.getPixel(70, 34), 0xFF000000u);

    // Moved: the plug-in's area follows. Hidden: the page hears no events.
    view->setPosition(QV::GP::Rect(0, 0, 20, 10));
    EXPECT_EQ(view->getContext()->getClipRect().right(), 20);
    view->setVisible(false);
    EXPECT_FALSE(view->getContext()->m_forwardEvents);
    view->setVisible(true);
    EXPECT_TRUE(view->getContext()->m_forwardEvents);
}

TEST_F(WebControlTest, ThePageHearsItsWindowsClicksKeysAndThePointerWhileShown)
{
    plugintest::TestPlugIn plugIn(m_dir.path(), DISQORA_TEST_PLUGIN_FULL);
    openListWindow(32, QV::GP::Point(80, 40));
    kgltest::LogForm form("w", &m_formLog, QV::GP::Point(80, 40));
    form.setResourceManager(&m_resources);
    form.init();
    QV::KGL::Window<QV::UIA::PopupWindow> window(nullptr, nullptr, false);
    window.setResourceManager(&m_resources);
    window.getFormManager()->addForm(&form, true);
    auto* view = new WebControlPlugIn();
    view->setPlugInFolder(plugIn.folder().string());
    view->setPosition(QV::GP::Rect(10, 5, 70, 35));
    form.addControl(view);
    testsupport::writeFile(m_dir.path() / "page.swf", "#movie\n");
    ASSERT_TRUE(view->openURL("file://" + (m_dir.path() / "page.swf").string()));

    plugIn.reset();
    QV::UIA::MouseButtonEventData press = kgltest::buttonAt(20, 10, QV::UIA::kMousePress);
    QV::UIA::KeyDownEventData key;
    key.m_uKey = 'K';
    window.sendEvent(QV::UIA::kEventWindowMouseEntered, nullptr);
    window.sendEvent(QV::UIA::kEventMouseButton, &press);
    window.sendEvent(QV::UIA::kEventKeyDown, &key);
    EXPECT_EQ(plugIn.lines("NPP_HandleEvent"),
              (std::vector<std::string>{"NPP_HandleEvent what=33 modifiers=0", "NPP_HandleEvent what=1 modifiers=0",
                                        "NPP_HandleEvent what=3 modifiers=0"}));
    view->setVisible(false);
    plugIn.reset();
    window.sendEvent(QV::UIA::kEventMouseButton, &press);
    EXPECT_TRUE(plugIn.lines("NPP_HandleEvent").empty());
    window.getFormManager()->removeForm(&form);
}
