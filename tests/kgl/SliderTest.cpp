// Faders in a form of a headless window: the value model, relative dragging, spin buttons, wheel,
// keys, the resolution menu, drawing and records. The framework's timers are a recording double,
// so the test delivers their ticks itself.
#include "FormContainerSupport.h"
#include "FormTestSupport.h"
#include "KglTestSupport.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::SliderControl;
using Slider = SliderControl;

namespace
{

// The framework's timer subscriptions, recorded: a handle per subscription with its interval.
struct TimerDouble
{
    // These are static and outlive a test: SetUp clears the intervals, while s_next keeps counting
    // from one test to the next.
    static inline std::vector<int> s_intervals;
    static inline int s_storage[64];
    static inline int s_next = 0;
    static inline int s_killed = 0;
    static QV::UIA::HEventTimer subscribe(QV::UIA::EventTarget*, int interval, int)
    {
        s_intervals.push_back(interval);
        // The address of a slot serves as a handle that is never null and differs from the 63
        // before it; after 64 subscriptions the slots come round again.
        return reinterpret_cast<QV::UIA::HEventTimer>(&s_storage[s_next++ % 64]);
    }
    static void unsubscribe(QV::UIA::EventTarget*, QV::UIA::HEventTimer) { ++s_killed; }
    static inline const QV::UIA::EventTarget::TimerService s_service{&subscribe, &unsubscribe};
};

class SliderListener : public QV::KGL::ControlListener
{
public:
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        // The id is checked before the cast, because static_cast verifies nothing and other
        // control events may carry a different data type.
        if (eventID != 100001 && (eventID < 100101 || eventID > 100107))
            return false;
        auto* e = static_cast<Slider::SliderControlEventData*>(data);
        // "100106/1002:53 d-1" reads as control event 100106, caused by event 1002, at index 53
        // with delta -1. A delta of zero is left out, and 100001 is logged without one.
        if (eventID >= 100101 && eventID <= 100107)
            m_events.push_back(std::to_string(eventID) + "/" + std::to_string(data->m_uEventID) + ":" +
                               std::to_string(e->index) +
                               (e->delta != 0 ? " d" + std::to_string(static_cast<int>(e->delta)) : ""));
        else if (eventID == 100001)
            m_events.push_back("100001/" + std::to_string(data->m_uEventID) + ":" + std::to_string(e->index));
        // True marks the event as handled. A test puts an id into m_handles to stop what the
        // slider would otherwise do by itself, as with the default reset.
        return m_handles.count(eventID) != 0;
    }
    std::vector<std::string> m_events;
    std::set<uint32_t> m_handles;
};

