/*
 * Checks how a control keeps one value per channel, marks changes in a dirty mask per channel and
 * hands them to sinks in separate passes. The usual path is to construct a control, clear its
 * starting bits, register a sink, change a value, run a pass, and compare the recorded calls with
 * the bits left over. Setting a value calls no sink; the pass does that and clears the bits it was
 * given. The manager tests cover lookup by ID, bulk passes and destruction order. The focused deck
 * is static state shared by all controls, so a test that changes it must put it back.
 */
#include "controls/Control.h"
#include "controls/ControlManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// Records every call it gets, in order.
class RecordingSink : public ControlSink
{
public:
    void onControlValueChanged(Control* control, int channel) override
    {
        calls.emplace_back(control->getID(), channel);
    }
    // Runs while the control is being destroyed, so the ID must still be readable at that point.
    void onControlDestroyed(Control* control) override { destroyed.push_back(control->getID()); }

    // Pairs of control ID and channel. The ID is stored instead of the pointer so that the record
    // can still be read once the control is gone.
    std::vector<std::pair<unsigned, int>> calls;
    std::vector<unsigned> destroyed;
};

class ControlTest : public ::testing::Test
{
protected:
    // The focused deck is static and outlives a test. It is reset before, against values left by
    // other tests, and after, because the manager tests do not use this fixture and expect to
    // start at deck 0.
    void SetUp() override { Control::s_iFocusedDeck = 0; }
    void TearDown() override { Control::s_iFocusedDeck = 0; }
};

TEST_F(ControlTest, NewControlStartsAtDefaultWithEveryConsumerDirty)
{
    // The last three numbers are minimum, maximum and default. The display range is not set here
    // and falls back on 0 to 255.
    Control control(L"EQ Low", 301, 4, Control::eKindContinuous, 0, 255, 128);
    for (unsigned channel = 0; channel < 4; ++channel)
    {
        EXPECT_EQ(control.getValue(channel), 128);
        // 0x700f is seven bits: the low four, and bits 12 to 14 for the three sink classes. They
        // all start set, so each consumer's first check reports a change.
        EXPECT_EQ(control.getDirtyMask(channel), 0x700fu);
    }
    EXPECT_FLOAT_EQ(control.getDisplayLow(), 0.0f);
    EXPECT_FLOAT_EQ(control.getDisplayHigh(), 255.0f);
    EXPECT_FLOAT_EQ(control.getDisplayStep(), 0.01f);
    EXPECT_TRUE(control.getDisplayFormat() == L"%5.1f");
    EXPECT_FALSE(control.hasCustomStep());
}

TEST_F(ControlTest, OnlyADifferentValueMarksEveryConsumer)
{
    Control control(L"Master Volume", 6, 1, Control::eKindContinuous, 0, 255, 191);
    // Clearing first is needed: a new control is dirty, so the mask would read 0x700f whether or
    // not writing the equal value 191 had marked anything.
    EXPECT_TRUE(control.testAndClearDirty(0, Control::eDirtyAll));
    control.setValue(0, 191);
    EXPECT_EQ(control.getDirtyMask(0), 0u);

    control.setValue(0, 200);
    EXPECT_EQ(control.getDirtyMask(0), 0x700fu);
    // The GUI has seen it; a second change marks all seven bits again.
    EXPECT_TRUE(control.testAndClearDirty(0, Control::eDirtyGUI));
    // False, because the query above cleared the bit. The other six are still set, so the next
    // change shows that the GUI bit comes back as well.
    EXPECT_FALSE(control.testAndClearDirty(0, Control::eDirtyGUI));
    control.setValue(0, 201);
    EXPECT_EQ(control.getDirtyMask(0), 0x700fu);

    // A trigger is re-armed silently.
    control.testAndClearDirty(0, Control::eDirtyAll);
    // The value drops from 201 to 0 and the mask stays 0: a silent write stores without telling
    // any consumer.
    control.setValueSilent(0, 0);
    EXPECT_EQ(control.getValue(0), 0);
    EXPECT_EQ(control.getDirtyMask(0), 0u);
}

