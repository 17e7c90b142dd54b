/*
 * Tests the OSC dispatch over UDP on the local machine, with liblo's command-line tools as the
 * peers: oscsend sends to the dispatch's port, and oscdump writes what it receives to a file. No
 * engine is running, so the tests play the audio thread themselves and run blocks until the
 * expected effect shows or the wait gives up. The application double records what the tables send
 * and, once given the dispatch, passes it back so that it goes out to the peer. File loads come in
 * on a thread of their own and are recorded under a lock. Port and identity must be in the
 * registry before a dispatch is made.
 */
#include "collection/ContentEntryTrack.h"
#include "foundation/RealTimeScope.h"
#include "gp/src/FileTypeManager.h"
#include "mapping/osc/AppOSCDispatch.h"
#include "tests/mapping/osc/OSCAppDouble.h"
#include "tests/mapping/osc/OSCRegistryFixture.h"
#include "tests/mapping/osc/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/wait.h>

using namespace mapping::osc;

namespace
{

// Records loads; they arrive on the dispatch's loader thread.
class AppOSCDouble : public OSCAppDouble
{
public:
    // As the application does: what the tables send goes to the dispatch.
    void sendOscControl(const std::string& name, int deck, float value) override
    {
        // Recorded first, so m_sent shows what the tables produced whether or not a dispatch is
        // attached.
        OSCAppDouble::sendOscControl(name, deck, value);
        if (m_pDispatch != nullptr)
            m_pDispatch->sendOscControl(name, deck, value);
    }
    // Not owned. While it is null, values are recorded but go nowhere.
    AppOSCDispatch* m_pDispatch = nullptr;
    bool loadDeck(unsigned deck, SmartPtr<ContentEntry>& entry, bool) override
    {
        // An entry that is not a track is recorded with "?" in place of its path, so it would show
        // up in the comparison instead of being lost.
        auto* track = dynamic_cast<ContentEntryTrack*>(entry.get());
        std::lock_guard<std::mutex> hold(m_lock);
        m_loads.push_back(std::to_string(deck) + ":" + (track ? track->getFileName().getSystemPath(false) : "?"));
        return true;
    }
    // Returns a copy, so the caller can look at it while the loader thread adds more.
    std::vector<std::string> loads()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_loads;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_loads;
};

// The probe gives its port up when it is destroyed at the return, which lets the dispatch or
// oscdump bind it next.
uint32_t appFreePort()
{
    osctest::LoopPeer probe;
    return probe.port();
}

// Runs a liblo tool and waits for it (oscsend), or leaves it running (oscdump).
pid_t appRun(const std::vector<std::string>& argv, const std::string& output, bool wait)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (!output.empty())
        {
            FILE* out = std::freopen(output.c_str(), "w", stdout);
            (void)out;
        }
        std::vector<char*> args;
        // execvp wants a null-terminated array of char pointers. They point into argv's strings,
        // which stay alive in the child until the exec replaces it.
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached when the exec fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process; 127 is the shell's code for a command not found and fails the
        // check in the parent.
        _exit(127);
    }
    if (wait)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv[0];
    }
    // Without wait the child is still running, and the caller has to stop and reap it with this
    // pid.
    return pid;
}

