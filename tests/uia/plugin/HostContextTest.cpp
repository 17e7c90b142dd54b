// The host context with the real test plug-in: opening, placing, painting, timers, event
// forwarding, repaint requests, script calls and the instance-bound browser functions.
#include "uia/src/plugin/HostContext.h"

#include "uia/src/Window.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/DeviceContext.h"
#include "uia/src/draw/Picture.h"
#include "uia/src/plugin/BrowserFunctions.h"
#include "uia/src/plugin/JScriptObject.h"

#include "tests/support/ManualTimers.h"
#include "tests/support/TempFolderTest.h"
#include "tests/uia/plugin/PlugInTestSupport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace
{

using QV::GP::Rect;
using QV::UIA::NPH::HostContext;
using QV::UIA::NPH::PlugInInfo;
using QV::UIA::NPH::PlugInManager;

const char* const c_hcNames[] = {"wmode", "quality", "allowScriptAccess"};
const char* const c_hcValues[] = {"opaque", "high", "always"};

// Records the repaint requests; answers as told.
class HcRecordingContext : public HostContext
{
public:
    HcRecordingContext() : HostContext(nullptr) {}
    bool onPluginInvalidate(const Rect* rect) override
    {
        requests.push_back(rect ? *rect : Rect(-1, -1, -1, -1));
        return true;
    }
    std::vector<Rect> requests;
};

class HostContextTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_plugIn = std::make_unique<plugintest::TestPlugIn>(m_dir.path(), DISQORA_TEST_PLUGIN_FULL);
        m_info = m_manager.LoadFlashPlugin(m_plugIn->folderName(), true);
        ASSERT_TRUE(m_info && m_info->m_library);
        m_plugIn->reset();
    }
    void TearDown() override
    {
        m_context.reset();
        PlugInManager::UnloadPlugin(m_info);
        m_plugIn.reset();
        TempFolderTest::TearDown();
    }
    void open(bool windowless = true)
    {
        ASSERT_TRUE(m_context->openPlugIn(m_info, windowless, 3, c_hcNames, c_hcValues));
    }

    testsupport::ManualTimers m_timers;
    std::unique_ptr<plugintest::TestPlugIn> m_plugIn;
    PlugInManager m_manager;
    PlugInInfo* m_info = nullptr;
    std::unique_ptr<HcRecordingContext> m_context = std::make_unique<HcRecordingContext>();
};

} // namespace

TEST_F(HostContextTest, OpensEmbeddedWithItsArgumentsAndTellsThePlugInItsArea)
{
    open();
    m_context->setClipRect(Rect(10, 20, 110, 220));
    EXPECT_EQ(m_plugIn->lines("NPP_New"),
              std::vector<std::string>{"NPP_New mode=1 wmode=opaque quality=high allowScriptAccess=always"});
    EXPECT_EQ(m_plugIn->lines("NPP_SetWindow").back(),
              "NPP_SetWindow x=10 y=20 width=100 height=200 portx=-10 porty=-20 type=2 drawable=none");
    m_context->closePlugIn();
    EXPECT_FALSE(m_context->isOpen());
    EXPECT_EQ(m_plugIn->lines("NPP_Destroy").size(), 1u);

    // A window-mode instance is a full page with a window record.
    m_plugIn->reset();
    open(false);
    EXPECT_EQ(m_plugIn->lines("NPP_New")[0].rfind("NPP_New mode=2", 0), 0u);
    EXPECT_NE(m_plugIn->lines("NPP_SetWindow").back().find("type=1"), std::string::npos);
}

TEST_F(HostContextTest, AFailingNewLeavesTheContextClosed)
{
    m_plugIn->set("newError", 1);
    EXPECT_FALSE(m_context->openPlugIn(m_info, true, 3, c_hcNames, c_hcValues));
    EXPECT_FALSE(m_context->isOpen());
    m_timers.tick(100);
    EXPECT_TRUE(m_plugIn->lines("NPP_HandleEvent").empty());
}

