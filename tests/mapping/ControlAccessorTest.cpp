// What one input event does to each kind of control, the repeat clock on engine time, the
// resolution sinks, and the repeat set changing while an audio thread walks it.
#include "mapping/ControlAccessor.h"
#include "controls/ControlManager.h"
#include "foundation/RealTimeScope.h"
#include "mapping/ControlAccessorManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using mapping::ControlAccessor;
using mapping::ControlAccessorManager;
using mapping::ControlAccessorSink;

namespace
{

// The IDs run on from 100 and are only used to find the controls again through the manager.
enum Id : unsigned
{
    kToggle = 100,
    kCentred,
    kStepped,
    kWrapping,
    kWide,
    kTrigger,
    kMomentary,
    kTriggerFive,
    kGlobal,
    kListMove,
};

// Gives each test a fresh set of controls, one for each behaviour under test. The accessors are
// made in the tests and point at controls owned by m_controls, which outlives them.
class ControlAccessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ControlAccessorManager::init();
        // After the name and ID come the number of channels, the kind, the minimum, the maximum
        // and the default. Centred, for example, has four channels, runs from 0 to 127 and rests
        // at 64.
        m_controls.createControl("Toggle", kToggle, 4, Control::eKindToggle, 0, 1, 0);
        m_controls.createControl("Centred", kCentred, 4, Control::eKindCentred, 0, 127, 64);
        m_controls.createControl("Stepped", kStepped, 4, Control::eKindStepped, 0, 3, 0);
        m_controls.createControl("Wrapping", kWrapping, 4, Control::eKindWrapping, 0, 3, 0);
        m_controls.createControl("Wide", kWide, 4, Control::eKindContinuous, 0, 0x10000, 0);
        m_controls.createControl("Trigger", kTrigger, 4, Control::eKindTrigger, 0, 1, 0);
        m_controls.createControl("Momentary", kMomentary, 1, Control::eKindHold, 0, 1, 0);
        m_controls.createControl("Trigger Five", kTriggerFive, 4, Control::eKindTrigger, 0, 5, 0);
        m_controls.createControl("Global", kGlobal, 1, Control::eKindContinuous, 0, 255, 0);
        // A list's "one row up or down": its consumer acts and sets it back to 0.
        m_controls.createControl("List Move", kListMove, 1, Control::eKindStepped, -1, 1, 0);
        // Without this, presses beyond -1..1 would not be counted; the tests of queued steps
        // depend on it.
        control(kListMove)->setQueuesSteps(true);
        Control::s_iFocusedDeck = 0;
    }
    void TearDown() override
    {
        ControlAccessorManager::deInit();
        // One test points this static at a handler on its own stack. Clearing it keeps a later
        // test from calling an object that is gone.
        ControlAccessor::s_pTypeHandler = nullptr;
        Control::s_iFocusedDeck = 0;
    }

    Control* control(unsigned id) { return m_controls.getControlByID(id); }
    // A control's value on deck A with its dirty mask cleared, so a later write shows.
    void preset(unsigned id, int value)
    {
        // The order matters: setting the value can itself mark the control dirty, so the mask is
        // cleared afterwards.
        control(id)->setValue(0, value);
        control(id)->testAndClearDirty(0, Control::eDirtyAll);
    }

    ControlManager m_controls;
};

// A position within a range, as an input device sends it: {127, 61} is 61 on a scale of 0 to 127,
// while {1, 1} is a button press and {1, 0} its release.
struct Event
{
    unsigned range;
    unsigned value;
};

// One row of the table: the control's value before, the events sent in order, then the value and
// dirty state expected after the last of them.
struct ProcessCase
{
    const char* what;
    unsigned id;
    ControlAccessor::eAccessType type;
    int resolution;
    int start;
    std::vector<Event> events;
    int expected;
    bool dirty;
};

