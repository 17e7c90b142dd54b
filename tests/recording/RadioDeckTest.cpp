// A deck playing an icecast2 mount that ffmpeg feeds in real time, through the radio reader the
// recording library installs: it becomes ready and plays the station's two tones on their channels.
#include "recording/RadioStream.h"
#include "tests/engine/deck/DeckFixture.h"
#include "tests/support/IcecastServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace
{

using namespace deckfixture;
using recording::RadioStream;
using testsupport::CommandResult;
using testsupport::IcecastServer;
using testsupport::waitFor;

class RadioDeckTest : public DeckTest
{
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        RadioStream::init();
    }
    void TearDown() override
    {
        m_deck.unload();
        RadioStream::deInit();
        DeckTest::TearDown();
    }
};

TEST_F(RadioDeckTest, PlaysAnIcecastMountFedInRealTime)
{
    if (!IcecastServer::available())
        GTEST_SKIP() << "icecast2 is not installed";
    IcecastServer icecast;
    ASSERT_TRUE(icecast.start()) << icecast.errorLog();
    const auto wav = makeWav("feed.wav", 12.0, {"sine", "440", "sine", "660", "gain", "-6"});
    const std::string mp3 = (m_dir / "feed.mp3").string();
    tool({"lame", "--quiet", "--cbr", "-b", "128", wav.string(), mp3});
    struct Joined : std::thread
    {
        using std::thread::thread;
        ~Joined() { join(); }
    };
    CommandResult fed;
    Joined feeder(
        [&]
        {
            fed = testsupport::runCommand(
                {"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", mp3, "-c", "copy", "-content_type",
                 "audio/mpeg", "-ice_name", "Fed Radio", "-f", "mp3",
                 "icecast://source:" + std::string(IcecastServer::sc_sourcePassword) + "@" +
                     icecast.hostPort() + "/radio.mp3"});
        });
    ASSERT_TRUE(waitFor([&] { return icecast.mountLive("/radio.mp3"); }, 30000))
        << icecast.errorLog() << fed.output;

    ASSERT_TRUE(m_deck.streamURL((icecast.hostPort() + "/radio.mp3").c_str(), QV::GP::FileName()));
    // The bounds only guard against a hang: readiness and the end of the feed are waited for, since
    // a loaded machine may take long to relay the real-time feed. Rendering runs faster than real
    // time, so it waits for all the audio the station sends.
    ASSERT_TRUE(waitFor([&] { return m_deck.isStreamReady(); }, 120000)) << icecast.errorLog();
    ASSERT_TRUE(waitFor([&] { return m_deck.streamComplete(); }, 120000)) << icecast.errorLog();
    m_deck.start();
    const Rendered r = render(400);
    EXPECT_NEAR(peakFrequency(r.left.data() + 8192, 32768, 44100.0), 440.0, 3.0);
    EXPECT_NEAR(peakFrequency(r.right.data() + 8192, 32768, 44100.0), 660.0, 3.0);
    m_deck.unload();
}

} // namespace

namespace radiodecktest
{
// A socket on 127.0.0.1 that never answers: a TCP station whose connections the system accepts
// and nobody reads, or a name server that takes the questions and sends no answer.
class Silent
{
public:
    explicit Silent(int type) : m_fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            (type == SOCK_STREAM && ::listen(m_fd, 16) != 0) ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~Silent() { ::close(m_fd); }
    Silent(const Silent&) = delete;
    Silent& operator=(const Silent&) = delete;
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    bool ready() const { return m_port != 0; }

private:
    int m_fd;
    int m_port = 0;
};
} // namespace radiodecktest

// A load of a station into a deck, and a second load while the first is still connecting, as a
// DJ does when a station does not come: neither the connect nor the name's look-up is waited for,
// nor are the questions the window asks of the deck meanwhile. Waiting would take the name
// server's time-outs (seconds) or the station's 20 s to answer.
TEST_F(RadioDeckTest, AStationOrNameServerThatNeverAnswersIsNotWaitedFor)
{
    radiodecktest::Silent station(SOCK_STREAM), nameServer(SOCK_DGRAM);
    ASSERT_TRUE(station.ready() && nameServer.ready());
    setenv("DISQORA_NAME_SERVERS", nameServer.hostPort().c_str(), 1);
    struct Unset
    {
        ~Unset() { unsetenv("DISQORA_NAME_SERVERS"); }
    } unset;
    for (const std::string& url : {"http://" + station.hostPort() + "/radio.mp3", std::string("http://radio.never.test/radio.mp3")})
    {
        SCOPED_TRACE(url);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(m_deck.streamURL(url.c_str(), QV::GP::FileName()));
        ASSERT_TRUE(m_deck.streamURL(url.c_str(), QV::GP::FileName())) << "the second load";
        EXPECT_FALSE(m_deck.isStreamReady());
        EXPECT_FALSE(m_deck.streamComplete());
        EXPECT_EQ(m_deck.getBitRate(), -1);
        m_deck.unload();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}