// Pictures 60 and 61: spin button strips of three 12x12 frames.
class SliderTest : public KglTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        // The double is installed before the slider exists, so its subscriptions are recorded from
        // the start. The recorded intervals are static and must be emptied of those from earlier
        // tests.
        QV::UIA::EventTarget::setTimerService(&TimerDouble::s_service);
        TimerDouble::s_intervals.clear();
        static QV::UIA::Picture spin;
        spin.setSize(12, 36, true);
        spin.clear(0xFF00FF00);
        addPicture(60, spin);
        addPicture(61, spin);
        static QV::UIA::Picture strip;
        strip.setSize(20, 50, true);
        // Frame f gets the blue value 0x10 * (f + 1), from 0x10 for frame 0 to 0x50 for frame 4,
        // so a single pixel tells which frame was drawn.
        for (int f = 0; f < 5; ++f)
            strip.fillArea(0, f * 10, 20, 10, 0xFF000000u | uint32_t(0x10 * (f + 1)));
        addPicture(62, strip);
        // Three pictures follow the count, each as an id and its properties; the 5 and the 3s
        // match the frames stacked in the pictures above. The resources are committed before init
        // is called on them.
        add("PM  ", 1,
            Bytes()
                .u32(3)
                .s32(3)
                .u32(62)
                .properties(false, 1, 5, 0, 0, 0, 0, 0)
                .u32(60)
                .properties(false, 1, 3, 0, 0, 0, 0, 0)
                .u32(61)
                .properties(false, 1, 3, 0, 0, 0, 0, 0)
                .str());
        add("FM  ", 1, Bytes().u32(3).s32(0).str());
        commit();
        ASSERT_TRUE(m_resources.init(1, 1));
        m_pWindow = std::make_unique<HeadlessWindow>();
        m_pWindow->setResourceManager(&m_resources);
        m_pForm = std::make_unique<LogForm>("a", &m_log, Point(200, 150));
        m_pForm->setResourceManager(&m_resources);
        m_pForm->setBackgroundColor(0xFF000000);
        m_pForm->init();
        manager().addForm(m_pForm.get(), true);
        m_pSlider = new Slider();
        m_pSlider->setID(7);
        m_pSlider->setPosition(Rect(10, 10, 30, 111)); // 101 rows: E = 100
        m_pSlider->addEventListener(&m_listener);
        m_pForm->addControl(m_pSlider);
    }
    void TearDown() override
    {
        // Users go before what they use: an open menu, then the window that knows the form, then
        // the form, and after them the resources both were given. The timer service is removed
        // last of these.
        QV::KGL::PopupMenu::closeCascade();
        m_pWindow.reset();
        m_pForm.reset();
        m_resources.deInit();
        QV::UIA::EventTarget::setTimerService(nullptr);
        // These switches are static and shared by all sliders, so a test that changed them would
        // otherwise alter the next one.
        Slider::s_bAllowValueDisplay = true;
        Slider::s_bAlwaysDisplayValue = false;
        KglTest::TearDown();
    }
    QV::KGL::FormManager& manager() { return *m_pWindow->getFormManager(); }
    // Sends input through the form manager in window coordinates. Action 1 is a press, 2 a release
    // and 3 a double click; button 1 is left and 2 right. A move uses neither, so callers pass
    // fillers there to reach the modifiers.
    bool mouse(uint32_t id, int x, int y, uint32_t action = 1, uint32_t button = 1, uint32_t modifiers = 0)
    {
        if (id == 1001)
        {
            auto move = moveAt(x, y, modifiers);
            return manager().sendEvent(id, &move);
        }
        auto press = buttonAt(x, y, action, button, modifiers);
        return manager().sendEvent(id, &press);
    }
    // A drag in the value area from (20, 60) by (dx, dy), the button still held.
    void dragBy(int dx, int dy, uint32_t modifiers = 0)
    {
        mouse(1001, 20, 60);
        mouse(1000, 20, 60, 1);
        mouse(1001, 20 + dx, 60 + dy, 0, 1, modifiers);
    }
    void key(uint32_t code)
    {
        QV::UIA::KeyDownEventData k;
        k.m_uKey = code;
        manager().sendEvent(1100, &k);
    }
    // The tick goes directly to the slider. The handle tells it which of its timers fired, so the
    // same helper drives both the spin repeat and the end of the value display.
    void timer(QV::UIA::HEventTimer handle)
    {
        QV::UIA::TimerEventData tick(handle, 120);
        m_pSlider->sendEvent(2, &tick);
    }

    std::vector<std::string> m_log;
    QV::KGL::ResourceManager m_resources;
    std::unique_ptr<HeadlessWindow> m_pWindow;
    std::unique_ptr<LogForm> m_pForm;
    Slider* m_pSlider = nullptr;
    SliderListener m_listener;
};

} // namespace

