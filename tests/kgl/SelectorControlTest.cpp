// Knobs in a form of a headless window: circling, relative dragging and click positioning, the
// timed wheel edit, keys, the reset gestures and the records of every version.
#include "FormContainerSupport.h"
#include "FormTestSupport.h"
#include "KglTestSupport.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::SelectorControl;

namespace
{

// Turns each knob event into a short text, "event/cause", so a test can compare a whole edit as
// one list. Event 100004 opens an edit, 100001 reports a change and 100005 closes the edit; the
// cause is the input event behind it, such as 1000 for a button, 1002 for the wheel, 1100 for a
// key or 2 for the timer. A change also carries the step index, as in "100001/1002:100".
class SelectorLog : public QV::KGL::ControlListener
{
public:
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        if (eventID == 100002) // the press selected the knob
            return false;
        std::string line = std::to_string(eventID) + "/" + std::to_string(data->m_uEventID);
        // Only this event is cast to the knob's own data type, so the index must not be read for
        // the others.
        if (eventID == 100001)
            line += ":" + std::to_string(static_cast<SelectorControl::SelectorControlEventData*>(data)->index);
        m_events.push_back(line);
        // Returning false leaves the event unhandled, so logging does not alter what the knob
        // does.
        return false;
    }
    std::vector<std::string> m_events;
};

// Puts knobs on a form in a headless window, so that mouse input takes the real route through the
// form manager, with hit testing and capture.
class SelectorTest : public KglTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        // Both records must be committed before the resource manager's init, which the next
        // assertion requires to succeed.
        add("PM  ", 1, Bytes().u32(3).s32(0).str());
        add("FM  ", 1, Bytes().u32(3).s32(0).str());
        commit();
        ASSERT_TRUE(m_resources.init(1, 1));
        m_pWindow = std::make_unique<HeadlessWindow>();
        m_pWindow->setResourceManager(&m_resources);
        m_pForm = std::make_unique<LogForm>("a", &m_log, Point(300, 200));
        m_pForm->setResourceManager(&m_resources);
        m_pForm->init();
        m_pWindow->getFormManager()->addForm(m_pForm.get(), true);
    }
    void TearDown() override
    {
        // The window goes first because its form manager was given a bare pointer to the form. The
        // resource manager, which both point to, is shut down last.
        m_pWindow.reset();
        m_pForm.reset();
        m_resources.deInit();
        KglTest::TearDown();
    }
    // The knob is handed to the form and the fixture never deletes it, so the reference is good
    // only until TearDown drops the form. Every knob starts with id 4; a test with two has to
    // renumber one.
    SelectorControl& knob(const Rect& rect, SelectorControl::eBehaviour behaviour, uint32_t steps = 1000)
    {
        auto* k = new SelectorControl();
        k->setID(4);
        k->setPosition(rect);
        k->setSteps(steps);
        k->setBehaviour(behaviour);
        k->addEventListener(&m_listener);
        m_pForm->addControl(k);
        return *k;
    }
    // For a move (1001) the action and button arguments are ignored. Positions are in form
    // coordinates, not relative to the knob.
    bool mouse(uint32_t id, int x, int y, uint32_t action = 1, uint32_t button = 1, uint32_t modifiers = 0)
    {
        if (id == 1001)
        {
            auto move = moveAt(x, y, modifiers);
            return m_pWindow->getFormManager()->sendEvent(id, &move);
        }
        auto press = buttonAt(x, y, action, button, modifiers);
        return m_pWindow->getFormManager()->sendEvent(id, &press);
    }
    bool wheel(int x, int y, int delta, uint32_t modifiers = 0)
    {
        QV::UIA::MouseWheelEventData w;
        w.m_iX = x;
        w.m_iY = y;
        w.m_iDelta = delta;
        w.m_uModifiers = modifiers;
        return m_pWindow->getFormManager()->sendEvent(1002, &w);
    }

    std::vector<std::string> m_log;
    QV::KGL::ResourceManager m_resources;
    std::unique_ptr<HeadlessWindow> m_pWindow;
    std::unique_ptr<LogForm> m_pForm;
    SelectorLog m_listener;
};

} // namespace

