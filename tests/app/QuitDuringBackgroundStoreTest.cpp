// A quit that comes while a background store of the collection is under way, and that store takes
// longer than the quit's watchdog lets the shutdown take to reach its stores: the shutdown waits
// for it and then stores once more itself; the watchdog neither stores a second time nor ends the
// process, which would cut off the shutdown's store and leave its new file for the next start to
// remove as left by an interrupted store.
#include "app/DisqoraAppMac.h"
#include "app/QuitWatchdog.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "foundation/Log.h"
#include "foundation/LogSink.h"
#include "gp/src/FileName.h"
#include "tests/support/AppSuiteEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaitFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;

class QuitRaceApp : public DisqoraStudioAppMac
{
public:
    using DisqoraApp::collectionLoaded;
    using DisqoraApp::m_bAutoStoreRunning;
    using DisqoraApp::m_collectionStoreMutex;
    using DisqoraApp::m_quitWatchdog;
    using DisqoraApp::writeCollectionFile;
};

// Whether the watchdog took the stores over, as its log line says.
class WatchdogStored : public LogSink
{
public:
    WatchdogStored() { Log::addCallbackSink(this); }
    ~WatchdogStored() { Log::removeCallbackSink(this); }
    void onLog(const LogEntry& entry) override
    {
        if (std::string(static_cast<const char*>(entry.getLine())).find("did not reach its stores") !=
            std::string::npos)
            m_stored = true;
    }
    std::atomic<bool> m_stored{false};
};

// The times the collection file was put in place while the watch ran.
class CollectionPlacements
{
public:
    explicit CollectionPlacements(const std::filesystem::path& folder)
        : m_fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO);
    }
    ~CollectionPlacements() { close(m_fd); }
    CollectionPlacements(const CollectionPlacements&) = delete;
    CollectionPlacements& operator=(const CollectionPlacements&) = delete;
    bool watching() const { return m_fd >= 0; }
    int count()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && std::string(event->name) == "collection.qrb")
                    ++m_count;
                at += sizeof(inotify_event) + event->len;
            }
        return m_count;
    }

private:
    int m_fd;
    int m_count = 0;
};

TEST(QuitDuringBackgroundStoreTest, ASlowBackgroundStoreIsWaitedForAndTheCollectionStoredOnceMore)
{
    testsupport::TempDir dir;
    testsupport::openAppSuite(dir.path());
    const std::filesystem::path data = dir.path() / "home" / "Disqora3";
    // Longer than the shutdown takes to reach its stores here; the background store takes longer.
    const auto storesBegin = std::chrono::milliseconds(2s) * testsupport::kSlowBuildFactor;
    struct Ends
    {
        std::mutex lock;
        std::string reason;
    };
    auto ends = std::make_shared<Ends>();
    {
        testsupport::AppRun<QuitRaceApp> run;
        ASSERT_TRUE(run.start());
        // What the main loop does with the start-up's posted command.
        run->collectionLoaded();
        SmartPtr<ContentList> list = run->getCollectionList();
        ASSERT_TRUE(list);
        SmartPtr<ContentEntry> entry = ContentEntry::create(run.get(), eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        track->setFileName(
            QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((dir.path() / "edit.mp3").string())));
        track->setTitle(String("Edited before the quit"));
        list->add(entry, -1, false, true, true);
        list->setDirty(eContentListDirtyStateEdited);
        entry = nullptr;

        run->m_quitWatchdog = app::QuitWatchdog(
            [ends](const std::string& reason, int)
            {
                std::lock_guard guard(ends->lock);
                ends->reason = reason;
            },
            storesBegin, 10min);
        run->armQuitWatchdog();
        WatchdogStored watchdog;
        CollectionPlacements placements(data);
        ASSERT_TRUE(placements.watching());

        // A background store on a slow disk: it holds the store's lock as the background thread's
        // does, and writes the collection only after the watchdog's bound has passed.
        std::atomic<bool> storing{false};
        std::atomic<bool> quitAsked{false};
        std::thread store(
            [&, held = list]() mutable
            {
                std::lock_guard lock(run->m_collectionStoreMutex);
                run->m_bAutoStoreRunning = true;
                storing = true;
                for (auto end = std::chrono::steady_clock::now() + 30s * testsupport::kSlowBuildFactor;
                     !quitAsked && std::chrono::steady_clock::now() < end;)
                    std::this_thread::sleep_for(5ms);
                std::this_thread::sleep_for(storesBegin + 1s);
                EXPECT_TRUE(run->writeCollectionFile(held, true).stored);
                // The list goes before the shutdown's libraries do.
                held = nullptr;
                run->m_bAutoStoreRunning = false;
            });
        list = nullptr;
        while (!storing)
            std::this_thread::sleep_for(1ms);
        run->beginQuitWatchdog();
        quitAsked = true;
        run.stop();
        store.join();
        EXPECT_TRUE(run.shutdownReport().collection);
        EXPECT_FALSE(watchdog.m_stored) << "the watchdog stored a second time";
        EXPECT_EQ(placements.count(), 2) << "the background store's and the quit's";
    }
    {
        std::lock_guard guard(ends->lock);
        EXPECT_EQ(ends->reason, "") << "the watchdog ended the process, cutting off the quit's store";
    }
    EXPECT_FALSE(std::filesystem::exists(data / "collectionNew.qrb"));
    EXPECT_NE(testsupport::readFile(data / "collection.qrb").find("Edited before the quit"),
              std::string::npos);
    testsupport::closeAppSuite();
}

} // namespace
