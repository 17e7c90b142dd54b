// Choosing, configuring, starting and stopping the audio device and the MIDI ports, against a
// device host double that scripts the devices.
#include "app/AudioDeviceControl.h"
#include "app/api/AudioDeviceHost.h"
#include "controls/AudioSettings.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace
{

// One scripted device. The defaults describe an ordinary stereo card, so a test sets only what it
// is about. Tests also fill it by position, as in {"Xone3d", 4, 0} for four inputs and no outputs,
// so the order of the fields matters.
struct FakeDevice
{
    std::string name;
    int inputs = 2;
    int outputs = 2;
    std::vector<int> rates = {44100, 48000};
    // Two sizes are read as the ends of a range, not as the only two choices; the latency test
    // relies on this.
    std::vector<int> bufferSizes = {64, 2048};
    bool startFails = false;
};

// Device host whose devices, failures and MIDI ports are plain public fields. A test fills them
// before it calls the control, and reads back what the control asked for.
class FakeHost : public AudioDeviceHost
{
public:
    std::vector<int> getAudioDeviceList() override
    {
        std::vector<int> ids;
        // An ID is the position plus 10, so code that confuses an ID with an index does not work
        // by accident. The first device is 10, which is why the tests pass 10 or name 11 and 12 as
        // defaults.
        for (size_t i = 0; i < devices.size(); ++i)
            ids.push_back(int(i) + 10);
        return ids;
    }
    int getDefaultDevice() override { return defaultDevice; }
    // There is no range check: the ID must come from the list above. In particular, current must
    // not be -1 when it is passed in.
    FakeDevice& at(int device) { return devices[size_t(device - 10)]; }
    std::string getDeviceName(int device) override { return at(device).name; }
    int getPortCount(int device, bool output) override
    {
        // A device shows no ports until it is acquired, as a card split into two devices does.
        if (hidePortsUntilAcquired && current != device)
            return 0;
        return output ? at(device).outputs : at(device).inputs;
    }
    bool getPortName(int device, bool output, int port, std::string& name) override
    {
        // The limit comes from getPortCount, so a device that hides its ports has no port names
        // either. Ports count from 0 but are named from 1: output 0 is "Out 1".
        if (port >= getPortCount(device, output))
            return false;
        name = (output ? "Out " : "In ") + std::to_string(port + 1);
        return true;
    }
    bool hasControlPanel(int) override { return false; }
    bool openControlPanel(int) override { return false; }
    std::vector<int> getSampleRates(int device) override { return at(device).rates; }
    // This is the set of rates the application can use, apart from what a device offers. A rate
    // must be in both sets to be listed.
    bool isSampleRateSupported(int rate) override { return rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000; }
    bool getBufferSizes(int device, std::vector<int>& sizes) override
    {
        sizes = at(device).bufferSizes;
        return true;
    }
    void setAudioMode(int mode) override { audioMode = mode; }
    bool doAcquire(int device, bool acquire) override
    {
        if (acquire)
        {
            // A second acquire fails while a device is held, even for the same one, so the control
            // has to release before it starts again. Releasing a device that is not held changes
            // nothing and succeeds.
            if (current != -1)
                return false;
            current = device;
        }
        else if (current == device)
            current = -1;
        return true;
    }
    int getCurrentDevice() override { return current; }
    void installCallback() override {}
    void setSampleRate(unsigned rate) override
    {
        const std::vector<int>& rates = at(current).rates;
        // A rate the device lacks is replaced by its first one: asking a 48000-only card for 44100
        // gives 48000. The caller must read the rate back, and a device must be held.
        rateNow = std::find(rates.begin(), rates.end(), int(rate)) != rates.end() ? rate : unsigned(rates.front());
    }
    unsigned getSampleRate() override { return rateNow; }
    void setBufferSize(unsigned frames, bool) override { bufferNow = frames; }
    unsigned getBufferSize(bool) override { return bufferNow; }
    void setExternalMixer(bool external) override { externalMixer = external; }
    void enablePorts(const int* slots, unsigned count, bool output) override
    {
        (output ? outRouting : inRouting).assign(slots, slots + count);
    }
    bool doPrime(bool start) override
    {
        // A failed start leaves running as it was. The device is looked up only for a start, so a
        // stop also works when the device has vanished from the list.
        if (start && at(current).startFails)
            return false;
        running = start;
        return true;
    }
    // Mutes are counted, not switched: each mute needs its own release before the count is back at
    // 0.
    void enableMute(bool mute) override { muteCount += mute ? 1 : -1; }
    int getMuteCount() override { return muteCount; }
    int getMidiPortCount(bool output) override { return int((output ? midiOut : midiIn).size()); }
    bool getMidiPortName(bool output, int port, std::string& name) override
    {
        const std::vector<std::string>& ports = output ? midiOut : midiIn;
        // An empty name stands for a port whose name cannot be read. The port still counts in
        // getMidiPortCount.
        if (port >= int(ports.size()) || ports[size_t(port)].empty())
            return false;
        name = ports[size_t(port)];
        // Counts successful reads per direction and port, so a test can prove that a port was not
        // looked at.
        ++midiNameReads[output][port];
        return true;
    }
    bool enableMidiPorts(const bool* enable, unsigned count, bool output) override
    {
        (output ? outEnabled : inEnabled).assign(enable, enable + count);
        return true;
    }
    void linkMidiFeedback(const std::vector<int>& ports) override { feedback = ports; }
    void linkMidiClock(int port) override { clockPort = port; }

    std::vector<FakeDevice> devices;
    int defaultDevice = -1;
    int audioMode = -1;
    bool hidePortsUntilAcquired = false;
    // -1 means that no device is held.
    int current = -1;
    unsigned rateNow = 0;
    unsigned bufferNow = 0;
    bool externalMixer = false;
    bool running = false;
    int muteCount = 0;
    std::vector<int> outRouting, inRouting;
    std::vector<std::string> midiIn, midiOut;
    std::map<bool, std::map<int, int>> midiNameReads;
    std::vector<bool> inEnabled, outEnabled;
    std::vector<int> feedback;
    // Starts at -2 because -1 is what the control links when there is no clock port; the two
    // states stay distinguishable.
    int clockPort = -2;
};

// Collects log lines for as long as it lives. It registers itself in the constructor, so it must
// be gone before the log is taken down at the end of the suite.
class LogCollector : public LogSink
{
public:
    LogCollector() { Log::addCallbackSink(this); }
    ~LogCollector() { Log::removeCallbackSink(this); }
    void onLog(const LogEntry& entry) override
    {
        // The lock lets lines arrive from another thread, such as the listener in the hot-plug
        // test, while the test reads.
        std::lock_guard lock(m_mutex);
        m_lines.push_back(static_cast<const char*>(entry.getLine()));
    }
    // Returns copies made under the lock, so the result stays valid while new lines come in. Lines
    // accumulate over the whole test, so counts include earlier steps.
    std::vector<std::string> matching(const std::string& part)
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> result;
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos)
                result.push_back(line);
        return result;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Connects the control to the scripted host, with a registry and a log shared by the suite and a
// new control, host and settings for each test.
class AudioDeviceControlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The device messages are trace and debug lines: the registry sets the verbosity.
        s_dir = new testsupport::TempDir;
        // Must come before the registry is initialised, so that its files go below the temporary
        // directory and not into the user's own configuration.
        setenv("XDG_CONFIG_HOME", (s_dir->path() / "config").c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        // Set before the log starts, since the tests count trace and debug lines that a lower
        // verbosity would leave out.
        QV::GP::Registry::set("Log.Verbosity", 4);
        Log::initSinkCS();
        Log::init(QV::GP::FileName());
    }
    static void TearDownTestSuite()
    {
        // Undoes the set-up in reverse: the log goes before the registry, and the directory is
        // deleted last, when neither uses it any more.
        Log::deInit();
        Log::deInitSinkCS();
        QV::GP::Registry::removeAll();
        QV::GP::Registry::deInit();
        unsetenv("XDG_CONFIG_HOME");
        delete s_dir;
    }

    // The callback stands for posting to the main thread. It only counts and reports success, so a
    // test has to call serviceRestart itself. The host is attached here, before a test can start
    // audio.
    AudioDeviceControlTest() : m_control(m_settings, [this] { return ++m_posts, true; }) { m_control.setHost(&m_host); }

    std::string deviceName() { return static_cast<const char*>(m_settings.getDeviceName()); }

    static testsupport::TempDir* s_dir;
    FakeHost m_host;
    AudioSettings m_settings;
    // Atomic because the hot-plug test makes its requests, and so this count, from a second
    // thread.
    std::atomic<int> m_posts{0};
    // Declared after the host, the settings and the counter it uses, so it is destroyed before
    // them.
    AudioDeviceControl m_control;
    LogCollector m_log;
};