TEST_F(SliderTest, ValueModelIndexStepsAndGuardsAgainstBadConfiguration)
{
    Slider& s = *m_pSlider;
    EXPECT_EQ(s.getValue(), 0.0f);
    s.setSteps(10);
    s.resetInvalidAspects();
    // Index 3 of 10 steps is position 0.3, and over the range 0 to 1 also the value 0.3. Setting
    // the same index again must not invalidate, and index 11 is cut to position 1.
    s.setIndex(3);
    EXPECT_FLOAT_EQ(s.getPosition(), 0.3f);
    EXPECT_FLOAT_EQ(s.getValue(), 0.3f);
    EXPECT_NE(s.getInvalidAspects(), 0u);
    EXPECT_EQ(TimerDouble::s_intervals, std::vector<int>{1000}); // the value display timer
    s.resetInvalidAspects();
    s.setIndex(3);
    EXPECT_EQ(s.getInvalidAspects(), 0u);
    s.setIndex(11);
    EXPECT_FLOAT_EQ(s.getPosition(), 1.0f);
    s.setValue(2.5f); // outside the range: not clamped
    EXPECT_FLOAT_EQ(s.getPosition(), 2.5f);
    s.setNormValue(0.25f);
    EXPECT_EQ(s.getIndex(), 3u); // 2.5 rounds up

    s.setSteps(8192);
    EXPECT_FLOAT_EQ(s.getResolutionStep(), 0.0625f);
    s.setResolution(0);
    EXPECT_FLOAT_EQ(s.getResolutionStep(), 1.0f / 8191.5f);
    s.setResolution(0);
    // The log covers everything since SetUp, so the setters above reported no value change. The
    // first setResolution(0) reports index 2048, which is 0.25 * 8192, with a cause of 0 as no
    // input event led to it; the second changes nothing and stays silent.
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100107/0:2048"}));

    // The default must stay within the range: 0 still fits above -4096, but a maximum of -1 pulls
    // it down to -1.
    s.setMinValue(-4096);
    EXPECT_EQ(s.getDefaultValue(), 0.0f);
    s.setMaxValue(-1);
    EXPECT_EQ(s.getDefaultValue(), -1.0f);

    // No steps, an empty range and NaN from a caller leave usable numbers.
    s.setSteps(0);
    // The span 5 - 5 is zero, as is the number of steps, so a plain division by either would give
    // infinity or NaN. The checks ask for finite numbers, not for particular ones.
    s.setMinValue(5);
    s.setMaxValue(5);
    s.setValue(5);
    s.setIndex(3);
    EXPECT_TRUE(std::isfinite(s.getPosition()));
    EXPECT_TRUE(std::isfinite(s.getValue()));
    EXPECT_TRUE(std::isfinite(s.getResolutionStep()));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s.setMinValue(0);
    s.setMaxValue(1);
    s.setValue(0.5f);
    // NaN compares false with everything, so an ordinary clamp can let it through. Each of these
    // calls must leave the slider alone, which keeps the position at the 0.5 set just before.
    s.setValue(nan);
    s.setDefaultValue(nan);
    s.setMinValue(nan);
    s.setNormValue(nan);
    EXPECT_FLOAT_EQ(s.getPosition(), 0.5f);
    EXPECT_FALSE(std::isnan(s.getDefaultValue()));
}

