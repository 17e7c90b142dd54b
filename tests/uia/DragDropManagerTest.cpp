/*
 * Follows drags from their start to a drop, a cancel or Escape, inside the program and from the
 * desktop. A mouse move or drop makes DragDropManager ask the window under it with
 * kEventDragRequest; the window's handler names a target and perhaps a cursor, and the target then
 * hears of leaving and receiving. A data provider can exchange the data just before delivery. The
 * manager's state is static, so a drag or default cursor left behind would reach the next test,
 * and the fixture clears both.
 */
#include "WindowTestSupport.h"

#include "gp/src/FileTypeManager.h"
#include "platform/drop/DropCollector.h"
#include "tests/support/TestSupport.h"
#include "uia/src/DragDropFileNameData.h"
#include "uia/src/DragDropManager.h"
#include "uia/src/Window.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace QV::UIA;
using QV::GP::Point;
using windowtest::Recording;
using windowtest::WindowFixture;

namespace
{

// A window that remembers the cursor the drag gives it.
struct DragWindow : Recording<PopupWindow>
{
    // Null stands for no drag cursor: resetCursor brings it back to null, so a test can see that a
    // finished drag has let go of the window.
    HCursor cursor = nullptr;
    int cursorResets = 0;
    void setCursor(void* c) override
    {
        cursor = c;
        // Passed on after recording, so that the window still behaves as a real one.
        PopupWindow::setCursor(c);
    }
    void resetCursor() override
    {
        cursor = nullptr;
        ++cursorResets;
        PopupWindow::resetCursor();
    }
};

// A control that takes drops and records the events it receives.
struct Target : EventTarget
{
    std::vector<uint32_t> events;
    std::function<void(uint32_t, EventData*)> seen;
    bool onEvent(uint32_t id, EventData* data) override
    {
        // Recorded before the test's callback, which is optional.
        events.push_back(id);
        if (seen)
            seen(id, data);
        return true;
    }
};

struct CountedData : DragDropData
{
    // The counter lives outside the object, so it can be read after the deletion it counts.
    int* deletions;
    explicit CountedData(int* counter) : deletions(counter) {}
    ~CountedData() override { ++*deletions; }
};

// Theme cursor numbers, so that the windows can show them.
HCursor theme(uintptr_t v)
{
    // The number itself becomes the handle's value; there is nothing behind it to free.
    return reinterpret_cast<HCursor>(v);
}

// Takes the drop (as `target`) where x < 50, with its own cursor.
std::function<bool(uint32_t, EventData*)> leftHalfTakes(Target& target)
{
    // Holds a reference, so the target must live for as long as the window may call this handler.
    return [&target](uint32_t id, EventData* data)
    {
        if (id != kEventDragRequest)
            return false;
        auto* request = static_cast<DragDropRequestEventData*>(data);
        // Returning false refuses the drop at this place. With x = 10 the target takes it, with x
        // = 60 nobody does.
        if (request->m_iX >= 50)
            return false;
        request->m_pTarget = &target;
        // Differs from the defaults 10 and 18, so a test can tell the request's own cursor from
        // them.
        request->m_hCursor = theme(5);
        return true;
    };
}

class DragDropTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, as the windows created below rely on what it sets up.
        WindowFixture::SetUp();
        DragDropManager::setDefaultCursors(theme(10), theme(18));
        ASSERT_TRUE(source.create(WindowBase::CreateData()));
        ASSERT_TRUE(other.create(WindowBase::CreateData()));
    }
    void TearDown() override
    {
        // Ended while both windows still exist, because a running drag refers to its source
        // window.
        DragDropManager::endDragProcess();
        DragDropManager::setDefaultCursors(nullptr, nullptr);
        source.destroy();
        other.destroy();
        WindowFixture::TearDown();
    }
    DragWindow source, other;
};

} // namespace