// The result is minimum + x * (maximum - minimum), with halves rounded to the even neighbour. For
// 0..5 at 0.5 that is 2.5, which gives 2 where rounding halves up would give 3. For 0..255 it is
// 127.5, which gives 128 under both rules, so the 0..5 case is the one that tells them apart.
TEST_F(ControlTest, NormalisedValuesRoundTiesToEven)
{
    struct Case
    {
        int minimum, maximum;
        float x;
        int expected;
    } cases[] = {
        {0, 255, 0.5f, 128}, {-128, 128, 0.5f, 0}, {0, 256, 0.25f, 64}, {0, 5, 0.5f, 2}, {0, 255, 1.0f, 255}};
    for (const Case& c : cases)
    {
        Control control(L"c", 1, 1, Control::eKindContinuous, c.minimum, c.maximum, c.minimum);
        control.setNormValue(0, c.x);
        EXPECT_EQ(control.getValue(0), c.expected) << c.minimum << ".." << c.maximum << " at " << c.x;
    }
    Control control(L"c", 1, 1, Control::eKindContinuous, -128, 128, 64);
    // The inverse mapping: (64 + 128) / (128 + 128) = 192 / 256 = 0.75.
    EXPECT_FLOAT_EQ(control.getNormValue(0), 0.75f);
}

TEST_F(ControlTest, ValueStringScalesIntoTheDisplayRange)
{
    Control control(L"Master Volume", 6, 1, Control::eKindContinuous, 0, 255, 191);
    control.initDisplayValue(0.0f, 100.0f, 0.1f, L"%5.1f");
    String text;
    control.getValueString(0, text);
    // 191 / 255 * 100 = 74.90, printed with one decimal and padded to five characters, hence the
    // leading blank.
    EXPECT_STREQ(static_cast<const char*>(text), " 74.9");

    Control tempo(L"Deck Tempo", 123, 4, Control::eKindContinuous, 0, 4096, 2048);
    tempo.initDisplayValue(-50.0f, 50.0f, 0.01f, L"%+6.2f%%");
    // 2048 is half of 4096, so the shown value is -50 + 0.5 * 100 = 0. The format forces the sign,
    // pads +0.00 to six characters and adds a percent sign. Channel 2 was not written and still
    // holds the default.
    tempo.getValueString(2, text);
    EXPECT_STREQ(static_cast<const char*>(text), " +0.00%");

    // An empty format gives empty text. The string still holds the tempo from the call above, so
    // this also shows that the output is replaced, not left alone.
    tempo.initDisplayValue(-50.0f, 50.0f, 0.01f, L"");
    tempo.getValueString(0, text);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(ControlTest, SinkFlagsMapClassesToTheirDirtyBits)
{
    // Each class bit moves up by twelve places to reach its dirty bit: 1 << 12 = 0x1000.
    EXPECT_EQ(Control::translateToSinkFlags(1), 0x1000u);
    EXPECT_EQ(Control::translateToSinkFlags(2), 0x2000u);
    EXPECT_EQ(Control::translateToSinkFlags(4), 0x4000u);
    // 8 and 0x100 lie outside the three classes and are dropped, so the result is that of 7 alone.
    EXPECT_EQ(Control::translateToSinkFlags(7 | 8 | 0x100), 0x7000u);
}

// A control keeps one registration per sink, so adding the same sink again replaces its class and
// channel. Registering for a single channel also sets the class's bit there, so that the next pass
// gives the newcomer the current value.
TEST_F(ControlTest, SecondRegistrationReplacesTheFirstAndMarksItsChannel)
{
    RecordingSink sink; // outlives the control, as sinks must
    Control control(L"Deck Gain", 117, 4, Control::eKindContinuous, 0, 255, 128);
    for (unsigned channel = 0; channel < 4; ++channel)
        control.testAndClearDirty(channel, Control::eDirtyAll);

    control.addCallbackSink(&sink, 1, Control::kAllChannels);
    for (unsigned channel = 0; channel < 4; ++channel)
        EXPECT_EQ(control.getDirtyMask(channel), 0u) << "an all-deck sink gets no first call";

    control.addCallbackSink(&sink, 2, 0);
    EXPECT_EQ(control.getSinkCount(), 1u);
    EXPECT_EQ(control.getDirtyMask(0), 0x2000u);
    // Bit 0x2000 is not among the flags of this pass, so it stays set for the class 2 pass below.
    control.processSinks(1, 0x1000);
    EXPECT_TRUE(sink.calls.empty()) << "the class-1 registration is gone";
    control.processSinks(2, 0x2000);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].second, 0);
}

