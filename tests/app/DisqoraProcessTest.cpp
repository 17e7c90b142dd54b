// The program itself, headless: it comes up with a small resource container and its data and
// settings in a temporary home, ends with status 0 on SIGTERM through the quit protocol, exits
// non-zero with the reason on standard error when its start-up fails, and answers --help and
// --version on the terminal.
#include "tests/app/LifeTestApp.h"
#include "tests/support/SpawnProgram.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaitFactor.h"
#include "uia/src/draw/ResourceContainer.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/Registry.h"
#include "platform/window/NativeWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <random>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

using namespace std::chrono_literals;

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DisqoraProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QV::GP::FileTypeManager::init();
        std::filesystem::create_directories(m_dir / "home");
        std::filesystem::create_directories(m_dir / "resources");
        std::filesystem::create_directories(m_dir / "run");
        std::filesystem::permissions(m_dir / "run", std::filesystem::perms::owner_all);
        // A container with one resource stands in for the skin's.
        QV::UIA::ResourceContainer container;
        ASSERT_TRUE(container.openWrite(
            QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_dir / "resources" / "DisqoraStudio.vrc").string())),
            false));
        container.addResource(0x51787374, 1, "Disqora", 8);
        container.close();
        // The version resource the build wrote beside the program.
        std::filesystem::create_directories(m_dir / "resources" / "vers");
        std::filesystem::copy_file(std::filesystem::path(DISQORA_PROGRAM).parent_path() / "resources" / "vers" / "1",
                                   m_dir / "resources" / "vers" / "1");
        // The program's information and trace lines go to its log: the registry of the test's
        // home says so.
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        QV::GP::Registry::set("Log.Verbosity", 3);
        QV::GP::Registry::deInit();
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override
    {
        for (pid_t pid : m_started)
            if (waitpid(pid, nullptr, WNOHANG) == 0)
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        QV::GP::FileTypeManager::deInit();
    }

    // Waits until the file holds the text, at most a minute; false when the program ended first.
    bool waitForText(const std::filesystem::path& file, const std::string& text, pid_t pid)
    {
        for (int i = 0; i < 3000; ++i)
        {
            if (readFile(file).find(text) != std::string::npos)
                return true;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != 0)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Starts the program with the test's environment; standard output and error go to files.
    pid_t start(const std::string& home, const std::string& dataHome, const std::string& document = "",
                const std::string& output = "")
    {
        std::vector<std::string> env = {"HOME=" + home,
                                        "XDG_DATA_HOME=" + dataHome,
                                        "XDG_CONFIG_HOME=" + (m_dir / "config").string(),
                                        "XDG_RUNTIME_DIR=" + (m_dir / "run").string(),
                                        "DISQORA_RESOURCES=" + (m_dir / "resources").string(),
                                        // Only a server the test starts would be seen: none.
                                        "JACK_DEFAULT_SERVER=disqora-absent-" + std::to_string(getpid()),
                                        std::string(plat::NativeWindow::kVideoDriverVariable) + "=offscreen",
                                        "PATH=/usr/bin:/bin"};
        // The sanitizer builds' options (the ThreadSanitizer one carries its suppressions).
        for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char* options = std::getenv(name))
                env.push_back(std::string(name) + "=" + options);
        const pid_t pid = testsupport::spawnProgram(DISQORA_BINARY, document.empty() ? std::vector<std::string>{}
                                                                                   : std::vector<std::string>{document},
                                                    env, m_dir / (output + "stdout"), m_dir / (output + "stderr"));
        EXPECT_GT(pid, 0);
        if (pid > 0)
            m_started.push_back(pid);
        return pid;
    }

    static bool xmlWellFormed(const std::filesystem::path& file)
    {
        const std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
        return std::filesystem::exists(file) && std::system(command.c_str()) == 0;
    }

    // The profile the program stored in the test's preferences folder.
    void readProfile(int& run, unsigned& scanInitial)
    {
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        QV::GP::Registry::get("Run", 0, run);
        QV::GP::Registry::get("ScanInitial", 7u, scanInitial);
        QV::GP::Registry::deInit();
        unsetenv("XDG_CONFIG_HOME");
    }

    // The exit status, or -2 when the program still runs after the patience (it is killed then).
    static int waitExitWithin(pid_t pid, std::chrono::seconds patience)
    {
        const auto end = std::chrono::steady_clock::now() + patience;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > end)
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                return -2;
            }
            std::this_thread::sleep_for(20ms);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The hidden temporaries and the store's new file left in the folder.
    static std::vector<std::string> leftTemporaries(const std::filesystem::path& folder)
    {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            const std::string name = entry.path().filename().string();
            if (name[0] == '.' || name == "collectionNew.qrb")
                left.push_back(name);
        }
        return left;
    }

    static int waitExit(pid_t pid)
    {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    testsupport::TempDir m_dir;
    std::vector<pid_t> m_started;
};