TEST(DragDropFormats, FormatIdsAreBits)
{
    // The registry is static, so formats left from elsewhere would shift the bits expected below.
    DragDropManager::unregisterAllFormats();
    EXPECT_FALSE(DragDropManager::hasFormats());
    EXPECT_EQ(DragDropManager::registerFormat("a"), 1u);
    EXPECT_EQ(DragDropManager::registerFormat("b"), 2u);
    EXPECT_EQ(DragDropManager::registerFormat("c"), 4u);
    // The standard format has its own fixed bit, apart from those that count up from 1.
    EXPECT_EQ(DragDropManager::registerStandardFormat(DragDropManager::eSF_FILE_NAMES), 0x8000u);
    // The fourth name takes bit 8, and the value now also carries the registered standard bit:
    // 0x8000 | 0x8 = 0x8008. A returned value is thus not always a single bit.
    EXPECT_EQ(DragDropManager::registerFormat("d"), 0x8008u);
    EXPECT_TRUE(DragDropManager::hasFormats());
    DragDropManager::unregisterAllFormats();
    EXPECT_FALSE(DragDropManager::hasFormats());
}

TEST_F(DragDropTest, DragInsideTheProgramDeliversItsData)
{
    Target control, provider;
    int deletions = 0;
    // On the heap because the drag is told to delete it. The provider's object is on the stack,
    // and deleting it would be an error; both count into the same variable.
    auto* original = new CountedData(&deletions);
    CountedData supplied(&deletions);
    other.handler = leftHalfTakes(control);
    provider.seen = [&](uint32_t id, EventData* data)
    {
        if (id != kEventDragGetData)
            return;
        auto* get = static_cast<DragDropGetDataEventData*>(data);
        EXPECT_EQ(get->m_pData, original);
        // The provider is shown the drag's own data and puts another object in its place; the
        // target must receive that one.
        get->m_pData = &supplied;
        get->m_bFlag = true;
    };
    DragDropData* received = nullptr;
    control.seen = [&](uint32_t id, EventData* data)
    {
        if (id != kEventDragReceive)
            return;
        auto* r = static_cast<DragDropReceiveEventData*>(data);
        received = r->m_pData;
        EXPECT_TRUE(r->m_bFlag);
        EXPECT_EQ(r->m_uFormat, 7u);
        EXPECT_EQ(r->m_iX, 10);
        // The flag has to be set while the receive event is being delivered.
        EXPECT_TRUE(DragDropManager::s_bInDropProcessing);
    };

    DragDropManager::DragProcessDescr descr;
    descr.m_iMode = DragDropManager::eDM_INTERNAL;
    descr.m_uFormat = 7;
    descr.m_pSourceWindow = &source;
    descr.m_pDataProvider = &provider;
    descr.m_pData = original;
    descr.m_bDeleteData = 1;
    DragDropManager::startDragProcess(descr);
    EXPECT_TRUE(DragDropManager::isInAppDragProcess());
    EXPECT_FALSE(DragDropManager::isInExtDragProcess());
    EXPECT_EQ(source.cursor, theme(10)); // the default drag cursor

    // The mouse goes through the loop and the windows, as the user's does.
    const uint32_t otherId = nativeId(other);
    pushMotion(otherId, 10, 10);
    pump();
    EXPECT_EQ(other.cursor, theme(5));
    // Both moves lie in the refusing half. The first one leaves the target; the second must not
    // report leaving again.
    pushMotion(otherId, 60, 10); // refused there
    pushMotion(otherId, 70, 10);
    pump();
    EXPECT_EQ(control.events, (std::vector<uint32_t>{kEventDragLeave})); // left once
    // The default deny cursor from SetUp.
    EXPECT_EQ(other.cursor, theme(18));
    // Three moves were pushed. The one at x = 10 was taken by the drag, so the window itself saw
    // those at 60 and 70.
    EXPECT_EQ(other.count(kEventMouseMove), 2); // moves that no one takes reach the window as well

    // Keys wait while the drag runs; a press is swallowed and the drag goes on.
    pushKey(otherId, plat::scan::letter('A'), 0);
    // Back to the accepting half, so that the release finds a target.
    pushMotion(otherId, 10, 10);
    pushButton(otherId, plat::eButtonLeft, true, 1, 10, 10);
    pump();
    EXPECT_EQ(other.count(kEventKeyDown), 0);
    EXPECT_EQ(other.count(kEventMouseButton), 0);
    EXPECT_TRUE(DragDropManager::s_bInProgress);
    // The release is what drops the data and ends the drag.
    pushButton(otherId, plat::eButtonLeft, false, 1, 10, 10);
    pump();
    EXPECT_FALSE(DragDropManager::s_bInProgress);

    EXPECT_EQ(received, &supplied);
    EXPECT_EQ(control.events.back(), kEventDragReceive);
    // The provider is asked for the data first and told of the end afterwards.
    EXPECT_EQ(provider.events, (std::vector<uint32_t>{kEventDragGetData, kEventDragFinished}));
    // Both the window dropped on and the source window hear that the drag is over, once each.
    EXPECT_EQ(other.count(kEventDragFinished), 1);
    EXPECT_EQ(source.count(kEventDragFinished), 1);
    EXPECT_EQ(deletions, 1); // the drag's own data, not the provider's
    EXPECT_EQ(source.cursor, nullptr);
    EXPECT_GE(source.cursorResets, 1);

    // Escape ends a drag without a drop.
    control.events.clear();
    // The first drag deleted the original, and the description still points to it; used again
    // unchanged, it would hand over a dead object.
    descr.m_pData = nullptr;
    DragDropManager::startDragProcess(descr);
    // Moves over the accepting half first, so there is a target that could wrongly receive the
    // drop.
    pushMotion(otherId, 10, 10);
    pushKey(otherId, plat::scan::eEscape, 0);
    pump();
    EXPECT_FALSE(DragDropManager::s_bInProgress);
    EXPECT_EQ(std::count(control.events.begin(), control.events.end(), kEventDragReceive), 0);
}