TEST_F(HostContextTest, NullEventsComeEvery100MillisecondsWhileOpenAndForwarding)
{
    m_timers.tick(100); // nothing open yet
    open();
    for (int i = 0; i < 5; ++i)
        m_timers.tick(100);
    EXPECT_EQ(m_plugIn->lines("NPP_HandleEvent what=0").size(), 5u);
    m_context->m_forwardEvents = false;
    m_timers.tick(100);
    EXPECT_EQ(m_plugIn->lines("NPP_HandleEvent what=0").size(), 5u);
    m_context->m_forwardEvents = true;
    m_context->closePlugIn();
    m_timers.tick(100);
    EXPECT_EQ(m_plugIn->lines("NPP_HandleEvent what=0").size(), 5u);
}

TEST_F(HostContextTest, ControlClicksAndUpdatesFollowTheForwardingRule)
{
    open();
    m_context->m_forwardControlClicks = false;
    struct Case
    {
        uint16_t what;
        uint16_t modifiers;
        bool reaches;
    };
    const Case cases[] = {
        {NPEventMouseDown, NPModControl, false},
        {NPEventMouseUp, NPModRightControl, false},
        {NPEventMouseDown, 0, true},
        {NPEventKeyDown, NPModControl, true},
        {NPEventUpdate, 0, false},
        {NPEventAdjustCursor, 0, true},
    };
    for (const Case& c : cases)
    {
        m_plugIn->reset();
        NPHostEvent event = HostContext::initMacEvent(c.what);
        event.modifiers = c.modifiers;
        EXPECT_EQ(m_context->forwardEventToPlugin(event), c.reaches) << c.what << " " << c.modifiers;
        EXPECT_EQ(m_plugIn->lines("NPP_HandleEvent").size(), c.reaches ? 1u : 0u);
    }
    m_plugIn->reset();
    m_context->onWindowEvent(QV::UIA::kEventWindowActivated, nullptr);
    m_context->onWindowEvent(QV::UIA::kEventWindowDeactivated, nullptr);
    EXPECT_EQ(m_plugIn->lines("NPP_HandleEvent"),
              (std::vector<std::string>{
                  "NPP_HandleEvent what=8 modifiers=1", "NPP_HandleEvent what=31 modifiers=0",
                  "NPP_HandleEvent what=8 modifiers=0", "NPP_HandleEvent what=32 modifiers=0"}));
}

TEST_F(HostContextTest, WindowEventsBecomeEventRecords)
{
    open();
    m_context->m_forwardControlClicks = false;
    QV::UIA::MouseButtonEventData click;
    click.m_iX = 40;
    click.m_iY = 30;
    QV::UIA::MouseButtonEventData controlClick = click;
    controlClick.m_uModifiers = QV::UIA::kModCommand;
    QV::UIA::MouseButtonEventData release = click;
    release.m_uAction = QV::UIA::kMouseRelease;
    release.m_uModifiers = QV::UIA::kModShift;
    QV::UIA::MouseMoveEventData move;
    QV::UIA::KeyDownEventData repeat;
    repeat.m_uKey = 'a' | QV::UIA::kModCommand;
    repeat.m_bFirstPress = false;
    QV::UIA::KeyEventData keyUp;
    keyUp.m_uKey = 'a';
    const std::pair<uint32_t, QV::UIA::EventData*> events[] = {
        {QV::UIA::kEventMouseButton, &click},      {QV::UIA::kEventMouseButton, &controlClick},
        {QV::UIA::kEventMouseButton, &release},    {QV::UIA::kEventMouseMove, &move},
        {QV::UIA::kEventKeyDown, &repeat},         {QV::UIA::kEventKeyUp, &keyUp},
        {QV::UIA::kEventWindowMouseEntered, nullptr}, {QV::UIA::kEventWindowResized, nullptr},
    };
    for (const auto& [id, data] : events)
        m_context->onWindowEvent(id, data);
    // The control-click stays away; a control key press does not.
    EXPECT_EQ(m_plugIn->lines("NPP_HandleEvent"),
              (std::vector<std::string>{
                  "NPP_HandleEvent what=1 modifiers=0", "NPP_HandleEvent what=2 modifiers=512",
                  "NPP_HandleEvent what=0 modifiers=0", "NPP_HandleEvent what=5 modifiers=4096",
                  "NPP_HandleEvent what=4 modifiers=0", "NPP_HandleEvent what=33 modifiers=0"}));
}