TEST_F(DisqoraProcessTest, SigtermEndsARunningProgramThroughTheQuitProtocol)
{
    const std::filesystem::path dataHome = m_dir / "data";
    const pid_t pid = start((m_dir / "home").string(), dataHome.string());
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    const std::filesystem::path log = data / "Disqora DJ Studio 3.log";
    ASSERT_TRUE(waitForText(log, "Disqora 3.0.0 started.", pid)) << readFile(m_dir / "stderr");
    // Audio runs on the system's default device (the Null device without a sound card).
    EXPECT_NE(readFile(log).find("Starting Audio."), std::string::npos) << readFile(log);
    EXPECT_EQ(readFile(log).find("Audio setup requested."), std::string::npos) << readFile(log);
    // A second start with a document hands it over and ends at once.
    const std::string document = (m_dir / "home" / "Track One.mp3").string();
    std::ofstream(document) << "ID3";
    const pid_t second = start((m_dir / "home").string(), dataHome.string(), document, "second-");
    EXPECT_EQ(waitExit(second), 0) << readFile(m_dir / "second-stderr");
    EXPECT_TRUE(waitForText(log, "Open document: " + document, pid)) << readFile(log);
    // A name with a line break is handed over whole, and one that cannot be opened is logged with
    // its bytes that are not UTF-8 escaped, never read as Latin-1.
    const std::string broken = (m_dir / "home" / "Line\nBreak.mp3").string();
    std::ofstream(broken) << "ID3";
    const std::string gone = (m_dir / "home" / "gone\xff.mp3").string();
    const pid_t third = start((m_dir / "home").string(), dataHome.string(), broken, "third-");
    EXPECT_EQ(waitExit(third), 0) << readFile(m_dir / "third-stderr");
    EXPECT_TRUE(waitForText(log, "Open document: " + (m_dir / "home").string() + "/Line\\nBreak.mp3", pid)) << readFile(log);
    const pid_t fourth = start((m_dir / "home").string(), dataHome.string(), gone, "fourth-");
    EXPECT_EQ(waitExit(fourth), 0) << readFile(m_dir / "fourth-stderr");
    EXPECT_TRUE(waitForText(log, "Cannot open document " + (m_dir / "home").string() + "/gone\\xFF.mp3", pid)) << readFile(log);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0) << readFile(m_dir / "stderr");
    const std::string text = readFile(log);
    EXPECT_NE(text.find("Disqora stopped."), std::string::npos) << text;
    EXPECT_NE(text.find("Stopping Audio."), std::string::npos) << text;
    // What the start-up made and the shutdown wrote, all in the data folder of the home folder.
    for (const char* folder : {"Playlists", "Playlists/Mixes", "Recordings"})
        EXPECT_TRUE(std::filesystem::is_directory(data / folder)) << folder;
    EXPECT_TRUE(xmlWellFormed(data / "Disqora DJ Studio 3 Settings.xml"));
    EXPECT_TRUE(xmlWellFormed(data / "collection.qrb"));
    EXPECT_FALSE(std::filesystem::exists(data / "collectionNew.qrb"));
    for (const char* mapping : {"DSQ3Keyboard.qks", "DSQ3Midi.qks", "DSQ3Gui.qks"})
        EXPECT_TRUE(xmlWellFormed(data / mapping)) << mapping;
    EXPECT_LT(text.find("Storing Collection..."), text.find("Disqora stopped.")) << text;
    int run = 0;
    unsigned scanInitial = 7;
    readProfile(run, scanInitial);
    EXPECT_EQ(run, 1);
    // The first run's music question was not needed and is not asked again.
    EXPECT_EQ(scanInitial, 0u);
}

