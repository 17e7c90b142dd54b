/*
 * Starts the registry, file types and log in a temporary directory, then checks that audio faults
 * counted on another thread are reported as one log line. The test threads call record() and the
 * main thread calls report(), which returns what has accumulated since the previous report.
 */
#include "dsp/src/AudioFaultCounter.h"

#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

class AudioFaultCounterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both variables are set before the registry starts and unset after it has shut down, so
        // its whole life falls within the temporary directory.
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        setenv("DISQORA_PREFS_ALL_USERS_DIR", (m_dir / "etc").c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        QV::GP::FileTypeManager::init();
        ASSERT_TRUE(Log::initSinkCS());
        QV::GP::Registry::set("Log.Verbosity", 1);
        Log::init(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":dsp.log"));
    }
    void TearDown() override
    {
        Log::deInit();
        Log::deInitSinkCS();
        QV::GP::FileTypeManager::deInit();
        QV::GP::Registry::removeAll();
        QV::GP::Registry::deInit();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("DISQORA_PREFS_ALL_USERS_DIR");
    }

    static std::string lastLine() { return static_cast<const char*>(Log::getHistory().back().getLine()); }

    testsupport::TempDir m_dir;
};

TEST_F(AudioFaultCounterTest, ReportsWhatTheAudioThreadCountedOnce)
{
    AudioFaultCounter counter;
    std::thread audio(
        [&]
        {
            for (int i = 0; i < 3; ++i)
                counter.record();
        });
    audio.join();
    EXPECT_EQ(3u, counter.report("Key-lock synthesis"));
    EXPECT_EQ("WARNING: Key-lock synthesis: 3 audio block faults handled without stopping (3 in all)",
              lastLine());

    // With nothing new to report, the history must not grow, so an idle counter adds no lines.
    const size_t uLines = Log::getHistory().size();
    EXPECT_EQ(0u, counter.report("Key-lock synthesis"));
    EXPECT_EQ(uLines, Log::getHistory().size());

    counter.record();
    EXPECT_EQ(1u, counter.report("Key-lock synthesis"));
    // report() clears the pending number but not the total: 3 reported faults plus 1 new one make
    // 4.
    EXPECT_EQ(4u, counter.getCount());
}
