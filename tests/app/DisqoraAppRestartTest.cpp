// Two application objects, one after the other, in one process (as a benchmark or a test loop
// runs them): nothing the first one registered with the process-wide notifiers, registries and
// services may reach the second one, and the second one's collection work runs as the first
// one's did. Under AddressSanitizer a sink or pointer left over from the first object is a fault.
#include "app/DisqoraAppMac.h"
#include "Base/GUI/DialogBase/DisqoraDialogBaseStatic.h"
#include "collection/AudioCDTrackQuery.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "engine/deck/AudioDeckBase.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/AppSuiteEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace
{

// Holds a list of the test's through the shutdown.
class RestartApp : public DisqoraStudioAppMac
{
public:
    void deInit(bool initResult) override
    {
        DisqoraStudioAppMac::deInit(initResult);
        s_held = nullptr;
    }
    static inline SmartPtr<ContentList> s_held;
};

class DisqoraAppRestartTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_restartDir = new testsupport::TempDir;
        testsupport::openAppSuite(s_restartDir->path());
        ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                           (s_restartDir->path() / "tone.wav").string(), "synth", "5", "sine", "440",
                                           "vol", "0.5"})
                      .exitCode,
                  0);
    }
    static void TearDownTestSuite()
    {
        testsupport::closeAppSuite();
        delete s_restartDir;
    }

    static SmartPtr<ContentEntry> restartTrack(DisqoraStudioAppMac& app, const std::filesystem::path& file,
                                               const std::string& title)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&app, eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        track->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(file.string())));
        track->setTitle(String(title.c_str()));
        return entry;
    }

    // One life of the application: start-up, a track added to the collection and one loaded into
    // deck A, then the shutdown, which stores the collection. The count of the collection as the
    // start-up loaded it.
    static int restartLife(const std::string& title)
    {
        testsupport::AppRun<RestartApp> app;
        const bool up = app.start();
        EXPECT_TRUE(up);
        if (!up)
            return -1;
        app->onTimerTick();
        SmartPtr<ContentList> list = app->getCollectionList();
        EXPECT_TRUE(list);
        const int loaded = list ? list->getEntryCount() : -1;
        if (list)
        {
            SmartPtr<ContentEntry> entry =
                restartTrack(*app, s_restartDir->path() / "music" / (title + ".mp3"), title);
            list->add(entry, -1, false, true, true);
            list->setDirty(eContentListDirtyStateEdited);
        }
        app->processLoadDeck(0, restartTrack(*app, s_restartDir->path() / "tone.wav", "Tone"));
        engine::deck::AudioDeckBase* deck = nullptr;
        for (int i = 0; i < 500 && !(deck && deck->isLoaded()); ++i)
        {
            app->onTimerTick();
            deck = app->getDeck(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(deck && deck->isLoaded());
        app->onTimerTick();
        // A caller may hold on to the collection through the whole shutdown (a benchmark does);
        // it lets go before the libraries stop.
        RestartApp::s_held = list;
        list = nullptr;
        app.stop();
        EXPECT_TRUE(app.shutdownReport().collection);
        return loaded;
    }

    static testsupport::TempDir* s_restartDir;
};

testsupport::TempDir* DisqoraAppRestartTest::s_restartDir = nullptr;

TEST_F(DisqoraAppRestartTest, ASecondApplicationInTheSameProcessStartsWorksAndStopsCleanly)
{
    EXPECT_EQ(restartLife("First"), 0);
    // Nothing of the first object is left in the process-wide services.
    EXPECT_EQ(ContentEntryTrack::getAnalyzer(), nullptr);
    EXPECT_EQ(app::DisqoraDialogBaseStatic::getApp(), nullptr);
    // The second start loads what the first one stored and adds to it; the third sees both.
    EXPECT_EQ(restartLife("Second"), 1);
    EXPECT_EQ(restartLife("Third"), 2);
}

} // namespace