// A second start with a document while the running program still loads its collection: the
// program takes the document from the moment it holds its data folder, so the second start hands
// it over and ends with 0 (no box saying another program runs), and the document opens once the
// collection is there.
TEST_F(DisqoraProcessTest, ADocumentHandedOverWhileTheCollectionLoadsOpensOnceItIsLoaded)
{
    // Enough tracks that the load takes a while after the start-up took the data folder.
    constexpr int kTracks = 5000;
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    std::filesystem::create_directories(data);
    {
        LifeTestApp writer;
        writer.lifeStartCollection(data);
        writer.lifeLoadCollection();
        for (int i = 0; i < kTracks; ++i)
            writer.lifeAddTrack("Track " + std::to_string(i), m_dir / ("t" + std::to_string(i) + ".mp3"));
        ASSERT_TRUE(writer.storeCollection());
        writer.lifeStopCollection();
    }
    const std::filesystem::path log = data / "Disqora DJ Studio 3.log";
    const std::string loaded = "Collection loaded: " + std::to_string(kTracks) + " tracks.";
    const pid_t pid = start((m_dir / "home").string(), (m_dir / "data").string());
    // The program listens for a second start once its socket is there.
    const std::filesystem::path socket = m_dir / "run" / "disqora" / "instance";
    for (int i = 0; i < 3000 && !std::filesystem::exists(socket) && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(socket)) << readFile(m_dir / "stderr");
    ASSERT_EQ(readFile(log).find(loaded), std::string::npos) << "the collection loaded before the second start";

    const std::string document = (m_dir / "home" / "Track Two.mp3").string();
    std::ofstream(document) << "ID3";
    const pid_t second = start((m_dir / "home").string(), (m_dir / "data").string(), document, "second-");
    EXPECT_EQ(waitExit(second), 0) << readFile(m_dir / "second-stderr");
    EXPECT_EQ(readFile(m_dir / "second-stderr").find("already running"), std::string::npos)
        << readFile(m_dir / "second-stderr");
    ASSERT_TRUE(waitForText(log, "Open document: " + document, pid)) << readFile(log);
    const std::string text = readFile(log);
    EXPECT_LT(text.find(loaded), text.find("Open document: " + document)) << text;
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0) << readFile(m_dir / "stderr");
}

// A first start in a fresh home with the build's skin: no question, no error, the default folders
// made under the home and its music folder.
TEST_F(DisqoraProcessTest, AFreshHomeStartsWithoutAQuestionOrAnError)
{
    std::filesystem::copy_file(std::filesystem::path(DISQORA_SKIN_FOLDER) / "DisqoraStudio.vrc",
                               m_dir / "resources" / "DisqoraStudio.vrc",
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path home = m_dir / "home";
    const std::filesystem::path data = home / "Disqora3";
    const std::filesystem::path log = data / "Disqora DJ Studio 3.log";
    const pid_t pid = start(home.string(), (m_dir / "data").string());
    ASSERT_TRUE(waitForText(log, "Disqora 3.0.0 started.", pid)) << readFile(m_dir / "stderr");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0);
    // A message box without a display writes "<title>: <text>" to standard error.
    EXPECT_EQ(readFile(m_dir / "stderr").find("Disqora 3:"), std::string::npos) << readFile(m_dir / "stderr");
    const std::string text = readFile(log);
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    EXPECT_EQ(text.find("Message:"), std::string::npos) << text;
    for (const std::filesystem::path& folder :
         {data / "Playlists", data / "Playlists" / "Mixes", data / "Recordings", data / "Stripes", data / "Previews",
          home / "Music" / "Trackstore"})
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    EXPECT_NE(readFile(data / "Disqora DJ Studio 3 Settings.xml").find(QV::GP::FileName::POSIX2HFSPath((home / "Music").string())),
              std::string::npos)
        << "the music folder is the user's";
}

TEST_F(DisqoraProcessTest, TheSystemsQuitRequestSavesAndEndsALockedProgram)
{
    setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
    QV::GP::Registry::set("TerminalMode", 1u);
    QV::GP::Registry::set("TerminalModeAllowQuit", 0u);
    QV::GP::Registry::deInit();
    unsetenv("XDG_CONFIG_HOME");
    const std::filesystem::path log = m_dir / "home" / "Disqora3" / "Disqora DJ Studio 3.log";
    const pid_t pid = start((m_dir / "home").string(), (m_dir / "data").string());
    ASSERT_TRUE(waitForText(log, "Disqora 3.0.0 started.", pid)) << readFile(m_dir / "stderr");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_NE(readFile(log).find("Storing Collection..."), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "home" / "Disqora3" / "collection.qrb"));
}