bool appHasTool(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class AppOSCDispatchTest : public OSCRegistryTest
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp early, but googletest still calls TearDown. Both init steps
        // therefore come before it, to match what TearDown undoes.
        OSCRegistryTest::SetUp();
        QV::GP::FileTypeManager::init();
        if (!appHasTool("oscsend") || !appHasTool("oscdump"))
            GTEST_SKIP() << "liblo-tools (oscsend, oscdump) are not installed; scripts/setup installs them";
        m_port = appFreePort();
        QV::GP::Registry::set("OscLocalIdent", std::string("app"));
        QV::GP::Registry::set("OscLocalPort", static_cast<int>(m_port));
    }
    void TearDown() override
    {
        QV::GP::FileTypeManager::deInit();
        OSCRegistryTest::TearDown();
    }
    // One engine block of 128 frames at 44.1 kHz on the audio thread: tick, then the hook.
    void appBlock(AppOSCDispatch& osc)
    {
        QV::RealTimeScope audio;
        // 128 frames at 44.1 kHz are about 2.9 ms, passed to the hook in milliseconds. Time here
        // moves with the number of blocks, not with the clock on the wall.
        osc.getOSC().tick(128, 44100);
        osc.updateEnginePost(128 * 1000.0f / 44100);
    }
    bool appBlocksUntil(AppOSCDispatch& osc, const std::function<bool()>& done)
    {
        // Runs a block before each check, so done() sees what that block applied.
        return osctest::oscWaitFor(
            [&]
            {
                appBlock(osc);
                return done();
            });
    }
    void appSend(const std::vector<std::string>& message)
    {
        std::vector<std::string> argv = {"oscsend", "127.0.0.1", std::to_string(m_port)};
        argv.insert(argv.end(), message.begin(), message.end());
        // Waits for oscsend to exit, so messages leave in the order of the calls.
        appRun(argv, "", true);
    }

    uint32_t m_port = 0;
};

} // namespace

TEST_F(AppOSCDispatchTest, PeersSetControlsByAddress)
{
    AppOSCDouble app;
    AppOSCDispatch osc(&app);
    osc.init(true);
    osc.setReceiveControls(true);
    ASSERT_TRUE(osc.getOSC().isStarted());
    Control* xfader = app.m_controls.getControlByID(5);
    Control* volume = app.m_controls.getControlByID(102);

    appSend({"/Disqora.XFader", "f", "1.0"});
    EXPECT_TRUE(appBlocksUntil(osc, [&] { return xfader->getValue(0) == 255; }));
    appSend({"/Disqora.Deck1.Volume", "f", "0.5"});
    // 0.5 of 255 is 127.5, cut to 127.
    EXPECT_TRUE(appBlocksUntil(osc, [&] { return volume->getValue(1) == 127; }));
    // The recorder's and the broadcast's switches.
    for (unsigned id : {2056u, 2057u})
    {
        Control* on = app.m_controls.getControlByID(id);
        appSend({id == 2056 ? "/Disqora.Recorder.On" : "/Disqora.Broadcast.On", "f", "1.0"});
        EXPECT_TRUE(appBlocksUntil(osc, [&] { return on->getValue(0) == 1; })) << id;
    }

    // Refused: deck 4, a deck without its dot, a global "Volume"; then a marker that does arrive.
    for (const char* address : {"/Disqora.Deck4.Volume", "/Disqora.Deck1Volume", "/Disqora.Volume"})
        appSend({address, "f", "0.0"});
    appSend({"/Disqora.Deck0.Volume", "f", "0.0"});
    EXPECT_TRUE(appBlocksUntil(osc, [&] { return volume->getValue(0) == 0; }));
    // The refused messages all carried 0.0, so a deck 1 or deck 3 volume changed by one of them
    // would no longer be 127 or 255.
    EXPECT_EQ(volume->getValue(1), 127);
    EXPECT_EQ(volume->getValue(3), 255);

    // Receive controls off: nothing is applied.
    osc.setReceiveControls(false);
    appSend({"/Disqora.XFader", "f", "0.0"});
    // With nothing applied there is no marker to wait for, so a fixed 50 blocks, about 145 ms of
    // engine time, give the message its chance.
    for (int i = 0; i < 50; ++i)
        appBlock(osc);
    EXPECT_EQ(xfader->getValue(0), 255);
    osc.deinit();
}

