// The MIDI device's parsing, ring and sending over in-process virtual ports.
#include "ab/src/vsa/VSAMidiDevice.h"
#include "platform/midi/VirtualMidi.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace QV::AB;

namespace
{

// Feeds raw MIDI bytes to the device and checks what comes out of its parser. Short messages go
// both to the event ring and to midiProc, while a finished SysEx goes to midiProc alone. The
// fixture works over virtual ports shared by the whole process, with feed as the way in and
// ringEvents as the way out. The last test uses a backend with its own thread instead, to release
// and acquire the device while input keeps coming.
std::vector<VSAEvent> g_delivered;
std::vector<std::vector<uint8_t>> g_sysEx;

void midiProc(VSAEvent& event, long, void*, void*)
{
    // Type 0 is a SysEx. Its bytes lie behind a pointer, so they are copied out here; a short
    // message carries its bytes inside the event and is copied whole.
    if (event.type == 0)
        g_sysEx.emplace_back(event.data.sysEx, event.data.sysEx + event.length);
    else
        g_delivered.push_back(event);
}

class VSAMidiDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_delivered.clear();
        g_sysEx.clear();
        plat::midi::VirtualMidi::removeAll();
        m_a = plat::midi::VirtualMidi::addSource("Pad A");
        m_b = plat::midi::VirtualMidi::addSource("Pad B");
        m_out0 = plat::midi::VirtualMidi::addDestination("Lights");
        m_out1 = plat::midi::VirtualMidi::addDestination("Synth");
        // The device gets the address of this member and not the function itself, so the member
        // has to outlive the device.
        m_proc = midiProc;
        m_device = std::make_unique<VSAMidiDevice>(kVSAMidiDevice, "MIDI", &m_proc,
                                                   std::make_unique<ForwardingSystem>());
        // The ring is attached before the device is acquired, since input may arrive from then on.
        m_device->m_eventRing = &m_ring;
        ASSERT_EQ(m_device->doAcquire(true), 0);
        for (int i = 0; i < 2; ++i)
        {
            setPort(i, false, true);
            setPort(i, true, true);
        }
    }
    void TearDown() override
    {
        // The device goes before the ports, so it closes while they still exist.
        m_device.reset();
        plat::midi::VirtualMidi::removeAll();
    }

    // The process-wide virtual ports, without owning them.
    class ForwardingSystem : public plat::midi::MidiSystem
    {
    public:
        // The device owns and destroys the forwarder, while the ports behind it live on and can be
        // inspected by the test.
        plat::midi::VirtualMidi& v() const { return plat::midi::VirtualMidi::instance(); }
        bool open(plat::midi::InputSink* sink) override { return v().open(sink); }
        void close() override { v().close(); }
        int getSourceCount() const override { return v().getSourceCount(); }
        int getDestinationCount() const override { return v().getDestinationCount(); }
        std::string getSourceName(int i) const override { return v().getSourceName(i); }
        std::string getDestinationName(int i) const override { return v().getDestinationName(i); }
        void connectSource(int i, bool c) override { v().connectSource(i, c); }
        void connectDestination(int i, bool c) override { v().connectDestination(i, c); }
        bool send(int d, const uint8_t* b, size_t n) override { return v().send(d, b, n); }
    };

    void setPort(int index, bool output, bool on)
    {
        VSAOnePort record;
        record.entry.index = index;
        record.entry.direction = output ? 1 : 0;
        record.entry.active = on ? 1 : 0;
        record.entry.enabled = on ? 1 : 0;
        ASSERT_EQ(m_device->setProperty("PortDescription", &record, sizeof record), 0);
    }

    void feed(int source, std::vector<uint8_t> bytes, uint64_t stamp = 5000)
    {
        // Delivery is finished when inject returns; the tests read the ring right after without
        // waiting.
        plat::midi::VirtualMidi::inject(source, bytes.data(), bytes.size(), stamp);
    }

    std::vector<VSAEvent> ringEvents()
    {
        std::vector<VSAEvent> events;
        while (!m_ring.empty(m_read))
        {
            events.push_back(m_ring.at(m_read));
            // The position wraps at the ring's capacity.
            m_read = (m_read + 1) % m_ring.capacity;
        }
        // Published after the copies are made, because it hands the slots back to the writer.
        m_ring.setReadPos(m_read);
        return events;
    }

    VSAEventRing m_ring;
    // Kept between calls, so each ringEvents returns just what arrived since the last one.
    int32_t m_read = 0;
    VSAMidiIOProc m_proc = nullptr;
    std::unique_ptr<VSAMidiDevice> m_device;
    int m_a = 0;
    int m_b = 0;
    int m_out0 = 0;
    int m_out1 = 0;
};