TEST_F(ControlAccessorTest, EachAccessTypeDrivesEachKindAsItsTableSays)
{
    using A = ControlAccessor;
    // Worked rows: 80 of 127 on a control from 0 to 3 is 1.89, so the nearest step is 2. On the
    // control up to 65536, resolution 0 steps by a sixteenth, 4096; 128 steps by half, 32768; and
    // -128 steps by 1. Raw positions 61 to 66 of 127 land on the centre 64, while 60 and 67 are
    // kept as they are. A release after an increment brings a centred control back to its default
    // but leaves a continuous one where it is.
    const ProcessCase cases[] = {
        {"hold press", kToggle, A::eAccessHold, 0, 0, {{1, 1}}, 1, true},
        {"hold press then release", kToggle, A::eAccessHold, 0, 0, {{1, 1}, {1, 0}}, 0, true},
        {"toggle press and release flips once", kToggle, A::eAccessToggle, 0, 0, {{1, 1}, {1, 0}}, 1, true},
        {"toggle on a middle value sets the minimum", kStepped, A::eAccessToggle, 0, 2, {{1, 1}}, 0, true},
        {"trigger already at 1 stays clean", kTrigger, A::eAccessTrigger, 0, 1, {{1, 1}}, 1, false},
        {"trigger with maximum 5 sets 1", kTriggerFive, A::eAccessTrigger, 0, 0, {{1, 1}}, 1, true},
        {"trigger release does nothing", kTrigger, A::eAccessTrigger, 0, 0, {{1, 0}}, 0, false},
        {"direct 61 of 127 snaps to the centre", kCentred, A::eAccessDirect, 0, 0, {{127, 61}}, 64, true},
        {"direct 66 of 127 snaps to the centre", kCentred, A::eAccessDirect, 0, 0, {{127, 66}}, 64, true},
        {"direct 60 of 127 does not snap", kCentred, A::eAccessDirect, 0, 0, {{127, 60}}, 60, true},
        {"direct 67 of 127 does not snap", kCentred, A::eAccessDirect, 0, 0, {{127, 67}}, 67, true},
        {"direct button press gives the centre", kCentred, A::eAccessDirect, 0, 0, {{1, 1}}, 64, true},
        {"direct button release gives the centre", kCentred, A::eAccessDirect, 0, 0, {{1, 0}}, 64, true},
        {"direct picks the nearest step", kStepped, A::eAccessDirect, 0, 0, {{127, 80}}, 2, true},
        {"increment at a stepped maximum stays clean",
         kStepped,
         A::eAccessIncrement,
         0,
         3,
         {{1, 1}},
         3,
         false},
        {"increment at a wrapping maximum wraps", kWrapping, A::eAccessIncrement, 0, 3, {{1, 1}}, 0, true},
        {"decrement at a wrapping minimum wraps", kWrapping, A::eAccessDecrement, 0, 0, {{1, 1}}, 3, true},
        {"increment by a sixteenth at resolution 0", kWide, A::eAccessIncrement, 0, 0, {{1, 1}}, 4096, true},
        {"increment by the finest step at Min", kWide, A::eAccessIncrement, -128, 0, {{1, 1}}, 1, true},
        {"increment by half at Switch", kWide, A::eAccessIncrement, 128, 0, {{1, 1}}, 32768, true},
        {"increment clamps at the top", kWide, A::eAccessIncrement, 128, 0x10000, {{1, 1}}, 0x10000, false},
        {"decrement clamps at the bottom", kWide, A::eAccessDecrement, 0, 100, {{1, 1}}, 0, true},
        {"increment release returns a centred control home",
         kCentred,
         A::eAccessIncrement,
         0,
         100,
         {{1, 1}, {1, 0}},
         64,
         true},
        {"decrement release keeps a continuous value",
         kWide,
         A::eAccessDecrement,
         0,
         8192,
         {{1, 1}, {1, 0}},
         4096,
         true},
        {"reset sets the default", kCentred, A::eAccessReset, 0, 3, {{1, 1}}, 64, true},
        {"an unknown type does nothing", kCentred, static_cast<A::eAccessType>(0), 0, 3, {{1, 1}}, 3, false},
        {"output does nothing", kToggle, A::eAccessOutput, 0, 0, {{1, 1}}, 0, false},
    };
    for (const ProcessCase& c : cases)
    {
        preset(c.id, c.start);
        // A new accessor for each row, so no held button or last value carries over from the row
        // before.
        ControlAccessor accessor(control(c.id), c.type, 0);
        accessor.setResolution(c.resolution);
        {
            // Only the event handling runs inside the real-time scope; building the accessor and
            // the checks with their messages stay outside it.
            QV::RealTimeScope realTime;
            for (const Event& e : c.events)
                accessor.process(e.range, e.value);
        }
        EXPECT_EQ(control(c.id)->getValue(0), c.expected) << c.what;
        // A press that ends on the value already there must leave the control clean, as with an
        // increment at the stepped maximum or a trigger already at 1.
        EXPECT_EQ(control(c.id)->isDirty(0, Control::eDirtyAll), c.dirty) << c.what;
        // The last value follows the input even when the access type does nothing with it, as in
        // the output row.
        EXPECT_EQ(accessor.getLastValue(), c.events.back().value) << c.what;
    }
}

