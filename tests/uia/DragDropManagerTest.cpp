#include "uia/src/DragDropManager.h"

#include "gp/src/FileTypeManager.h"
#include "platform/drop/DropCollector.h"
#include "platform/events/EventLoop.h"
#include "tests/support/TestSupport.h"
#include "uia/src/EventTarget.h"
#include "uia/src/FileDrop.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace QV::UIA;
using QV::GP::Point;

namespace
{

// The windows of these tests: event targets that record what the drag does to them. The manager
// never looks inside a window; it reaches it through the access table below.
struct FakeWindow : EventTarget
{
    bool platformWindow = true;
    std::vector<uint32_t> events;
    std::function<void(DragDropRequestEventData&)> onRequest;
    HCursor cursor = nullptr;
    int cursorResets = 0;
    int captures = 0;
    int captureReleases = 0;

    bool onEvent(uint32_t id, EventData* data) override
    {
        events.push_back(id);
        if (id == kEventDragRequest && onRequest)
        {
            auto& request = *static_cast<DragDropRequestEventData*>(data);
            onRequest(request);
            return request.m_pTarget != nullptr;
        }
        return false;
    }
    WindowBase* asWindow() { return reinterpret_cast<WindowBase*>(this); }
};

FakeWindow* fake(WindowBase* window)
{
    return reinterpret_cast<FakeWindow*>(window);
}

struct FakeMouse : EventData
{
    Point position;
    uint32_t action = 0;
};

const DragDropManager::WindowAccess cAccess = {
    [](WindowBase* w) { return fake(w)->platformWindow; },
    [](WindowBase* w, uint32_t id, EventData* data) { return fake(w)->sendEvent(id, data); },
    [](WindowBase* w, HCursor c) { fake(w)->cursor = c; },
    [](WindowBase* w)
    {
        fake(w)->cursor = nullptr;
        ++fake(w)->cursorResets;
    },
    [](WindowBase* w) { ++fake(w)->captures; },
    [](WindowBase* w)
    {
        ++fake(w)->captureReleases;
        return true;
    },
    [](EventData* data) { return static_cast<FakeMouse*>(data)->position; },
    [](EventData* data) { return static_cast<FakeMouse*>(data)->action; },
};

// A control that takes drops and records the events it receives.
struct Target : EventTarget
{
    std::vector<uint32_t> events;
    std::function<void(uint32_t, EventData*)> seen;
    bool onEvent(uint32_t id, EventData* data) override
    {
        events.push_back(id);
        if (seen)
            seen(id, data);
        return true;
    }
};

struct CountedData : DragDropData
{
    int* deletions;
    explicit CountedData(int* counter) : deletions(counter) {}
    ~CountedData() override { ++*deletions; }
};

HCursor cursorValue(uintptr_t v)
{
    return reinterpret_cast<HCursor>(v);
}

struct DragDropTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(CursorManager::init());
        DragDropManager::setWindowAccess(&cAccess);
        DragDropManager::setDefaultCursors(cursorValue(10), cursorValue(18));
    }
    void TearDown() override
    {
        DragDropManager::endDragProcess();
        DragDropManager::setWindowAccess(nullptr);
        DragDropManager::setDefaultCursors(nullptr, nullptr);
        CursorManager::deInit();
    }
    static bool mouse(FakeWindow& w, uint32_t id, Point p, uint32_t action = 0)
    {
        FakeMouse m;
        m.position = p;
        m.action = action;
        return DragDropManager::handleDragEvent(w.asWindow(), id, &m);
    }
};

} // namespace

TEST_F(DragDropTest, FormatIdsAreBits)
{
    DragDropManager::unregisterAllFormats();
    EXPECT_FALSE(DragDropManager::hasFormats());
    EXPECT_EQ(DragDropManager::registerFormat("a"), 1u);
    EXPECT_EQ(DragDropManager::registerFormat("b"), 2u);
    EXPECT_EQ(DragDropManager::registerFormat("c"), 4u);
    EXPECT_EQ(DragDropManager::registerStandardFormat(DragDropManager::eSF_FILE_NAMES), 0x8000u);
    EXPECT_EQ(DragDropManager::registerFormat("d"), 0x8008u);
    EXPECT_TRUE(DragDropManager::hasFormats());
    DragDropManager::unregisterAllFormats();
    EXPECT_FALSE(DragDropManager::hasFormats());
}