TEST_F(VSAMidiDeviceTest, ShortMessagesOfAPacketShareItsStamp)
{
    // Six bytes hold three messages: a note of three bytes, a one-byte clock and a program change
    // of two. Each length follows from its status byte.
    feed(m_b, {0x90, 0x3C, 0x64, 0xF8, 0xC5, 0x07}, 123456);
    const std::vector<VSAEvent> events = ringEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].length, 3);
    EXPECT_EQ(events[0].data.bytes[1], 0x3C);
    EXPECT_EQ(events[1].length, 1);
    EXPECT_EQ(events[1].data.bytes[0], 0xF8);
    EXPECT_EQ(events[2].length, 2);
    EXPECT_EQ(events[2].data.bytes[1], 0x07);
    for (const VSAEvent& e : events)
    {
        EXPECT_EQ(e.timeStamp, 123456u);
        EXPECT_EQ(e.port, m_b);
        EXPECT_EQ(e.type, 2);
    }
    EXPECT_EQ(g_delivered.size(), 3u);
}

TEST_F(VSAMidiDeviceTest, MalformedInputGivesOnlyItsLogLines)
{
    LogLines log;
    // The two data bytes have no status before them and give one line each; 0xF4 is an undefined
    // status and gives the third.
    feed(m_a, {0x3C, 0x64, 0xF4});
    // One byte more than the 65535 a SysEx may have.
    std::vector<uint8_t> huge(65536, 0x11);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    feed(m_a, huge);
    EXPECT_TRUE(ringEvents().empty());
    std::vector<std::string> expected{
        "  QV::MacOSXMidi: Unknown Midi message!", "  QV::MacOSXMidi: Unknown Midi message!",
        "  QV::MacOSXMidi: Unknown Midi Realtime message!", "  QV::MacOSXMidi: SysEx buffer overflow!"};
    ASSERT_EQ(log.m_lines.size(), expected.size());
    // Searches within the line, so text the logger puts around the message does not matter.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(log.m_lines[i].find(expected[i]), std::string::npos) << log.m_lines[i];
    ASSERT_EQ(g_sysEx.size(), 1u);
    // The overflow discards the collected bytes, and the closing 0xF7 then delivers a bare frame
    // of two bytes.
    EXPECT_EQ(g_sysEx[0], (std::vector<uint8_t>{0xF0, 0xF7}));
}

TEST_F(VSAMidiDeviceTest, SysExArrivesWholeAcrossPacketsUpTo65535Bytes)
{
    // The longest message that fits. The 0x22 filler stays below 0x80, so no byte in the middle
    // reads as a status.
    std::vector<uint8_t> message(65535, 0x22);
    message.front() = 0xF0;
    message.back() = 0xF7;
    feed(m_a, {message.begin(), message.begin() + 1000});
    feed(m_a, {message.begin() + 1000, message.end()});
    ASSERT_EQ(g_sysEx.size(), 1u);
    EXPECT_EQ(g_sysEx[0], message);
}

TEST_F(VSAMidiDeviceTest, OneSourcesOpenSysExNeverTakesAnothersMessages)
{
    // Left open without 0xF7, so source A is still collecting when B plays. The parser state must
    // therefore be kept per source.
    feed(m_a, {0xF0, 0x01, 0x02});
    feed(m_b, {0x90, 0x40, 0x7F});
    std::vector<VSAEvent> events = ringEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].port, m_b);
    // A status byte ends the message that lost its 0xF7 and is read as the next message.
    feed(m_a, {0x03, 0xB0, 0x07, 0x40});
    events = ringEvents();
    ASSERT_EQ(events.size(), 1u);
    // 0x03 still belonged to the open SysEx; 0xB0 ended it and began this message.
    EXPECT_EQ(events[0].data.bytes[0], 0xB0);
    // The SysEx that was cut short is dropped, not delivered in part.
    EXPECT_TRUE(g_sysEx.empty());
}

TEST_F(VSAMidiDeviceTest, AFullRingDropsAndCountsNewEvents)
{
    for (int i = 0; i < 5000; ++i)
        feed(m_a, {0x90, static_cast<uint8_t>(i % 128), 0x40}, static_cast<uint64_t>(i));
    // The ring holds 4095 unread events, so 905 of the 5000 are dropped.
    EXPECT_EQ(m_ring.getDropped(), 5000u - 4095u);
    const std::vector<VSAEvent> events = ringEvents();
    ASSERT_EQ(events.size(), 4095u);
    EXPECT_EQ(events.front().timeStamp, 0u) << "the oldest unread events are kept";
    EXPECT_EQ(events.back().timeStamp, 4094u);
}

TEST_F(VSAMidiDeviceTest, WriteEventReachesOneOrEveryActiveDestination)
{
    VSAEvent event;
    event.length = 3;
    event.port = m_out1;
    event.data.bytes[0] = 0xB0;
    event.data.bytes[1] = 0x10;
    event.data.bytes[2] = 0x7F;
    m_device->WriteEvent(&event);
    // Port -1 addresses each active destination, so Lights and Synth both get this one.
    event.port = -1;
    m_device->WriteEvent(&event);
    setPort(m_out0, true, false);
    // No destination has this number, and the event goes to the active ones as with -1. Lights was
    // switched off just before, so only Synth receives it.
    event.port = 99;
    m_device->WriteEvent(&event);
    EXPECT_EQ(plat::midi::VirtualMidi::received(m_out0).size(), 1u);
    // One sent directly, one through -1 and one through 99; Lights has just the middle one.
    ASSERT_EQ(plat::midi::VirtualMidi::received(m_out1).size(), 3u);
    EXPECT_EQ(plat::midi::VirtualMidi::received(m_out1)[0], (std::vector<uint8_t>{0xB0, 0x10, 0x7F}));
}