TEST_F(SliderTest, RelativeDragSpeedsByDirectionAndHidesThePointerUntilItEnds)
{
    Slider& s = *m_pSlider;
    s.setSteps(100);
    struct Case
    {
        Point by;
        uint32_t modifiers;
        float expected;
    };
    // Ten pixels down lower the position by 0.2 and ten to the left by 0.02, so a vertical drag is
    // ten times as fast. Shift cuts the vertical speed to a fifth: 0.5 - 0.04 = 0.46. A diagonal
    // with equal parts moves nothing, as neither direction wins.
    for (const Case& c :
         {Case{Point(0, 10), 0, 0.3f}, Case{Point(-10, 0), 0, 0.48f}, Case{Point(10, 10), 0, 0.5f},
          Case{Point(0, -10), 0, 0.7f}, Case{Point(0, 10), QV::UIA::kModShift, 0.46f}})
    {
        s.setNormValue(0.5f);
        dragBy(c.by.x, c.by.y, c.modifiers);
        EXPECT_NEAR(s.getPosition(), c.expected, 1e-5) << c.by.x << "," << c.by.y;
        EXPECT_EQ(s.getState(), Slider::eStateDragValue);
        EXPECT_EQ(manager().getCursorForm(), m_pForm.get()); // the pointer is hidden
        mouse(1000, 20, 60, 2);
        EXPECT_EQ(s.getState(), Slider::eStateHover);
        EXPECT_EQ(manager().getCursorForm(), nullptr);
        EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);
    }

    // With 10 steps small moves gather until they make half a step.
    s.setSteps(10);
    s.setNormValue(0.5f);
    // The headless desktop cannot move the pointer back, so the anchor follows it: each move
    // below is one pixel from the last.
    mouse(1000, 20, 60, 1);
    for (int i = 1; i <= 2; ++i)
        mouse(1001, 20, 60 + i);
    EXPECT_FLOAT_EQ(s.getPosition(), 0.5f);
    // One pixel is worth 0.02 and half a step 0.05. Two pixels gather 0.04 and change nothing; the
    // third makes 0.06, and all of it is applied. The result is 0.44, not the step at 0.4.
    mouse(1001, 20, 63);
    EXPECT_NEAR(s.getPosition(), 0.44f, 1e-5);

    // A drag also ends, pointer shown, on Escape, on losing the capture and when the window closes.
    for (int way = 0; way < 3; ++way)
    {
        // Each pass starts inside a drag: the first uses the one still held from above, the later
        // ones the press at the end of the pass before.
        EXPECT_EQ(s.getState(), Slider::eStateDragValue);
        EXPECT_NE(manager().getCursorForm(), nullptr);
        if (way == 0)
            key(1);
        else if (way == 1)
            manager().sendEvent(QV::UIA::kEventWindowCaptureCancelled, nullptr);
        else
            manager().sendEvent(QV::UIA::kEventWindowClosed, nullptr);
        EXPECT_NE(s.getState(), Slider::eStateDragValue) << way;
        EXPECT_EQ(manager().getCursorForm(), nullptr) << way;
        EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr) << way;
        // The button still counts as pressed after the drag was broken off, so it is released
        // before a new press starts the next drag. The release after the loop ends the last one.
        mouse(1000, 20, 60, 2);
        mouse(1001, 20, 60);
        mouse(1000, 20, 60, 1);
    }
    mouse(1000, 20, 60, 2);
}

TEST_F(SliderTest, DoubleClickResetsGhostSwapsAndEveryButtonEventReports)
{
    Slider& s = *m_pSlider;
    s.setSteps(100);
    s.setMinValue(-1);
    s.setDefaultValue(0);
    s.setNormValue(0.9f);
    mouse(1001, 20, 60);
    mouse(1000, 20, 60, 3);
    // The default 0 lies halfway between -1 and 1, which is position 0.5 and index 50 of 100.
    EXPECT_FLOAT_EQ(s.getValue(), 0.0f);
    EXPECT_EQ(m_listener.m_events.back(), "100001/1000:50");
    mouse(1000, 20, 60, 2);

    // With the notification on, the slider asks its listener before it resets. The listener
    // answers true, so the value stays at 0.9 and the log holds 100103 but no 100001.
    s.m_bNotifyDefaultReset = true;
    m_listener.m_handles.insert(Slider::kEventDefaultReset);
    m_listener.m_events.clear();
    s.setNormValue(0.9f);
    mouse(1000, 20, 60, 3);
    EXPECT_FLOAT_EQ(s.getPosition(), 0.9f);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100103/1000:90"}));
    mouse(1000, 20, 60, 2);

    // The ghost: a right drag moves only it; a left press swaps it with the value and back.
    s.setNormValue(0.5f);
    mouse(1000, 20, 60, 1, 2);
    mouse(1001, 20, 70);
    // Ten pixels down cost the ghost 0.2, the same speed as a left drag, while the value stays at
    // 0.5.
    EXPECT_NEAR(s.getGhost(), 0.3f, 1e-5);
    EXPECT_FLOAT_EQ(s.getPosition(), 0.5f);
    mouse(1000, 20, 70, 1, 1);
    EXPECT_NEAR(s.getPosition(), 0.3f, 1e-5);
    mouse(1000, 20, 70, 2, 1);
    EXPECT_FLOAT_EQ(s.getPosition(), 0.5f);
    // Releasing the right button drops the ghost. -1 lies outside the positions 0 to 1 and stands
    // for no ghost.
    mouse(1000, 20, 70, 2, 2);
    EXPECT_EQ(s.getGhost(), -1.0f);
    EXPECT_EQ(s.getState(), Slider::eStateHover);
}