TEST_F(SelectorTest, CirclingGrowsClockwiseFromTheBottomAndKeepsTheGapUnlessFullCircle)
{
    // Adjust 2: the centre is 14 pixels into the control, at (24, 24).
    SelectorControl& k = knob(Rect(10, 10, 42, 42), SelectorControl::eBehaviourCircle);
    k.setFullCircle(true);
    const struct
    {
        int x, y;
        float p;
    } cases[] = {{14, 24, 0.25f}, {24, 14, 0.5f}, {34, 24, 0.75f}, {24, 34, 0.0f}};
    // The points lie 10 pixels left of, above, right of and below the centre, a quarter turn
    // apart, and the bottom is 0. Each press is released so that the next one starts a new edit.
    for (const auto& c : cases)
    {
        mouse(1000, c.x, c.y, 1);
        EXPECT_NEAR(k.getPosition(), c.p, 1e-4) << c.x << "," << c.y;
        mouse(1000, c.x, c.y, 2);
    }
    // Just past the bottom, coming from the high end.
    k.setFullCircle(false);
    // The press on the right side gives 0.75. One pixel left of the bottom would then be about
    // 0.016, a jump across the gap from the high end to the low one, so without a full circle the
    // knob stays at 0.75.
    k.setValue(0.8f);
    mouse(1000, 34, 24, 1);
    mouse(1001, 23, 34);
    EXPECT_NEAR(k.getPosition(), 0.75f, 1e-4);
    mouse(1000, 23, 34, 2);
    // The same movement is allowed to wrap on a full circle and lands just above 0.
    k.setFullCircle(true);
    k.setValue(0.8f);
    mouse(1000, 34, 24, 1);
    mouse(1001, 23, 34);
    EXPECT_LT(k.getPosition(), 0.05f);
    mouse(1000, 23, 34, 2);
}

TEST_F(SelectorTest, RelativeDragPinsAtTheEndAndResumesFromTheLastPointInside)
{
    SelectorControl& k = knob(Rect(10, 10, 30, 111), SelectorControl::eBehaviourRelative); // 101 high
    // A relative press only sets the start and opens the edit. Upward movement raises the value
    // over a travel of 101 - 1 = 100 pixels, so 10 pixels give 0.1.
    mouse(1000, 20, 60, 1);
    EXPECT_EQ(k.getEditDepth(), 1u);
    mouse(1001, 20, 50);
    EXPECT_NEAR(k.getPosition(), 0.1f, 1e-5);
    // The pinned moves do not shift the starting point, which stays at y 50 with 0.1. Returning to
    // y 45 therefore gives 0.1 + 5 / 100 = 0.15 at once, without having to undo the overshoot.
    mouse(1001, 20, -100);
    EXPECT_EQ(k.getPosition(), 1.0f);
    mouse(1001, 20, -90);
    EXPECT_EQ(k.getPosition(), 1.0f);
    mouse(1001, 20, 45); // 5 pixels below the last point that was inside
    EXPECT_NEAR(k.getPosition(), 0.15f, 1e-5);
    // Ten pixels down would take off 0.1; a fifth of that is 0.02, so 0.15 becomes 0.13.
    mouse(1001, 20, 55, 0, 1, QV::UIA::kModShift); // a fifth of the speed
    EXPECT_NEAR(k.getPosition(), 0.13f, 1e-5);
    mouse(1000, 20, 55, 2);
    EXPECT_EQ(k.getEditDepth(), 0u);
    EXPECT_EQ(m_listener.m_events.front(), "100004/1000");
    EXPECT_EQ(m_listener.m_events.back(), "100005/1000");
    // A move without the capture is not the knob's.
    EXPECT_FALSE(mouse(1001, 20, 30));
    EXPECT_NEAR(k.getPosition(), 0.13f, 1e-5);
}

TEST_F(SelectorTest, ClickPositionLeavesTheOffsetAtEachEnd)
{
    SelectorControl& k = knob(Rect(10, 10, 127, 30), SelectorControl::eBehaviourClick); // 117 wide
    k.setVertical(false);
    // The travel is 117 - 1 - 2 * 8 = 100 pixels starting at x 18, so 68 gives (68 - 18) / 100 =
    // 0.5. Points inside an end offset, such as 11, are clamped to the end.
    for (const auto& [x, p] : {std::pair{18, 0.0f}, std::pair{68, 0.5f}, std::pair{200, 1.0f}, std::pair{11, 0.0f}})
    {
        // A press outside the knob would not reach it, so for 200 the press lands on the last
        // pixel, 126, and the captured pointer is then moved out.
        mouse(1000, std::min(x, 126), 20, 1);
        if (x > 126)
            mouse(1001, x, 20);
        EXPECT_NEAR(k.getPosition(), p, 1e-5) << x;
        mouse(1000, x, 20, 2);
    }
    // A knob too short for its offsets has no travel and stays finite.
    SelectorControl& tiny = knob(Rect(200, 10, 210, 20), SelectorControl::eBehaviourClick);
    tiny.setID(5);
    mouse(1000, 205, 15, 1);
    EXPECT_EQ(tiny.getPosition(), 0.0f);
    mouse(1000, 205, 15, 2);
}