// The constructor swaps toggle for hold when the control is of the hold kind, so getAccessType can
// differ from the type passed in. The compatibility check then goes by the resulting type: the
// momentary accessor accepts the hold kind, the real toggle does not.
TEST_F(ControlAccessorTest, AToggleOnAMomentaryControlIsAHoldAndTypesMatchKinds)
{
    ControlAccessor momentary(control(kMomentary), ControlAccessor::eAccessToggle, 0);
    EXPECT_EQ(momentary.getAccessType(), ControlAccessor::eAccessHold);
    EXPECT_TRUE(momentary.checkCompatibleControlType(Control::eKindHold));
    ControlAccessor toggle(control(kToggle), ControlAccessor::eAccessToggle, 0);
    EXPECT_EQ(toggle.getAccessType(), ControlAccessor::eAccessToggle);
    EXPECT_FALSE(toggle.checkCompatibleControlType(Control::eKindHold));
    ControlAccessor direct(control(kWide), ControlAccessor::eAccessDirect, 0);
    EXPECT_TRUE(direct.checkCompatibleControlType(Control::eKindWrapping));
    EXPECT_FALSE(direct.checkCompatibleControlType(Control::eKindToggle));
    ControlAccessor output(control(kToggle), ControlAccessor::eAccessOutput, 0);
    EXPECT_TRUE(output.checkCompatibleControlType(Control::eKindToggle));
    EXPECT_FALSE(output.checkCompatibleControlType(Control::eKindTrigger));
}

TEST_F(ControlAccessorTest, TheFocusedDeckIsResolvedAtEachEventAndGlobalControlsStayOnTheirChannel)
{
    ControlAccessor focused(control(kToggle), ControlAccessor::eAccessHold, ControlAccessor::kFocusedDeck);
    // The focus changes after the accessor was built, so a deck looked up in the constructor would
    // write to deck 0 and fail the last check on the toggle.
    Control::s_iFocusedDeck = 2;
    focused.process(1, 1);
    EXPECT_EQ(control(kToggle)->getValue(2), 1);
    Control::s_iFocusedDeck = 1;
    focused.process(1, 1);
    EXPECT_EQ(control(kToggle)->getValue(1), 1);
    EXPECT_EQ(control(kToggle)->getValue(0), 0);

    // This control has a single channel, so the write goes to channel 0 even though the focus is
    // on deck 3.
    ControlAccessor global(control(kGlobal), ControlAccessor::eAccessDirect, ControlAccessor::kFocusedDeck);
    Control::s_iFocusedDeck = 3;
    global.process(255, 200);
    EXPECT_EQ(control(kGlobal)->getValue(0), 200);
}

// Works on the control's value scaled to 0..1, not on its integer range. The steps up and down
// differ in size, so a result shows which direction was asked for.
class StepHandler : public mapping::ControlAccessorTypeHandler
{
public:
    float onAccessorControlStepAmount(Control*, float value, bool up, int resolution) override
    {
        m_iResolution = resolution;
        return up ? value + 0.25f : value - 0.75f;
    }
    int m_iResolution = 0;
};

TEST_F(ControlAccessorTest, CustomStepControlsAskTheTypeHandler)
{
    control(kWide)->setCustomStep(true);
    preset(kWide, 0x8000);
    ControlAccessor up(control(kWide), ControlAccessor::eAccessIncrement, 0);
    ControlAccessor down(control(kWide), ControlAccessor::eAccessDecrement, 0);
    up.process(1, 1);
    EXPECT_EQ(control(kWide)->getValue(0), 0x8000) << "no handler: unchanged";
    StepHandler handler;
    ControlAccessor::s_pTypeHandler = &handler;
    up.setResolution(64);
    up.process(1, 1);
    // 0x8000 of 0x10000 is 0.5; the handler adds 0.25, and 0.75 of the range is 0xC000. The
    // earlier press had no handler and no release, and neither stops this one from stepping.
    EXPECT_EQ(control(kWide)->getValue(0), 0xC000);
    EXPECT_EQ(handler.m_iResolution, 64);
    down.process(1, 1);
    EXPECT_EQ(control(kWide)->getValue(0), 0) << "clamped at 0 going down";
}