TEST_F(AppOSCDispatchTest, ChangedControlsAndMonitorsReachTheTargetPeer)
{
    const uint32_t dumpPort = appFreePort();
    const std::string dumpFile = (m_oscDir.path() / "dump.txt").string();
    // oscdump's -L flushes after every line; output to a file would otherwise sit in its buffer
    // while the test reads the file.
    const pid_t dump = appRun({"oscdump", "-L", std::to_string(dumpPort)}, dumpFile, false);
    // oscdump does not report when it is listening, and a UDP message sent before that is lost.
    usleep(300000);
    // Name, host and port, separated by bars. setSendTarget below picks the entry by this name.
    QV::GP::Registry::set("OscTarget1", "peer|127.0.0.1|" + std::to_string(dumpPort));

    struct AppLevel : MonitorOSC
    {
        AppLevel() : MonitorOSC("Level") {}
        float getValue(int deck) override { return deck == 2 ? value.load() : -1.0f; }
        std::atomic<float> value{0.25f};
    };
    AppOSCDouble app;
    AppOSCDispatch osc(&app);
    app.m_pDispatch = &osc;
    auto* level = new AppLevel;
    osc.getMonitors().addChannel(level);
    osc.init(true);
    osc.setSendControls(true);
    osc.setSendTarget("peer");

    // 51 of 255 is the 0.2 looked for in the dump.
    app.m_controls.getControlByID(102)->setValue(2, 51);
    auto dumped = [&]
    {
        std::ifstream in(dumpFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_TRUE(appBlocksUntil(osc,
                               [&]
                               {
                                   const std::string text = dumped();
                                   return text.find("/Disqora.Deck2.Volume f 0.2") != std::string::npos &&
                                          text.find("/Disqora.Deck2.Level f 0.25") != std::string::npos;
                               }))
        << dumped();
    // A value that changes every block is sent once per 40 ms of engine time.
    app.m_sent.clear();
    // A gap of 40 ms takes 14 blocks of 2.9 ms. 138 blocks hold nine full gaps and most of a
    // tenth, so nine or ten sends are right, depending on when the last one before the loop was.
    for (int i = 0; i < 138; ++i) // 400 ms
    {
        // A new number for each block, so the time limit is what holds sends back, not an
        // unchanged value.
        level->value = 1.0f + static_cast<float>(i);
        appBlock(osc);
    }
    size_t levels = 0;
    for (const OSCAppDouble::Sent& sent : app.m_sent)
        levels += std::string(sent.name) == "Level" ? 1 : 0;
    EXPECT_GE(levels, 9u);
    EXPECT_LE(levels, 10u);
    osc.deinit();
    // oscdump runs until it is told to stop; waitpid then reaps it so that no zombie is left.
    kill(dump, SIGTERM);
    waitpid(dump, nullptr, 0);
}

TEST_F(AppOSCDispatchTest, LoadsOnlyExistingFilesInsideTheAllowedFolders)
{
    const std::filesystem::path music = m_oscDir.path() / "music";
    std::filesystem::create_directories(music / "sub");
    std::ofstream(music / "sub" / "track.wav") << "RIFF";
    std::ofstream(m_oscDir.path() / "outside.wav") << "RIFF";
    // The link's own path lies inside the allowed folder but its target does not, so comparing the
    // path as text would let it through.
    std::filesystem::create_symlink(m_oscDir.path() / "outside.wav", music / "link.wav");

    AppOSCDouble app;
    AppOSCDispatch osc(&app);
    osc.setLoadFolders({music.string()});
    osc.init(true);
    osc.setReceiveControls(true);
    const std::string inside = (music / "sub" / "track.wav").string();
    // In turn: a file outside, the link, a way out through "..", a folder and a file that does not
    // exist.
    for (const std::string& path : {(m_oscDir.path() / "outside.wav").string(), (music / "link.wav").string(),
                                    (music / "sub" / ".." / ".." / "outside.wav").string(),
                                    (music / "sub").string(), (music / "missing.wav").string()})
        appSend({"/Disqora.Deck2.Load", "s", path});
    appSend({"/Disqora.Deck2.Load"});
    appSend({"/Disqora.Deck2.Load", "i", "5"});
    appSend({"/Disqora.Deck2.Load", "s", inside});
    EXPECT_TRUE(appBlocksUntil(osc, [&] { return !app.loads().empty(); }));
    // Loads come from another thread, so a refused path that slipped through could arrive a little
    // later than the good one. The pause gives it time to show.
    usleep(100000);
    EXPECT_EQ(app.loads(), (std::vector<std::string>{"2:" + inside}));
    // Seven messages were refused but the count is one, so being refused is not in itself a parse
    // error.
    EXPECT_EQ(osc.getParseErrors(), 1u);
    osc.deinit();
}
