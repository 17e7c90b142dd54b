// The real program on an X server and a JACK server of the test's own, with a deck playing: an edit
// made meanwhile (a cue point set with the mouse) and a changed setting (the master volume, from a
// peer) are on the disk when the program is killed ten seconds later, as a crash ends it; the
// setting is there again at the next start.
#include "tests/app/LifeTestApp.h"
#include "tests/app/OwnDisplayProgram.h"
#include "tests/support/JackFixture.h"
#include "tests/support/WaitFactor.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;

// Deck A's SET button in the main window at 1280x778.
constexpr int kSetAX = 268, kSetAY = 431;

class StoreWhilePlayingProgramTest : public owndisplay::OwnDisplayProgram
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_JACKD();
        owndisplay::OwnDisplayProgram::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!testsupport::haveTool("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(m_jack.start()) << testsupport::readFile(m_jack.dir().path() / "jackd.log");
        m_jackServer = m_jack.name();
        // Clicks at 120 BPM for two minutes: the deck's beat detector has a tempo to measure.
        const std::filesystem::path click = m_dir.path() / "click.wav";
        ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", click.string(), "synth",
                                           "0.02", "sine", "880", "fade", "0", "0.02", "0.015", "vol", "0.3", "pad", "0",
                                           "0.48"})
                      .exitCode,
                  0);
        ASSERT_EQ(testsupport::runCommand({"sox", click.string(), tone().string(), "repeat", "239"}).exitCode, 0);
        LifeTestApp writer;
        writer.lifeStartCollection(data());
        writer.lifeLoadCollection();
        writer.lifeAddTrack("Long clicks", tone());
        ASSERT_TRUE(writer.storeCollection());
        writer.lifeStopCollection();
    }

    std::filesystem::path tone() const { return data() / "long clicks.wav"; }
    // The stored collection entry of the clicks.
    std::string storedTone() const
    {
        const std::string text = testsupport::readFile(collection());
        const size_t at = text.find("long clicks.wav");
        const size_t begin = at == std::string::npos ? at : text.rfind("<ENTRY", at);
        const size_t end = at == std::string::npos ? at : text.find("</ENTRY>", at);
        return begin == std::string::npos || end == std::string::npos ? std::string() : text.substr(begin, end - begin);
    }
    // The stored master volume's line of the settings file.
    std::string storedMasterVolume() const
    {
        const std::string text = testsupport::readFile(settings());
        const size_t at = text.find("Status.Master Volume");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    }
    double lastPower(const jacktest::TestClient& listener) const
    {
        const size_t end = listener.recorded();
        const size_t span = 44100 / 4;
        if (end < span)
            return 0.0;
        double sum = 0.0;
        for (size_t i = end - span; i < end; ++i)
            sum += double(listener.samples()[i]) * double(listener.samples()[i]);
        return sum / double(span);
    }

    jacktest::JackServer m_jack{44100, 256};
};

TEST_F(StoreWhilePlayingProgramTest, AnEditAndASettingMadeWhileADeckPlaysSurviveAKillTenSecondsLater)
{
    start();
    ASSERT_TRUE(waitForLog(" started.", 120s)) << testsupport::readFile(errors());
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 30)) << testsupport::readFile(log());
    jacktest::TestClient listener("store-while-playing", 44100 * 120);
    ASSERT_TRUE(listener.ok());
    ASSERT_TRUE(listener.connectWithin("Disqora:out_1", listener.port("in"), 30));
    listener.record(true);

    // Deck A plays the clicks.
    osc({"/Disqora.Deck0.Load", "s", tone().string()});
    bool sounding = false;
    for (int attempt = 0; attempt < 60 && !sounding; ++attempt)
    {
        // A start before the load has ended is lost: sent again until the deck sounds.
        osc({"/Disqora.Deck0.Start", "f", "1.0"});
        for (auto end = std::chrono::steady_clock::now() + 1s; !sounding && std::chrono::steady_clock::now() < end;)
        {
            sounding = lastPower(listener) > 1e-6;
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_TRUE(sounding) << "deck A never sounded\n" << testsupport::readFile(log());
    // A while of playing, in which the deck measures the track.
    std::this_thread::sleep_for(15s);
    ASSERT_TRUE(storedTone().find("<CUE") == std::string::npos) << storedTone();

    // The DJ sets a cue point on the playing deck; a peer turns the master volume down.
    testsupport::runCommand({"env", "DISPLAY=" + m_server.display(), "xdotool", "mousemove", std::to_string(kSetAX),
                             std::to_string(kSetAY), "click", "1"});
    osc({"/Disqora.MasterVolume", "f", "0.2"});
    std::this_thread::sleep_for(10s);
    ASSERT_GT(m_pid, 0);
    kill(m_pid, SIGKILL);
    EXPECT_EQ(waitExit(30s), -1);

    EXPECT_NE(storedTone().find("<CUE"), std::string::npos) << "the cue point was lost\n" << storedTone();
    EXPECT_NE(storedMasterVolume().find("51"), std::string::npos) << "the master volume was lost: " << storedMasterVolume();

    // The next start finds the volume where the peer left it. It runs without the JACK server,
    // which may hold the killed program's client for a long while.
    const size_t logBefore = testsupport::readFile(log()).size();
    m_jackServer.clear();
    start();
    bool started = false;
    for (auto end = std::chrono::steady_clock::now() + 120s; !started && std::chrono::steady_clock::now() < end;)
    {
        started = testsupport::readFile(log()).find(" started.", logBefore) != std::string::npos;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(started) << testsupport::readFile(errors());
    kill(m_pid, SIGTERM);
    EXPECT_EQ(waitExit(120s), 0) << testsupport::readFile(errors());
    EXPECT_NE(storedMasterVolume().find("51"), std::string::npos) << storedMasterVolume();
}

} // namespace