// One program per data folder: a second start without documents, or with documents when the
// channel to the running program is unusable, refuses with the reason and writes nothing.
TEST_F(DisqoraProcessTest, ASecondProgramOnALockedDataFolderRefusesWithTheReason)
{
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    std::filesystem::create_directories(m_dir / "run" / "disqora");
    const pid_t first = start((m_dir / "home").string(), (m_dir / "data").string());
    ASSERT_TRUE(waitForText(data / "Disqora DJ Studio 3.log", "Disqora 3.0.0 started.", first)) << readFile(m_dir / "stderr");
    const std::string document = (m_dir / "home" / "Track.mp3").string();
    std::ofstream(document) << "ID3";
    for (const bool withDocument : {false, true})
    {
        SCOPED_TRACE(withDocument);
        // A runtime folder open to others makes the channel refuse itself.
        std::filesystem::permissions(m_dir / "run" / "disqora", withDocument ? std::filesystem::perms::all
                                                                            : std::filesystem::perms::owner_all);
        const pid_t second = start((m_dir / "home").string(), (m_dir / "data").string(),
                                   withDocument ? document : "", "second-");
        EXPECT_EQ(waitExitWithin(second, std::chrono::seconds(60)), 1);
        const std::string errors = readFile(m_dir / "second-stderr");
        EXPECT_NE(errors.find("Disqora is already running with the data folder " + data.string()), std::string::npos)
            << errors;
    }
    std::filesystem::permissions(m_dir / "run" / "disqora", std::filesystem::perms::owner_all);
    EXPECT_EQ(readFile(data / "Disqora DJ Studio 3.log").find("already running"), std::string::npos);
    ASSERT_EQ(kill(first, SIGTERM), 0);
    EXPECT_EQ(waitExit(first), 0);
    EXPECT_TRUE(std::filesystem::exists(data / "Disqora DJ Studio 3.lock"));
}

// A damaged collection file is kept aside and its newest backup that reads is loaded instead;
// without one the empty collection is not stored over it unasked. A damaged settings file is
// kept aside (a second one beside the first) and the reset is told.
TEST_F(DisqoraProcessTest, ADamagedCollectionIsReplacedByItsNewestReadableBackup)
{
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    std::filesystem::create_directories(data / "backup");
    {
        LifeTestApp writer;
        writer.lifeStartCollection(data);
        writer.lifeLoadCollection();
        for (int i = 0; i < 3; ++i)
            writer.lifeAddTrack("Track " + std::to_string(i), m_dir / ("t" + std::to_string(i) + ".mp3"));
        ASSERT_TRUE(writer.storeCollection());
        writer.lifeStopCollection();
    }
    std::filesystem::copy_file(data / "collection.qrb", data / "backup" / "collection202612010900.qrb");
    // The newest backup is damaged too: the one before it is taken.
    std::ofstream(data / "backup" / "collection202612020900.qrb") << "<QRB><cut";
    std::string stored = readFile(data / "collection.qrb");
    stored[stored.size() / 2] = '<';
    std::ofstream(data / "collection.qrb") << stored;
    const pid_t pid = start((m_dir / "home").string(), (m_dir / "data").string());
    ASSERT_TRUE(waitForText(data / "Disqora DJ Studio 3.log", "Disqora 3.0.0 started.", pid)) << readFile(m_dir / "stderr");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_EQ(readFile(data / "collection.qrb.bad"), stored);
    const std::string restored = readFile(data / "collection.qrb");
    EXPECT_NE(restored.find("Track 2"), std::string::npos) << restored;
    const std::string errors = readFile(m_dir / "stderr");
    EXPECT_NE(errors.find("loaded its newest backup that reads, " + (data / "backup" / "collection202612010900.qrb").string()),
              std::string::npos)
        << errors;
}

