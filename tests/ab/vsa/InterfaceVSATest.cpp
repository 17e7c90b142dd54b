// The host interface over the device layer with the Null device and virtual MIDI ports: stored
// setups, refusals, and the audio procedure driven cycle by cycle.
#include "ab/src/OSCPortLink.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "ab/src/vsa/VSA.h"
#include "foundation/RealTimeScope.h"
#include "gp/src/Registry.h"
#include "platform/midi/VirtualMidi.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace QV::AB;
using QV::GP::Registry;

namespace
{

// Mono buses; writes 0.25 everywhere and keeps the MIDI positions of each pass.
class Client : public IInstrument
{
public:
    // Reserves room up front because processAudio runs inside a real-time scope and push_back must
    // not allocate there. 64 events is the limit for one test.
    explicit Client(InterfaceBase* host) : IInstrument(host, 1) { m_positions.reserve(64); }
    void processAudio() override
    {
        for (uint32_t b = 0; b < m_outputBlocks.m_uNumBlocks; ++b)
        {
            auto& block = *m_outputBlocks.m_ppBlocks[b];
            for (uint32_t c = 0; c < block.m_uNumChannels; ++c)
                std::fill_n(block.m_ppChannels[c], m_outputBlocks.m_uNumFrames, 0.25f);
        }
        BufferedEvent* cursor = nullptr;
        int position = 0;
        Event event;
        // Stays at a position while it yields events, then moves to the next one; -1 means there
        // is none left.
        while (position != -1)
        {
            int next = -1;
            if (m_pInterface->getEventBuffer().getNextEvent(cursor, position, &event, &next))
                m_positions.push_back(event.m_uPosition);
            else
                position = next;
        }
        ++m_passes;
    }
    void onIOConfigChanged() override {}
    void onIOStateChanged() override {}
    void onSampleRateChanged(unsigned int) override {}
    // The base fills in the properties, then the arrangement is set to mono, so that each channel
    // is a bus of its own.
    bool getInputBusProperties(unsigned int bus, BusProperties& p) const override
    {
        IInstrument::getInputBusProperties(bus, p);
        p.m_iArrangement = 1;
        return true;
    }
    bool getOutputBusProperties(unsigned int bus, BusProperties& p) const override
    {
        IInstrument::getOutputBusProperties(bus, p);
        p.m_iArrangement = 1;
        return true;
    }
    std::vector<uint32_t> m_positions;
    int m_passes = 0;
};

class Host : public InterfaceVSA
{
public:
    // The client is in place before init is called, as the host is built around it.
    Host() : InterfaceVSA(2, 2) { setInstrument(std::make_unique<Client>(this)); }
    // Shuts down while this class is still whole, before the base destructors start.
    ~Host() override { deInit(); }
    Client& client() { return *static_cast<Client*>(getInstrument()); }
    void holdIO() { enterIOConfig(); }
    void releaseIO() { leaveIOConfig(); }
};

class InterfaceVSATest : public ::testing::Test
{
protected:
    // Starts from an empty registry, so no setup stored by an earlier test is picked up. The
    // virtual ports are added before the host's init so that it finds them.
    void SetUp() override
    {
        Registry::removeAll(Registry::eSetUser);
        plat::midi::VirtualMidi::removeAll();
        for (int i = 0; i < 4; ++i)
            plat::midi::VirtualMidi::addSource("In " + std::to_string(i));
        for (int i = 0; i < 6; ++i)
            plat::midi::VirtualMidi::addDestination("Out " + std::to_string(i));
        m_host = std::make_unique<Host>();
        ASSERT_TRUE(m_host->init());
        // at() throws if the list is empty, which fails the test here and not at some later use of
        // the id.
        m_dev = m_host->m_vAudioDeviceIDs.at(0);
        // Only the process's first interface takes the MIDI device by itself.
        if (m_host->m_lMidiDeviceID == -1)
        {
            m_host->m_lMidiDeviceID = static_cast<int32_t>(m_host->m_vMidiDeviceIDs.at(0));
            ASSERT_EQ(VSAAcquire(m_host->m_lMidiDeviceID, 1), 0);
        }
    }
    void TearDown() override
    {
        // The host goes before the ports it may still have open.
        m_host.reset();
        plat::midi::VirtualMidi::removeAll();
    }

    // Acquires the device, then sets its rate and routes output channels 0 and 1 to ports 0 and 1.
    // The bus states are applied last because they follow from the routing. A failed assertion
    // leaves this helper, not the test that called it.
    void open()
    {
        ASSERT_TRUE(m_host->doAcquire(m_dev, true));
        m_host->setSampleRate(m_dev, 48000);
        int outputs[2] = {0, 1};
        m_host->enablePorts(m_dev, outputs, 2, true);
        m_host->applyOutputBusStates();
    }

