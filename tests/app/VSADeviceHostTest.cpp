// The application's device control over the real audio host and device layer: scripted Null
// devices, in-process MIDI ports and a JACK server (dummy driver) started by the test.
#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "ab/src/vsa/MidiOut.h"
#include "ab/src/vsa/VSA.h"
#include "app/AudioDeviceControl.h"
#include "app/DisqoraAppMac.h"
#include "app/VSADeviceHost.h"
#include "controls/AudioSettings.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/Registry.h"
#include "platform/audio/NullDevice.h"
#include "platform/midi/VirtualMidi.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

namespace
{

// Before main makes any thread: the JACK servers of this program live in a /dev/shm of its own.
const bool s_privateShm = jacktest::usePrivateShm();

class LogCollector : public LogSink
{
public:
    LogCollector() { Log::addCallbackSink(this); }
    ~LogCollector() { Log::removeCallbackSink(this); }
    void onLog(const LogEntry& entry) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(static_cast<const char*>(entry.getLine()));
    }
    size_t count(const std::string& part)
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const std::string& line : m_lines)
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// The real host with a hook just before the device starts, where a test can pull the device away.
class HookedHost : public VSADeviceHost
{
public:
    using VSADeviceHost::VSADeviceHost;
    bool doPrime(bool start) override
    {
        if (start && beforeStart)
            beforeStart();
        return VSADeviceHost::doPrime(start);
    }
    std::function<void()> beforeStart;
};

// The application object as the engine's side of the glue, the glue over the device layer, and
// the device control over both, as the start-up wires them. Restart requests are counted and
// run when the test, the main thread, services them.
class DeviceHostTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new testsupport::TempDir;
        setenv("XDG_CONFIG_HOME", (s_dir->path() / "config").c_str(), 1);
        setenv("DISQORA_PREFS_ALL_USERS_DIR", (s_dir->path() / "etc").c_str(), 1);
        setenv("JACK_DEFAULT_SERVER", ("disqora-absent-" + std::to_string(getpid())).c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        // The device messages are trace and debug lines.
        QV::GP::Registry::set("Log.Verbosity", 4);
        Log::initSinkCS();
        Log::init(QV::GP::FileName());
    }
    static void TearDownTestSuite()
    {
        Log::deInit();
        Log::deInitSinkCS();
        QV::GP::Registry::removeAll();
        QV::GP::Registry::deInit();
        delete s_dir;
    }

    DeviceHostTest()
        : m_control(m_settings, [this] {
              ++m_posts;
              return true;
          })
    {
    }
    ~DeviceHostTest() override { down(); }

    // The layer lists the devices present when it starts; later ones arrive by hot-plug.
    void up()
    {
        m_audio = std::make_unique<DisqoraAudio>(&m_app);
        ASSERT_TRUE(m_audio->init(nullptr));
        m_host = std::make_unique<HookedHost>(*m_audio, m_clock);
        m_control.setHost(m_host.get());
        QV::AB::VSASetPropertyNotify(&AudioDeviceControl::onDeviceListChanged, "DeviceRemoved", nullptr, &m_control);
        QV::AB::VSASetPropertyNotify(&AudioDeviceControl::onDeviceListChanged, "DeviceAdd", nullptr, &m_control);
    }
    void down()
    {
        if (!m_audio)
            return;
        m_control.stopMidi();
        m_control.stopAudio();
        m_control.setHost(nullptr);
        m_clock.linkVSAInterface(nullptr, -1);
        m_host.reset();
        m_audio->deInit();
        m_audio.reset();
        for (const std::string& name : m_nullDevices)
            plat::audio::removeNullDevice(name);
    }

    void addNull(const std::string& name, std::vector<unsigned> rates = {44100, 48000, 88200, 96000})
    {
        ASSERT_TRUE(plat::audio::addNullDevice(plat::audio::NullSpec{name, 2, 2, rates}));
        m_nullDevices.push_back(name);
    }

    int deviceId(const std::string& name)
    {
        for (int id : m_host->getAudioDeviceList())
            if (m_host->getDeviceName(id) == name)
                return id;
        return -1;
    }
    std::string deviceName() { return static_cast<const char*>(m_settings.getDeviceName()); }
    QV::AB::InterfaceVSA& vsa() { return *m_audio->getVSAInterface(); }

    // The device control's own question whether the acquired device runs.
    bool deviceRuns()
    {
        const int id = m_control.getCurrentAudioDeviceId();
        return id != -1 && QV::AB::VSAIsPrimed(id) != 0;
    }

    static testsupport::TempDir* s_dir;
    DisqoraStudioAppMac m_app;
    MidiOut m_clock;
    AudioSettings m_settings;
    std::atomic<int> m_posts{0};
    AudioDeviceControl m_control;
    std::unique_ptr<DisqoraAudio> m_audio;
    std::unique_ptr<HookedHost> m_host;
    std::vector<std::string> m_nullDevices;
    LogCollector m_log;
};