testsupport::TempDir* AudioDeviceControlTest::s_dir = nullptr;

// A known name beats the system default: "DS 1" is chosen although the default is 12, the third
// device. A similar name is not enough, as "Built-in Speakers" is passed over even when it is the
// default. Only the last case, without a known name, falls back to the default, 11.
TEST_F(AudioDeviceControlTest, WithoutAStoredNameTheDefaultDeviceIsChosenByItsName)
{
    struct Case
    {
        std::vector<std::string> names;
        std::string chosen;
        int defaultDevice = -1;
    };
    // Without one of those names the system's default device is taken.
    const Case cases[] = {{{"Built-in Speakers", "Built-in Output"}, "Built-in Output", 10},
                          {{"DS 1", "Built-in", "Built-in Output"}, "DS 1", 12},
                          {{"USB Card", "Built-in"}, "Built-in"},
                          {{"JACK", "ALSA default", "Null"}, "ALSA default", 11}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.chosen);
        m_host.defaultDevice = test.defaultDevice;
        m_host.devices.clear();
        for (const std::string& name : test.names)
            m_host.devices.push_back(FakeDevice{name});
        // Starting audio writes the chosen name into the settings, so the name is emptied each
        // round; otherwise the next round would look for the previous device.
        m_settings.setDeviceName(String());
        EXPECT_TRUE(m_control.startAudio(m_settings));
        EXPECT_EQ(deviceName(), test.chosen);
        EXPECT_EQ(m_host.getDeviceName(m_host.current), test.chosen);
        EXPECT_TRUE(m_control.isAudioRunning());
        EXPECT_TRUE(m_control.stopAudio());
        // Stopping must also give the device back, not just end the stream.
        EXPECT_EQ(m_host.current, -1);
    }
}