TEST_F(ControlTest, PassesDeliverOncePerChannelAndClearTheBitsEvenWithoutAMatch)
{
    RecordingSink deckB;
    RecordingSink everyDeck;
    Control control(L"EQ Mid", 302, 4, Control::eKindContinuous, 0, 255, 128);
    control.addCallbackSink(&deckB, 1, 1);
    control.addCallbackSink(&everyDeck, 1, Control::kAllChannels);

    // Several changes between passes collapse into one call per channel.
    control.setValue(1, 10);
    control.setValue(1, 11);
    // The first argument picks sinks by class, the second names the dirty bits to test and clear.
    // The two must belong together, as translateToSinkFlags pairs them: class 1 with 0x1000.
    control.processSinks(1, 0x1000);
    EXPECT_EQ(deckB.calls.size(), 1u);
    EXPECT_EQ(everyDeck.calls.size(), 4u) << "every channel starts dirty";
    for (unsigned channel = 0; channel < 4; ++channel)
        EXPECT_EQ(control.getDirtyMask(channel) & 0x1000u, 0u);

    // A pass of a class nobody registered still clears its bits.
    control.processSinks(2, 0x2000);
    // Clearing does not depend on finding a receiver. A sink registered afterwards for all
    // channels would not hear of these earlier changes, since such a registration marks nothing.
    for (unsigned channel = 0; channel < 4; ++channel)
        EXPECT_EQ(control.getDirtyMask(channel) & 0x2000u, 0u);
    EXPECT_EQ(deckB.calls.size(), 1u);

    // Without sinks nothing is cleared.
    Control lonely(L"Booth Mute", 26, 1, Control::eKindToggle, 0, 1, 0);
    // With an empty sink list the pass leaves the mask whole, so the class 1 bit is still set
    // afterwards.
    lonely.processSinks(1, 0x1000);
    EXPECT_EQ(lonely.getDirtyMask(0), 0x700fu);

    RecordingSink stranger;
    // Removing a sink that was not registered does nothing, and both real registrations stay.
    control.removeCallbackSink(&stranger);
    EXPECT_EQ(control.getSinkCount(), 2u);
}

// kFocusedChannel is resolved against s_iFocusedDeck when it is used, not turned into a fixed
// channel at registration. The sink is added while deck 2 has the focus and follows to deck 3
// without being added again.
TEST_F(ControlTest, FocusedDeckSinkFollowsTheFocus)
{
    RecordingSink sink;
    RecordingSink deckA;
    Control control(L"Deck Loop Length", 2196, 4, Control::eKindStepped, 0, 32768, 32);
    for (unsigned channel = 0; channel < 4; ++channel)
        control.testAndClearDirty(channel, Control::eDirtyAll);
    Control::s_iFocusedDeck = 2;
    control.addCallbackSink(&sink, 1, Control::kFocusedChannel);
    control.addCallbackSink(&deckA, 1, 0);
    // Registering marks the deck that has the focus at that moment, and just the bit of the sink's
    // own class.
    EXPECT_EQ(control.getDirtyMask(2), 0x1000u);
    control.processSinks(1, 0x1000);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].second, 2);

    Control::s_iFocusedDeck = 3;
    control.setValue(2, 64);
    control.setValue(3, 64);
    sink.calls.clear();
    control.processSinks(1, 0x1000);
    // Decks 2 and 3 were both written, but the sink is called for deck 3 alone.
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].second, 3);

    sink.calls.clear();
    deckA.calls.clear();
    // The focus pass does not look at dirty bits: the class 1 bit of channel 3 was cleared just
    // before, yet the sink is called with the new deck. Sinks on a fixed channel are skipped.
    control.processSinksFocusChange();
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].second, 3);
    EXPECT_TRUE(deckA.calls.empty());
    // The mask is 0x600f here: setValue set all seven bits and the class 1 pass took one of them.
    EXPECT_EQ(control.getDirtyMask(3), 0x700fu & ~0x1000u) << "the focus pass leaves the masks alone";
}