TEST_F(SliderTest, SpinButtonsRepeatAfterSixHundredMillisecondsThenEveryTick)
{
    Slider& s = *m_pSlider;
    s.setSteps(100);
    s.setPictureIncID(60);
    s.setPictureDecID(61);
    s.setResolution(0); // one step per click
    s.setNormValue(0.5f);
    // The setup has already logged a resolution change and started the display timer. Both records
    // are emptied, so the first interval found below belongs to the press.
    m_listener.m_events.clear();
    TimerDouble::s_intervals.clear();
    mouse(1001, 25, 105); // over the increment button
    EXPECT_EQ(s.getState(), Slider::eStateOverIncrement);
    mouse(1000, 25, 105, 1);
    EXPECT_EQ(s.getIndex(), 51u);
    ASSERT_NE(s.getSpinTimer(), nullptr);
    EXPECT_EQ(TimerDouble::s_intervals.front(), 120);
    // The press itself makes the first step, to 51. Four ticks of 120 ms come to 480 ms and must
    // not repeat it yet.
    for (int tick = 1; tick <= 4; ++tick)
        timer(s.getSpinTimer());
    EXPECT_EQ(s.getIndex(), 51u);
    timer(s.getSpinTimer()); // the fifth tick: about 600 ms after the press
    EXPECT_EQ(s.getIndex(), 52u);
    timer(s.getSpinTimer());
    EXPECT_EQ(s.getIndex(), 53u);
    mouse(1000, 25, 105, 2);
    EXPECT_EQ(s.getSpinTimer(), nullptr);
    EXPECT_EQ(s.getState(), Slider::eStateOverIncrement);
    // The cause tells the steps apart: 1000 for the press, 2 for the two timer ticks. The release
    // reports once more although the index is still 53.
    EXPECT_EQ(m_listener.m_events,
              (std::vector<std::string>{"100001/1000:51", "100001/2:52", "100001/2:53", "100001/1000:53"}));

    // The wheel on an inverted slider: +1 lowers by one step; 100106 carries -1.
    s.m_bInverted = true;
    s.m_bNotifyWheel = true;
    m_listener.m_events.clear();
    QV::UIA::MouseWheelEventData wheel;
    wheel.m_iX = 20;
    wheel.m_iY = 60;
    wheel.m_iDelta = 1;
    manager().sendEvent(1002, &wheel);
    // 100106 goes out before the change and so still carries index 53. The listener returns false,
    // so the slider goes on to step down to 52 and reports that as 100001.
    EXPECT_EQ(s.getIndex(), 52u);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100106/1002:53 d-1", "100001/1002:52"}));
}