TEST_F(VSAMidiDeviceTest, PortDescriptionListsSourcesThenDestinations)
{
    long size = 0;
    long settable = 0;
    ASSERT_EQ(m_device->getPropertyInfo("PortDescription", &size, &settable), 0);
    EXPECT_EQ(size, 4 + 76 * 4);
    std::vector<char> record(static_cast<size_t>(size));
    ASSERT_EQ(m_device->getProperty("PortDescription", record.data(), &size), 0);
    VSAPortEntry e;
    // Two sources come first, so entry 3 is the second destination.
    std::memcpy(&e, record.data() + 4 + 76 * 3, sizeof e);
    EXPECT_STREQ(e.name, "Synth");
    EXPECT_EQ(e.direction, 1);
    EXPECT_EQ(e.active, 1);
    char name[4];
    size = sizeof name;
    ASSERT_EQ(m_device->getProperty("DeviceName", name, &size), 0);
    EXPECT_STREQ(name, "MID");
    int32_t rate = 0;
    size = 4;
    // The sample rate is a property of audio devices; the MIDI device does not know it.
    EXPECT_EQ(m_device->getProperty("SampleRate", &rate, &size), kVSAUnknownProperty);
}

// A backend as the machine's are: a receive thread of its own delivers packets from its one
// source while that source is connected, from open until close, which stops and joins it.
class ReceivingSystem : public plat::midi::MidiSystem
{
public:
    // Destroying a std::thread that is still joinable ends the program, so the destructor closes
    // too.
    ~ReceivingSystem() override { close(); }
    bool open(plat::midi::InputSink* sink) override
    {
        // close leaves the flag set. Without this reset the thread of a second open would end at
        // once.
        m_bStop.store(false);
        m_thread = std::thread(
            [this, sink]
            {
                const uint8_t note[3] = {0x90, 0x3C, 0x64};
                while (!m_bStop.load(std::memory_order_acquire))
                {
                    if (m_bConnected.load(std::memory_order_acquire))
                        sink->onPacket(0, note, sizeof note, 1);
                    std::this_thread::yield();
                }
            });
        return true;
    }
    void close() override
    {
        // Covers a close before any open and a second close, such as the destructor's after the
        // device's own.
        if (!m_thread.joinable())
            return;
        m_bStop.store(true, std::memory_order_release);
        // After the join no onPacket call can be running, so the sink may go away once close
        // returns.
        m_thread.join();
        // Cleared after the thread has ended, so the next open begins silent until a source is
        // connected again.
        m_bConnected.store(false);
    }
    int getSourceCount() const override { return 1; }
    int getDestinationCount() const override { return 1; }
    std::string getSourceName(int) const override { return "Pad"; }
    std::string getDestinationName(int) const override { return "Lights"; }
    void connectSource(int, bool c) override { m_bConnected.store(c, std::memory_order_release); }
    void connectDestination(int, bool) override {}
    bool send(int, const uint8_t*, size_t) override { return true; }

private:
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bConnected{false};
    std::thread m_thread;
};

// Raised on the backend's thread and read on the test's.
std::atomic<unsigned> g_uFlowing{0};

// The host ends while a controller plays: the device is released and acquired again with input
// arriving on the backend's thread the whole time, which must never meet the device's state
// going or coming.
TEST(VSAMidiDeviceFlowTest, ReleasedAndAcquiredAgainWhileInputArrives)
{
    VSAEventRing ring;
    // The lambda captures nothing, which lets it convert to a plain function pointer. It touches
    // nothing but the atomic count, as it runs on the receive thread.
    VSAMidiIOProc proc = [](VSAEvent&, long, void*, void*) { g_uFlowing.fetch_add(1); };
    VSAMidiDevice device(kVSAMidiDevice, "MIDI", &proc, std::make_unique<ReceivingSystem>());
    device.m_eventRing = &ring;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(device.doAcquire(true), 0);
        VSAOnePort record;
        record.entry.index = 0;
        record.entry.direction = 0;
        record.entry.active = 1;
        record.entry.enabled = 1;
        // Done anew in each round, because the backend forgets its connection on close.
        ASSERT_EQ(device.setProperty("PortDescription", &record, sizeof record), 0);
        // Counts from the present total, so input from earlier rounds cannot satisfy this one. The
        // wait below lasts at most about ten seconds.
        const unsigned until = g_uFlowing.load() + 200;
        for (int i = 0; i < 1000 && g_uFlowing.load() < until; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(g_uFlowing.load(), until) << "input flows";
        EXPECT_EQ(device.doAcquire(false), 0);
        EXPECT_FALSE(device.isAcquired());
        // Read after the release has returned; a thread still delivering would raise the count
        // during the 20 ms pause.
        const unsigned after = g_uFlowing.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(g_uFlowing.load(), after) << "no input reaches a released device";
    }
}

} // namespace