// First checks the routing made up for settings that have none, then that a stored routing and a
// named device are left alone.
TEST_F(AudioDeviceControlTest, AFirstStartPutsMasterOnTheFirstPairAndMonitorOnTheSecondWhereThereIsOne)
{
    struct Case
    {
        int outputs;
        std::vector<int> routing; // the eight internal slots: Master, Monitor, Booth, Record
        const char* said;
    };
    // The position is the internal slot and the value the device output, with -1 for unconnected.
    // Four outputs give Master 0 and 1 and Monitor 2 and 3; eight outputs give the same, and with
    // two the Monitor stays unconnected.
    const Case cases[] = {{4, {0, 1, 2, 3, -1, -1, -1, -1}, "Monitor on outputs 3/4"},
                          {8, {0, 1, 2, 3, -1, -1, -1, -1}, "Monitor on outputs 3/4"},
                          {2, {0, 1, -1, -1, -1, -1, -1, -1}, "Monitor is not connected"}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.outputs);
        FakeDevice card{"Built-in Output"};
        card.outputs = test.outputs;
        m_host.devices = {card};
        // Before it is acquired the device shows no ports: the routing waits for the acquire.
        m_host.hidePortsUntilAcquired = true;
        // Fresh settings each round, because a routing chosen in the round before would count as
        // stored.
        AudioSettings settings;
        // Two cases log the same text and the collector keeps old lines, so the count is taken
        // before the start and compared with one more after it.
        const size_t said = m_log.matching(test.said).size();
        ASSERT_TRUE(m_control.startAudio(settings));
        std::vector<int> routing(settings.getOutChannelsInternal(AudioSettings::kSelectCurrent),
                                 settings.getOutChannelsInternal(AudioSettings::kSelectCurrent) + 8);
        EXPECT_EQ(routing, test.routing);
        EXPECT_EQ(m_host.outRouting, test.routing);
        EXPECT_EQ(m_log.matching(test.said).size(), said + 1);
        m_control.stopAudio();
    }

    // A stored routing is kept as it is, also when the device name is still to be chosen, and a
    // device named in the settings keeps its routing, even an empty one.
    AudioSettings stored;
    // The first argument is the slot and the second the output: slots 2 and 3, the Monitor pair,
    // go to outputs 0 and 1. The Master slots stay at -1 and are not filled in.
    stored.setOutChannelInternal(2, 0, AudioSettings::kSelectCurrent);
    stored.setOutChannelInternal(3, 1, AudioSettings::kSelectCurrent);
    ASSERT_TRUE(m_control.startAudio(stored));
    EXPECT_EQ(m_host.outRouting, (std::vector<int>{-1, -1, 0, 1, -1, -1, -1, -1}));
    m_control.stopAudio();
    AudioSettings named;
    named.setDeviceName(String("Built-in Output"));
    // The name is set but no routing is, so this is not a first start: all eight slots stay at -1.
    ASSERT_TRUE(m_control.startAudio(named));
    EXPECT_EQ(m_host.outRouting, std::vector<int>(8, -1));
    // Three lines come from the three rounds above; the stored and the named settings must add
    // none.
    EXPECT_EQ(m_log.matching("No output routing stored").size(), 3u);
}

