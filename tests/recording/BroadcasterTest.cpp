// The broadcaster against a real icecast2 on 127.0.0.1: on air with a chain link per track title,
// back on air 3 s after the source is killed, refusals told to the user and retried, and a server
// that stops reading never holding up the recorder thread.
#include "controls/Settings.h"
#include "foundation/RealTimeScope.h"
#include "recording/BroadcastStorageAudioRecorder.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/ManualTimers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <regex>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono;
using recording::BroadcastStorageAudioRecorder;
using testsupport::CommandResult;
using testsupport::IcecastServer;
using testsupport::runCommand;

constexpr uint32_t kEngineRate = 48000;

struct App : AppBaseDouble
{
    Settings* getSettings() override { return &settings; }
    Settings settings;
};

// The engine's audio thread and the application's recorder thread in one: every 20 ms the audio
// that became due is recorded in 128-frame blocks, then the broadcaster drains, and a waiting
// track title is set as the recorder thread's track update does.
class BroadcastFeeder
{
public:
    explicit BroadcastFeeder(BroadcastStorageAudioRecorder& broadcaster) : m_broadcaster(broadcaster)
    {
        m_left.create(128, kEngineRate);
        m_right.create(128, kEngineRate);
        m_thread = std::thread([this] { run(); });
    }
    ~BroadcastFeeder()
    {
        m_stop = true;
        m_thread.join();
    }
    void setTitle(const std::string& artist, const std::string& title)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_titles.emplace_back(artist, title);
    }
    uint64_t passes() const { return m_passes.load(); }

private:
    void run()
    {
        const auto start = steady_clock::now();
        uint64_t frame = 0;
        while (!m_stop)
        {
            const auto due = static_cast<uint64_t>(
                duration_cast<microseconds>(steady_clock::now() - start).count() * kEngineRate / 1000000);
            for (; frame + 128 <= due; frame += 128)
            {
                for (uint32_t i = 0; i < 128; ++i)
                {
                    m_left[i] =
                        static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440.0 * double(frame + i) / kEngineRate));
                    m_right[i] =
                        static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 660.0 * double(frame + i) / kEngineRate));
                }
                QV::RealTimeScope audioThread;
                m_broadcaster.record(m_left, m_right);
            }
            {
                std::lock_guard<std::mutex> lock(m_lock);
                for (const auto& [artist, title] : m_titles)
                {
                    m_broadcaster.setCurrTrackArtist(artist);
                    m_broadcaster.setCurrTrackTitle(title);
                }
                m_titles.clear();
            }
            m_broadcaster.processStoring();
            ++m_passes;
            std::this_thread::sleep_for(milliseconds(20));
        }
    }

    BroadcastStorageAudioRecorder& m_broadcaster;
    AudioWave m_left, m_right;
    std::mutex m_lock;
    std::vector<std::pair<std::string, std::string>> m_titles;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_passes{0};
    std::thread m_thread;
};

class BroadcasterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings::initSettings();
        m_app = std::make_unique<App>();
        if (!IcecastServer::available())
            GTEST_SKIP() << "icecast2 is not installed";
        ASSERT_TRUE(m_server.start()) << m_server.errorLog();
    }
    void configure(BroadcastStorageAudioRecorder& broadcaster, const std::string& password,
                   const std::string& mount = "/live.ogg")
    {
        Settings& s = m_app->settings;
        s.setEntry(L"Broadcast.IcecastServer.Address", Value("http://127.0.0.1/"), true);
        s.setEntry(L"Broadcast.IcecastServer.Port", Value(m_server.port()), true);
        s.setEntry(L"Broadcast.IcecastServer.MountPath", Value(mount.c_str()), true);
        s.setEntry(Settings::kIcecastPasswordKey, Value(password.c_str()), true);
        s.setEntry(L"Broadcast.IcecastServer.Samplerate", Value(22050), true);
        s.setEntry(L"Broadcast.IcecastServer.Bitrate", Value(64000), true);
        broadcaster.onSettingsChanged(m_app.get(), s, s);
        broadcaster.setMessageHandler(
            [this](const char* id)
            {
                std::lock_guard<std::mutex> lock(m_messageLock);
                m_messages.push_back(id);
            });
    }
    // Polls on the test's main thread, where the master timer ticks.
    template <class Condition> bool pump(Condition condition, int timeoutMs)
    {
        return testsupport::waitFor(
            [&]
            {
                m_timers.tick(20);
                return condition();
            },
            timeoutMs);
    }
    std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> lock(m_messageLock);
        return m_messages;
    }

    testsupport::ManualTimers m_timers;
    std::unique_ptr<App> m_app;
    IcecastServer m_server;
    std::mutex m_messageLock;
    std::vector<std::string> m_messages;
};

