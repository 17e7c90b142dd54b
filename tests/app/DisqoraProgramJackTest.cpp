// The real program as a user runs it: a fresh home with OSC switched on, a private JACK server
// (dummy driver), a FLAC, an Ogg and an M4A track loaded into decks A to C over OSC and played,
// and the WAV recorder started and stopped through its switch over OSC. The recording holds the
// three tones.
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/JackFixture.h"
#include "tests/support/ProgramSetUp.h"
#include "tests/support/SpawnProgram.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaitFactor.h"
#include "uia/src/draw/ResourceContainer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The JACK servers of this test program live in a /dev/shm of its own: DisqoraAppWiringTest.cpp
// makes it before main starts.

namespace
{

using namespace std::chrono_literals;

constexpr unsigned kProgramRate = 48000;

std::string programRead(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program started with its own environment; ended by its destructor (SIGTERM, then SIGKILL
// after ten seconds), so a failing test leaves no process behind.
class ProgramProcess
{
public:
    ProgramProcess(const std::vector<std::string>& environment, const std::filesystem::path& output)
    {
        m_pid = testsupport::spawnProgram(DISQORA_BINARY, {}, environment, output, output);
    }
    ~ProgramProcess() { stop(); }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool running()
    {
        return m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == 0;
    }
    // The exit status after SIGTERM, or -1 when it had to be killed or ended by a signal.
    int stop()
    {
        if (m_pid <= 0)
            return -1;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 500; ++i)
        {
            if (waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &m_status, 0);
        m_pid = -1;
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
};

// Power of one frequency in the samples (Goertzel), per sample.
double tonePower(const std::vector<float>& samples, double frequency, double rate)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (float x : samples)
    {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return power / double(samples.size() * samples.size());
}

class DisqoraProgramJackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_JACKD();
        for (const char* tool : {"sox", "soxi", "flac", "oggenc", "ffmpeg", "oscsend"})
            if (!testsupport::haveTool(tool))
                GTEST_SKIP() << tool << " is not installed: the program test cannot make its tracks or send OSC";
        std::filesystem::create_directories(home() / "Disqora3");
        std::filesystem::create_directories(music());
        programtest::privateFolder(m_dir.path() / "run");
        QV::GP::FileTypeManager::init();
        m_bFileTypes = true;
        makeResources();
    }
    void TearDown() override
    {
        if (m_bFileTypes)
            QV::GP::FileTypeManager::deInit();
    }

    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path music() const { return home() / "Music"; }
    std::filesystem::path data() const { return home() / "Disqora3"; }
    std::filesystem::path log() const { return data() / "Disqora DJ Studio 3.log"; }

    // A container with one resource stands in for the skin's.
    void makeResources()
    {
        std::filesystem::create_directories(m_dir.path() / "resources");
        QV::UIA::ResourceContainer container;
        ASSERT_TRUE(container.openWrite(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(
                                            (m_dir.path() / "resources" / "DisqoraStudio.vrc").string())),
                                        false));
        container.addResource(0x51787374, 1, "Disqora", 8);
        container.close();
    }

    // OSC on at a port of the test's choice, as the user sets it in the OSC preferences, and the
    // log's information lines.
    void switchOscOn(int port)
    {
        programtest::writeOscPreferencesIn(m_dir.path() / "config", "program-test", port,
                                           "i\tLog.Verbosity\t3\n");
        std::ofstream(data() / "Disqora DJ Studio 3 Settings.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<DisqoraSettings>\n"
               "  <Entry Name=\"Sync.OSC.LocalIP.OnOff\" Type=\"0\" Value=\"1\"/>\n"
               "  <Entry Name=\"Sync.OSC.ReceiveControls.OnOff\" Type=\"0\" Value=\"1\"/>\n"
               // The first layout with decks C and D shown: only shown decks play.
               "  <Entry Name=\"View.ScreenSet.0\" Type=\"7\" "
               "Value=\"Layout #1;0;1;1;1;1;1;1;1;big;small;0;1;0;1;0;1;1\"/>\n"
               "</DisqoraSettings>\n";
    }

    std::vector<std::string> environment(const jacktest::JackServer& server) const
    {
        std::vector<std::string> env = {"HOME=" + home().string(),
                                        "XDG_DATA_HOME=" + (m_dir.path() / "data").string(),
                                        "XDG_CONFIG_HOME=" + (m_dir.path() / "config").string(),
                                        "XDG_RUNTIME_DIR=" + (m_dir.path() / "run").string(),
                                        "JACK_DEFAULT_SERVER=" + server.name(),
                                        "DISQORA_RESOURCES=" + (m_dir.path() / "resources").string(),
                                        "SDL_VIDEODRIVER=offscreen",
                                        "PATH=/usr/bin:/bin"};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "TMPDIR"})
            if (const char* value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        return env;
    }

    // A 30 s stereo tone in the music folder, encoded by the format's own tool.
    std::filesystem::path makeTrack(const std::string& name, unsigned frequency)
    {
        const auto wav = m_dir.path() / (name + ".wav");
        const auto synth = testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.string(),
                                                    "synth", "30", "sine", std::to_string(frequency), "vol", "0.4"});
        EXPECT_EQ(synth.exitCode, 0) << synth.output;
        const std::string extension = name.substr(name.rfind('.') + 1);
        const auto track = music() / name;
        testsupport::CommandResult encoded;
        if (extension == "flac")
            encoded = testsupport::runCommand({"flac", "-s", "-f", "-o", track.string(), wav.string()});
        else if (extension == "ogg")
            encoded = testsupport::runCommand({"oggenc", "-Q", "-o", track.string(), wav.string()});
        else
            encoded = testsupport::runCommand({"ffmpeg", "-loglevel", "error", "-y", "-i", wav.string(), "-c:a",
                                               "aac", "-b:a", "128k", track.string()});
        EXPECT_EQ(encoded.exitCode, 0) << encoded.output;
        return track;
    }

    void osc(int port, const std::vector<std::string>& message)
    {
        std::vector<std::string> argv{"oscsend", "127.0.0.1", std::to_string(port)};
        argv.insert(argv.end(), message.begin(), message.end());
        const auto sent = testsupport::runCommand(argv);
        EXPECT_EQ(sent.exitCode, 0) << sent.output;
    }

    bool waitForLog(const std::string& text, ProgramProcess& program, int seconds)
    {
        for (int i = 0; i < seconds * 50; ++i)
        {
            if (programRead(log()).find(text) != std::string::npos)
                return true;
            if (!program.running())
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    testsupport::TempDir m_dir;
    bool m_bFileTypes = false;
};

TEST_F(DisqoraProgramJackTest, TracksLoadedAndPlayedOverOscAreRecordedThroughTheRecorderSwitch)
{
    struct Track
    {
        const char* name;
        unsigned frequency;
    };
    const Track tracks[] = {{"tone.flac", 440}, {"tone.ogg", 1000}, {"tone.m4a", 2500}};
    std::vector<std::filesystem::path> files;
    for (const Track& track : tracks)
        files.push_back(makeTrack(track.name, track.frequency));
    const int port = testsupport::freeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(port, 0);
    switchOscOn(port);

    jacktest::JackServer server(kProgramRate, 256);
    ASSERT_TRUE(server.start()) << programRead(server.dir().path() / "jackd.log");
    ProgramProcess program(environment(server), m_dir.path() / "output");
    ASSERT_TRUE(waitForLog(" started.", program, 60)) << programRead(m_dir.path() / "output");
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 30)) << programRead(log());

    jacktest::TestClient listener("program-listener", kProgramRate * 120);
    ASSERT_TRUE(listener.ok());
    ASSERT_TRUE(listener.connectWithin("Disqora:out_1", listener.port("in"), 30));
    listener.record(true);

    for (size_t deck = 0; deck < files.size(); ++deck)
    {
        const std::string prefix = "/Disqora.Deck" + std::to_string(deck) + ".";
        osc(port, {prefix + "Load", "s", files[deck].string()});
    }
    // Each deck starts once its track is in; a start before the load ends is lost, so it is sent
    // again until every deck's tone sounds on the master output (the decks load at their own pace,
    // which a slow build slows down with the analysis the loads start).
    auto everyToneSounds = [&]
    {
        const size_t end = listener.recorded();
        const size_t span = kProgramRate / 4;
        if (end < span)
            return false;
        const std::vector<float> last(listener.samples().begin() + std::ptrdiff_t(end - span),
                                      listener.samples().begin() + std::ptrdiff_t(end));
        for (const Track& track : tracks)
            if (tonePower(last, track.frequency, kProgramRate) <= 1e-4)
                return false;
        return true;
    };
    bool sounding = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30 * testsupport::kSlowBuildFactor);
    while (!sounding && std::chrono::steady_clock::now() < giveUp)
    {
        for (size_t deck = 0; deck < files.size(); ++deck)
            osc(port, {"/Disqora.Deck" + std::to_string(deck) + ".Start", "f", "1.0"});
        sounding = testsupport::waitFor(everyToneSounds, 1000);
    }
    ASSERT_TRUE(sounding) << programRead(log());

    // Two seconds of output through the recorder switch.
    osc(port, {"/Disqora.Recorder.On", "f", "1.0"});
    const size_t from = listener.recorded();
    ASSERT_TRUE(testsupport::waitFor([&] { return listener.recorded() >= from + 3 * kProgramRate; }, 60000));
    osc(port, {"/Disqora.Recorder.On", "f", "0.0"});

    // The recording is closed once the switch is off: soxi reads its length.
    std::filesystem::path take;
    double seconds = 0.0;
    const bool closed = testsupport::waitFor(
        [&]
        {
            for (const auto& entry : std::filesystem::directory_iterator(data() / "Recordings"))
                if (entry.path().extension() == ".wav")
                {
                    take = entry.path();
                    const auto info = testsupport::runCommand({"soxi", "-D", take.string()});
                    seconds = info.exitCode == 0 ? std::atof(info.output.c_str()) : 0.0;
                }
            return seconds >= 1.0;
        },
        20000, 200);
    ASSERT_TRUE(closed) << "no recording of a second or more: " << take << "\n" << programRead(log());
    const auto channels = testsupport::runCommand({"soxi", "-c", take.string()});
    EXPECT_EQ(std::atoi(channels.output.c_str()), 2);
    const auto rateInfo = testsupport::runCommand({"soxi", "-r", take.string()});
    const double rate = std::atof(rateInfo.output.c_str());
    ASSERT_GT(rate, 0.0);

    // One second of the middle of the recording, mixed down to mono, measured per tone against a
    // frequency no track plays.
    const auto raw = m_dir.path() / "take.f32";
    const auto converted = testsupport::runCommand({"sox", take.string(), "-t", "raw", "-e", "floating-point", "-b",
                                                    "32", "-c", "1", raw.string(), "trim",
                                                    std::to_string(seconds / 2 - 0.5), "1"});
    ASSERT_EQ(converted.exitCode, 0) << converted.output;
    std::vector<float> samples(std::filesystem::file_size(raw) / sizeof(float));
    std::ifstream(raw, std::ios::binary).read(reinterpret_cast<char*>(samples.data()),
                                             std::streamsize(samples.size() * sizeof(float)));
    ASSERT_GT(samples.size(), size_t(rate / 2));
    const double floor = tonePower(samples, 1700.0, rate);
    for (const Track& track : tracks)
    {
        const double power = tonePower(samples, track.frequency, rate);
        EXPECT_GT(power, 1e-4) << track.name;
        EXPECT_GT(power, 100.0 * floor) << track.name;
    }

    EXPECT_EQ(program.stop(), 0) << programRead(m_dir.path() / "output");
}

} // namespace