testsupport::TempDir* DeviceHostTest::s_dir = nullptr;

TEST_F(DeviceHostTest, StartAudioChoosesByNameSetsTheDevicesRateAndLogsStartAndStop)
{
    struct Case
    {
        std::vector<std::string> added;
        std::string chosen; // empty: the layer's default device
    };
    const Case cases[] = {{{"Built-in Speakers", "DS Deck", "Built-in"}, "DS Deck"},
                          {{"Built-in", "USB Card"}, "Built-in"},
                          {{"USB Card"}, ""}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.added.back());
        for (const std::string& name : test.added)
            addNull(name, {48000});
        up();
        const std::string expected =
            test.chosen.empty() ? m_host->getDeviceName(m_host->getDefaultDevice()) : test.chosen;
        ASSERT_FALSE(expected.empty());
        m_settings.setDeviceName(String());
        m_settings.setSampleRate(44100);
        m_settings.setLatencyBlockSize(256);
        const size_t starts = m_log.count("Starting Audio.");
        const size_t stops = m_log.count("Stopping Audio.");
        ASSERT_TRUE(m_control.startAudio(m_settings));
        EXPECT_EQ(deviceName(), expected);
        EXPECT_EQ(m_control.getCurrentAudioDeviceId(), deviceId(expected));
        EXPECT_TRUE(deviceRuns());
        // The first start routed the master to the first pair; the later ones keep that routing.
        EXPECT_EQ(m_settings.getOutChannelInternal(0, AudioSettings::kSelectCurrent), 0);
        EXPECT_EQ(m_settings.getOutChannelInternal(1, AudioSettings::kSelectCurrent), 1);
        if (!test.chosen.empty())
        {
            // The scripted cards run 48 kHz only: the settings follow the device, and the engine
            // was set up for the rate.
            EXPECT_EQ(m_settings.getSampleRate(), 48000u);
            EXPECT_EQ(m_audio->getSampleRate(), 48000u);
            EXPECT_EQ(m_audio->getBlockSize(), 139u);
        }
        EXPECT_EQ(m_settings.getLatencyBlockSize(), 256u);
        EXPECT_EQ(vsa().getMuteCount(), 0);
        EXPECT_EQ(m_log.count("Starting Audio."), starts + 1);

        EXPECT_TRUE(m_control.stopAudio());
        EXPECT_EQ(m_control.getCurrentAudioDeviceId(), -1);
        EXPECT_FALSE(m_control.isAudioRunning());
        EXPECT_EQ(m_log.count("Stopping Audio."), stops + 1);
        down();
        m_nullDevices.clear();
    }
}