TEST_F(ControlTest, DestroyedControlTellsItsSinks)
{
    RecordingSink sink;
    {
        // Lives in an inner scope so that the control is destroyed while the sink still exists to
        // record it.
        auto control = std::make_unique<Control>(L"Master Limiter", 7, 1, Control::eKindToggle, 0, 1, 1);
        control->addCallbackSink(&sink, 1, 0);
    }
    EXPECT_EQ(sink.destroyed, std::vector<unsigned>{7});
}

// A sink whose call takes other sinks of the same control away, as closing a form from inside a
// control's reaction does: the sinks after it in the pass (one array, so their order is known)
// are not called once they are gone, and the next pass runs on without them.
TEST_F(ControlTest, SinksRemovedDuringAPassAreNotCalledAgain)
{
    struct Form : ControlSink
    {
        Control* control = nullptr;
        std::vector<Form*> closes;
        bool gone = false;
        int calls = 0;
        int callsWhileGone = 0;
        void onControlValueChanged(Control*, int) override
        {
            ++calls;
            if (gone)
                ++callsWhileGone;
            for (Form* other : closes)
            {
                // Changes the sink list while the control is still going through it. The gone flag
                // is set after the removal, so a call that came earlier is not counted as late.
                control->removeCallbackSink(other);
                other->gone = true;
            }
            // Emptied after the loop, because clearing the vector inside it would invalidate the
            // iteration. Later passes then close nothing more.
            closes.clear();
        }
    };
    Control control(L"EQ Mode", 31, 1, Control::eKindWrapping, 0, 3, 0);
    Form forms[4];
    for (Form& form : forms)
    {
        form.control = &control;
        control.addCallbackSink(&form, 2, 0);
    }
    // Form 0 closes its neighbour and the last form. Form 2 lies between them and must still get
    // its call in the same pass.
    forms[0].closes = {&forms[1], &forms[3]};
    control.setValue(0, 3);
    control.processSinks(2, Control::eDirtySinkClass2);
    control.setValue(0, 1);
    control.processSinks(2, Control::eDirtySinkClass2);
    EXPECT_EQ(forms[1].callsWhileGone + forms[3].callsWhileGone, 0);
    // There is one change before each of the two passes, so a form that stays registered gets
    // exactly two calls.
    EXPECT_EQ(forms[0].calls, 2);
    EXPECT_EQ(forms[2].calls, 2);
    EXPECT_EQ(control.getSinkCount(), 2u);
}

// Reads the value when called, as the forms do.
class LatestValueSink : public ControlSink
{
public:
    void onControlValueChanged(Control* control, int channel) override
    {
        // The call carries no value, so the sink fetches the newest one, which may have been
        // written after the change that set the bit.
        latest = control->getValue(channel);
    }
    // Outside the control's range of 0 to 100000, so it shows when no call came.
    int latest = -1;
};

// For the last value to arrive, a pass must clear the dirty bit before the sink reads the value. A
// write that lands in between then sets the bit again for the next pass; if the bit were cleared
// after the read, that write would be lost.
TEST_F(ControlTest, PassesWhileAnotherThreadWritesEndOnTheLastValue)
{
    LatestValueSink sink;
    Control control(L"Deck Pitch Bend", 5, 4, Control::eKindCentred, 0, 100000, 0);
    control.addCallbackSink(&sink, 1, 2);
    constexpr int kLast = 20000;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int value = 1; value <= kLast; ++value)
                control.setValue(2, value);
            done = true;
        });
    while (!done)
        control.processSinks(1, 0x1000);
    audio.join();
    // The last write may land after the loop's final pass has gone over channel 2. Once the thread
    // is joined nobody writes any more, so this pass either delivers 20000 or finds it already
    // delivered.
    control.processSinks(1, 0x1000);
    EXPECT_EQ(sink.latest, kLast);
}