// Time here is only what processRepeatAccessors is given, so the test does not depend on the real
// clock. The press steps at once, and holding adds steps after the delay.
TEST_F(ControlAccessorTest, HeldIncrementsRepeatAfterADelayEvery50MsOfEngineTimeUntilReleased)
{
    ControlAccessor accessor(control(kStepped), ControlAccessor::eAccessIncrement, 0);
    accessor.setRepeat(true);
    ControlAccessor idle(control(kWrapping), ControlAccessor::eAccessIncrement, 0);
    idle.setRepeat(true);
    accessor.process(1, 1);
    ASSERT_EQ(control(kStepped)->getValue(0), 1);
    std::vector<int> ticks;
    // Reserved before the real-time scope opens, so that push_back inside it does not have to
    // allocate.
    ticks.reserve(200);
    {
        QV::RealTimeScope realTime;
        for (int block = 1; block <= 160; ++block)
        {
            const int before = control(kStepped)->getValue(0);
            ControlAccessorManager::processRepeatAccessors(3.0f);
            if (control(kStepped)->getValue(0) != before)
                ticks.push_back(block);
        }
    }
    // Tick k comes in the first block whose sum of 3 ms blocks exceeds 50 * k ms (the excess
    // carries over): the eighth after the press repeats (block 134), and every tick after it.
    EXPECT_EQ(ticks, (std::vector<int>{134, 151}));
    EXPECT_EQ(control(kWrapping)->getValue(0), 0) << "not held: no repeat";
    accessor.process(1, 0);
    for (int block = 0; block < 160; ++block)
        ControlAccessorManager::processRepeatAccessors(3.0f);
    EXPECT_EQ(control(kStepped)->getValue(0), 3);

    // A tap, released before the delay ends, steps once; a new press waits the delay again.
    control(kStepped)->setValue(0, 0);
    accessor.process(1, 1);
    // 17 blocks of 3 ms make 51 ms, so this holds the button for 357 ms, short of the 400 ms at
    // which repeating begins.
    for (int block = 0; block < 17 * 7; ++block)
        ControlAccessorManager::processRepeatAccessors(3.0f);
    accessor.process(1, 0);
    EXPECT_EQ(control(kStepped)->getValue(0), 1);
    accessor.setRepeat(false);
    idle.setRepeat(false);
    EXPECT_FALSE(ControlAccessorManager::isRepeatAccessor(&accessor));
}

// The control holds one pending move in -1..1, and presses that do not fit are counted as queued
// steps with a sign. An opposite press takes from the queue first and changes the value only once
// the queue is empty.
TEST_F(ControlAccessorTest, PressesOnAMomentaryStepControlBeyondItsRangeWaitForItsConsumer)
{
    ControlAccessor down(control(kListMove), ControlAccessor::eAccessIncrement, 0);
    ControlAccessor up(control(kListMove), ControlAccessor::eAccessDecrement, 0);
    struct Case
    {
        const char* presses; // 'd' down (increment), 'u' up (decrement), each a press and release
        int value;
        // For "dddu" the first press sets 1, the next two queue 2, and the opposite press brings
        // that back to 1 with the value still at 1. For "duu" nothing is queued, so the value
        // itself goes 1, 0, -1.
        int queued;
    } cases[] = {
        {"d", 1, 0}, {"ddd", 1, 2}, {"uu", -1, -1}, {"ddu", 1, 0}, {"dud", 1, 0}, {"dddu", 1, 1}, {"duu", -1, 0},
    };
    for (const Case& c : cases)
    {
        Control& move = *control(kListMove);
        // Value and queue are separate state, and both need resetting, or steps left by one case
        // would count in the next.
        move.setValueSilent(0, 0);
        move.takeQueuedSteps(0);
        {
            QV::RealTimeScope realTime;
            for (const char* p = c.presses; *p != 0; ++p)
            {
                ControlAccessor& accessor = *p == 'd' ? down : up;
                accessor.process(1, 1);
                // Clears the dirty mask between presses but leaves the value in place, so the
                // control looks as if its move has been noticed but not yet carried out.
                move.testAndClearDirty(0, Control::eDirtyAll);
                accessor.process(1, 0);
            }
        }
        EXPECT_EQ(move.getValue(0), c.value) << c.presses;
        EXPECT_EQ(move.getQueuedSteps(0), c.queued) << c.presses;
    }
    // A press kept beyond the range is a change the consumer's pass hears of.
    control(kListMove)->testAndClearDirty(0, Control::eDirtyAll);
    down.process(1, 1);
    EXPECT_TRUE(control(kListMove)->isDirty(0, Control::eDirtySinkClass1));
    down.process(1, 0);

    // A held key's repeats are not kept: the list follows the passes, and a release seen late
    // does not run it on.
    control(kListMove)->setValueSilent(0, 1);
    // Starts at the top with an empty queue, so the press itself has to be queued. The 200 blocks
    // make 600 ms, well past the delay, yet the repeats add nothing to the single queued step.
    control(kListMove)->takeQueuedSteps(0);
    down.setRepeat(true);
    down.process(1, 1);
    for (int block = 0; block < 200; ++block)
        ControlAccessorManager::processRepeatAccessors(3.0f);
    down.process(1, 0);
    down.setRepeat(false);
    EXPECT_EQ(control(kListMove)->getValue(0), 1);
    EXPECT_EQ(control(kListMove)->getQueuedSteps(0), 1) << "the press alone";
}