TEST_F(DisqoraProcessTest, AMalformedCollectionIsKeptAsideAndAReadOnlyDataFolderLosesNothing)
{
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    const std::filesystem::path settings = data / "Disqora DJ Studio 3 Settings.xml";
    std::filesystem::create_directories(data);
    std::ofstream(data / "collection.qrb") << "<QRB><broken";
    std::ofstream(settings.string() + ".bad") << "first damage";
    std::ofstream(settings) << "<DisqoraSettings><broken";
    // The preferences registry's file too: the reset of the user's preferences is logged.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "config" / "disqora"))
        std::ofstream(entry.path()) << "damaged";
    pid_t pid = start((m_dir / "home").string(), (m_dir / "data").string());
    // Without the registry's verbosity only warnings and errors are logged: the channel's socket
    // tells that the program runs.
    for (int i = 0; i < 3000 && !std::filesystem::exists(m_dir / "run" / "disqora" / "instance"); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(std::filesystem::exists(m_dir / "run" / "disqora" / "instance")) << readFile(m_dir / "stderr");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_EQ(readFile(data / "collection.qrb.bad"), "<QRB><broken");
    // The empty stand-in never replaces the damaged collection.
    EXPECT_FALSE(std::filesystem::exists(data / "collection.qrb"));
    const std::string errors = readFile(m_dir / "stderr");
    EXPECT_NE(errors.find("none of its backups reads"), std::string::npos) << errors;
    EXPECT_NE(errors.find("The settings file " + settings.string() + " cannot be read"), std::string::npos) << errors;
    EXPECT_NE(readFile(data / "Disqora DJ Studio 3.log").find("ERROR: The settings file"), std::string::npos);
    EXPECT_NE(readFile(data / "Disqora DJ Studio 3.log").find("ERROR: The preferences: "), std::string::npos);
    EXPECT_EQ(readFile(settings.string() + ".bad"), "first damage");
    EXPECT_EQ(readFile(settings.string() + ".bad2"), "<DisqoraSettings><broken");
    EXPECT_TRUE(xmlWellFormed(settings));

    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const std::string stored = readFile(data / "collection.qrb");
    std::filesystem::permissions(data, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    pid = start((m_dir / "home").string(), (m_dir / "data").string());
    EXPECT_EQ(waitExit(pid), 1);
    std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    EXPECT_NE(readFile(m_dir / "stderr").find("not writable"), std::string::npos) << readFile(m_dir / "stderr");
    EXPECT_EQ(readFile(data / "collection.qrb"), stored);
    EXPECT_EQ(readFile(data / "collection.qrb.bad"), "<QRB><broken");
}

TEST_F(DisqoraProcessTest, AFailedStartUpExitsNonZeroWithTheReason)
{
    // The data folder cannot be made below a plain file.
    std::ofstream(m_dir / "blocked") << "not a folder";
    const pid_t pid = start((m_dir / "blocked" / "home").string(), (m_dir / "data").string());
    EXPECT_EQ(waitExit(pid), 1);
    const std::string errors = readFile(m_dir / "stderr");
    EXPECT_NE(errors.find("cannot create the data folder"), std::string::npos) << errors;
    EXPECT_NE(errors.find("start-up failed"), std::string::npos) << errors;
}

TEST_F(DisqoraProcessTest, HelpAndVersionAnswerOnTheTerminalAndStartNothing)
{
    const struct
    {
        const char* option;
        const char* answer;
    } cases[] = {{"--version", "Disqora DJ Studio 3.0.0\n"}, {"--help", "Usage: disqora [FILE...]\n"}};
    for (const auto& c : cases)
    {
        const pid_t pid = start((m_dir / "home").string(), (m_dir / "data").string(), c.option);
        EXPECT_EQ(waitExit(pid), 0) << c.option;
        EXPECT_EQ(readFile(m_dir / "stdout").rfind(c.answer, 0), 0u) << readFile(m_dir / "stdout");
        EXPECT_EQ(readFile(m_dir / "stderr"), "") << c.option;
    }
    // Nothing started: no data folder, no settings.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir / "home"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "data"));
}

// The collection file under kill -9 at random moments of its store: what is under its name
// always loads whole, the old collection or the new one.
TEST_F(DisqoraProcessTest, KillingTheProgramWhileItStoresNeverLeavesABrokenCollection)
{
    // Enough tracks that the store takes a while; the time goes into the twenty starts, each of
    // which loads them, so more would only lengthen the test.
    constexpr int kTracks = 5000;
    constexpr int kTries = 20;
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    std::filesystem::create_directories(data);
    {
        LifeTestApp writer;
        writer.lifeStartCollection(data);
        writer.lifeLoadCollection();
        for (int i = 0; i < kTracks; ++i)
            writer.lifeAddTrack("Track " + std::to_string(i), m_dir / ("t" + std::to_string(i) + ".mp3"));
        ASSERT_TRUE(writer.storeCollection());
        writer.lifeStopCollection();
    }
    const auto entries = [&data]()
    {
        const std::string text = readFile(data / "collection.qrb");
        size_t count = 0;
        for (size_t at = text.find("<ENTRY"); at != std::string::npos; at = text.find("<ENTRY", at + 1))
            ++count;
        return count;
    };
    ASSERT_EQ(entries(), size_t(kTracks));
    const std::filesystem::path log = data / "Disqora DJ Studio 3.log";
    // One clean run measures how long the shutdown's store takes.
    auto runUntilLoaded = [&]()
    {
        std::filesystem::remove(log);
        const pid_t pid = start((m_dir / "home").string(), (m_dir / "data").string());
        EXPECT_TRUE(waitForText(log, "contains " + std::to_string(kTracks) + " entries", pid))
            << readFile(m_dir / "stderr");
        EXPECT_TRUE(waitForText(log, "Disqora 3.0.0 started.", pid)) << readFile(m_dir / "stderr");
        return pid;
    };
    pid_t pid = runUntilLoaded();
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(waitExit(pid), 0);
    const auto shutdown =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    std::mt19937 random(20261215);
    for (int attempt = 0; attempt < kTries; ++attempt)
    {
        SCOPED_TRACE(attempt);
        pid = runUntilLoaded();
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % uint64_t(shutdown + 1)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ASSERT_TRUE(xmlWellFormed(data / "collection.qrb"));
        ASSERT_EQ(entries(), size_t(kTracks));
    }
    // A normal start after the kills: the collection loads whole and no temporary of the stores
    // is left, nor those of other files of the folder that killed writes left.
    for (const char* name : {".DSQ3Midi.qks.Ab12Cd", ".Disqora DJ Studio 3 Settings.xml.x9Y8z7"})
        std::ofstream(data / name) << "cut";
    pid = runUntilLoaded();
    EXPECT_EQ(leftTemporaries(data), std::vector<std::string>{});
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(waitExit(pid), 0);
    EXPECT_EQ(entries(), size_t(kTracks));
    EXPECT_EQ(leftTemporaries(data), std::vector<std::string>{});
}

} // namespace

namespace
{

// A collection of the named tracks written into the folder as the program writes it.
void writeCollection(const std::filesystem::path& data, const std::filesystem::path& media, const std::vector<std::string>& titles)
{
    LifeTestApp writer;
    writer.lifeStartCollection(data);
    writer.lifeLoadCollection();
    for (const std::string& title : titles)
        writer.lifeAddTrack(title, media / (title + ".mp3"));
    ASSERT_TRUE(writer.storeCollection());
    writer.lifeStopCollection();
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// A damaged collection with no backup: every start keeps the damaged file as it was kept aside,
// never stores the empty stand-in in its place, and tells the user again.
TEST_F(DisqoraProcessTest, ADamagedCollectionWithoutABackupIsToldAtEveryStartAndNeverStoredEmpty)
{
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    std::filesystem::create_directories(data);
    writeCollection(data, m_dir.path(), {"Track 0", "Track 1", "Track 2"});
    std::string damaged = readFile(data / "collection.qrb");
    damaged[damaged.size() / 2] = '<';
    std::ofstream(data / "collection.qrb") << damaged;
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(run);
        std::filesystem::remove(data / "Disqora DJ Studio 3.log");
        const pid_t pid = start((m_dir / "home").string(), (m_dir / "data").string());
        ASSERT_TRUE(waitForText(data / "Disqora DJ Studio 3.log", "Disqora 3.0.0 started.", pid)) << readFile(m_dir / "stderr");
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(waitExit(pid), 0);
        EXPECT_FALSE(std::filesystem::exists(data / "collection.qrb")) << readFile(data / "collection.qrb");
        EXPECT_EQ(readFile(data / "collection.qrb.bad"), damaged);
        EXPECT_FALSE(std::filesystem::exists(data / "collection.qrb.bad2"));
        const std::string errors = readFile(m_dir / "stderr");
        EXPECT_NE(errors.find("kept as " + (data / "collection.qrb.bad").string()), std::string::npos) << errors;
        EXPECT_NE(errors.find("none of its backups reads"), std::string::npos) << errors;
    }
}

// The collection that loaded whole is backed up on the day it is used though nothing was edited,
// once a day.
TEST_F(DisqoraProcessTest, ACollectionUsedWithoutAnEditIsBackedUpOnceADay)
{
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    std::filesystem::create_directories(data);
    writeCollection(data, m_dir.path(), {"Track 0", "Track 1"});
    const std::string stored = readFile(data / "collection.qrb");
    for (int run = 0; run < 2; ++run)
    {
        std::filesystem::remove(data / "Disqora DJ Studio 3.log");
        const pid_t pid = start((m_dir / "home").string(), (m_dir / "data").string());
        ASSERT_TRUE(waitForText(data / "Disqora DJ Studio 3.log", "Disqora 3.0.0 started.", pid)) << readFile(m_dir / "stderr");
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(waitExit(pid), 0);
        const std::vector<std::filesystem::path> backups = filesIn(data / "backup");
        ASSERT_EQ(backups.size(), 1u) << run;
        EXPECT_EQ(readFile(backups[0]), stored);
    }
}

// Another program adds entries to the collection file while the program runs: at the quit the
// program's own collection is stored and the other version kept as a dated copy in the backup
// folder, the log naming it.
TEST_F(DisqoraProcessTest, ACollectionChangedByAnotherProgramIsKeptBesideTheStoredOne)
{
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    std::filesystem::create_directories(data);
    writeCollection(data, m_dir.path(), {"Track 0", "Track 1"});
    const pid_t pid = start((m_dir / "home").string(), (m_dir / "data").string());
    ASSERT_TRUE(waitForText(data / "Disqora DJ Studio 3.log", "Collection loaded: 2 tracks.", pid)) << readFile(m_dir / "stderr");
    // The other program writes its collection, five more entries, and renames it over ours.
    const std::filesystem::path other = m_dir / "other";
    std::filesystem::create_directories(other);
    writeCollection(other, m_dir.path(), {"Track 0", "Track 1", "Other 0", "Other 1", "Other 2", "Other 3", "Other 4"});
    const std::string theirs = readFile(other / "collection.qrb");
    std::filesystem::rename(other / "collection.qrb", data / "collection.qrb");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0);

    std::vector<std::filesystem::path> kept;
    for (const std::filesystem::path& file : filesIn(data / "backup"))
        if (file.filename().string().find("-elsewhere") != std::string::npos)
            kept.push_back(file);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), theirs);
    EXPECT_EQ(readFile(data / "collection.qrb").find("Other 0"), std::string::npos);
    EXPECT_NE(readFile(data / "collection.qrb").find("Track 1"), std::string::npos);
    EXPECT_NE(readFile(data / "Disqora DJ Studio 3.log").find("changed by another program while Disqora ran. That version is kept as " + kept[0].string()),
              std::string::npos);
    EXPECT_NE(readFile(m_dir / "stderr").find("kept as " + kept[0].string()), std::string::npos) << "the user is told";
}