TEST_F(AudioDeviceControlTest, AMissingOrFailingDeviceLeavesAudioStopped)
{
    m_host.devices = {FakeDevice{"Card A"}, FakeDevice{"Card B"}};
    m_settings.setDeviceName(String("Card C"));
    // A stored name that is not found is not replaced by another card, although two are present.
    EXPECT_FALSE(m_control.startAudio(m_settings));
    EXPECT_FALSE(m_control.isAudioRunning());
    // No stored name, no known name and no default device: nothing is chosen.
    m_settings.setDeviceName(String());
    EXPECT_FALSE(m_control.startAudio(m_settings));
    // The failed choice must not leave a name in the settings.
    EXPECT_EQ(deviceName(), "");

    // A device that does not start is given back and reported; audio does not count as running.
    m_host.devices[1].startFails = true;
    m_settings.setDeviceName(String("Card B"));
    EXPECT_FALSE(m_control.startAudio(m_settings));
    EXPECT_FALSE(m_control.isAudioRunning());
    // The device was acquired before its start failed, so it has to be released or nothing could
    // acquire it afterwards.
    EXPECT_EQ(m_host.current, -1);
    EXPECT_EQ(m_log.matching("failed to start").size(), 1u);

    // Card A would start with a valid mode, so the refusal below is due to the mode alone.
    m_settings.setMode(5);
    m_settings.setDeviceName(String("Card A"));
    EXPECT_FALSE(m_control.startAudio(m_settings));
}