// Records each resolution it is told, and the one the accessor still reports at that moment.
// Through m_pAdd and m_pRemove it can also change the accessor's sinks from inside the callback.
class Sink : public ControlAccessorSink
{
public:
    void onSetResolution(ControlAccessor* accessor, int resolution) override
    {
        m_calls.push_back(resolution);
        m_iSeen = accessor->getResolution();
        if (m_pAdd != nullptr)
            accessor->addCallbackSink(m_pAdd);
        if (m_pRemove != nullptr)
            accessor->removeCallbackSink(m_pRemove);
    }
    std::vector<int> m_calls;
    int m_iSeen = 0;
    ControlAccessorSink* m_pAdd = nullptr;
    ControlAccessorSink* m_pRemove = nullptr;
};

// Sinks are called before the new resolution is stored. A sink removed during the pass is skipped
// if its turn has not come, and one added is first called in the next pass.
TEST_F(ControlAccessorTest, ResolutionSinksHearBeforeTheChangeAndDeferChangesMadeMeanwhile)
{
    ControlAccessor accessor(control(kWide), ControlAccessor::eAccessDirect, 0);
    Sink sinks[3];
    Sink added;
    // The set is ordered by address: the first sink adds one and removes the last.
    Sink* ordered[3] = {&sinks[0], &sinks[1], &sinks[2]};
    // The sink that makes the changes must be called first, or the one it removes could already
    // have been told. Sorting by address matches the order in which the accessor goes through its
    // set.
    std::sort(std::begin(ordered), std::end(ordered));
    ordered[0]->m_pAdd = &added;
    ordered[0]->m_pRemove = ordered[2];
    for (Sink* sink : ordered)
        accessor.addCallbackSink(sink);

    accessor.setResolution(0);
    EXPECT_TRUE(ordered[0]->m_calls.empty()) << "unchanged resolution: nobody told";
    accessor.setResolution(64);
    EXPECT_EQ(ordered[0]->m_calls, (std::vector<int>{64}));
    EXPECT_EQ(ordered[0]->m_iSeen, 0) << "told before the accessor holds it";
    EXPECT_EQ(ordered[1]->m_calls.size(), 1u);
    EXPECT_TRUE(ordered[2]->m_calls.empty()) << "removed during the pass: skipped";
    EXPECT_TRUE(added.m_calls.empty()) << "added during the pass: not called in it";
    EXPECT_EQ(accessor.getResolution(), 64);

    // Both pointers are cleared so that the next pass only shows the effect of the earlier changes
    // and makes no new ones.
    ordered[0]->m_pAdd = nullptr;
    ordered[0]->m_pRemove = nullptr;
    accessor.setResolution(-64);
    EXPECT_EQ(added.m_calls, (std::vector<int>{-64}));
    EXPECT_TRUE(ordered[2]->m_calls.empty());
}

// One thread adds, presses and removes accessors while the other keeps processing repeats. There
// is no value to compare, since the number of repeats depends on how the threads interleave; the
// test passes by running to its end.
TEST_F(ControlAccessorTest, TheRepeatSetChangesWhileTheAudioThreadWalksIt)
{
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            QV::RealTimeScope realTime;
            while (!stop.load())
                ControlAccessorManager::processRepeatAccessors(60.0f);
        });
    for (int round = 0; round < 300; ++round)
    {
        // The accessor is destroyed at the end of each round, so the call that takes it out of the
        // repeat set must come before that.
        auto accessor =
            std::make_unique<ControlAccessor>(control(kWrapping), ControlAccessor::eAccessIncrement, 0);
        accessor->setRepeat(true);
        accessor->process(1, 1);
        std::this_thread::yield();
        // Once out of the set, the audio thread no longer sees it: destroying it is safe.
        accessor->setRepeat(false);
    }
    // The flag has to be set before the join, or the loop in the thread would not end. Joining
    // here also stops the thread before TearDown shuts down the manager it calls.
    stop = true;
    audio.join();
    SUCCEED();
}

} // namespace