TEST_F(DragDropTest, DragInsideTheProgramDeliversItsData)
{
    FakeWindow source, other;
    Target control, provider;
    int deletions = 0;
    auto* original = new CountedData(&deletions);
    CountedData supplied(&deletions);

    // The other window takes drops on its left half, with its own cursor.
    other.onRequest = [&](DragDropRequestEventData& e)
    {
        if (e.m_iX < 50)
        {
            e.m_pTarget = &control;
            e.m_hCursor = cursorValue(5);
        }
    };
    provider.seen = [&](uint32_t id, EventData* data)
    {
        if (id == kEventDragGetData)
        {
            auto* get = static_cast<DragDropGetDataEventData*>(data);
            EXPECT_EQ(get->m_pData, original);
            get->m_pData = &supplied;
            get->m_bFlag = true;
        }
    };
    DragDropData* received = nullptr;
    control.seen = [&](uint32_t id, EventData* data)
    {
        if (id == kEventDragReceive)
        {
            auto* r = static_cast<DragDropReceiveEventData*>(data);
            received = r->m_pData;
            EXPECT_TRUE(r->m_bFlag);
            EXPECT_EQ(r->m_uFormat, 7u);
            EXPECT_EQ(r->m_iX, 10);
            EXPECT_TRUE(DragDropManager::s_bInDropProcessing);
        }
    };

    DragDropManager::DragProcessDescr descr;
    descr.m_iMode = DragDropManager::eDM_INTERNAL;
    descr.m_uFormat = 7;
    descr.m_pSourceWindow = source.asWindow();
    descr.m_pDataProvider = &provider;
    descr.m_pData = original;
    descr.m_bDeleteData = 1;
    DragDropManager::startDragProcess(descr);
    EXPECT_TRUE(DragDropManager::isInAppDragProcess());
    EXPECT_FALSE(DragDropManager::isInExtDragProcess());
    EXPECT_EQ(source.cursor, cursorValue(10)); // the default drag cursor
    EXPECT_EQ(source.captures, 0);             // mode 1 captures nothing

    EXPECT_TRUE(mouse(other, 1001, {10, 10}));
    EXPECT_EQ(other.cursor, cursorValue(5));
    EXPECT_FALSE(mouse(other, 1001, {60, 10})); // refused here
    EXPECT_EQ(control.events, (std::vector<uint32_t>{kEventDragLeave}));
    EXPECT_EQ(other.cursor, cursorValue(18));
    EXPECT_FALSE(mouse(other, 1001, {70, 10}));
    EXPECT_EQ(control.events.size(), 1u); // left once
    EXPECT_TRUE(mouse(other, 1001, {10, 10}));
    EXPECT_FALSE(mouse(other, 1100, {10, 10})); // not a mouse event of the drag

    // A press is swallowed and the drag goes on; the release drops.
    EXPECT_TRUE(mouse(other, 1000, {10, 10}, 1));
    EXPECT_TRUE(DragDropManager::s_bInProgress);
    EXPECT_TRUE(mouse(other, 1000, {10, 10}, 2));
    EXPECT_FALSE(DragDropManager::s_bInProgress);

    EXPECT_EQ(received, &supplied);
    EXPECT_EQ(control.events.back(), kEventDragReceive);
    EXPECT_EQ(provider.events, (std::vector<uint32_t>{kEventDragGetData, kEventDragFinished}));
    EXPECT_EQ(other.events.back(), kEventDragFinished);
    EXPECT_EQ(source.events, (std::vector<uint32_t>{kEventDragFinished}));
    EXPECT_EQ(deletions, 1); // the drag's own data, not the provider's
    EXPECT_EQ(source.cursor, nullptr);
    EXPECT_GE(source.cursorResets, 1);
}

TEST_F(DragDropTest, DropWithoutTargetKeepsTheDragAndCaptureFollowsTheMode)
{
    FakeWindow source, other;
    DragDropManager::DragProcessDescr descr;
    descr.m_iMode = DragDropManager::eDM_INTERNAL_CAPTURE;
    descr.m_pSourceWindow = source.asWindow();
    descr.m_hDragCursor = cursorValue(2);
    DragDropManager::startDragProcess(descr);
    EXPECT_EQ(source.captures, 1);
    EXPECT_EQ(source.cursor, cursorValue(2));

    EXPECT_FALSE(mouse(other, 1001, {1, 1})); // captured: only the source window's events
    EXPECT_TRUE(other.events.empty());
    EXPECT_FALSE(mouse(source, 1001, {1, 1}));
    EXPECT_EQ(source.cursor, cursorValue(18)); // nobody takes it: deny
    EXPECT_FALSE(DragDropManager::onDrop(source.asWindow()));
    EXPECT_TRUE(DragDropManager::s_bInProgress);

    source.platformWindow = false;
    EXPECT_FALSE(DragDropManager::onDrag(source.asWindow(), {1, 1}));
    EXPECT_FALSE(DragDropManager::onFinish(source.asWindow()));
    DragDropManager::endDragProcess();
    EXPECT_EQ(source.captureReleases, 1);
    EXPECT_FALSE(DragDropManager::s_bInProgress);

    // Without defaults the standard pointing hand and not-allowed cursors serve.
    DragDropManager::setDefaultCursors(nullptr, nullptr);
    descr.m_hDragCursor = nullptr;
    descr.m_iMode = DragDropManager::eDM_INTERNAL;
    DragDropManager::startDragProcess(descr);
    EXPECT_EQ(source.cursor, CursorManager::s_hStdCursors[CursorManager::eSC_POINTING_HAND]);
    DragDropManager::endDragProcess(); // while the window still exists
}