TEST_F(DragDropTest, DropWithoutTargetKeepsTheDragAndCaptureFollowsTheMode)
{
    DragDropManager::DragProcessDescr descr;
    descr.m_iMode = DragDropManager::eDM_INTERNAL_CAPTURE;
    descr.m_pSourceWindow = &source;
    descr.m_hDragCursor = theme(2);
    DragDropManager::startDragProcess(descr);
    EXPECT_TRUE(WindowBase::isMouseCaptured());
    EXPECT_EQ(source.cursor, theme(2));

    // Captured: only the source window's mouse events belong to the drag.
    MouseMoveEventData move;
    move.m_iX = 1;
    move.m_iY = 1;
    // Events are handed straight to the manager here, without the loop. Both calls return false,
    // so the request counts tell them apart: the other window was never asked, the source was.
    EXPECT_FALSE(DragDropManager::handleDragEvent(&other, kEventMouseMove, &move));
    EXPECT_EQ(other.count(kEventDragRequest), 0);
    EXPECT_FALSE(DragDropManager::handleDragEvent(&source, kEventMouseMove, &move));
    EXPECT_EQ(source.count(kEventDragRequest), 1);
    EXPECT_EQ(source.cursor, theme(18)); // nobody takes it: deny
    // A drop that nobody takes fails and leaves the drag running, so it has to be ended
    // explicitly.
    EXPECT_FALSE(DragDropManager::onDrop(&source));
    EXPECT_TRUE(DragDropManager::s_bInProgress);

    PopupWindow never; // no platform window
    EXPECT_FALSE(DragDropManager::onDrag(&never, {1, 1}));
    EXPECT_FALSE(DragDropManager::onFinish(&never));
    // Also makes room for the second drag, which starts with another mode below.
    DragDropManager::endDragProcess();
    EXPECT_FALSE(DragDropManager::s_bInProgress);

    // Without defaults the standard pointing hand and not-allowed cursors serve.
    DragDropManager::setDefaultCursors(nullptr, nullptr);
    descr.m_hDragCursor = nullptr;
    descr.m_iMode = DragDropManager::eDM_INTERNAL;
    DragDropManager::startDragProcess(descr);
    EXPECT_EQ(source.cursor, CursorManager::s_hStdCursors[CursorManager::eSC_POINTING_HAND]);
    DragDropManager::endDragProcess();
}