TEST_F(SliderTest, KeysAndTheResolutionMenu)
{
    Slider& s = *m_pSlider;
    s.setSteps(100);
    // Reading a record is how this test turns the keyboard on. It also sets the range 0 to 1 and
    // 100 steps again, and the rectangle equals the one from SetUp, so the mouse positions still
    // fit.
    Bytes b;
    control6(b, 10, 10, 30, 111, true, 0, 3)
        .u32(13)
        .ref(0)
        .panel(0, 0, 0)
        .f32(0)
        .f32(1)
        .u32(100)
        .u8(0)
        .u8(1)
        .u8(1) // keyboard
        .u8(0)
        .u32(0)
        .f32(1)
        .u32(8)
        .f32(0.2f)
        .f32(0)
        .u32(0);
    ReadStream in(b.str());
    ASSERT_TRUE(s.read(in.get()));
    mouse(1001, 20, 60);
    mouse(1000, 20, 60, 1); // selects it (and drags nowhere)
    mouse(1000, 20, 60, 2);
    ASSERT_TRUE(s.isSelected());
    m_listener.m_events.clear();
    // Key 22 goes to the maximum; pressed again there it changes nothing and logs nothing. Key 130
    // then goes down one step of 0.01, so three keys leave two entries.
    key(22);
    EXPECT_FLOAT_EQ(s.getValue(), 1.0f);
    key(22);
    key(130);
    EXPECT_FLOAT_EQ(s.getValue(), 0.99f);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100001/1100:100", "100001/1100:99"}));

    // A right click on the increment button opens the resolution menu at its corner.
    s.setPictureIncID(60);
    QV::KGL::PopupMenu& menu = s.getResolutionMenu();
    menu.m_iMinWidth = 60; // no font here: labels take no width
    mouse(1001, 25, 105);
    mouse(1000, 25, 105, 1, 2);
    ASSERT_TRUE(menu.isOpen());
    EXPECT_EQ(menu.getPopupRect().left(), 25);
    EXPECT_EQ(menu.getPopupRect().bottom(), 150); // (25, 106) moved up to fit the window
    // The menu opens with the current resolution highlighted, which is entry 2.
    EXPECT_EQ(menu.getHighlighted(), 2);
    // The current resolution carries the mark, the others none.
    for (int i = 0; i < menu.getEntryCount(); ++i)
        EXPECT_EQ(menu.getState(i), i == 2 ? 1 : 2) << i;
    m_listener.m_events.clear();
    for (int i = 0; i < 14; ++i)
        manager().sendEvent(2, nullptr);
    // Entry 3 starts three line heights below the top of the content; the extra 2 pixels put the
    // pointer inside its line.
    const int coarseY = menu.getContentRect().top() + 3 * menu.getLineHeight() + 2;
    mouse(1000, menu.getContentRect().left() + 2, coarseY, 1);
    EXPECT_TRUE(menu.isOpen()) << "the press only points at the entry";
    mouse(1000, menu.getContentRect().left() + 2, coarseY, 2);
    EXPECT_EQ(s.getResolution(), 3u);
    EXPECT_FALSE(menu.isOpen());
    // Choosing a resolution leaves the value alone: the index is still 99, and no 100001 follows.
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100107/0:99"}));

    // Opened again and left in one jump of the pointer, as a fast flick of the mouse leaves the
    // small button: a click anywhere outside closes it without a choice.
    mouse(1001, 25, 105);
    mouse(1000, 25, 105, 1, 2);
    mouse(1000, 25, 105, 2, 2);
    ASSERT_TRUE(menu.isOpen());
    // (5, 5) lies outside the slider as well as the menu, so the click can neither choose an entry
    // nor start a drag.
    mouse(1000, 5, 5, 1);
    EXPECT_FALSE(menu.isOpen()) << "a click outside left the menu open";
    mouse(1000, 5, 5, 2);
    EXPECT_EQ(s.getResolution(), 3u);
}

TEST_F(SliderTest, BarDrawingAndValueTextRules)
{
    Slider& s = *m_pSlider;
    s.setSteps(100);
    s.setNormValue(0.5f);
    for (int i = 0; i < 2; ++i)
        manager().sendEvent(2, nullptr);
    const QV::UIA::Picture& pic = manager().getDrawPicture();
    // Row 0 of the slider is at y = 10 and stands for position 1, row 100 for position 0. A value
    // of 0.5 therefore has its line at row 50, with background above and the fill below.
    EXPECT_EQ(pic.getPixel(15, 10 + 49), 0xFF000000u);
    EXPECT_EQ(pic.getPixel(15, 10 + 50), 0xFFF3BA15u);  // the value's line
    EXPECT_EQ(pic.getPixel(15, 10 + 70), 0xFF9D8925u);  // filled towards the base
    EXPECT_EQ(pic.getPixel(15, 10 + 100), 0xFF000000u); // the base line itself is left out

    // Three things decide this: a recent change shows the value, the static switch overrules that,
    // and a tick of the display timer ends it.
    EXPECT_TRUE(s.isValueDisplayed()); // just changed
    Slider::s_bAllowValueDisplay = false;
    EXPECT_FALSE(s.isValueDisplayed());
    Slider::s_bAllowValueDisplay = true;
    ASSERT_NE(s.getDisplayTimer(), nullptr);
    timer(s.getDisplayTimer());
    EXPECT_FALSE(s.isValueDisplayed());
    s.resetInvalidAspects();
    Slider::setAlwaysDisplayValue(true);
    EXPECT_TRUE(s.isValueDisplayed());
    // The static call reached this slider without being given it, since a changed setting needs a
    // redraw. Repeating the same setting must not cause another.
    EXPECT_NE(s.getInvalidAspects(), 0u);
    s.resetInvalidAspects();
    Slider::setAlwaysDisplayValue(true);
    EXPECT_EQ(s.getInvalidAspects(), 0u);
}