// The context hears its window by itself: what the window is sent reaches the plug-in and the
// window, once however often the instance is reopened, and nothing after the context is gone.
TEST_F(HostContextTest, TheWindowsOwnEventsReachThePlugInThroughItsHook)
{
    struct CountingWindow : QV::UIA::PopupWindow
    {
        bool onEvent(uint32_t id, QV::UIA::EventData* data) override
        {
            ++received;
            return QV::UIA::PopupWindow::onEvent(id, data);
        }
        int received = 0;
    } window;
    auto context = std::make_unique<HostContext>(&window);
    ASSERT_TRUE(context->openPlugIn(m_info, true, 3, c_hcNames, c_hcValues));
    context->closePlugIn();
    ASSERT_TRUE(context->openPlugIn(m_info, true, 3, c_hcNames, c_hcValues));
    m_plugIn->reset();
    QV::UIA::MouseButtonEventData click;
    click.m_iX = 40;
    click.m_iY = 30;
    QV::UIA::KeyDownEventData key;
    key.m_uKey = 'K';
    window.sendEvent(QV::UIA::kEventWindowMouseEntered, nullptr);
    window.sendEvent(QV::UIA::kEventMouseButton, &click);
    window.sendEvent(QV::UIA::kEventKeyDown, &key);
    window.sendEvent(QV::UIA::kEventWindowMouseExited, nullptr);
    EXPECT_EQ(m_plugIn->lines("NPP_HandleEvent"),
              (std::vector<std::string>{"NPP_HandleEvent what=33 modifiers=0", "NPP_HandleEvent what=1 modifiers=0",
                                        "NPP_HandleEvent what=3 modifiers=0", "NPP_HandleEvent what=33 modifiers=0"}));
    EXPECT_EQ(window.received, 4);

    context.reset();
    m_plugIn->reset();
    window.sendEvent(QV::UIA::kEventMouseButton, &click);
    EXPECT_TRUE(m_plugIn->lines("NPP_HandleEvent").empty());
    EXPECT_EQ(window.received, 5);
}

TEST_F(HostContextTest, PaintingDrawsThePlugInsAreaOnlyInsideTheRequestedRectangle)
{
    open();
    m_context->setClipRect(Rect(10, 20, 110, 220));
    QV::UIA::PictureDC dc(QV::GP::Point(300, 300));
    const QV::UIA::Picture& world = *dc.getWorld();
    const uint32_t white = world.getPixel(0, 0);
    m_plugIn->reset();
    ASSERT_TRUE(m_context->paintPlugin(dc, Rect(0, 0, 60, 300)));
    for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 20}, {59, 219}, {35, 100}})
        EXPECT_EQ(world.getPixel(x, y), m_plugIn->pattern(x - 10, y - 20)) << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{9, 20}, {10, 19}, {60, 20}, {10, 220}, {5, 5}})
        EXPECT_EQ(world.getPixel(x, y), white) << x << "," << y;
    // The drawable is given for the paint only.
    const auto windows = m_plugIn->lines("NPP_SetWindow");
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_NE(windows[0].find("drawable=set"), std::string::npos);
    EXPECT_NE(windows[1].find("drawable=none"), std::string::npos);
    EXPECT_EQ(m_plugIn->lines("NPP_HandleEvent"),
              std::vector<std::string>{"NPP_HandleEvent what=6 modifiers=0"});

    m_context->closePlugIn();
    EXPECT_FALSE(m_context->paintPlugin(dc, Rect(0, 0, 60, 300)));
}