TEST_F(DragDropTest, CancelledExternalDragChangesNoCursorAndSendsNoFinish)
{
    Target control;
    source.handler = leftHalfTakes(control);
    DragDropManager::DragProcessDescr descr;
    // In this mode the desktop drives the drag through onDrag, onDrop and onFinish, so a mouse
    // move of the program is not taken.
    descr.m_iMode = DragDropManager::eDM_EXTERNAL;
    descr.m_pSourceWindow = &source;
    DragDropManager::startDragProcess(descr);
    EXPECT_TRUE(DragDropManager::isInExtDragProcess());
    EXPECT_EQ(source.cursor, nullptr); // the platform shows the cursor of an outside drag
    MouseMoveEventData move;
    EXPECT_FALSE(DragDropManager::handleDragEvent(&source, kEventMouseMove, &move));

    // Accepted, since x = 1 lies in the left half; the cancel below therefore meets a drag that
    // has a target.
    EXPECT_TRUE(DragDropManager::onDrag(&source, {1, 1}));
    DragDropManager::cancelExtDragProcess();
    const HCursor before = source.cursor;
    DragDropManager::updateCursors(&source, theme(7));
    // After the cancel a cursor update must change nothing, whatever cursor the window had by
    // then.
    EXPECT_EQ(source.cursor, before);
    EXPECT_FALSE(DragDropManager::onFinish(&source));
    DragDropManager::endDragProcess();
    EXPECT_EQ(source.count(kEventDragFinished), 0);
}

TEST_F(DragDropTest, FilesDroppedFromOutsideArriveAsFileNameData)
{
    // Needed for the type names that the receive callback looks up.
    QV::GP::FileTypeManager::init();
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "Deep House.wav", "x");
    testsupport::writeFile(dir / "b.aiff", "x");
    std::filesystem::create_directories(dir / "Crate");

    Target control;
    std::vector<std::vector<std::string>> drops;
    other.handler = [&](uint32_t id, EventData* data)
    {
        if (id != kEventDragRequest)
            return false;
        auto* request = static_cast<DragDropRequestEventData*>(data);
        // The window takes file names and refuses other formats.
        if (request->m_uFormat != DragDropManager::getStandardFormat(DragDropManager::eSF_FILE_NAMES))
            return false;
        request->m_pTarget = &control;
        return true;
    };
    control.seen = [&](uint32_t id, EventData* data)
    {
        if (id != kEventDragReceive)
            return;
        auto* files =
            dynamic_cast<DragDropFileNameData*>(static_cast<DragDropReceiveEventData*>(data)->m_pData);
        // Leaves this callback, not the test. The drop is then missing from the list, and the size
        // check below fails.
        ASSERT_NE(files, nullptr);
        std::vector<std::string> names;
        // Joins the name and the type's description, so one string such as "b.aiff/AIFF File"
        // checks both.
        for (const QV::GP::FileName& name : files->m_collFileNames)
            names.push_back(name.getName() + "/" +
                            QV::GP::FileTypeManager::getTypeDescrFor(name.getType()).m_strSingular);
        drops.push_back(names);
    };

    // The drop events go through the loop's queue, as a desktop's drop does.
    const uint32_t otherId = nativeId(other);
    // Of the four paths the folder and the missing file fall away; the two files that exist stay
    // in the order given.
    ASSERT_TRUE(plat::DropCollector::pushDropEvents(otherId, {(dir / "Deep House.wav").string(),
                                                              (dir / "Crate").string(), (dir / "gone.wav").string(),
                                                              (dir / "b.aiff").string()}));
    // A lone file event, as older desktops send, is a drop of its own.
    const std::string lonePath = (dir / "b.aiff").string();
    plat::InputEvent lone;
    lone.kind = plat::InputEvent::Kind::DropFile;
    lone.windowId = otherId;
    // Points into lonePath, which is a named local and so outlives the pump below.
    lone.text = lonePath.c_str();
    ASSERT_TRUE(plat::EventLoop::push(lone));
    // Only folders: no drop at all; a window that is gone: the names are still released.
    ASSERT_TRUE(plat::DropCollector::pushDropEvents(otherId, {(dir / "Crate").string()}));
    ASSERT_TRUE(plat::DropCollector::pushDropEvents(999, {(dir / "b.aiff").string()}));
    pump();

    // Four drops were pushed. The one with just a folder and the one for an unknown window deliver
    // nothing, which leaves the first list and the lone file.
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0], (std::vector<std::string>{"Deep House.wav/WAV File", "b.aiff/AIFF File"}));
    EXPECT_EQ(drops[1], (std::vector<std::string>{"b.aiff/AIFF File"}));
    EXPECT_FALSE(DragDropManager::s_bInProgress);
    // One finish for each drop that was delivered.
    EXPECT_EQ(other.count(kEventDragFinished), 2);
    QV::GP::FileTypeManager::deInit();
}
