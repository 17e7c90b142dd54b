// MIDI messages in: decoding, channels, pages, relative encoders, soft takeover, learn callbacks,
// and the pages changing while the audio thread maps messages.
#include "MidiFixture.h"

#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <thread>

using namespace miditest;
using A = ControlAccessor;
using M = ControlAccessorMidi;

namespace
{

// Three accessors share page 0, and a table of messages is sent through them. The hold accessor
// answers both note-on and note-off, so a release can arrive in either form.
TEST_F(MidiTest, NotesControlChangesAndPitchBendDecodeAsTheTableSays)
{
    add(0, kPlay, A::eAccessHold, M::eModeButton, -1, 256 + 36);
    add(0, kVolume, A::eAccessDirect, M::eModeAbsolute, -1, 7);
    add(0, kEqLow, A::eAccessDirect, M::eModeAbsolute, -1, M::kPitchBend);
    struct Step
    {
        uint8_t status, data1, data2;
        unsigned id;
        int expected;
        bool handled;
    };
    // The order matters, as values carry over from step to step: the second note-off is unhandled
    // because the one before it already released the note. In a pitch bend the second data byte
    // holds the high seven bits. 0x3F, 0x40 and 0x41 there all give the centre 64, while 0x7F
    // gives 127/128 of 127, about 126.
    const Step steps[] = {
        {0x90, 36, 100, kPlay, 1, true},                                       // note-on presses
        {0x90, 36, 0, kPlay, 0, true},                                         // velocity 0 releases
        {0x90, 36, 1, kPlay, 1, true},         {0x80, 36, 64, kPlay, 0, true}, // note-off releases
        {0x80, 36, 64, kPlay, 0, false},                                       // nothing held any more
        {0xB3, 7, 127, kVolume, 255, true},    {0xB0, 7, 0, kVolume, 0, true},
        {0xB0, 8, 127, kVolume, 0, false}, // another controller
        {0xE0, 0x7F, 0x3F, kEqLow, 64, true},  {0xE0, 0x00, 0x41, kEqLow, 64, true},
        {0xE0, 0x00, 0x7F, kEqLow, 126, true},                                 // 127 of 128
        {0xE0, 0x00, 0x40, kEqLow, 64, true},  {0xC0, 36, 0, kPlay, 0, false}, // program change: not mapped
        {0xF8, 0, 0, kPlay, 0, false},
    };
    for (const Step& s : steps)
    {
        // The message goes out once, here; the check below reads the control it left behind. For
        // an unhandled step, expected is the value from before. The int casts make the stream
        // print numbers instead of characters.
        EXPECT_EQ(send(s.status, s.data1, s.data2), s.handled)
            << std::hex << int(s.status) << " " << int(s.data2);
        EXPECT_EQ(value(s.id), s.expected) << std::hex << int(s.status) << " " << int(s.data2);
    }
}

// The two accessors toggle different decks, so their flips are counted apart. Channels count from
// zero in the low four bits of the status: 0x95 is the one message that reaches the first
// accessor. Sixteen flips are an even number, so deck 1 ends where it began.
TEST_F(MidiTest, AnAccessorOnOneMidiChannelAnswersOnlyThatChannel)
{
    add(0, kPlay, A::eAccessToggle, M::eModeButton, 5, 256 + 40, 0);
    add(0, kPlay, A::eAccessToggle, M::eModeButton, -1, 256 + 41, 1);
    for (int channel = 0; channel < 16; ++channel)
    {
        send(static_cast<uint8_t>(0x90 | channel), 40, 127);
        send(static_cast<uint8_t>(0x90 | channel), 41, 127);
    }
    EXPECT_EQ(value(kPlay, 0), 1) << "channel 5 only: one flip";
    EXPECT_EQ(value(kPlay, 1), 0) << "any channel: sixteen flips";
}

TEST_F(MidiTest, ATriggerFiresOncePerPressAndAReleaseOnlyClearsThePress)
{
    ControlAccessorMidi* trigger = add(0, kCueSet, A::eAccessTrigger, M::eModeButton, -1, 256 + 36);
    EXPECT_TRUE(send(0x90, 36, 127));
    EXPECT_EQ(value(kCueSet), 1);
    EXPECT_TRUE(trigger->isPressed());
    // Puts the control back to 0 by hand. If the release fired the trigger a second time, the
    // value would be 1 again below.
    control(kCueSet)->setValueSilent(0, 0); // the deck logic acted on it
    EXPECT_TRUE(send(0x80, 36, 0));
    EXPECT_EQ(value(kCueSet), 0);
    EXPECT_FALSE(trigger->isPressed());
}

// The same note is mapped on both pages, to deck 0 on the first and deck 1 on the second, so the
// deck that changes tells which page took the message. Without the release reaching the page left
// behind, deck 0 would stay held after the page change.
TEST_F(MidiTest, PressesActOnTheCurrentPageAndReleasesOnEveryPage)
{
    add(0, kPlay, A::eAccessHold, M::eModeButton, -1, 256 + 36, 0);
    add(1, kPlay, A::eAccessHold, M::eModeButton, -1, 256 + 36, 1);
    add(1, kVolume, A::eAccessDirect, M::eModeAbsolute, -1, 7);
    send(0x90, 36, 127);
    EXPECT_EQ(value(kPlay, 0), 1);
    EXPECT_EQ(value(kPlay, 1), 0) << "page 2 is not current";
    m_midi->setCurrentPage(1);
    send(0x80, 36, 0);
    EXPECT_EQ(value(kPlay, 0), 0) << "held on page 1, released after the page changed";
    m_midi->setCurrentPage(0);
    EXPECT_FALSE(send(0xB0, 7, 0)) << "a fader off its page is not handled";
    // 255 is the value the fixture created the control with, so the fader's 0 did not get through.
    EXPECT_EQ(value(kVolume), 255);
}

TEST_F(MidiTest, RelativeEncodersStepInControlUnitsWithTheCarriedFraction)
{
    ControlAccessorMidi* slow = add(0, kVolume, A::eAccessDirect, M::eModeOffsetBinary, -1, 20);
    // The slowest setting makes one tick worth less than one unit. The control holds integers, so
    // without the carried fraction it would not move at all.
    slow->setSensitivity(0.0f);
    control(kVolume)->setValue(0, 100);
    int firstMove = 0;
    for (int tick = 1; tick <= 20 && firstMove == 0; ++tick)
    {
        send(0xB0, 20, 0x41);
        if (value(kVolume) != 100)
            firstMove = tick;
    }
    // Twelve ticks add up to 0.967 units, still short of one; the thirteenth makes 1.048 and moves
    // the control.
    EXPECT_EQ(firstMove, 13) << "0.0806 units a tick";

    struct Case
    {
        unsigned mode;
        uint8_t data;
        float acceleration;
        int expected; // from 100, sensitivity 0.5
    };
    // Offset binary counts from 64, so 0x41 is +1 and 0x3F is -1. Two's complement uses seven
    // bits, so 0x7F is -1 and 0x40 is -64. The move is cut to whole units: nine times 8.06 is
    // about 72.5, and 100 becomes 172. Minus 64 steps would be about -516 units, hence the clamp
    // at 0.
    const Case cases[] = {
        {M::eModeOffsetBinary, 0x41, 0.0f, 108}, // +1 step: 8.06 units
        {M::eModeOffsetBinary, 0x3F, 0.0f, 92},    {M::eModeOffsetBinary, 0x40, 0.0f, 100}, // delta 0
        {M::eModeTwosComplement, 0x01, 0.0f, 108}, {M::eModeTwosComplement, 0x7F, 0.0f, 92},
        {M::eModeTwosComplement, 0x40, 0.0f, 0}, // delta -64: clamped at the minimum
        {M::eModeOffsetBinary, 0x43, 1.0f, 172}, // 3 steps at acceleration 1: 9 times one step
    };
    // A new controller number for each case, since the earlier encoders stay on the page and drive
    // the same control. Starting at 30 also keeps clear of the slow encoder on 20.
    int controller = 30;
    for (const Case& c : cases)
    {
        // The sensitivity is left as created, and a new accessor has no fraction carried over from
        // the case before.
        ControlAccessorMidi* encoder = add(0, kVolume, A::eAccessDirect, c.mode, -1, controller);
        encoder->setAcceleration(c.acceleration);
        control(kVolume)->setValue(0, 100);
        send(0xB0, static_cast<uint8_t>(controller), c.data);
        EXPECT_EQ(value(kVolume), c.expected) << "mode " << c.mode << " data " << int(c.data);
        ++controller;
    }
}

// The control's range is 0..127 like the fader's, so data bytes and control values compare
// directly. After the change to 100, the fader at 30 is noted as below; 60 and 90 stay below and
// are ignored, and 101 crosses over.
TEST_F(MidiTest, SoftTakeoverWaitsUntilTheFaderPassesTheControl)
{
    add(0, kEqLow, A::eAccessDirect, M::eModeAbsolute, -1, 10)->setSoftTakeOver(true);
    control(kEqLow)->setValue(0, 0); // where the accessor saw it last
    send(0xB0, 10, 20);
    EXPECT_EQ(value(kEqLow), 20) << "nobody else moved it: direct";
    control(kEqLow)->setValue(0, 100); // changed elsewhere
    send(0xB0, 10, 30);
    EXPECT_EQ(value(kEqLow), 100) << "the first message only decides the side";
    send(0xB0, 10, 60);
    send(0xB0, 10, 90);
    EXPECT_EQ(value(kEqLow), 100) << "still below the control";
    send(0xB0, 10, 101);
    EXPECT_EQ(value(kEqLow), 101) << "passed it: taken over";
    send(0xB0, 10, 50);
    EXPECT_EQ(value(kEqLow), 50) << "follows again";
}

// In the test above, a fader whose control nobody moved was followed at its first message. Here
// one message sent while the page is not current is enough to make it wait again. 64 puts the
// fader above the control's 0, the 0 brings it down to the control, and then 1 is applied: 1/127
// of 255 is 2.
TEST_F(MidiTest, AFaderOffItsPageLosesItsTakeoverState)
{
    add(1, kVolume, A::eAccessDirect, M::eModeAbsolute, -1, 10)->setSoftTakeOver(true);
    control(kVolume)->setValue(0, 0);
    send(0xB0, 10, 127); // page 2 not current: takeover reset
    m_midi->setCurrentPage(1);
    send(0xB0, 10, 64);
    EXPECT_EQ(value(kVolume), 0) << "side decided, not taken over";
    send(0xB0, 10, 0);
    EXPECT_EQ(value(kVolume), 0);
    send(0xB0, 10, 1);
    EXPECT_EQ(value(kVolume), 2);
}

// Edits the accessor while it is mapped and sends straight after each edit, without a
// processMidiOut in between, so the new input must count from the next message. The old controller
// must stop answering just as quickly.
TEST_F(MidiTest, AnInputChangedInPlaceAnswersAtOnce)
{
    ControlAccessorMidi* fader = add(2, kVolume, A::eAccessDirect, M::eModeAbsolute, 4, 7);
    m_midi->setCurrentPage(2);
    EXPECT_TRUE(send(0xB4, 7, 0));
    EXPECT_FALSE(send(0xB4, 8, 127));
    fader->setController(8); // learned on the audio thread, or edited in the preferences
    EXPECT_TRUE(send(0xB4, 8, 127));
    EXPECT_EQ(value(kVolume), 255);
    EXPECT_FALSE(send(0xB4, 7, 0));
    fader->setMidiChannel(-1);
    EXPECT_TRUE(send(0xB9, 8, 0));
    m_midi->processMidiOut(); // the main thread's tick takes the keys again
    // The same answers are expected after the tick as before it: controller 8 on another channel,
    // and still nothing on 7.
    EXPECT_TRUE(send(0xB1, 8, 127));
    EXPECT_FALSE(send(0xB1, 7, 127));
    fader->setMode(M::eModeLED);
    EXPECT_FALSE(send(0xB1, 8, 127)) << "an output accessor takes no input";
    EXPECT_EQ(value(kVolume), 255);
}

// Sink for learn messages. The counter is atomic because the last test has the audio thread call
// the sink; the plain fields are read only where the messages are sent from the test's own thread.
// They start at -2 because -1 is a value channels and controllers can have.
class Learn : public mapping::midi::ControlAccessorManagerMidiCallback
{
public:
    void onMidiController(int channel, int controller, bool& handled) override
    {
        m_iChannel = channel;
        m_iController = controller;
        ++m_iCalls;
        // Sets handled but does not clear it, so a true that came in stays true.
        if (m_bConsume)
            handled = true;
    }
    std::atomic<int> m_iCalls{0};
    int m_iChannel = -2;
    int m_iController = -2;
    bool m_bConsume = false;
};

// The toggle flips to 1 with the first message, stays at 1 for the consumed one and goes back to 0
// with the third. That third message comes after the sink's removal, so the call count stays at 2.
TEST_F(MidiTest, LearnCallbacksSeeEveryMessageFirstAndMayConsumeIt)
{
    add(0, kPlay, A::eAccessToggle, M::eModeButton, -1, 256 + 60);
    Learn learn;
    m_midi->addCallbackSink(&learn);
    EXPECT_TRUE(send(0x93, 60, 100));
    EXPECT_EQ(learn.m_iChannel, 3);
    EXPECT_EQ(learn.m_iController, 256 + 60);
    EXPECT_EQ(value(kPlay), 1) << "learning also operates the mapped control";
    learn.m_bConsume = true;
    EXPECT_TRUE(send(0x93, 60, 100));
    EXPECT_EQ(value(kPlay), 1) << "consumed: no accessor saw it";
    m_midi->removeCallbackSink(&learn);
    send(0x93, 60, 100);
    EXPECT_EQ(learn.m_iCalls, 2);
    EXPECT_EQ(value(kPlay), 0);
}

TEST_F(MidiTest, ControllerNamesForTheAssignmentList)
{
    struct Case
    {
        int channel;
        int controller;
        bool withChannel;
        const char* expected;
    };
    // Channels are printed from one. The octave number changes at A, as if counted by (note - 9) /
    // 12: 316 is note 60, 51 / 12 gives 4 and so C-4, while note 71 gives 62 / 12 and H-5. Note 4
    // lies below the first A and has no name. H is the German name of B.
    const Case cases[] = {
        {0, 316, true, "Note C-4 (ch1)"},     {0, 7, false, "CC 7"},
        {4, 7, true, "CC 7 (ch5)"},           {-1, 7, true, "CC 7"},
        {0, 260, false, "Note ???"},          {0, 256 + 9, false, "Note A-0"},
        {0, 256 + 69, false, "Note A-5"},     {0, 256 + 71, false, "Note H-5"},
        {15, 512, true, "Pitch Bend (ch16)"}, {0, -1, true, "-"},
    };
    for (const Case& c : cases)
    {
        String name;
        EXPECT_TRUE(
            ControlAccessorManagerMidi::getMidiControllerName(name, c.channel, c.controller, c.withChannel));
        EXPECT_EQ(std::string(static_cast<const char*>(name)), c.expected) << c.controller;
    }
    // A controller past pitch bend's 512 leaves the caller's string as it was, so a caller has to
    // start with text it can show.
    String untouched("kept");
    ControlAccessorManagerMidi::getMidiControllerName(untouched, 0, 600, true);
    EXPECT_EQ(std::string(static_cast<const char*>(untouched)), "kept");
}

// The point is the overlap: one thread maps messages without pause while the other edits pages,
// reloads the configuration and swaps callbacks. No control value is checked, as it depends on
// timing.
TEST_F(MidiTest, PagesChangeWhileTheAudioThreadMapsMessages)
{
    // i % 8 and i % 4 move together, so page p gets controllers p and p + 4, with twelve or
    // thirteen accessors to a page.
    for (int i = 0; i < 50; ++i)
        add(i % 4, kVolume, A::eAccessDirect, M::eModeAbsolute, -1, i % 8);
    QV::GP::FileTypeManager::init();
    testsupport::TempDir dir;
    const QV::GP::FileName file(QV::GP::FileName::POSIX2HFSPath(dir.path().string()) + ":DSQ3Midi.qks");
    // Saved before the second thread starts, for readConfig to load during the run. An ASSERT
    // returns from the test, which is fine here; once the thread runs, it would destroy a joinable
    // std::thread and end the process, so the loop below uses EXPECT.
    ASSERT_TRUE(m_midi->writeConfig(file, String("Disqora Test")));
    Learn learn;
    std::atomic<bool> stop{false};
    std::atomic<int> messages{0};
    std::thread audio(
        [&]
        {
            uint8_t value = 0;
            while (!stop.load())
            {
                // value wraps after 255, and the mask keeps the data byte within MIDI's seven
                // bits.
                for (uint8_t cc = 0; cc < 8; ++cc)
                    send(0xB0, cc, value++ & 0x7F);
                ++messages;
            }
        });
    // A round adds one accessor, duplicates one and deletes one, so its page grows by one. Even a
    // page just reset therefore has an accessor left when the last one is looked up by count minus
    // one.
    for (int round = 0; round < 200; ++round)
    {
        const int page = round % 4;
        m_midi->addAccessor(page, control(kVolume), A::eAccessDirect, 0);
        m_midi->duplicateAccessor(page, 0);
        m_midi->deleteAccessor(page, 0);
        m_midi->getMidiAccessor(page, m_midi->getAccessors(page) - 1)->setRepeat(round % 2 == 0);
        // Resets come in rounds 0, 50, 100 and 150 and hit pages 1, 3, 1 and 3; the file is read
        // back in rounds 20, 60, 100, 140 and 180. Round 100 does both.
        if (round % 50 == 0)
            m_midi->resetPage((page + 1) % 4);
        if (round % 40 == 20)
            EXPECT_TRUE(m_midi->readConfig(file));
        m_midi->addCallbackSink(&learn);
        m_midi->removeCallbackSink(&learn);
    }
    stop = true;
    // Joined before learn, the flags and the temporary folder go, as the thread uses the test's
    // locals by reference.
    audio.join();
    EXPECT_GT(messages.load(), 0);
    QV::GP::FileTypeManager::deInit();
}

} // namespace