TEST_F(DragDropTest, CancelledExternalDragChangesNoCursorAndSendsNoFinish)
{
    FakeWindow window;
    Target control;
    window.onRequest = [&](DragDropRequestEventData& e) { e.m_pTarget = &control; };
    DragDropManager::DragProcessDescr descr;
    descr.m_iMode = DragDropManager::eDM_EXTERNAL;
    descr.m_pSourceWindow = window.asWindow();
    DragDropManager::startDragProcess(descr);
    EXPECT_TRUE(DragDropManager::isInExtDragProcess());
    EXPECT_EQ(window.cursor, nullptr);         // the platform shows the cursor of an outside drag
    EXPECT_FALSE(mouse(window, 1001, {1, 1})); // the platform tracks it, not the mouse events

    EXPECT_TRUE(DragDropManager::onDrag(window.asWindow(), {1, 1}));
    DragDropManager::cancelExtDragProcess();
    const HCursor before = window.cursor;
    DragDropManager::updateCursors(window.asWindow(), cursorValue(7));
    EXPECT_EQ(window.cursor, before);
    EXPECT_FALSE(DragDropManager::onFinish(window.asWindow()));
    DragDropManager::endDragProcess();
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), kEventDragFinished), 0);
}

TEST_F(DragDropTest, FilesDroppedFromOutsideArriveAsFileNameData)
{
    QV::GP::FileTypeManager::init();
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "Deep House.wav", "x");
    testsupport::writeFile(dir / "b.aiff", "x");
    std::filesystem::create_directories(dir / "Crate");

    FakeWindow window;
    Target control;
    std::vector<std::vector<std::string>> drops;
    window.onRequest = [&](DragDropRequestEventData& e)
    {
        if (e.m_uFormat == DragDropManager::getStandardFormat(DragDropManager::eSF_FILE_NAMES))
            e.m_pTarget = &control;
    };
    control.seen = [&](uint32_t id, EventData* data)
    {
        if (id != kEventDragReceive)
            return;
        auto* files =
            dynamic_cast<DragDropFileNameData*>(static_cast<DragDropReceiveEventData*>(data)->m_pData);
        ASSERT_NE(files, nullptr);
        std::vector<std::string> names;
        for (const QV::GP::FileName& name : files->m_collFileNames)
            names.push_back(name.getName() + "/" +
                            QV::GP::FileTypeManager::getTypeDescrFor(name.getType()).m_strSingular);
        drops.push_back(names);
    };

    // The events go through SDL's queue and the main loop, as a desktop's drop does.
    ASSERT_TRUE(plat::EventLoop::init());
    DETAIL::FileDrop fileDrop;
    int handled = 0;
    plat::EventLoop::setHandler(
        [&](const SDL_Event& event)
        {
            if (fileDrop.handleDropEvent(window.asWindow(), event, Point(5, 6)))
                ++handled;
        });
    auto push = [](std::vector<SDL_Event> events)
    {
        for (SDL_Event& e : events)
            ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    push(plat::DropCollector::makeDropEvents(1, {(dir / "Deep House.wav").string(), (dir / "Crate").string(),
                                                 (dir / "gone.wav").string(), (dir / "b.aiff").string()}));
    // A lone file event, as older desktops send, is a drop of its own.
    SDL_Event lone{};
    lone.drop.type = SDL_DROPFILE;
    lone.drop.windowID = 1;
    lone.drop.file = SDL_strdup((dir / "b.aiff").string().c_str());
    push({lone});
    // Only folders: no drop at all.
    push(plat::DropCollector::makeDropEvents(1, {(dir / "Crate").string()}));

    while (plat::EventLoop::runOnce(0))
    {
    }
    plat::EventLoop::setHandler(nullptr);
    plat::EventLoop::deInit();

    EXPECT_EQ(handled, 2);
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0], (std::vector<std::string>{"Deep House.wav/WAV File", "b.aiff/AIFF File"}));
    EXPECT_EQ(drops[1], (std::vector<std::string>{"b.aiff/AIFF File"}));
    EXPECT_FALSE(DragDropManager::s_bInProgress);
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), kEventDragFinished), 2);
    QV::GP::FileTypeManager::deInit();
}