    // One cycle of the audio procedure over the host's own stream.
    void cycle(unsigned int frames, VSAEventRing* ring)
    {
        // Filled with -1 so that silence written by the procedure can be told from a buffer it
        // never touched.
        m_out.assign(2, std::vector<float>(frames, -1.0f));
        float* buffers[2] = {m_out[0].data(), m_out[1].data()};
        int32_t ports[2] = {0, 1};
        VSAIOStream stream;
        stream.numFrames = static_cast<int32_t>(frames);
        stream.out.numChannels = 2;
        stream.out.buffers = buffers;
        stream.out.portIndex = ports;
        stream.events = ring;
        // Starts after the buffers are allocated and lasts to the end of the call, so it covers
        // the whole audio procedure.
        QV::RealTimeScope realTime;
        InterfaceVSA::VSA_IOProc(&stream, m_dev, m_host.get(), m_host.get());
    }

    std::unique_ptr<Host> m_host;
    long m_dev = -1;
    std::vector<std::vector<float>> m_out;
};

TEST_F(InterfaceVSATest, ASetupIsStoredUnderItsKeysAndRestored)
{
    open();
    // Switches on input port 3 alone; the last argument, false, selects inputs.
    int midiIn[4] = {0, 0, 0, 1};
    m_host->enableMidiPorts(m_host->m_lMidiDeviceID, midiIn, 4, false);
    // With nothing stored this yields the single setup "Default", which storeSetup then writes
    // under.
    m_host->collectSetupFlavours();
    ASSERT_EQ(m_host->getNumSetups(), 1);
    EXPECT_EQ(m_host->getSetupFlavour(0), "Default");
    m_host->storeSetup();

    int count = 0;
    std::string text;
    EXPECT_TRUE(Registry::get("AB Setups", 0, count));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(Registry::get("AB Setup Current", std::string(), text));
    EXPECT_EQ(text, "Default");
    EXPECT_TRUE(Registry::get("AB Setup 1", std::string(), text));
    EXPECT_EQ(text, "Default");
    EXPECT_TRUE(Registry::get("AB AudioDevice", std::string(), text));
    EXPECT_EQ(text, "Null");
    // A value that is neither the default nor a valid channel, so the reads below must really
    // replace it.
    int v = -5;
    EXPECT_TRUE(Registry::get("AB OutputChannel 1", -1, v));
    EXPECT_EQ(v, 1);
    // Channel 2 is not routed, so it has no key at all; get returns whether a value is stored.
    EXPECT_FALSE(Registry::get("AB OutputChannel 2", -1, v));
    EXPECT_TRUE(Registry::get("AB MidiInPort 3", 0, v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(Registry::get("AB SampleRate", 0, v));
    EXPECT_EQ(v, 48000);

    ASSERT_TRUE(m_host->createNewConfiguration("Studio", false));
    m_host->storeSetup();
    // The default setup's keys carry no name, as in "AB AudioDevice"; the others put theirs in
    // between. The new setup is the current one straight after its creation, so storeSetup wrote
    // under "Studio".
    EXPECT_TRUE(Registry::get("AB Studio AudioDevice", std::string(), text));

    // Going back to the first setup must bring back its routing, its MIDI port and its device. It
    // must also leave no mute behind, and the device must be ready to run.
    ASSERT_TRUE(m_host->changeConfig(0));
    EXPECT_EQ(m_host->m_aiOutputChannelMap[1], 1);
    EXPECT_EQ(m_host->m_aiOutputChannelMap[2], -1);
    EXPECT_EQ(m_host->m_aiMidiInPorts[3], 1);
    EXPECT_NE(m_host->m_lAudioDeviceID, -1);
    EXPECT_EQ(m_host->getMuteCount(), 0);
    EXPECT_EQ(VSAIsPrimed(m_host->m_lAudioDeviceID), 1);
}

TEST_F(InterfaceVSATest, OversizedRequestsAreRefusedWithALogLine)
{
    // Made before open so that it catches everything logged from here on; a stray line would upset
    // the count of four below.
    LogLines log;
    open();
    std::vector<int> map(33, 0);
    // The map is all zeros, so if even part of it were applied, channel 1 would read 0 and not 1.
    m_host->enablePorts(m_dev, map.data(), 33, true);
    EXPECT_EQ(m_host->m_aiOutputChannelMap[1], 1) << "the refused routing changed nothing";
    m_host->collectSetupFlavours();
    // "Default" takes one place, so 15 more fill the table of 16 and the next one is refused.
    for (int i = 1; i < 16; ++i)
        EXPECT_TRUE(m_host->createNewConfiguration("Setup " + std::to_string(i), false));
    EXPECT_FALSE(m_host->createNewConfiguration("One too many", false));
    EXPECT_EQ(m_host->getNumSetups(), 16);
    // The table is full by now, yet the log speaks of the length: the name is checked before the
    // free space.
    EXPECT_FALSE(m_host->createNewConfiguration(std::string(300, 'x'), false));
    {
        // 40 inputs are cut to 32 and logged, and the object stays usable.
        InterfaceVSA wide(40, 2);
        EXPECT_EQ(wide.getNumInputChannels(), 32u);
    }
    ASSERT_EQ(log.m_lines.size(), 4u);
    EXPECT_NE(log.m_lines[0].find("at most 32"), std::string::npos) << log.m_lines[0];
    EXPECT_NE(log.m_lines[1].find("16 setups"), std::string::npos) << log.m_lines[1];
    EXPECT_NE(log.m_lines[2].find("1 to 200 bytes"), std::string::npos) << log.m_lines[2];
    EXPECT_NE(log.m_lines[3].find("more than 32 channels"), std::string::npos) << log.m_lines[3];
}

TEST_F(InterfaceVSATest, TooManyStoredSetupsAreReadUpToTheTable)
{
    LogLines log;
    // The count and the names are written straight into the registry, as storing through the host
    // stops at 16.
    Registry::set("AB Setups", 20);
    for (int i = 1; i <= 20; ++i)
        Registry::set(("AB Setup " + std::to_string(i)).c_str(), std::string("S") + std::to_string(i));
    m_host->collectSetupFlavours();
    EXPECT_EQ(m_host->getNumSetups(), 16);
    // One line for the whole surplus, not one for each of the four setups left out.
    EXPECT_EQ(log.m_lines.size(), 1u);
}

TEST_F(InterfaceVSATest, ACycleNeverWaitsForAConfiguringThread)
{
    open();
    // 1 means the configuration is held, 2 that it may be released. The hold is taken on a second
    // thread, so the cycle meets it from outside.
    std::atomic<int> stage{0};
    std::thread configuring(
        [&]
        {
            m_host->holdIO();
            stage = 1;
            while (stage.load() != 2)
                std::this_thread::yield();
            m_host->releaseIO();
        });
    while (stage.load() != 1)
        std::this_thread::yield();
    // Runs while the hold is certain. If the cycle waited for it, the test would hang, because the
    // release is allowed only after this call returns.
    cycle(256, nullptr);
    stage = 2;
    configuring.join();
    EXPECT_EQ(m_host->client().m_passes, 0);
    EXPECT_EQ(m_out[0][0], 0.0f) << "silence, not a wait";
    // The hold is gone once the thread has been joined, so the same call now reaches the client.
    cycle(256, nullptr);
    EXPECT_EQ(m_host->client().m_passes, 1);
    EXPECT_EQ(m_out[1][255], 0.25f);
    m_host->doMute(true);
    cycle(256, nullptr);
    EXPECT_EQ(m_out[0][0], 0.0f);
    EXPECT_EQ(m_host->client().m_passes, 1);
}

TEST_F(InterfaceVSATest, MidiLandsAtItsFrameInLongCycles)
{
    open();
    VSAEventRing ring;
    const uint64_t now = 10000000;
    // 8,192 frames at 48 kHz last 170,666 microseconds; events land one cycle after arrival.
    const uint64_t start = now - 170666;
    // Counted from the cycle's start, 150,000 us × 48,000 / 1,000,000 is frame 7,200, and 170,000
    // us is frame 8,160. 400,000 us would be frame 19,200, beyond the 8,192 of this cycle, so that
    // event stays in the ring.
    for (const uint64_t at : {start + 150000, start + 170000, start + 400000})
    {
        VSAEvent e;
        e.length = 3;
        e.data.bytes[0] = 0x90;
        e.data.bytes[1] = 0x40;
        e.data.bytes[2] = 0x7F;
        e.timeStamp = at;
        ring.push(e);
    }
    // Sets the time that the stamps are measured against, in the same microseconds. It has to be
    // in place before the cycle reads the ring.
    ring.now = now;
    cycle(8192, &ring);
    EXPECT_EQ(m_host->client().m_positions, (std::vector<uint32_t>{7200, 8160}));
    EXPECT_FALSE(ring.empty(ring.readPos.load())) << "the late event waits for its cycle";
}

TEST_F(InterfaceVSATest, MidiOutGoesToEnabledPortsWithItsLength)
{
    // Ports 0 and 5 are on. A word of -1 sends to both, 5 to that port alone, and 3 names a port
    // that is off, so nothing goes out.
    int outputs[6] = {1, 0, 0, 0, 0, 1};
    m_host->enableMidiPorts(m_host->m_lMidiDeviceID, outputs, 6, true);
    MidiEvent event;
    // A program change has one data byte, so the 9 is dropped and two bytes are sent. The song
    // position below keeps all three.
    event.setMidi(0xC5, 7, 9);
    event.m_iWord = -1;
    m_host->sendMidiEvent(&event);
    event.setMidi(0xF2, 1, 2);
    event.m_iWord = 5;
    m_host->sendMidiEvent(&event);
    event.m_iWord = 3;
    m_host->sendMidiEvent(&event);
    EXPECT_EQ(plat::midi::VirtualMidi::received(0), (std::vector<std::vector<uint8_t>>{{0xC5, 7}}));
    EXPECT_EQ(plat::midi::VirtualMidi::received(5),
              (std::vector<std::vector<uint8_t>>{{0xC5, 7}, {0xF2, 1, 2}}));
    EXPECT_TRUE(plat::midi::VirtualMidi::received(3).empty());
}

} // namespace

namespace
{

// The process-wide port manager as the entry points see it: one instance at a time.
class LinkDouble : public OSCPortLink
{
public:
    // Only notes the request. m_bRunning stays as it is, so a test can set the two apart.
    void setActive(bool active) override { m_bActive = active; }
    int getNetSyncState() const override { return 0; }
    void sendTempo(double) override {}
    bool isRunning() const override { return m_bRunning; }

    bool m_bActive = false;
    bool m_bRunning = false;
};

// The one live link, or null. createLink sets it and freeLink clears it, and through it the test
// reaches the object that the host was given.
LinkDouble* s_pLink = nullptr;
int s_iLinkFrees = 0;

OSCPortLink* createLink()
{
    // Refuses a second instance, which is how a host learns that the link is already taken.
    if (s_pLink != nullptr)
        return nullptr;
    s_pLink = new LinkDouble;
    return s_pLink;
}

void freeLink()
{
    delete s_pLink;
    s_pLink = nullptr;
    ++s_iLinkFrees;
}

} // namespace

// The host makes its own port manager when it starts, switches it on when the last run left it
// running, and stores whether it runs when it ends.
TEST_F(InterfaceVSATest, TheHostsOSCLinkFollowsTheStoredRunningFlag)
{
    // The fixture's host was started before these entry points were set, so it is ended first.
    // TearDown's own reset then finds nothing to do.
    m_host.reset();
    OSCPortLink::setEntryPoints({&createLink, &freeLink});
    const struct
    {
        int stored; // -1: no value stored
        bool runningAtEnd;
        bool activeAfterInit;
        unsigned storedAfter;
    } cases[] = {{-1, false, false, 0}, {1, false, true, 0}, {0, true, false, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Registry::removeAll(Registry::eSetUser);
        // With -1 the key stays absent, which must act like a stored 0: the link is made but not
        // switched on.
        if (c.stored >= 0)
            Registry::set(InterfaceVSA::c_pOscWasRunningKey, unsigned(c.stored));
        const int frees = s_iLinkFrees;
        {
            Host host;
            ASSERT_TRUE(host.init());
            ASSERT_NE(s_pLink, nullptr);
            EXPECT_EQ(host.getOSC(), s_pLink);
            EXPECT_EQ(s_pLink->m_bActive, c.activeAfterInit);
            // Set just before deInit, which reads it, stores it and then frees the link. s_pLink
            // must not be used after that call.
            s_pLink->m_bRunning = c.runningAtEnd;
            host.deInit();
            EXPECT_EQ(host.getOSC(), nullptr);
        }
        // Exactly one free, although the host's destructor calls deInit a second time.
        EXPECT_EQ(s_iLinkFrees, frees + 1);
        // 7 is both the start value and the default, so a 0 or 1 below must have come from the
        // registry.
        unsigned stored = 7;
        EXPECT_TRUE(Registry::get(InterfaceVSA::c_pOscWasRunningKey, 7u, stored));
        EXPECT_EQ(stored, c.storedAfter);
    }
    // A port manager that exists already belongs to someone else: the host goes without one.
    createLink();
    {
        Host host;
        ASSERT_TRUE(host.init());
        // createLink gave this host null because the test holds the link. Starting up still
        // succeeds.
        EXPECT_EQ(host.getOSC(), nullptr);
    }
    // The test made this link, so it frees it, then clears the entry points so that later hosts do
    // not use these functions.
    freeLink();
    OSCPortLink::setEntryPoints({});
}