namespace
{

// The collection file's entries that name the file.
size_t entriesNaming(const std::string& collection, const std::string& file)
{
    size_t count = 0;
    const std::string attribute = "FILE=\"" + file + "\"";
    for (size_t at = collection.find(attribute); at != std::string::npos; at = collection.find(attribute, at + 1))
        ++count;
    return count;
}

size_t entriesIn(const std::string& collection)
{
    size_t count = 0;
    for (size_t at = collection.find("<ENTRY"); at != std::string::npos; at = collection.find("<ENTRY", at + 1))
        ++count;
    return count;
}

// A 16-bit stereo WAV of 44.1 kHz with the given seconds of silence; a cut header counts no data,
// as a recording killed before its header was brought up to date.
void writeRecording(const std::filesystem::path& file, int seconds, bool headerCut)
{
    const uint32_t data = uint32_t(seconds) * 44100u * 4u;
    std::ofstream out(file, std::ios::binary);
    const auto put32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    put32(headerCut ? 36u : 36u + data);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    out.write("data", 4);
    put32(headerCut ? 0u : data);
    out << std::string(data, '\0');
}

} // namespace

// kill -9 the moment the start's daily backup of the collection begins its copy: nothing cut
// counts as a backup, the next start makes the day's backup whole, and when the collection is
// then damaged the program loads that backup instead of starting empty.
TEST_F(DisqoraProcessTest, AKillInsideTheDailyBackupLeavesNoCutBackup)
{
    constexpr int kTracks = 3000;
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    std::filesystem::create_directories(data / "backup");
    std::vector<std::string> titles;
    for (int i = 0; i < kTracks; ++i)
        titles.push_back("Track " + std::to_string(i));
    writeCollection(data, m_dir.path(), titles);
    const std::string stored = readFile(data / "collection.qrb");
    const std::filesystem::path log = data / "Disqora DJ Studio 3.log";

    // The kill follows the copy's first file at once; a copy that was done by then leaves a whole
    // backup, which is removed for the next try.
    bool cutLeft = false;
    pid_t pid = -1;
    for (int attempt = 0; attempt < 5 && !cutLeft; ++attempt)
    {
        for (const std::filesystem::path& file : filesIn(data / "backup"))
            std::filesystem::remove(file);
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, (data / "backup").c_str(), IN_CREATE), 0);
        pid = start((m_dir / "home").string(), (m_dir / "data").string());
        pollfd ready{watch, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 60000 * testsupport::kSlowBuildFactor), 1) << readFile(m_dir / "stderr");
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(watch);
        for (const std::filesystem::path& file : filesIn(data / "backup"))
        {
            if (file.filename().string()[0] == '.')
                cutLeft = true;
            else
                EXPECT_EQ(readFile(file), stored) << file << " counts as a backup";
        }
    }
    ASSERT_TRUE(cutLeft) << "every kill came after the copy";

    std::filesystem::remove(log);
    pid = start((m_dir / "home").string(), (m_dir / "data").string());
    ASSERT_TRUE(waitForText(log, "Disqora 3.0.0 started.", pid)) << readFile(m_dir / "stderr");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0);
    const std::vector<std::filesystem::path> backups = filesIn(data / "backup");
    ASSERT_EQ(backups.size(), 1u) << "the unfinished copy is gone, the day's backup made";
    EXPECT_EQ(readFile(backups[0]), stored);

    std::string damaged = stored;
    damaged[damaged.size() / 2] = '<';
    std::ofstream(data / "collection.qrb", std::ios::trunc) << damaged;
    std::filesystem::remove(log);
    pid = start((m_dir / "home").string(), (m_dir / "data").string());
    ASSERT_TRUE(waitForText(log, "Collection loaded: " + std::to_string(kTracks) + " tracks.", pid))
        << readFile(m_dir / "stderr");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_NE(readFile(m_dir / "stderr").find("loaded its newest backup that reads, " + backups[0].string()),
              std::string::npos)
        << readFile(m_dir / "stderr");
    EXPECT_EQ(entriesIn(readFile(data / "collection.qrb")), size_t(kTracks));
}

