// The real program with hostile Ogg Vorbis files in its collection, as a DJ meets them: crafted
// files that once ended every start are refused by the background work that determines play times
// and marked unreadable, start after start and through the quit. A file a process before ended on
// (its note left in the reading journal) is marked unreadable with a log line naming it, left out
// of the background work, stored so, and readable again once a deck has loaded it. A chain of a good
// link and a hostile one loads into a deck and plays on, heard on the program's JACK output.
#include "collection/ReadJournal.h"
#include "gp/src/FileTypeManager.h"
#include "qvxml/src/Init_XML.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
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
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// The crafted files (see fuzz/crashes/ogg_stream): setup headers and page tricks that once made
// the decoding library divide by zero or loop for ever. All but the last are refused; the last
// decodes but for two packets and plays.
const char* const kRefused[] = {"guard-64-unfinished-streams-first.ogg",
                                "guard-first-page-numbered-1.ogg",
                                "guard-refused-stream-revived-by-first-page-flag.ogg",
                                "guard-version1-page-among-headers.ogg",
                                "check-lattice-book-no-dimensions-hang.ogg",
                                "check-residue0-stage-book-no-dimensions.ogg"};
const char* const kPlayable = "check-single-used-entry-code-length-3.ogg";
const char* const kChain = "chain-good-link-then-first-page-numbered-1.ogg";

class UnreadableFilesProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_JACKD();
        for (const char* tool : {"oscsend", "sox"})
            if (!testsupport::haveTool(tool))
                GTEST_SKIP() << tool << " is not installed";
        std::filesystem::create_directories(music());
        std::filesystem::create_directories(data());
        QV::GP::FileTypeManager::init();
        m_bFileTypes = true;
        // A container with one resource stands in for the skin's.
        std::filesystem::create_directories(m_dir.path() / "resources");
        QV::UIA::ResourceContainer container;
        ASSERT_TRUE(container.openWrite(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(
                                            (m_dir.path() / "resources" / "DisqoraStudio.vrc").string())),
                                        false));
        container.addResource(0x51787374, 1, "Disqora", 8);
        container.close();
        programtest::privateFolder(m_dir.path() / "run");
        m_port = testsupport::freeLoopbackPort(SOCK_DGRAM);
        ASSERT_GT(m_port, 0);
        programtest::writeOscPreferencesIn(config(), "unreadable-files-test", m_port,
                                           "i\tLog.Verbosity\t3\n");
        testsupport::writeFile(data() / "Disqora DJ Studio 3 Settings.xml",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
                               "<DisqoraSettings>\n"
                               "  <Entry Name=\"Sync.OSC.LocalIP.OnOff\" Type=\"0\" Value=\"1\"/>\n"
                               "  <Entry Name=\"Sync.OSC.ReceiveControls.OnOff\" Type=\"0\" Value=\"1\"/>\n"
                               "</DisqoraSettings>\n");
    }
    void TearDown() override
    {
        if (m_bFileTypes)
            QV::GP::FileTypeManager::deInit();
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    std::filesystem::path config() const { return m_dir.path() / "config"; }
    std::filesystem::path data() const { return m_dir.path() / "home" / "Disqora3"; }
    std::filesystem::path music() const { return m_dir.path() / "home" / "Music"; }
    std::filesystem::path collection() const { return data() / "collection.qrb"; }
    std::filesystem::path log() const { return data() / "Disqora DJ Studio 3.log"; }
    std::filesystem::path errors() const { return m_dir.path() / "stderr"; }

    // The collection: the crafted files, the chain, a tone the process before ended on and a tone
    // nothing is wrong with.
    void makeCollection()
    {
        const std::filesystem::path crafted = std::filesystem::path(DISQORA_SOURCE_DIR) / "fuzz" / "crashes" / "ogg_stream";
        std::vector<std::filesystem::path> files;
        for (const char* name : kRefused)
            files.push_back(music() / name);
        files.push_back(music() / kPlayable);
        files.push_back(music() / kChain);
        for (const auto& file : files)
            std::filesystem::copy_file(crafted / file.filename(), file);
        for (const char* tone : {"victim.wav", "control.wav"})
        {
            ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", (music() / tone).string(),
                                               "synth", "2", "sine", "440"})
                          .exitCode,
                      0);
            files.push_back(music() / tone);
        }
        writeCollection(files);
        // The process before faulted while it read the victim: its fault handler wrote it down.
        testsupport::writeFile(data() / ReadJournal::kFaultFileName, colon("victim.wav") + "\n");
    }
    // The collection file of the files, written as the program writes it, through the XML library.
    void writeCollection(const std::vector<std::filesystem::path>& files)
    {
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
        struct XMLEnd
        {
            ~XMLEnd() { QV::XML::Lib::deInit(); }
        } xmlEnd;
        browsertest::CollectionApp app;
        testsupport::writeFile(collection(), "");
        const QV::GP::FileName file = browsertest::colonName(collection());
        SmartPtr<ContentList> list = app.m_listManager->createContentList(eContentListTypeSet, file);
        ASSERT_TRUE(list);
        for (size_t i = 0; i < files.size(); ++i)
            list->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&app, files[i], int(i)).get()), -1, false, false, true);
        ASSERT_TRUE(app.m_listManager->storeContentList(file, false));
    }
    static std::string colon(const std::filesystem::path& path) { return browsertest::colonName(path).getFull(); }
    std::string colon(const char* name) const { return colon(music() / name); }

    // extra: further variables of the program's environment ("NAME=value").
    void start(const std::vector<std::string>& extra = {})
    {
        m_logStart = testsupport::readFile(log()).size();
        std::vector<std::string> env = {"HOME=" + (m_dir.path() / "home").string(),
                                        "XDG_DATA_HOME=" + (m_dir.path() / "data").string(),
                                        "XDG_CONFIG_HOME=" + config().string(),
                                        "XDG_RUNTIME_DIR=" + (m_dir.path() / "run").string(),
                                        "JACK_DEFAULT_SERVER=" + m_jack.name(),
                                        "DISQORA_RESOURCES=" + (m_dir.path() / "resources").string(),
                                        "SDL_VIDEODRIVER=offscreen",
                                        "PATH=/usr/bin:/bin"};
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
        for (const char* name : {"UBSAN_OPTIONS", "TSAN_OPTIONS", "TMPDIR"})
            if (const char* value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        env.insert(env.end(), extra.begin(), extra.end());
        m_pid = testsupport::spawnProgram(DISQORA_PROGRAM, {}, env, m_dir.path() / "stdout", errors());
        ASSERT_GT(m_pid, 0);
    }
    // The log of this start.
    std::string logOfThisStart() const
    {
        const std::string text = testsupport::readFile(log());
        return text.size() >= m_logStart ? text.substr(m_logStart) : text;
    }
    bool waitFor(const std::function<bool()>& condition, std::chrono::seconds patience)
    {
        const auto end = std::chrono::steady_clock::now() + patience * testsupport::kSlowBuildFactor;
        while (std::chrono::steady_clock::now() < end)
        {
            if (condition())
                return true;
            if (m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return condition();
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    bool running() { return m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == 0; }
    // Every refused file told in this start's log, and the playable one's play time found.
    bool refusedAll() const
    {
        const std::string text = logOfThisStart();
        for (const char* name : kRefused)
            if (text.find(std::string(name) + ": no decodable audio found") == std::string::npos)
                return false;
        return true;
    }
    // SIGTERM quits as the Quit command does: everything stored, then the exit status.
    int quit()
    {
        kill(m_pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + 120s * testsupport::kSlowBuildFactor;
        while (waitpid(m_pid, &m_status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > end)
                return -2;
            std::this_thread::sleep_for(50ms);
        }
        m_pid = -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }
    void osc(const std::vector<std::string>& message) { EXPECT_TRUE(programtest::sendOsc(m_port, message)); }
    // The stored collection entry of a file, empty when there is none.
    std::string storedEntry(const std::string& name) const
    {
        const std::string text = testsupport::readFile(collection());
        const size_t at = text.find(name);
        if (at == std::string::npos)
            return std::string();
        const size_t begin = text.rfind("<ENTRY", at);
        const size_t end = text.find("</ENTRY>", at);
        return begin == std::string::npos || end == std::string::npos ? std::string() : text.substr(begin, end - begin);
    }
    // The mean power of the last quarter second the listener heard.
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

    testsupport::TempDir m_dir;
    jacktest::JackServer m_jack{44100, 256};
    int m_port = 0;
    pid_t m_pid = -1;
    int m_status = 0;
    size_t m_logStart = 0;
    bool m_bFileTypes = false;
};

} // namespace

TEST_F(UnreadableFilesProgramTest, HostileFilesNeitherEndAStartNorAQuitAndAChainPlaysOn)
{
    makeCollection();
    ASSERT_TRUE(m_jack.start()) << testsupport::readFile(m_jack.dir().path() / "jackd.log");

    // The first start: the victim is marked, the crafted files are refused, the playable one timed.
    start();
    ASSERT_TRUE(waitFor([&] { return refusedAll(); }, 180s))
        << "the crafted files were not all refused\n" << logOfThisStart() << testsupport::readFile(errors());
    EXPECT_NE(logOfThisStart().find("victim.wav is marked unreadable: Disqora failed while reading " +
                                    (music() / "victim.wav").string()),
              std::string::npos)
        << logOfThisStart();
    // A chain of 60 s of good audio and a hostile link plays in deck A, and on past the good link's
    // end.
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 30)) << logOfThisStart();
    jacktest::TestClient listener("unreadable-listener", 44100 * 240);
    ASSERT_TRUE(listener.ok());
    ASSERT_TRUE(listener.connectWithin("Disqora:out_1", listener.port("in"), 30));
    listener.record(true);
    osc({"/Disqora.Deck0.Load", "s", (music() / kChain).string()});
    bool sounding = false;
    for (int attempt = 0; attempt < 60 && !sounding && running(); ++attempt)
    {
        // A start before the load has ended is lost: sent again until the deck sounds.
        osc({"/Disqora.Deck0.Start", "f", "1.0"});
        sounding = waitFor([&] { return lastPower(listener) > 1e-6; }, 1s);
    }
    ASSERT_TRUE(sounding) << "deck A never sounded\n" << logOfThisStart() << testsupport::readFile(errors());
    // A second before the good link's end (4,096 steps to the track): the deck reads on into the
    // hostile link, plays to the end and stops.
    osc({"/Disqora.Deck0.Seek", "f", "4028"});
    EXPECT_TRUE(waitFor([&] { return running() && lastPower(listener) < 1e-9; }, 30s))
        << "deck A did not play to its end\n" << logOfThisStart() << testsupport::readFile(errors());
    ASSERT_EQ(quit(), 0) << testsupport::readFile(errors());
    EXPECT_EQ(testsupport::readFile(errors()).find("Sanitizer"), std::string::npos) << testsupport::readFile(errors());
    // The victim is stored marked and, passed over by the background work, without a play time;
    // the files beside it have theirs.
    EXPECT_NE(storedEntry("victim.wav").find("FLAGS=\"2\""), std::string::npos) << storedEntry("victim.wav");
    EXPECT_EQ(storedEntry("victim.wav").find("PLAYTIME="), std::string::npos) << storedEntry("victim.wav");
    EXPECT_NE(storedEntry("control.wav").find("PLAYTIME=\"2\""), std::string::npos) << storedEntry("control.wav");
    EXPECT_NE(storedEntry(kPlayable).find("PLAYTIME=\""), std::string::npos) << storedEntry(kPlayable);
    EXPECT_EQ(testsupport::readFile(data() / ReadJournal::kFileName), "");

    // The second start refuses the crafted files again; a deck that loads the victim makes it
    // readable again.
    start();
    ASSERT_TRUE(waitFor([&] { return refusedAll(); }, 180s))
        << "the second start did not refuse the crafted files\n" << logOfThisStart() << testsupport::readFile(errors());
    osc({"/Disqora.Deck1.Load", "s", (music() / "victim.wav").string()});
    EXPECT_TRUE(waitFor([&] { return logOfThisStart().find("victim.wav, which is readable again.") != std::string::npos; }, 60s))
        << logOfThisStart();
    ASSERT_EQ(quit(), 0) << testsupport::readFile(errors());
    EXPECT_EQ(storedEntry("victim.wav").find("FLAGS="), std::string::npos) << storedEntry("victim.wav");
    EXPECT_EQ(testsupport::readFile(errors()).find("Sanitizer"), std::string::npos) << testsupport::readFile(errors());
}

// A process killed from outside (kill -9) while the background work analyses a track blames no
// file: the next start reads it again and it is stored readable. A fault inside a reader (the fault
// variable makes the reader of one file fault) blames that file at the next start, with a warning
// naming it, the level the browser's message line shows.
TEST_F(UnreadableFilesProgramTest, AKillWhileReadingBlamesNoFileAndAFaultInsideAReaderBlamesItsFile)
{
    // The background work analyses every new track, long ones long enough to be killed in.
    testsupport::writeFile(data() / "Disqora DJ Studio 3 Settings.xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
                           "<DisqoraSettings>\n"
                           "  <Entry Name=\"BackgroundThread.AutoAnalyze\" Type=\"0\" Value=\"1\"/>\n"
                           "  <Entry Name=\"Sync.OSC.LocalIP.OnOff\" Type=\"0\" Value=\"1\"/>\n"
                           "  <Entry Name=\"Sync.OSC.ReceiveControls.OnOff\" Type=\"0\" Value=\"1\"/>\n"
                           "</DisqoraSettings>\n");
    std::vector<std::filesystem::path> files;
    for (const char* tone : {"long-0.wav", "long-1.wav", "long-2.wav", "victim.wav"})
    {
        const std::string seconds = std::string(tone) == "victim.wav" ? "2" : "60";
        ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", (music() / tone).string(),
                                           "synth", seconds, "sine", "440"})
                      .exitCode,
                  0);
        files.push_back(music() / tone);
    }
    // No JACK server: a client killed with the program would hold the next start's client at the
    // server; the program plays on its Null device.
    writeCollection(files);

    // Killed while a note stands in the journal: a file is being read.
    start();
    std::string noted;
    const auto readNote = [&]
    {
        const std::string journal = testsupport::readFile(data() / ReadJournal::kFileName);
        const size_t at = journal.find("N\t");
        if (at != std::string::npos && journal.find('\n', at) != std::string::npos)
            noted = journal.substr(at + 2, journal.find('\n', at) - at - 2);
        return !noted.empty();
    };
    ASSERT_TRUE(waitFor([&] { return running() && readNote(); }, 180s))
        << "nothing was read\n" << logOfThisStart() << testsupport::readFile(errors());
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;

    // The next start blames nothing, and reads the file again.
    start();
    ASSERT_TRUE(waitFor([&] { return logOfThisStart().find("The program before ended while reading " + noted) !=
                                     std::string::npos; },
                        120s))
        << logOfThisStart();
    ASSERT_TRUE(waitFor([&] { return logOfThisStart().find("Collection loaded") != std::string::npos; }, 120s))
        << logOfThisStart();
    EXPECT_EQ(logOfThisStart().find("failed while reading"), std::string::npos) << logOfThisStart();
    ASSERT_EQ(quit(), 0) << testsupport::readFile(errors());
    const std::string name = noted.substr(noted.rfind(':') + 1);
    EXPECT_NE(storedEntry(name), "") << name;
    EXPECT_EQ(storedEntry(name).find("FLAGS="), std::string::npos) << storedEntry(name);

    // A fault inside the victim's reader, a deck's load, ends the program ...
    start({std::string(ReadJournal::kFaultVariable) + "=" + colon("victim.wav")});
    ASSERT_TRUE(waitFor([&] { return logOfThisStart().find("Collection loaded") != std::string::npos; }, 120s))
        << logOfThisStart();
    // A datagram may be lost: sent again until the program has ended.
    for (int attempt = 0; attempt < 30 && running(); ++attempt)
    {
        osc({"/Disqora.Deck0.Load", "s", (music() / "victim.wav").string()});
        waitFor([&] { return !running(); }, 2s);
    }
    ASSERT_FALSE(running()) << "the reader's fault did not end the program";
    EXPECT_EQ(testsupport::readFile(data() / ReadJournal::kFaultFileName), colon("victim.wav") + "\n");
    // ... and the next start blames the victim and says so.
    start();
    EXPECT_TRUE(waitFor(
        [&]
        {
            return logOfThisStart().find("WARNING: victim.wav is marked unreadable: Disqora failed while reading " +
                                         (music() / "victim.wav").string()) != std::string::npos;
        },
        120s))
        << logOfThisStart();
    ASSERT_EQ(quit(), 0) << testsupport::readFile(errors());
    EXPECT_NE(storedEntry("victim.wav").find("FLAGS=\"2\""), std::string::npos) << storedEntry("victim.wav");
    for (const char* tone : {"long-0.wav", "long-1.wav", "long-2.wav"})
        EXPECT_EQ(storedEntry(tone).find("FLAGS="), std::string::npos) << storedEntry(tone);
}
