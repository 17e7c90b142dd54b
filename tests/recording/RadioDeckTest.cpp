// A deck playing an icecast2 mount that ffmpeg feeds in real time, through the radio reader the
// recording library installs: it becomes ready and plays the station's two tones on their channels.
#include "recording/RadioStream.h"
#include "tests/engine/deck/DeckFixture.h"
#include "tests/support/IcecastServer.h"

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