TEST_F(DeviceHostTest, RatesAndLatenciesOfTheDeviceInUse)
{
    up();
    const int null = deviceId("Null");
    ASSERT_NE(null, -1);
    // The layer reads a device's lists while it is acquired, as the audio setup page does.
    m_settings.setDeviceName(String("Null"));
    ASSERT_TRUE(m_control.startAudio(m_settings));
    std::vector<int> got;
    SmartPtr<Iterator<int>> rates = m_control.enumSampleRates(null);
    for (int value; rates->next(value);)
        got.push_back(value);
    EXPECT_EQ(got, (std::vector<int>{44100, 48000, 88200, 96000}));

    // The device takes 32 to 8,192 frames: the 64-frame grid up to 4,096.
    std::vector<int> grid;
    for (int frames = 64; frames <= 4096; frames += 64)
        grid.push_back(frames);
    got.clear();
    SmartPtr<Iterator<int>> latencies = m_control.enumLatencies(null);
    for (int value; latencies->next(value);)
        got.push_back(value);
    EXPECT_EQ(got, grid);
}

TEST_F(DeviceHostTest, AHotPlugRestartsAudioOnceAndAVanishedDeviceLeavesItStopped)
{
    addNull("Stage Card");
    up();
    m_settings.setDeviceName(String("Stage Card"));
    ASSERT_TRUE(m_control.startAudio(m_settings));

    // Two cards arrive and one goes in one look at the system: one restart, on the main thread.
    addNull("Extra 1");
    addNull("Extra 2");
    ASSERT_EQ(QV::AB::VSACheckDevices(), 0);
    plat::audio::removeNullDevice("Extra 1");
    ASSERT_EQ(QV::AB::VSACheckDevices(), 0);
    EXPECT_EQ(m_posts, 1);
    EXPECT_EQ(m_log.count("Starting Audio."), 1u) << "nothing restarts before the main thread runs it";
    m_control.serviceRestart();
    m_control.serviceRestart();
    EXPECT_EQ(m_log.count("Starting Audio."), 2u);
    EXPECT_EQ(m_log.count("Stopping Audio."), 1u);
    EXPECT_TRUE(deviceRuns());
    EXPECT_EQ(m_control.getCurrentAudioDeviceId(), deviceId("Stage Card"));

    // The card in use is unplugged: audio stops and stays stopped, nothing stays acquired.
    plat::audio::removeNullDevice("Stage Card");
    ASSERT_EQ(QV::AB::VSACheckDevices(), 0);
    EXPECT_EQ(m_posts, 2);
    m_control.serviceRestart();
    EXPECT_FALSE(m_control.isAudioRunning());
    EXPECT_EQ(m_control.getCurrentAudioDeviceId(), -1);

    // It comes back: the next restart finds it by its name.
    addNull("Stage Card");
    ASSERT_EQ(QV::AB::VSACheckDevices(), 0);
    m_control.serviceRestart();
    EXPECT_TRUE(m_control.isAudioRunning());
    EXPECT_TRUE(deviceRuns());
}