TEST_F(SelectorTest, WheelBurstIsOneEditEndingOnTheTwentySixthTick)
{
    SelectorControl& k = knob(Rect(10, 10, 30, 111), SelectorControl::eBehaviourRelative);
    wheel(20, 50, 1);
    EXPECT_NEAR(k.getPosition(), 0.1f, 1e-5);
    wheel(20, 50, 1);
    wheel(20, 50, -1, QV::UIA::kModShift); // Shift: the whole travel
    EXPECT_EQ(k.getPosition(), 0.0f);
    // Three wheel events share one opening event and none closes it yet. A step is a tenth of the
    // travel, 100 of 1000 steps, and the Shift step runs down to 0.
    EXPECT_EQ(m_listener.m_events,
              (std::vector<std::string>{"100004/1002", "100001/1002:100", "100001/1002:200", "100001/1002:0"}));
    m_listener.m_events.clear();
    // Ticks go straight to the knob, so the form's own timer rate plays no part in the count. The
    // edit stays open through 25 of them, and the next one closes it with the timer event as
    // cause.
    for (int tick = 0; tick < 25; ++tick)
        k.sendEvent(2, nullptr);
    EXPECT_TRUE(m_listener.m_events.empty());
    EXPECT_EQ(k.getEditDepth(), 1u);
    k.sendEvent(2, nullptr);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100005/2"}));
    EXPECT_EQ(k.getEditDepth(), 0u);
}

TEST_F(SelectorTest, ResetGesturesAndKeys)
{
    SelectorControl& k = knob(Rect(10, 10, 30, 111), SelectorControl::eBehaviourRelative, 10);
    k.setMinValue(-1.0f);
    k.setMaxValue(1.0f);
    k.setDefaultValue(0.6f);
    // Starting at the minimum makes the first reset a real change. The default 0.6 lies at 1.6 / 2
    // = 0.8 of the range, which is index 8 of 10 steps.
    k.setValue(-1.0f);

    // Mode 4: a right press resets inside its own edit and starts no drag.
    k.setDefaultValueMode(SelectorControl::eDefaultRightClick);
    mouse(1000, 20, 50, 1, 2);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100004/1000", "100001/1000:8", "100005/1000"}));
    EXPECT_NEAR(k.getValue(), 0.6f, 1e-5);
    EXPECT_FALSE(k.hasMouseCapture());

    // Mode 0: a left double-click sets 0 inside the range.
    k.setDefaultValueMode(SelectorControl::eDefaultZeroInRange);
    mouse(1000, 20, 50, 3);
    EXPECT_NEAR(k.getValue(), 0.0f, 1e-5);
    // Mode 3: any button event with Command.
    k.setDefaultValueMode(SelectorControl::eDefaultCommandClick);
    // Even a release of button 4 resets here, as the mode looks at the Command key and not at the
    // action or button.
    mouse(1000, 20, 50, 2, 4, QV::UIA::kModCommand);
    EXPECT_NEAR(k.getValue(), 0.6f, 1e-5);

    // Keys only while selected and keyboard-enabled.
    m_listener.m_events.clear();
    k.setKeyboard(true);
    QV::UIA::KeyDownEventData up;
    up.m_uKey = 129;
    k.setSelected(false);
    EXPECT_FALSE(k.sendEvent(1100, &up));
    // Keyboard input was enabled above, so the refusal before this line is due to the selection
    // alone.
    k.setSelected(true);
    EXPECT_TRUE(k.sendEvent(1100, &up));
    // One key step is a tenth of the range of 2, so 0.6 becomes 0.8 and the index goes from 8 to
    // 9.
    EXPECT_NEAR(k.getValue(), 0.8f, 1e-5);
    QV::UIA::KeyDownEventData home;
    home.m_uKey = 22;
    EXPECT_TRUE(k.sendEvent(1100, &home));
    // A key that changes nothing is not taken and opens no edit, so the list below holds just two
    // complete edits.
    EXPECT_FALSE(k.sendEvent(1100, &home)); // already at the maximum
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100004/1100", "100001/1100:9", "100005/1100",
                                                             "100004/1100", "100001/1100:10", "100005/1100"}));
}