// IDs below 0x3000 are found through a table and those from 0x3000 on through a map, so 0x2fff and
// 0x3000 test both sides of the limit. createControl returns the index in creation order, not the
// ID.
TEST(ControlManagerTest, FindsControlsThroughTheTableAndTheMap)
{
    ControlManager manager;
    EXPECT_EQ(manager.createControl(L"Table", 0x2fff, 1, Control::eKindToggle, 0, 1, 0), 0u);
    EXPECT_EQ(manager.createControl(L"Map", 0x3000, 1, Control::eKindToggle, 0, 1, 0), 1u);
    EXPECT_EQ(manager.createControl(L"Zero", 0, 1, Control::eKindToggle, 0, 1, 0), 2u);
    EXPECT_TRUE(manager.getControlByID(0x2fff)->getName() == L"Table");
    EXPECT_TRUE(manager.getControlByID(0x3000)->getName() == L"Map");
    EXPECT_TRUE(manager.getControlByID(0)->getName() == L"Zero");
    // 0 is an ordinary ID, but an unused one gives null on either path. The largest unsigned value
    // must not end up as a table index.
    EXPECT_EQ(manager.getControlByID(1), nullptr);
    EXPECT_EQ(manager.getControlByID(0x3001), nullptr);
    EXPECT_EQ(manager.getControlByID(0xffffffffu), nullptr);
    EXPECT_EQ(manager.getControls(), 3);
}

// A later control overwrites the table slot, while the map keeps the first entry for an ID. 8195 +
// 0x1000 = 12291 = 0x3003, which lies above the limit of 0x3000 and so goes to the map.
TEST(ControlManagerTest, DuplicateIdsKeepTheLaterBelowTheTableLimitAndTheEarlierAbove)
{
    RecordingSink sink;
    ControlManager manager;
    manager.createControl(L"first low", 5, 1, Control::eKindToggle, 0, 1, 0);
    manager.createControl(L"second low", 5, 1, Control::eKindToggle, 0, 1, 0);
    manager.createControl(L"first high", 8195 + 0x1000, 1, Control::eKindToggle, 0, 1, 0);
    manager.createControl(L"second high", 8195 + 0x1000, 1, Control::eKindToggle, 0, 1, 0);
    EXPECT_TRUE(manager.getControlByID(5)->getName() == L"second low");
    EXPECT_TRUE(manager.getControlByID(8195 + 0x1000)->getName() == L"first high");
    // Lookup by ID reaches one control of each pair, but all four are kept and counted. The hidden
    // ones can be reached by index.
    ASSERT_EQ(manager.getControls(), 4);

    // Both duplicates are visited by the bulk passes.
    for (int i = 0; i < manager.getControls(); ++i)
        manager.getControlIndex(static_cast<unsigned>(i))->addCallbackSink(&sink, 1, 0);
    manager.processControlSinks(1, 0x1000);
    EXPECT_EQ(sink.calls.size(), 4u);

    // Takes the sink off the controls that getControlByID no longer finds, too.
    manager.removeCallbackSinks(&sink);
    for (int i = 0; i < manager.getControls(); ++i)
        EXPECT_EQ(manager.getControlIndex(static_cast<unsigned>(i))->getSinkCount(), 0u);
}

TEST(ControlManagerTest, DestroysControlsLastCreatedFirst)
{
    RecordingSink sink;
    {
        // The manager owns its controls, so the end of this scope destroys them while the sink is
        // still there to record the order.
        ControlManager manager;
        manager.processControlSinks(1, 0x1000); // nothing to do without controls
        for (unsigned id : {10u, 20u, 30u})
        {
            manager.createControl(L"c", id, 1, Control::eKindToggle, 0, 1, 0);
            manager.getControlByID(id)->addCallbackSink(&sink, 1, 0);
        }
    }
    EXPECT_EQ(sink.destroyed, (std::vector<unsigned>{30, 20, 10}));
}

TEST(ControlManagerTest, FocusChangePassReachesEveryControl)
{
    RecordingSink sink;
    ControlManager manager;
    for (unsigned id : {1u, 2u})
    {
        manager.createControl(L"c", id, 4, Control::eKindContinuous, 0, 255, 0);
        manager.getControlByID(id)->addCallbackSink(&sink, 2, Control::kFocusedChannel);
    }
    Control::s_iFocusedDeck = 1;
    manager.processControlSinksFocusChange();
    // There is no fixture here to reset the focus, so the test does it. The calls are already
    // recorded, so the check can follow.
    Control::s_iFocusedDeck = 0;
    EXPECT_EQ(sink.calls, (std::vector<std::pair<unsigned, int>>{{1, 1}, {2, 1}}));
}

} // namespace