TEST_F(HostContextTest, RepaintRequestsArriveInWindowCoordinates)
{
    open();
    m_context->setClipRect(Rect(10, 20, 110, 220));
    NPRect rect{0, 0, 5, 5}; // top, left, bottom, right in plug-in coordinates
    NPN_InvalidateRect(m_context->getInstance(), &rect);
    NPN_ForceRedraw(m_context->getInstance());
    NPN_InvalidateRegion(m_context->getInstance(), nullptr);
    ASSERT_EQ(m_context->requests.size(), 3u);
    EXPECT_EQ(m_context->requests[0], Rect(10, 20, 15, 25));
    EXPECT_EQ(m_context->requests[1], Rect(10, 20, 110, 220)); // windowless: the whole area
    EXPECT_EQ(m_context->requests[2], Rect(-1, -1, -1, -1));   // a region: the whole plug-in
}

TEST_F(HostContextTest, ScriptCallsReachOnlyTheMethodsThePlugInHas)
{
    EXPECT_FALSE(m_context->callJScript("Search", nullptr, 0, nullptr)); // not open
    open();
    NPVariant argument{};
    argument.type = NPVariantType_String;
    argument.value.stringValue = {"<CheckForTracks />", 18};
    NPVariant result{};
    EXPECT_TRUE(m_context->callJScript("CheckForTracks", &argument, 1, &result));
    EXPECT_FALSE(m_context->callJScript("Missing", &argument, 1, &result));
    EXPECT_EQ(m_plugIn->lines("movie"), std::vector<std::string>{"movie CheckForTracks <CheckForTracks />"});
}

TEST_F(HostContextTest, BrowserValuesAnswerForTheInstance)
{
    open();
    NPP instance = m_context->getInstance();
    NPBool flag = 2;
    EXPECT_EQ(NPN_GetValue(instance, NPNVjavascriptEnabledBool, &flag), NPERR_NO_ERROR);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(NPN_GetValue(instance, NPNVisOfflineBool, &flag), NPERR_NO_ERROR);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(NPN_GetValue(nullptr, NPNVisOfflineBool, &flag), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(NPN_GetValue(instance, NPNVisOfflineBool, nullptr), NPERR_INVALID_PARAM);
    void* window = &flag;
    EXPECT_EQ(NPN_GetValue(instance, NPNVnetscapeWindow, &window), NPERR_GENERIC_ERROR); // no window

    NPObject* object = reinterpret_cast<NPObject*>(&flag);
    EXPECT_EQ(NPN_GetValue(instance, NPNVWindowNPObject, &object), NPERR_GENERIC_ERROR);
    EXPECT_EQ(object, nullptr);
    QV::UIA::NPH::JScriptObject script;
    m_context->m_scriptObject = &script;
    const uint32_t before = script.referenceCount;
    for (int i = 1; i <= 2; ++i)
    {
        EXPECT_EQ(NPN_GetValue(instance, NPNVWindowNPObject, &object), NPERR_NO_ERROR);
        EXPECT_EQ(object, &script);
        EXPECT_EQ(script.referenceCount, before + i);
    }
    m_context->m_scriptObject = nullptr;

    NPN_Status(instance, "Loading store");
    EXPECT_EQ(m_context->getStatus(), "Loading store");
    EXPECT_EQ(NPN_SetValue(instance, NPPVpluginWindowBool, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(NPN_SetValue(instance, NPPVpluginNameString, nullptr), NPERR_GENERIC_ERROR);
    EXPECT_EQ(NPN_GetURL(nullptr, "http://127.0.0.1/", nullptr), NPERR_INVALID_INSTANCE_ERROR);
}

TEST_F(HostContextTest, TheTemporaryFolderIsPrivateAndGoesWithTheContext)
{
    const std::string folder = m_context->getTempFolder().getSystemPath(true);
    ASSERT_FALSE(folder.empty());
    struct stat info
    {
    };
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("qvnph", 0), 0u);
    testsupport::writeFile(std::filesystem::path(folder) / "qvnph1.swf", "movie");
    HcRecordingContext other;
    EXPECT_NE(other.getTempFolder().getSystemPath(true), folder);
    m_context.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}