TEST_F(DeviceHostTest, MidiPortsOpenByNameAndTheClockGoesToItsPort)
{
    plat::midi::VirtualMidi::removeAll();
    plat::midi::VirtualMidi::addSource("Pad In");
    plat::midi::VirtualMidi::addDestination("Pad Out");
    const int clockBox = plat::midi::VirtualMidi::addDestination("Clock Box");
    up();
    ASSERT_NE(vsa().m_lMidiDeviceID, -1);
    std::vector<std::string> names;
    SmartPtr<Iterator<IAppBase::MidiDevice>> outputs = m_control.enumMidiDevices(true);
    for (IAppBase::MidiDevice device; outputs->next(device);)
        names.push_back(static_cast<const char*>(device.m_strName));
    ASSERT_EQ(names, (std::vector<std::string>{"Pad Out", "Clock Box"}));

    SmartPtr<Iterator<IAppBase::MidiDevice>> wanted = new Iterator<IAppBase::MidiDevice>;
    wanted->add({String("Pad In")});
    wanted->add({String("Pad Out")});
    const IAppBase::MidiDevice clock{String("Clock Box")};
    EXPECT_TRUE(m_control.startMidi(wanted, &clock));
    EXPECT_EQ(vsa().m_aiMidiInPorts[0], 1);
    EXPECT_EQ(vsa().m_aiMidiOutPorts[0], 1);
    EXPECT_EQ(vsa().m_aiMidiOutPorts[1], 1);
    EXPECT_EQ(m_host->getFeedbackPorts(), std::vector<int>{0});

    // The clock sender was linked to the clock port: its start message reaches that port.
    m_clock.setEnabled(true);
    m_clock.startClock();
    bool arrived = false;
    for (int i = 0; i < 200 && !arrived; ++i)
    {
        for (const std::vector<uint8_t>& message : plat::midi::VirtualMidi::received(clockBox))
            arrived = arrived || (!message.empty() && message[0] == 0xFA);
        if (!arrived)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(arrived);

    EXPECT_TRUE(m_control.stopMidi());
    EXPECT_EQ(vsa().m_aiMidiInPorts[0], 0);
    EXPECT_EQ(vsa().m_aiMidiOutPorts[0], 0);
    EXPECT_EQ(vsa().m_aiMidiOutPorts[1], 0);
    EXPECT_EQ(m_log.count("Starting Midi In."), 1u);
    EXPECT_EQ(m_log.count("Stopping Midi Out."), 1u);
    down();
    plat::midi::VirtualMidi::removeAll();
}

TEST_F(DeviceHostTest, AJackServerComesAndGoesAndADeviceThatFailsToStartIsNotRunning)
{
    SKIP_WITHOUT_JACKD();
    up();
    jacktest::JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    // Audio is set up for the server, which starts after the program: it is a new device, and
    // the restart opens it at its own rate and period.
    m_settings.setDeviceName(String(server.deviceName().c_str()));
    m_settings.setSampleRate(44100);
    EXPECT_FALSE(m_control.startAudio(m_settings));
    ASSERT_EQ(QV::AB::VSACheckDevices(), 0);
    ASSERT_EQ(m_posts, 1);
    m_control.serviceRestart();
    ASSERT_TRUE(m_control.isAudioRunning());
    EXPECT_EQ(m_settings.getSampleRate(), 48000u);
    EXPECT_EQ(m_settings.getLatencyBlockSize(), 256u);
    EXPECT_EQ(m_audio->getBlockSize(), 139u);
    EXPECT_TRUE(jacktest::waitForPort("Disqora:out_1", 10));
    std::vector<int> latencies;
    SmartPtr<Iterator<int>> list = m_control.enumLatencies(m_control.getCurrentAudioDeviceId());
    for (int value; list->next(value);)
        latencies.push_back(value);
    EXPECT_EQ(latencies, std::vector<int>{256});

    // The server stops while playing: a removal, and audio stays stopped.
    server.stop();
    ASSERT_EQ(QV::AB::VSACheckDevices(), 0);
    m_control.serviceRestart();
    EXPECT_FALSE(m_control.isAudioRunning());
    EXPECT_EQ(m_control.getCurrentAudioDeviceId(), -1);

    // It returns: audio restarts on it.
    ASSERT_TRUE(server.start());
    ASSERT_EQ(QV::AB::VSACheckDevices(), 0);
    m_control.serviceRestart();
    EXPECT_TRUE(m_control.isAudioRunning());
    EXPECT_TRUE(deviceRuns());

    // The server goes away between acquiring the device and starting it: the start fails, is
    // reported, the device is given back and audio does not count as running.
    m_host->beforeStart = [&]
    {
        server.stop();
        // Until the client has heard of the end, a dead server's device still tells its rate.
        for (int i = 0; i < 500 && m_host->getSampleRate() == 48000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    EXPECT_FALSE(m_control.startAudio(m_settings));
    EXPECT_FALSE(m_control.isAudioRunning());
    EXPECT_EQ(m_control.getCurrentAudioDeviceId(), -1);
    EXPECT_EQ(m_log.count("failed to start"), 1u);
    m_host->beforeStart = nullptr;
}

} // namespace