// Another program touches the collection file in one run (a new file of the same bytes, a new
// time) and changes it in two more: no copy for the touch, a copy for each change, and with the
// two copies earlier runs kept only the newest three stay.
TEST_F(DisqoraProcessTest, OnlyChangedBytesAreKeptAsAnotherProgramsVersionAndTheNewestThreeStay)
{
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    std::filesystem::create_directories(data / "backup");
    writeCollection(data, m_dir.path(), {"Track 0", "Track 1"});
    std::ofstream(data / "backup" / "collection202001010000-elsewhere.qrb") << "older";
    std::ofstream(data / "backup" / "collection202001020000-elsewhere.qrb") << "old";
    const std::filesystem::path log = data / "Disqora DJ Studio 3.log";
    std::vector<std::string> theirs = {"old"};
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(run);
        std::filesystem::remove(log);
        const pid_t pid = start((m_dir / "home").string(), (m_dir / "data").string());
        ASSERT_TRUE(waitForText(log, "Collection loaded: 2 tracks.", pid)) << readFile(m_dir / "stderr");
        std::string text = readFile(data / "collection.qrb");
        if (run > 0)
        {
            text += "<!-- edited elsewhere, run " + std::to_string(run) + " -->\n";
            theirs.push_back(text);
        }
        std::ofstream(data / "other.qrb") << text;
        std::filesystem::last_write_time(data / "other.qrb",
                                         std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
        std::filesystem::rename(data / "other.qrb", data / "collection.qrb");
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(waitExit(pid), 0);
        if (run == 0)
        {
            EXPECT_NE(readFile(log).find("was touched by another program but holds what Disqora last read or stored"),
                      std::string::npos);
        }
    }
    std::vector<std::string> kept;
    for (const std::filesystem::path& file : filesIn(data / "backup"))
        if (file.filename().string().find("-elsewhere") != std::string::npos)
            kept.push_back(readFile(file));
    EXPECT_EQ(kept, theirs);
}

