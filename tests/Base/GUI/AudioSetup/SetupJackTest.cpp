// The setup dialog beside a private JACK server (dummy driver): its devices are what JACK and ALSA
// show, and OK on the JACK device restarts the audio, which goes on sounding.
#include "AudioSetupFixture.h"

#include "ab/src/vsa/DisqoraAudio.h"
#include "tests/ab/vsa/StubEngine.h"

#include <cmath>
#include <fstream>
#include <sstream>

using namespace audiosetuptest;
using Base::GUI::AudioSetup::ImpVSASetupDialog;
using Base::GUI::AudioSetup::ImpVSASoundCardForm;

namespace
{

class SetupJack : public SetupFixture
{
};

// The playback PCMs the kernel lists (what `aplay -l` shows), when there is a sound card.
int kernelPlaybackPcms()
{
    std::ifstream pcm("/proc/asound/pcm");
    int n = 0;
    for (std::string line; std::getline(pcm, line);)
        n += line.find("playback") != std::string::npos ? 1 : 0;
    return n;
}

// The hardware PCMs `aplay -L` names ("hw:CARD=...,DEV=..."); -1 without aplay.
int aplayHardwarePcms()
{
    if (!testsupport::haveTool("aplay"))
        return -1;
    const testsupport::CommandResult result = testsupport::runCommand({"aplay", "-L"});
    std::istringstream lines(result.output);
    int n = 0;
    for (std::string line; std::getline(lines, line);)
        n += line.rfind("hw:CARD=", 0) == 0 ? 1 : 0;
    return n;
}

TEST_F(SetupJack, TheDevicesAreWhatJackAndAlsaShowInTheLayersOrder)
{
    SKIP_WITHOUT_JACKD();
    jacktest::JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    const testsupport::CommandResult ports = testsupport::runCommand({"jack_lsp", "-s", server.name()});
    ASSERT_NE(ports.output.find("system:playback_1"), std::string::npos) << ports.output;

    RecordingHost& host = makeHost();
    ImpVSASetupDialog& dialog = makeDialog();
    dialog.beginSetup();
    ImpVSASoundCardForm& card = dialog.getSoundCardPage();
    std::vector<std::string> names;
    for (long id : card.getDeviceList())
    {
        std::string name;
        host.getDeviceName(id, name);
        names.push_back(name);
    }
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), server.deviceName());
    const long alsa = std::count_if(names.begin(), names.end(),
                                    [](const std::string& n)
                                    { return n == "ALSA default" || n.find("(hw:") != std::string::npos; });
    const int playback = kernelPlaybackPcms();
    EXPECT_EQ(alsa, playback > 0 ? playback + 1 : 0);
    if (const int hardware = aplayHardwarePcms(); hardware >= 0)
        EXPECT_EQ(alsa, hardware > 0 ? hardware + 1 : 0);
    EXPECT_EQ(names[names.size() - 2], "Null");
    EXPECT_EQ(names.back(), "Null B");

    // JACK is the default device: the page shows it, and its driver's devices are JACK's alone.
    EXPECT_EQ(text(card, ImpVSASoundCardForm::eDeviceLabel), server.deviceName());
    EXPECT_EQ(text(card, ImpVSASoundCardForm::eInterfaceLabel), "Jack");
    card.doDevicePopup();
    ASSERT_EQ(card.getMenu().getEntryCount(), 1);
    EXPECT_EQ(card.getMenu().getEntry(0)->text, server.deviceName());
    card.doInterfacePopup();
    std::vector<std::string> types;
    for (int i = 0; i < card.getMenu().getEntryCount(); ++i)
        types.push_back(card.getMenu().getEntry(i)->text);
    EXPECT_EQ(types.front(), "Jack");
    EXPECT_EQ(types.back(), "Null");
    EXPECT_EQ(types.size(), alsa > 0 ? 3u : 2u);
    // The server fixes the buffer: its period is shown, with no knob to turn.
    EXPECT_EQ(text(card, ImpVSASoundCardForm::eLatencyText), "  5.0 ms");
    EXPECT_FALSE(card.getControlVisible(ImpVSASoundCardForm::eLatencyKnob));
    dialog.endSetup(false);
}

TEST_F(SetupJack, OkOnTheJackDeviceRestartsTheAudioWhichGoesOnSounding)
{
    SKIP_WITHOUT_JACKD();
    jacktest::JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    StubEngine engine(StubEngine::Mode::Sine);
    DisqoraAudio audio(&engine);
    ASSERT_TRUE(audio.init(nullptr));
    QV::AB::InterfaceVSA& host = *audio.getVSAInterface();
    ImpVSASetupDialog dialog(m_resources.get());
    dialog.setHostInterface(&host);
    dialog.beginSetup();
    // The page took the default device, JACK, with channel i on port i.
    ASSERT_EQ(text(dialog.getSoundCardPage(), ImpVSASoundCardForm::eDeviceLabel), server.deviceName());
    EXPECT_EQ(dialog.getRoutingPage().m_aiOutputChannelMap[0], 0);
    dialog.endSetup(true);
    ASSERT_TRUE(host.isPrimed(host.m_lAudioDeviceID));

    // The program's output reaches the system's playback port, and a recording of it is the sine.
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 10));
    const testsupport::CommandResult connections =
        testsupport::runCommand({"jack_lsp", "-c", "-s", server.name()});
    EXPECT_NE(connections.output.find("Disqora:out_1\n   system:playback_1"), std::string::npos)
        << connections.output;
    jacktest::TestClient sink("sink");
    ASSERT_TRUE(sink.ok());
    ASSERT_TRUE(sink.connect("Disqora:out_1", sink.port("in")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sink.record(true);
    ASSERT_TRUE(sink.waitFor(24000, 10));
    sink.record(false);
    EXPECT_NEAR(jacktest::frequencyOf(sink.samples(), 24000, 48000), 1000.0, 1.0);
    float peak = 0.0f;
    for (size_t i = 0; i < 24000; ++i)
        peak = std::max(peak, std::abs(sink.samples()[i]));
    EXPECT_NEAR(peak, 0.5f, 0.02f);
    audio.deInit();
}

} // namespace
