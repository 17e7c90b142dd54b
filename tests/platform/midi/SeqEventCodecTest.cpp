// Sequencer events to MIDI bytes and back, and the arrival stamps of sequencer input.
#include "platform/midi/AlsaSeqMidi.h"
#include "platform/midi/SeqEventCodec.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using plat::midi::AlsaSeqMidi;
using plat::midi::SeqEventCodec;
using Bytes = std::vector<uint8_t>;

namespace
{

// Builds sequencer events, runs them through SeqEventCodec and compares the results with literal
// MIDI bytes, first both ways, then one direction at a time. A last table checks
// AlsaSeqMidi::arrivalStamp, called without an AlsaSeqMidi object. Events start from
// snd_seq_ev_clear, so fields a case does not set are zero and whole unions can be compared. Each
// codec test keeps one codec for its whole table, so state left by one message would show in the
// next.
snd_seq_event_t makeEvent(const std::function<void(snd_seq_event_t*)>& set)
{
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    set(&event);
    return event;
}

// Types that carry no value, such as clock or start, keep the default 0, which matches a cleared
// event.
snd_seq_event_t ofType(snd_seq_event_type_t type, int value = 0)
{
    return makeEvent(
        [&](snd_seq_event_t* e)
        {
            e->type = type;
            e->data.control.value = value;
        });
}

// Copies because std::span has no equality operator, while gtest can compare and print vectors.
Bytes bytesOf(std::span<const uint8_t> s)
{
    return {s.begin(), s.end()};
}

TEST(SeqEventCodecTest, ShortMessagesConvertBothWaysAsTheTableSays)
{
    struct Case
    {
        const char* what;
        snd_seq_event_t event;
        Bytes bytes;
    };
    // The low four status bits are the channel: 0x90 + 3 = 0x93. Pitch bend is signed in the event
    // and offset by 8192 in the bytes, low seven bits first: 0 becomes 8192, hence 0x00 0x40, and
    // 8191 becomes 16383, hence 0x7F 0x7F. Song position 300 is 2 * 128 + 44, so 44 comes before
    // 2.
    const Case cases[] = {
        {"note on", makeEvent([](auto* e) { snd_seq_ev_set_noteon(e, 3, 60, 100); }), {0x93, 60, 100}},
        // Same status twice in a row: a coder with running status would leave out the second 0x90.
        {"note on, velocity 0, stays a note on", makeEvent([](auto* e) { snd_seq_ev_set_noteon(e, 3, 60, 0); }),
         {0x93, 60, 0}},
        {"note off", makeEvent([](auto* e) { snd_seq_ev_set_noteoff(e, 0, 36, 64); }), {0x80, 36, 64}},
        {"key pressure", makeEvent([](auto* e) { snd_seq_ev_set_keypress(e, 1, 60, 33); }), {0xA1, 60, 33}},
        {"control change", makeEvent([](auto* e) { snd_seq_ev_set_controller(e, 15, 7, 127); }), {0xBF, 7, 127}},
        {"program change", makeEvent([](auto* e) { snd_seq_ev_set_pgmchange(e, 5, 7); }), {0xC5, 7}},
        {"channel pressure", makeEvent([](auto* e) { snd_seq_ev_set_chanpress(e, 2, 90); }), {0xD2, 90}},
        {"pitch bend centre", makeEvent([](auto* e) { snd_seq_ev_set_pitchbend(e, 4, 0); }), {0xE4, 0x00, 0x40}},
        {"pitch bend down", makeEvent([](auto* e) { snd_seq_ev_set_pitchbend(e, 0, -8192); }), {0xE0, 0x00, 0x00}},
        {"pitch bend up", makeEvent([](auto* e) { snd_seq_ev_set_pitchbend(e, 0, 8191); }), {0xE0, 0x7F, 0x7F}},
        {"song position", ofType(SND_SEQ_EVENT_SONGPOS, 300), {0xF2, 300 & 0x7F, 300 >> 7}},
        {"clock", ofType(SND_SEQ_EVENT_CLOCK), {0xF8}},
        {"start", ofType(SND_SEQ_EVENT_START), {0xFA}},
        {"continue", ofType(SND_SEQ_EVENT_CONTINUE), {0xFB}},
        {"stop", ofType(SND_SEQ_EVENT_STOP), {0xFC}},
    };
    SeqEventCodec codec;
    for (const Case& c : cases)
    {
        EXPECT_EQ(bytesOf(codec.toBytes(c.event)), c.bytes) << c.what;
        snd_seq_event_t back;
        // Ends the test on failure, since back starts uninitialised and the checks below would
        // read it.
        ASSERT_TRUE(codec.toEvent(c.bytes.data(), c.bytes.size(), back)) << c.what;
        EXPECT_EQ(back.type, c.event.type) << c.what;
        // Compares the whole union, bytes the message type does not use included, so toEvent must
        // leave those at zero.
        EXPECT_EQ(std::memcmp(&back.data, &c.event.data, sizeof back.data), 0) << c.what;
    }
}

TEST(SeqEventCodecTest, EventsBecomeWholeMessagesOrNothing)
{
    std::vector<uint8_t> sysEx{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    // The event holds a pointer to the bytes, not a copy, so the vector must outlive it; the
    // non-const reference keeps temporaries out.
    const auto variable = [](std::vector<uint8_t>& data)
    {
        return makeEvent([&](auto* e) { snd_seq_ev_set_sysex(e, data.size(), data.data()); });
    };
    std::vector<uint8_t> piece{0x11, 0x22, 0x33};
    struct Case
    {
        const char* what;
        snd_seq_event_t event;
        Bytes bytes;
    };
    const Case cases[] = {
        {"System Exclusive, whole", variable(sysEx), sysEx},
        {"System Exclusive, a middle piece", variable(piece), piece},
        {"14-bit controller: two control changes, each with its status",
         makeEvent(
             [](auto* e)
             {
                 // The value is 133: its upper seven bits, 1, go to controller 7 and its lower
                 // seven, 5, to controller 39.
                 snd_seq_ev_set_controller(e, 0, 7, (1 << 7) | 5);
                 // Must come after the macro, which sets the type to the plain controller event.
                 e->type = SND_SEQ_EVENT_CONTROL14;
             }),
         {0xB0, 7, 1, 0xB0, 7 + 32, 5}},
        {"subscription notice", ofType(SND_SEQ_EVENT_PORT_SUBSCRIBED), {}},
        {"echo", ofType(SND_SEQ_EVENT_ECHO), {}},
        {"System Exclusive without its data", makeEvent([](auto* e) { e->type = SND_SEQ_EVENT_SYSEX; }), {}},
    };
    SeqEventCodec codec;
    for (const Case& c : cases)
        EXPECT_EQ(bytesOf(codec.toBytes(c.event)), c.bytes) << c.what;
}

TEST(SeqEventCodecTest, OnlyWholeShortMessagesBecomeEvents)
{
    const Bytes refused[] = {
        {},                  // nothing
        {0x3C, 0x64},        // data bytes without a status
        {0x90, 60},          // cut off
        {0x90, 60, 100, 0},  // one byte too many
        {0x90, 0x90, 0x40},  // a status where data belongs
        {0xF0, 0x01, 0xF7},  // System Exclusive is never sent as a short message
        {0xF7},              // an end without a start
        {0xF4},              // undefined
        {0xFD},              // undefined real-time
    };
    SeqEventCodec codec;
    for (const Bytes& bytes : refused)
    {
        snd_seq_event_t event;
        EXPECT_FALSE(codec.toEvent(bytes.data(), bytes.size(), event)) << ::testing::PrintToString(bytes);
    }
    // A refusal leaves nothing behind: the next message converts whole.
    snd_seq_event_t event;
    // The temporary vector lives until the whole expression ends, so its data is still valid
    // during the call.
    ASSERT_TRUE(codec.toEvent(Bytes{0xB0, 1, 2}.data(), 3, event));
    EXPECT_EQ(event.type, SND_SEQ_EVENT_CONTROLLER);
    EXPECT_EQ(event.data.control.param, 1u);
    EXPECT_EQ(event.data.control.value, 2);
}

TEST(SeqEventCodecTest, ArrivalStampsAreTheQueueTimesAgeBeforeNow)
{
    constexpr int queue = 3;
    const auto stamped = [](int q, long sec, long nsec)
    {
        return makeEvent(
            [&](auto* e)
            {
                snd_seq_ev_set_noteon(e, 0, 60, 1);
                e->queue = static_cast<unsigned char>(q);
                // A cleared event counts as stamped in ticks; without this flag the seconds and
                // nanoseconds below would not be a real-time stamp.
                e->flags |= SND_SEQ_TIME_STAMP_REAL;
                e->time.time.tv_sec = static_cast<unsigned>(sec);
                e->time.time.tv_nsec = static_cast<unsigned>(nsec);
            });
    };
    // Queue time is in nanoseconds but now is in microseconds, so an age is divided by 1000 before
    // it is taken off.
    const int64_t queueNow = 10'002'500'000; // 10.0025 s
    const uint64_t now = 5'000'000;
    struct Case
    {
        const char* what;
        snd_seq_event_t event;
        int64_t queueNowNs;
        uint64_t expected;
    };
    // In the first row 10.0025 s less 10 s is 2,500,000 ns, or 2500 us, which gives 4,997,500.
    // From the third row on the answer falls back to now: 10.003 s lies ahead of the queue, 9 s is
    // 1.0025 s old and so over the limit, and -1 stands for a queue time that could not be read.
    const Case cases[] = {
        {"2.5 ms before now", stamped(queue, 10, 0), queueNow, now - 2500},
        {"just now", stamped(queue, 10, 2'500'000), queueNow, now},
        {"not stamped", makeEvent([](auto* e) { snd_seq_ev_set_noteon(e, 0, 60, 1); }), queueNow, now},
        {"stamped on another queue", stamped(queue + 1, 10, 0), queueNow, now},
        {"after the queue's time", stamped(queue, 10, 3'000'000), queueNow, now},
        {"older than a second", stamped(queue, 9, 0), queueNow, now},
        {"the queue's time unread", stamped(queue, 10, 0), -1, now},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlsaSeqMidi::arrivalStamp(c.event, queue, c.queueNowNs, now), c.expected) << c.what;
}

} // namespace