TEST_F(BroadcasterTest, GoesOnAirWithAChainLinkPerTrackTitle)
{
    BroadcastStorageAudioRecorder broadcaster(m_app.get());
    broadcaster.init(kEngineRate);
    configure(broadcaster, IcecastServer::sc_sourcePassword);
    EXPECT_EQ(broadcaster.getServerURL(), "127.0.0.1:" + std::to_string(m_server.port()) + "/live.ogg");
    BroadcastFeeder feeder(broadcaster);
    feeder.setTitle("Artist One", "Title One");
    ASSERT_TRUE(broadcaster.setBroadcast(true));
    ASSERT_TRUE(pump([&] { return broadcaster.isActive(); }, 20000)) << m_server.errorLog();
    // The description of the stream reached the server with the request.
    EXPECT_NE(broadcaster.getUpstream().getPreparedRequest().find("ice-name: Disqora DJ Studio Stream\r\n"),
              std::string::npos);
    ASSERT_TRUE(pump([&] { return m_server.mountLive("/live.ogg"); }, 20000));

    // A listener records the mount while the titles change twice; then the broadcast ends.
    const std::string capture = (m_server.dir() / "capture.ogg").string();
    CommandResult listened;
    std::thread listener(
        [&]
        {
            listened =
                m_server.python("import sys, time, urllib.request\n"
                                "r = urllib.request.urlopen('http://127.0.0.1:%s/live.ogg' % sys.argv[1], "
                                "timeout=20)\n"
                                "end = time.time() + 30\n"
                                "with open(sys.argv[2], 'wb') as f:\n"
                                "    while time.time() < end:\n"
                                "        b = r.read(1024)\n"
                                "        if not b: break\n"
                                "        f.write(b); f.flush()\n",
                                {capture});
        });
    // The titles change only once the listener receives the stream.
    ASSERT_TRUE(pump(
        [&]
        {
            std::error_code error;
            return std::filesystem::file_size(capture, error) > 8192 && !error;
        },
        20000));
    feeder.setTitle("Artist Two", "Title Two");
    pump([] { return false; }, 2000);
    feeder.setTitle("Artist Three", "Title Three");
    pump([] { return false; }, 2000);
    broadcaster.setBroadcast(false);
    EXPECT_FALSE(broadcaster.isActive());
    listener.join();
    ASSERT_EQ(listened.exitCode, 0) << listened.output;

    // The listener joined inside the first link; from the first page that begins a new link on,
    // the capture is a whole chained stream.
    std::string bytes = testsupport::readFile(capture);
    size_t begin = std::string::npos;
    for (size_t at = bytes.find("OggS", 1); at != std::string::npos; at = bytes.find("OggS", at + 1))
        if (at + 5 < bytes.size() && (static_cast<unsigned char>(bytes[at + 5]) & 0x02) != 0)
        {
            begin = at;
            break;
        }
    ASSERT_NE(begin, std::string::npos);
    const std::string chained = (m_server.dir() / "chained.ogg").string();
    testsupport::writeFile(chained, bytes.substr(begin));

    const CommandResult info = runCommand({"ogginfo", chained});
    EXPECT_EQ(info.exitCode, 0) << info.output;
    const std::regex link("New logical stream");
    const auto links = std::distance(std::sregex_iterator(info.output.begin(), info.output.end(), link),
                                     std::sregex_iterator());
    EXPECT_EQ(links, 2) << info.output;
    EXPECT_NE(info.output.find("Rate: 22050"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("TITLE=Title Three"), std::string::npos) << info.output;
    const CommandResult comments = runCommand({"vorbiscomment", "-l", chained});
    EXPECT_NE(comments.output.find("ARTIST=Artist Two"), std::string::npos) << comments.output;
    EXPECT_NE(comments.output.find("TITLE=Title Two"), std::string::npos) << comments.output;
    // The first link, joined late, still carried the first title.
    EXPECT_NE(runCommand({"vorbiscomment", "-l", capture}).output.find("TITLE=Title One"), std::string::npos);
    EXPECT_TRUE(messages().empty());
}

TEST_F(BroadcasterTest, ReconnectsThreeSecondsAfterTheSourceIsKilled)
{
    BroadcastStorageAudioRecorder broadcaster(m_app.get());
    broadcaster.init(kEngineRate);
    configure(broadcaster, IcecastServer::sc_sourcePassword);
    BroadcastFeeder feeder(broadcaster);
    ASSERT_TRUE(broadcaster.setBroadcast(true));
    ASSERT_TRUE(pump([&] { return broadcaster.isActive(); }, 20000));
    // The settings change meanwhile; the reconnect keeps the dropped attempt's bit rate.
    m_app->settings.setEntry(L"Broadcast.IcecastServer.Bitrate", Value(1), true);
    broadcaster.onSettingsChanged(m_app.get(), m_app->settings, m_app->settings);
    // The drop is seen some polls after it happened, so the wait is counted from before the kill.
    const auto killed = steady_clock::now();
    ASSERT_TRUE(m_server.killSource("/live.ogg"));
    ASSERT_TRUE(pump([&] { return !broadcaster.isActive(); }, 20000));
    ASSERT_TRUE(pump([&] { return broadcaster.isActive(); }, 30000)) << m_server.errorLog();
    const auto waited = duration_cast<milliseconds>(steady_clock::now() - killed).count();
    EXPECT_GE(waited, 3000);
    EXPECT_TRUE(pump([&] { return m_server.mountLive("/live.ogg"); }, 20000));
    EXPECT_EQ(broadcaster.getRecordedBytes() > 0, true);
    EXPECT_TRUE(messages().empty());
    broadcaster.setBroadcast(false);
    EXPECT_FALSE(broadcaster.isSwitchedOn());
}

TEST_F(BroadcasterTest, AnAbortedReconnectLeavesTheBroadcastOffTheAir)
{
    BroadcastStorageAudioRecorder broadcaster(m_app.get());
    broadcaster.init(kEngineRate);
    configure(broadcaster, IcecastServer::sc_sourcePassword);
    BroadcastFeeder feeder(broadcaster);
    ASSERT_TRUE(broadcaster.setBroadcast(true));
    ASSERT_TRUE(pump([&] { return broadcaster.isActive(); }, 20000));
    ASSERT_TRUE(m_server.killSource("/live.ogg"));
    ASSERT_TRUE(pump([&] { return broadcaster.isReconnectPending(); }, 20000));
    broadcaster.abortReconnect();
    EXPECT_FALSE(broadcaster.isReconnectPending());
    // Well past the 3 s a reconnect waits.
    EXPECT_FALSE(pump([&] { return broadcaster.isConnecting() || broadcaster.isActive(); }, 5000));
    EXPECT_FALSE(m_server.mountLive("/live.ogg"));
    EXPECT_TRUE(broadcaster.isSwitchedOn());
    // Switching on again connects at once.
    broadcaster.setBroadcast(false);
    ASSERT_TRUE(broadcaster.setBroadcast(true));
    EXPECT_TRUE(pump([&] { return broadcaster.isActive(); }, 20000));
    broadcaster.setBroadcast(false);
}

TEST_F(BroadcasterTest, RefusedStreamsAreNeverOnAirAndAreToldOnceAndRetried)
{
    struct Case
    {
        const char* name;
        const char* password;
        bool occupied;
    } cases[] = {{"wrong password", "wrong", false}, {"busy mount", IcecastServer::sc_sourcePassword, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        QV::MEDIA::IceCastUpstreamStorage holder;
        if (c.occupied)
        {
            ASSERT_TRUE(holder.pushStream(m_server.hostPort() + "/live.ogg", IcecastServer::sc_sourcePassword,
                                          QV::MEDIA::eStreamOggVorbis, 2, 44100));
            ASSERT_TRUE(testsupport::waitFor(
                [&] { return holder.getStreamState() == QV::MEDIA::eIceStreaming; }, 20000));
        }
        BroadcastStorageAudioRecorder broadcaster(m_app.get());
        broadcaster.init(kEngineRate);
        configure(broadcaster, c.password);
        // The refusal is told once, and a second try follows about 3 s later.
        ASSERT_TRUE(broadcaster.setBroadcast(true));
        // Switching on again while the attempt runs starts no second one.
        EXPECT_TRUE(broadcaster.setBroadcast(true));
        ASSERT_TRUE(pump([&] { return !messages().empty() && !broadcaster.isConnecting(); }, 20000));
        EXPECT_FALSE(broadcaster.isActive());
        // Nor does switching on again once the attempt was refused (the refusal ends on the socket
        // thread, so a slow caller meets this case): the retry comes on its own time, and the
        // refusal is not told again.
        EXPECT_TRUE(broadcaster.setBroadcast(true));
        EXPECT_FALSE(broadcaster.isConnecting());
        ASSERT_TRUE(pump([&] { return broadcaster.isConnecting(); }, 20000));
        ASSERT_TRUE(pump([&] { return !broadcaster.isConnecting(); }, 20000));
        EXPECT_FALSE(broadcaster.isActive());
        EXPECT_EQ(messages(), std::vector<std::string>{"IDS_MSG_ERROR_BROADCAST_REFUSED"});
        EXPECT_TRUE(broadcaster.isSwitchedOn());
        broadcaster.setBroadcast(false);
        holder.terminateConnection();
    }
}

TEST_F(BroadcasterTest, ASwitchThatCannotConnectReportsFailure)
{
    BroadcastStorageAudioRecorder broadcaster(m_app.get());
    broadcaster.init(kEngineRate);
    broadcaster.setIceCastSettings("", 0, "", "", 22050, 64000);
    EXPECT_FALSE(broadcaster.setBroadcast(true));
    EXPECT_FALSE(broadcaster.isSwitchedOn());
    EXPECT_FALSE(broadcaster.isConnecting());
    EXPECT_EQ(m_timers.count(), 0u);
}

TEST_F(BroadcasterTest, AServerThatStopsReadingNeverHoldsUpTheRecorderThread)
{
    // A server that accepts the source and then never reads another byte (connections that end
    // before their header, like the readiness probe, are passed over).
    const int port = testsupport::freeLoopbackPort();
    std::thread stalled(
        [port]
        {
            runCommand({"python3", "-c",
                        "import socket, sys, time\n"
                        "s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                        "s.bind(('127.0.0.1', int(sys.argv[1]))); s.listen(4)\n"
                        "s.settimeout(60)\n"
                        "while True:\n"
                        "    c, _ = s.accept(); data = b''\n"
                        "    while not data.endswith(b'\\r\\n\\r\\n'):\n"
                        "        b = c.recv(1)\n"
                        "        if not b: break\n"
                        "        data += b\n"
                        "    if data.endswith(b'\\r\\n\\r\\n'): break\n"
                        "c.sendall(b'HTTP/1.0 200 OK\\r\\n\\r\\n')\n"
                        "time.sleep(8)\n",
                        std::to_string(port)});
        });
    ASSERT_TRUE(testsupport::waitFor([&] { return testsupport::acceptsConnections(port); }, 20000));
    BroadcastStorageAudioRecorder broadcaster(m_app.get());
    broadcaster.init(kEngineRate);
    broadcaster.setIceCastSettings("127.0.0.1", static_cast<uint32_t>(port), "live.ogg", "pw", 44100, 128000);
    BroadcastFeeder feeder(broadcaster);
    ASSERT_TRUE(broadcaster.setBroadcast(true));
    ASSERT_TRUE(pump([&] { return broadcaster.isActive(); }, 20000));
    // Several seconds of audio fill the socket's buffers and then some; the drain goes on at its
    // pace all the while (a blocking write would stop the count).
    const uint64_t before = feeder.passes();
    pump([] { return false; }, 4000);
    EXPECT_GT(feeder.passes() - before, 40u);
    EXPECT_TRUE(broadcaster.isActive());
    broadcaster.setBroadcast(false);
    stalled.join();
}

} // namespace

namespace
{

TEST(BroadcasterSettingsTest, ServerSettingsMakeOneURL)
{
    struct Case
    {
        const char* address;
        uint32_t port;
        const char* mount;
        const char* url;
        uint32_t usedPort;
    } cases[] = {
        {"http://radio.example/", 8000, "live.ogg", "radio.example:8000/live.ogg", 8000},
        {"radio.example", 8000, "/live.ogg", "radio.example:8000/live.ogg", 8000},
        {"radio.example", 8000, "live.ogg", "radio.example:8000/live.ogg", 8000},
        {"http://radio.example/live/", 8000, "stream.ogg", "radio.example:8000/live/stream.ogg", 8000},
        {"http://radio.example/live/", 8000, "", "radio.example:8000/live/", 8000},
        // An address that holds its port keeps it, and the port follows it.
        {"radio.example:8001", 8000, "live.ogg", "radio.example:8001/live.ogg", 8001},
        {"http://radio.example:8001/live/", 8000, "s.ogg", "radio.example:8001/live/s.ogg", 8001},
    };
    App app;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        BroadcastStorageAudioRecorder broadcaster(&app);
        broadcaster.setIceCastSettings(c.address, c.port, c.mount, "pw", 44100, 128000);
        EXPECT_EQ(broadcaster.getServerURL(), c.url);
        EXPECT_EQ(broadcaster.getServerPort(), c.usedPort);
    }
}

} // namespace