TEST_F(SelectorTest, RecordsOfEveryVersion)
{
    // Builds the start shared by all the records, the control part followed by the knob's version
    // word; the tests append only what differs.
    auto head = [](Bytes& b, uint32_t version) -> Bytes& { return control6(b, 0, 0, 20, 100, true, 0, 3).u32(version); };
    // Version 8, handle knob, not relative: click positioning.
    Bytes v8;
    // Among the values checked below, u32(20) becomes the steps, s32(4) the vertical circle
    // adjustment and u32(6) the click offset. The order of the fields is the format itself, so a
    // call moved here describes another record.
    head(v8, 8).f32(-1).f32(1).u32(20).u32(0).u8(0).u32(0).s32(3).s32(4).u8(0).u8(1).u8(0).u8(0).u32(0).u32(6).u8(0);
    SelectorControl a;
    ReadStream in8(v8.str());
    ASSERT_TRUE(a.read(in8.get()));
    EXPECT_EQ(a.getBehaviour(), SelectorControl::eBehaviourClick);
    EXPECT_FALSE(a.isVertical());
    EXPECT_EQ(a.getSteps(), 20u);
    EXPECT_EQ(a.getCircleAdjustY(), 4);
    EXPECT_EQ(a.getClickOffset(), 6u);
    EXPECT_TRUE(a.isFullCircle());

    // Version 9 modes: 3 relative horizontal, 4 circular; 5 fails.
    for (const auto& [mode, ok, behaviour] :
         {std::tuple{3u, true, SelectorControl::eBehaviourRelative}, std::tuple{4u, true, SelectorControl::eBehaviourCircle},
          std::tuple{5u, false, SelectorControl::eBehaviourRelative}})
    {
        Bytes v9;
        head(v9, 9).f32(0).f32(1).u32(10).u32(0).u8(1).u32(0).s32(2).s32(2).u32(mode).u8(0).u8(1).u8(0).u32(0).u32(8).f32(2);
        SelectorControl k;
        ReadStream in(v9.str());
        EXPECT_EQ(k.read(in.get()), ok) << mode;
        // The refused mode has no behaviour to compare; the value in its tuple is only a filler.
        if (ok)
        {
            EXPECT_EQ(k.getBehaviour(), behaviour);
            EXPECT_EQ(k.getDragScale(), 2.0f);
        }
    }

    // Version 7: 25 words, an animation knob that circles.
    Bytes v7;
    head(v7, 7).u32(1).u32(0).u32(0).u32(0).u32(64);
    for (int i = 0; i < 3; ++i)
        v7.u32(0);
    // The fifth word, 64, comes back as the steps and the ninth, 5, as the horizontal circle
    // adjustment.
    v7.s32(5).s32(6).u32(0).u32(0).u32(0).s32(0).s32(0).u32(1).u32(1).u32(0).u32(0).u32(0).u32(0).u32(7).u32(9).u32(0).u32(1);
    SelectorControl old;
    ReadStream in7(v7.str());
    ASSERT_TRUE(old.read(in7.get()));
    EXPECT_EQ(old.getSteps(), 64u);
    EXPECT_EQ(old.getBehaviour(), SelectorControl::eBehaviourCircle);
    EXPECT_TRUE(old.isAnimation());
    EXPECT_EQ(old.getCircleAdjustX(), 5);

    // Version 12 writes back as it reads.
    Bytes v12;
    head(v12, 12).ref(0).panel(1, 0xFF101010, 0).f32(-2).f32(2).u32(40).u8(0).u8(0).u8(1).u8(0).u32(2).f32(1.5f).u32(8);
    v12.s32(1).s32(3).u8(1).f32(0.5f).f32(0.25f).u32(4);
    SelectorControl full;
    ReadStream in12(v12.str());
    ASSERT_TRUE(full.read(in12.get()));
    // The last word of the record, 4, is the reset mode, and the 0.25 before it the default value.
    EXPECT_EQ(full.getDefaultValueMode(), SelectorControl::eDefaultRightClick);
    EXPECT_EQ(full.getDefaultValue(), 0.25f);
    WriteStream out;
    ASSERT_TRUE(full.write(out.get()));
    // No write version is chosen in this test, so the default one must give version 12 again, byte
    // for byte.
    EXPECT_EQ(out.bytes(), v12.str());

    // These lie just below the oldest and just above the newest version read in this test, and
    // both must be refused.
    for (uint32_t version : {6u, 13u})
    {
        Bytes bad;
        head(bad, version).ref(0);
        SelectorControl refused;
        ReadStream badIn(bad.str());
        EXPECT_FALSE(refused.read(badIn.get())) << version;
    }
}