// Recordings a killed program left in the recordings folder, their header whole (killed after an
// update of it, or killed again after a start mended it) or cut, join the collection at the next
// start, and its background store puts them on the disk before another kill; a later start lists
// them once.
TEST_F(DisqoraProcessTest, EveryRecordingOfTheRecordingsFolderIsInTheStoredCollectionAfterAStart)
{
    const std::filesystem::path data = m_dir / "home" / "Disqora3";
    std::filesystem::create_directories(data / "Recordings");
    writeCollection(data, m_dir.path(), {"Track 0"});
    writeRecording(data / "Recordings" / "Recording_whole.wav", 2, false);
    writeRecording(data / "Recordings" / "Recording_cut.wav", 3, true);
    const std::filesystem::path log = data / "Disqora DJ Studio 3.log";
    pid_t pid = start((m_dir / "home").string(), (m_dir / "data").string());
    const auto bothStored = [&]
    {
        const std::string text = readFile(data / "collection.qrb");
        return entriesNaming(text, "Recording_whole.wav") == 1 && entriesNaming(text, "Recording_cut.wav") == 1;
    };
    for (int i = 0; i < 3000 * testsupport::kSlowBuildFactor && !bothStored(); ++i)
        std::this_thread::sleep_for(20ms);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(bothStored()) << readFile(log);
    EXPECT_NE(readFile(log).find("Recording_cut.wav was not closed"), std::string::npos) << readFile(log);
    const std::string text = readFile(data / "collection.qrb");
    EXPECT_NE(text.find("PLAYTIME=\"3\""), std::string::npos) << text;
    EXPECT_NE(text.find("PLAYTIME=\"2\""), std::string::npos) << text;

    std::filesystem::remove(log);
    pid = start((m_dir / "home").string(), (m_dir / "data").string());
    ASSERT_TRUE(waitForText(log, "Disqora 3.0.0 started.", pid)) << readFile(m_dir / "stderr");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_TRUE(bothStored()) << readFile(data / "collection.qrb");
    EXPECT_EQ(entriesIn(readFile(data / "collection.qrb")), 3u);
}