// Sets values that the device or mode 2 must override, then checks both the settings and the host,
// since the two have to agree after a start.
TEST_F(AudioDeviceControlTest, TheDevicesRateAndBufferAndModeTwoRoutingWin)
{
    FakeDevice only48{"Card"};
    only48.rates = {48000};
    m_host.devices = {only48};
    m_settings.setDeviceName(String("Card"));
    m_settings.setMode(2);
    m_settings.setExternalMixer(true);
    m_settings.setSampleRate(44100);
    m_settings.setLatencyBlockSize(256);
    // Puts output 5 on slot 4, which mode 2 has to discard in favour of its fixed pair 0 and 1.
    m_settings.setOutChannelInternal(4, 5, AudioSettings::kSelectCurrent);
    ASSERT_TRUE(m_control.startAudio(m_settings));
    // The card offers only 48000, and the rate it really uses is written back over the requested
    // 44100.
    EXPECT_EQ(m_settings.getSampleRate(), 48000u);
    // 256 lies within the device's range of 64 to 2048 and is passed on unchanged.
    EXPECT_EQ(m_host.bufferNow, 256u);
    EXPECT_FALSE(m_settings.isExternalMixer());
    EXPECT_FALSE(m_host.externalMixer);
    EXPECT_EQ(m_host.outRouting, (std::vector<int>{0, 1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(m_host.audioMode, 2);
    EXPECT_TRUE(m_host.running);

    // Starting again stops first: one "Stopping Audio." between two "Starting Audio.".
    ASSERT_TRUE(m_control.startAudio(m_settings));
    EXPECT_EQ(m_log.matching("Starting Audio.").size(), 2u);
    EXPECT_EQ(m_log.matching("Stopping Audio.").size(), 1u);
    // The mute added by the stop was released by the start.
    EXPECT_EQ(m_host.muteCount, 0);
}

// Latencies are offered in steps of 64 frames within the device's range, and rates only where
// device and application agree.
TEST_F(AudioDeviceControlTest, LatenciesOnTheSixtyFourFrameGrid)
{
    struct Case
    {
        std::vector<int> sizes;
        std::vector<int> latencies;
    };
    std::vector<int> full;
    for (int frames = 64; frames <= 4096; frames += 64)
        full.push_back(frames);
    // This current size is what the list falls back to when the device's range gives no usable
    // step.
    m_settings.setLatencyBlockSize(512);
    // The range 14 to 5000 is cut to 64 to 4096, and 100 to 200 leaves 128 and 192. Between 100
    // and 120 there is no multiple of 64, and a single size is no range, so both give just the
    // current 512.
    const Case cases[] = {{{14, 5000}, full}, {{100, 200}, {128, 192}}, {{100, 120}, {512}}, {{128}, {512}}};
    m_host.devices = {FakeDevice{"Card"}};
    for (const Case& test : cases)
    {
        m_host.devices[0].bufferSizes = test.sizes;
        SmartPtr<Iterator<int>> list = m_control.enumLatencies(10);
        std::vector<int> got;
        for (int value; list->next(value);)
            got.push_back(value);
        EXPECT_EQ(got, test.latencies);
    }
    m_host.devices[0].rates = {22050, 44100, 96000, 192000};
    SmartPtr<Iterator<int>> rates = m_control.enumSampleRates(10);
    std::vector<int> got;
    for (int value; rates->next(value);)
        got.push_back(value);
    // 22050 and 192000 are offered by the device but not supported by the host, so they drop out.
    EXPECT_EQ(got, (std::vector<int>{44100, 96000}));
}

// Two devices of one name are told apart by direction. The comparison is case-sensitive: "XONE3D"
// has no namesake and stays without a suffix.
TEST_F(AudioDeviceControlTest, ASplitCardIsNamedByItsDirection)
{
    FakeDevice inputs{"Xone3d", 4, 0}, outputs{"Xone3d", 0, 4}, other{"XONE3D", 4, 0};
    m_host.devices = {inputs, outputs, other};
    // With ports hidden, the direction is known only while a device is held, so the listing must
    // acquire it for a moment.
    m_host.hidePortsUntilAcquired = true;
    SmartPtr<Iterator<IAppBase::AudioDevice>> list = m_control.enumAudioDevices();
    std::vector<std::string> names;
    for (IAppBase::AudioDevice device; list->next(device);)
        names.push_back(static_cast<const char*>(device.m_strName));
    EXPECT_EQ(names, (std::vector<std::string>{"Xone3d In", "Xone3d Out", "XONE3D"}));
    // The listing must release what it acquired, or a later start would fail.
    EXPECT_EQ(m_host.current, -1);
}

// Ports are matched by name in both directions. The output pass goes from port 0 upwards and stops
// at the clock port, so a wanted port after it is not opened.
TEST_F(AudioDeviceControlTest, MidiPortsOpenByNameWithTheClockEndingTheOutputPass)
{
    m_host.midiIn = {"Pad", "Keys", ""};
    // The second "Pad" sits behind the clock box on purpose: it has a wanted name, yet must stay
    // closed.
    m_host.midiOut = {"Pad", "Synth", "Clock Box", "Pad"};
    SmartPtr<Iterator<IAppBase::MidiDevice>> wanted = new Iterator<IAppBase::MidiDevice>;
    wanted->add({String("Pad")});
    const IAppBase::MidiDevice clock{String("Clock Box")};
    EXPECT_TRUE(m_control.startMidi(wanted, &clock));
    EXPECT_TRUE(m_host.inEnabled[0]);
    EXPECT_FALSE(m_host.inEnabled[1]);
    EXPECT_TRUE(m_host.outEnabled[0]);
    EXPECT_TRUE(m_host.outEnabled[2]);
    // The pass ended at the clock port: port 3 was not looked at.
    EXPECT_FALSE(m_host.outEnabled[3]);
    EXPECT_EQ(m_host.midiNameReads[true].count(3), 0u);
    // Feedback goes to the one wanted output that was opened, port 0; the clock port is kept out
    // of this list.
    EXPECT_EQ(m_host.feedback, std::vector<int>{0});
    EXPECT_EQ(m_host.clockPort, 2);
    EXPECT_EQ(m_log.matching("Starting Midi In.").size(), 1u);
    EXPECT_EQ(m_log.matching("DBG: Starting Midi Out.").size(), 1u);

    // An empty wish list without a clock closes the open ports and still succeeds. The clock link
    // is set to -1 instead of staying at port 2.
    EXPECT_TRUE(m_control.startMidi(new Iterator<IAppBase::MidiDevice>, nullptr));
    EXPECT_EQ(std::count(m_host.inEnabled.begin(), m_host.inEnabled.end(), true), 0);
    EXPECT_EQ(std::count(m_host.outEnabled.begin(), m_host.outEnabled.end(), true), 0);
    EXPECT_TRUE(m_host.feedback.empty());
    EXPECT_EQ(m_host.clockPort, -1);
    EXPECT_EQ(m_log.matching("Stopping Midi In.").size(), 1u);
    EXPECT_TRUE(m_control.stopMidi());
    EXPECT_FALSE(m_control.isMidiRunning());

    // False asks for the inputs. The third has no readable name and is listed with an error text
    // instead of being left out, so positions in the list still match the port numbers.
    SmartPtr<Iterator<IAppBase::MidiDevice>> ports = m_control.enumMidiDevices(false);
    std::vector<std::string> names;
    for (IAppBase::MidiDevice device; ports->next(device);)
        names.push_back(static_cast<const char*>(device.m_strName));
    EXPECT_EQ(names, (std::vector<std::string>{"Pad", "Keys", "Error retrieving MIDI-device-name."}));
}

// Requests from another thread only mark a restart and post once; the restart itself happens in
// serviceRestart on the main thread.
TEST_F(AudioDeviceControlTest, AHotPlugBurstRestartsAudioOnceOnTheMainThread)
{
    m_host.devices = {FakeDevice{"Card"}};
    m_settings.setDeviceName(String("Card"));
    ASSERT_TRUE(m_control.startAudio(m_settings));
    // The device layer's listener thread reports three changes before the main thread runs.
    std::thread listener([&] {
        for (int i = 0; i < 3; ++i)
            m_control.requestRestart();
    });
    // Joining first makes sure that all three requests are in before the count is checked.
    listener.join();
    // The first request posts and the other two find a restart already pending, so the counter
    // stands at 1.
    EXPECT_EQ(m_posts, 1);
    EXPECT_EQ(m_log.matching("Starting Audio.").size(), 1u) << "nothing restarts off the main thread";
    m_control.serviceRestart();
    // The first call used up the pending request, so this one must do nothing: two starts and one
    // stop in the log, not three and two.
    m_control.serviceRestart();
    EXPECT_EQ(m_log.matching("Starting Audio.").size(), 2u);
    EXPECT_EQ(m_log.matching("Stopping Audio.").size(), 1u);
    EXPECT_TRUE(m_control.isAudioRunning());

    // The device went away: the restart leaves audio stopped.
    m_host.devices.clear();
    // A new request is accepted after the earlier one was served. The card's name is no longer
    // found, so audio is stopped and does not start again.
    m_control.requestRestart();
    m_control.serviceRestart();
    EXPECT_FALSE(m_control.isAudioRunning());
}

} // namespace
