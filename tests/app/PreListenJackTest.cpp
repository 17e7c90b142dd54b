// Pre-listening as the application does it: the browser's player asks the real application to
// load a sox-made tone into the preview deck, the deck plays it on the monitor output of a JACK
// server with the dummy driver, a client of the test records that output, and pre-listening the
// same track again unloads the deck and the output falls silent.
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/BrowserPreviewPlayer.h"
#include "app/DisqoraAppMac.h"
#include "ab/src/vsa/VSA.h"
#include "collection/ContentEntryTrack.h"
#include "controls/AudioSettings.h"
#include "engine/deck/AudioDeckBase.h"
#include "gp/src/FileName.h"
#include "tests/support/AppSuiteTest.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{

constexpr unsigned kToneHz = 660;
constexpr unsigned kRate = 48000;

// RMS and the frequency the zero crossings give, over what the client recorded.
void measure(const jacktest::TestClient& client, double& rms, double& frequency)
{
    const std::vector<float>& samples = client.samples();
    const size_t n = client.recorded();
    double sum = 0.0;
    size_t crossings = 0;
    for (size_t i = 1; i < n; ++i)
    {
        sum += double(samples[i]) * samples[i];
        crossings += (samples[i - 1] < 0.0f) != (samples[i] < 0.0f) ? 1 : 0;
    }
    rms = n > 0 ? std::sqrt(sum / double(n)) : 0.0;
    frequency = n > 0 ? double(crossings) / 2.0 * kRate / double(n) : 0.0;
}

class PreListenJackTest : public testsupport::AppSuiteTest
{
protected:
    void SetUp() override { ASSERT_TRUE(m_app.start()); }
    void TearDown() override { m_app.stop(); }

    // Monitor left and right on device channels 0 and 1: the preview deck plays to the monitor.
    bool startOnMonitor(const std::string& device)
    {
        AudioSettings& settings = *m_app->getAudioSettings();
        settings.setDeviceName(String(device.c_str()));
        settings.setSampleRate(kRate);
        settings.setLatencyBlockSize(256);
        settings.resetOutChannels(AudioSettings::kSelectCurrent);
        settings.setOutChannelInternal(2, 0, AudioSettings::kSelectCurrent);
        settings.setOutChannelInternal(3, 1, AudioSettings::kSelectCurrent);
        return m_app->startAudio(settings);
    }

    testsupport::AppRun<> m_app;
};

} // namespace

TEST_F(PreListenJackTest, ThePlayerPlaysATrackThroughThePreviewDeckAndTheSameEntryAgainStopsIt)
{
    SKIP_WITHOUT_JACKD();
    if (!testsupport::haveTool("sox"))
        GTEST_SKIP() << "needs sox";
    const auto tone = s_dir->path() / "prelisten.wav";
    ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", std::to_string(kRate), "-c", "2", "-b", "16", tone.string(),
                                       "synth", "20", "sine", std::to_string(kToneHz), "vol", "0.5"})
                  .exitCode,
              0);
    jacktest::JackServer server(kRate, 256);
    ASSERT_TRUE(server.start());
    ASSERT_EQ(QV::AB::VSACheckDevices(), 0);
    m_app->getDeviceControl().serviceRestart();
    ASSERT_TRUE(startOnMonitor(server.deviceName()));
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 10));
    jacktest::TestClient listener("prelisten-listener", kRate);
    ASSERT_TRUE(listener.ok());
    ASSERT_TRUE(listener.connect("Disqora:out_1", listener.port("in")));

    Base::GUI::Browser::BrowserForm panel(m_app.get());
    Base::GUI::Browser::BrowserPreviewPlayer player;
    player.setOwner(m_app.get(), &panel);
    player.onReloadForm();
    SmartPtr<ContentEntry> entry = ContentEntry::create(m_app.get(), eContentEntryTypeTrack);
    static_cast<ContentEntryTrack*>(entry.get())
        ->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(tone.string())));

    // The load ends on the deck set's load thread; the player shows it and starts the deck in
    // its next update, as the browser's frame update would.
    player.prelisten(entry);
    bool loaded = false;
    for (int i = 0; i < 500 && !loaded; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        player.onUpdate(false);
        engine::deck::AudioDeckBase* deck = m_app->getDeck(4);
        loaded = player.getEntry().get() == entry.get() && deck != nullptr && deck->isRunning();
    }
    ASSERT_TRUE(loaded) << "the preview deck never played the track";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    listener.record(true);
    ASSERT_TRUE(listener.waitFor(kRate / 2, 10));
    listener.record(false);
    double rms = 0.0;
    double frequency = 0.0;
    measure(listener, rms, frequency);
    EXPECT_GT(rms, 0.05);
    EXPECT_NEAR(frequency, double(kToneHz), 30.0);

    player.prelisten(entry);
    EXPECT_FALSE(m_app->getPreviewEntry());
    EXPECT_FALSE(player.getEntry());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    jacktest::TestClient after("prelisten-after", kRate);
    ASSERT_TRUE(after.ok());
    ASSERT_TRUE(after.connect("Disqora:out_1", after.port("in")));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after.record(true);
    ASSERT_TRUE(after.waitFor(kRate / 4, 10));
    after.record(false);
    measure(after, rms, frequency);
    EXPECT_LT(rms, 0.005);
    player.setOwner(nullptr, nullptr);
    m_app->stopAudio();
}