TEST_F(SliderTest, RecordsOfVersionTwelveWriteBackAsThirteen)
{
    Bytes b;
    control6(b, 0, 0, 20, 100, true, 0, 3)
        .u32(12)
        .ref(0)
        .panel(1, 0xFF101010, 0)
        .f32(-1)
        .f32(1)
        .u32(200)
        .u8(1)
        .u8(0)
        .u8(1)
        .u8(0)
        .u32(0)
        .f32(2)
        .u32(8)
        .s32(0)
        .s32(0)
        .u8(0)
        .f32(0.5f)
        .f32(0.25f)
        .u32(2);
    Slider s;
    ReadStream in(b.str());
    ASSERT_TRUE(s.read(in.get()));
    EXPECT_EQ(s.getSteps(), 200u);
    // The default stands behind the fields that version 13 no longer has, so it comes out as 0.25
    // only if those are read past correctly.
    EXPECT_EQ(s.getDefaultValue(), 0.25f);
    WriteStream out;
    ASSERT_TRUE(s.write(out.get()));
    // Version 13 drops two 32-bit integers and one byte, 4 + 4 + 1 = 9 bytes.
    EXPECT_EQ(out.bytes().size(), b.str().size() - 9);
    Slider back;
    ReadStream again(out.bytes());
    ASSERT_TRUE(back.read(again.get()));
    EXPECT_EQ(back.getSteps(), 200u);
    EXPECT_EQ(back.getMinValue(), -1.0f);

    // These are the neighbours of the two versions read above, 12 and 13.
    for (uint32_t version : {11u, 14u})
    {
        Bytes bad;
        control6(bad, 0, 0, 20, 100, true, 0, 3).u32(version).ref(0);
        ReadStream badIn(bad.str());
        Slider refused;
        EXPECT_FALSE(refused.read(badIn.get())) << version;
    }
}

TEST_F(SliderTest, AnimationStripFramesFollowTheDisplayPosition)
{
    Slider& s = *m_pSlider;
    s.setAnimation(true);
    s.setPictureID(62);
    s.setSteps(100);
    struct Case
    {
        float position;
        bool inverted;
        bool enabled;
        uint32_t colour;
    };
    // The strip has five frames. Position 0.5 shows the middle frame 2 and 1.0 the last, frame 4;
    // inverted, 0.9 counts as 0.1 and shows frame 0. A disabled slider leaves the black of the
    // form.
    for (const Case& c : {Case{0.5f, false, true, 0xFF000030u}, Case{1.0f, false, true, 0xFF000050u},
                          Case{0.9f, true, true, 0xFF000010u}, Case{0.5f, false, false, 0xFF000000u}})
    {
        s.m_bInverted = c.inverted;
        s.setNormValue(c.position);
        s.setEnable(c.enabled);
        // Asks for a redraw in any case, so the pixel read below comes from this pass and not from
        // an earlier one.
        s.invalidate(0);
        manager().sendEvent(2, nullptr);
        EXPECT_EQ(manager().getDrawPicture().getPixel(15, 15), c.colour) << c.position << " " << c.inverted;
    }
    EXPECT_FALSE(s.isTransparent());
}
