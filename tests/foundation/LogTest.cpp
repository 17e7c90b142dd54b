// The application log: levels, verbosity, history and listeners.
#include "foundation/Log.h"

#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/Registry.h"

#include <boost/format.hpp>

#include "tests/support/StringText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The lines of the history after the given count of entries (the history outlives deInit).
std::vector<std::string> linesAfter(size_t skip)
{
    std::vector<std::string> lines;
    for (const LogEntry& entry : Log::getHistory())
        lines.push_back(testsupport::narrow(entry.getLine()));
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(skip, lines.size())));
    return lines;
}

class LogRecordingSink : public LogSink
{
public:
    void onLog(const LogEntry& entry) override
    {
        m_lines.push_back(testsupport::narrow(entry.getLine()));
        if (m_action)
            m_action(entry);
    }

    std::vector<std::string> m_lines;
    std::function<void(const LogEntry&)> m_action;
};

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        setenv("DISQORA_PREFS_ALL_USERS_DIR", (m_dir / "etc").c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        QV::GP::FileTypeManager::init();
        ASSERT_TRUE(Log::initSinkCS());
    }
    void TearDown() override
    {
        Log::deInit();
        Log::setFileLimit(Log::sc_nDefaultFileLimit, Log::sc_nDefaultKeptFiles);
        Log::deInitSinkCS();
        QV::GP::FileTypeManager::deInit();
        QV::GP::Registry::removeAll();
        QV::GP::Registry::deInit();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("DISQORA_PREFS_ALL_USERS_DIR");
    }

    // Opens the log with the verbosity stored in the registry.
    void open(int verbosity)
    {
        QV::GP::Registry::set("Log.Verbosity", verbosity);
        Log::init(logFile());
        m_skip = Log::getHistory().size();
    }

    QV::GP::FileName logFile() const
    {
        return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) +
                                ":Disqora DJ Studio 3.log");
    }
    std::string logText() const { return testsupport::readFile(m_dir / "Disqora DJ Studio 3.log"); }

    testsupport::TempDir m_dir;
    size_t m_skip = 0;
};

TEST_F(LogTest, VerbosityFromTheRegistryIsClampedAndLimitsTheLevels)
{
    struct Case
    {
        int stored;
        Log::EVerbosity expected;
    };
    for (const Case& c : {Case{9, Log::eDebug}, Case{-3, Log::eError}, Case{2, Log::eInfo}})
    {
        open(c.stored);
        EXPECT_EQ(Log::getVerbosity(), c.expected) << c.stored;
        Log::deInit();
    }

    open(2);
    Log::log(Log::eError, "Disk full");
    Log::log(Log::eWarning, "careful");
    Log::log(Log::eInfo, "plain");
    Log::log(Log::eTrace, "not written");
    Log::log(Log::eInfo, "");
    EXPECT_EQ(linesAfter(m_skip),
              (std::vector<std::string>{"ERROR: Disk full", "WARNING: careful", "plain", ""}));
    EXPECT_NE(logText().find("\nERROR: Disk full\nWARNING: careful\nplain\n\n"), std::string::npos)
        << logText();
}

TEST_F(LogTest, FileIsCreatedThenAppendedToAcrossRuns)
{
    open(1);
    Log::log(Log::eError, "first run");
    Log::deInit();
    EXPECT_EQ(logText(), "ERROR: first run\n");

    open(1);
    // Non-ASCII text is written as whole UTF-8 lines, however many bytes a character takes.
    Log::log(Log::eWarning, String(L"Caf\u00e9 \u266b \U0001F3B5 end"));
    Log::deInit();
    EXPECT_EQ(logText(), "ERROR: first run\nWARNING: Caf\xC3\xA9 \xE2\x99\xAB \xF0\x9F\x8E\xB5 end\n");
}

// Outside text (paths and names from files and the network) never forges a line, never reaches
// a terminal's escape parser raw, and bytes that are not UTF-8 are shown as bytes.
TEST_F(LogTest, OutsideTextIsEscapedAndCannotForgeALine)
{
    struct Case
    {
        const char* outside;
        const char* logged;
    };
    const Case cases[] = {
        {"a.mp3\nERROR: forged", "a.mp3\\nERROR: forged"},
        {"x\r\ty", "x\\r\\ty"},
        {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
        {"csi \xc2\x9b" "2J", "csi \\x9B2J"},
        {"caf\xe9 latin", "caf\\xE9 latin"},
        {"cut \xe2\x99", "cut \\xE2\\x99"},
        {"caf\xc3\xa9 \xe2\x99\xab", "caf\xc3\xa9 \xe2\x99\xab"},
    };
    open(1);
    for (const Case& c : cases)
        Log::warnf("Load of \"%s\" refused", c.outside);
    Log::log(Log::eError, String("two\nlines"));
    Log::deInit();
    std::string expected;
    for (const Case& c : cases)
        expected += std::string("WARNING: Load of \"") + c.logged + "\" refused\n";
    expected += "ERROR: two\\nlines\n";
    EXPECT_EQ(logText(), expected);
    EXPECT_EQ(Log::escapeOutside("ok \xff\n"), "ok \\xFF\\n");
}

// The file is capped: it starts afresh at its limit and keeps a few earlier files, so a flood of
// lines cannot fill the disk.
TEST_F(LogTest, TheFileIsRotatedAtItsLimitKeepingAFewEarlierOnes)
{
    const std::filesystem::path file = m_dir / "Disqora DJ Studio 3.log";
    Log::setFileLimit(200, 2);
    open(1);
    const std::string line(49, 'x');
    for (int i = 0; i < 12; ++i)
        Log::log(Log::eError, String((line + std::to_string(i % 10)).c_str()));
    // 12 lines of 57 bytes, three to a file: the last two lines are in the current file.
    Log::deInit();
    for (const char* suffix : {"", ".1", ".2"})
    {
        std::error_code error;
        EXPECT_LE(std::filesystem::file_size(file.string() + suffix, error), 200u) << suffix;
        EXPECT_FALSE(error) << suffix;
    }
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".3"));
    // Whole lines only: every file ends with the line feed of its last line.
    EXPECT_EQ(testsupport::readFile(file.string() + ".1").back(), '\n');
    EXPECT_NE(logText().find("ERROR: " + line + "1\n"), std::string::npos);

    // A file already over the limit at start is set aside first.
    testsupport::writeFile(file, std::string(300, 'y'));
    open(1);
    Log::deInit();
    EXPECT_EQ(testsupport::readFile(file.string() + ".1"), std::string(300, 'y'));
}

TEST_F(LogTest, UnwritableFileLeavesTheLogWorking)
{
    QV::GP::Registry::set("Log.Verbosity", 1);
    Log::init(
        QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":missing:folder:x.log"));
    LogRecordingSink sink;
    Log::addCallbackSink(&sink);
    Log::log(Log::eError, "still here");
    Log::removeCallbackSink(&sink);
    EXPECT_EQ(sink.m_lines, std::vector<std::string>{"ERROR: still here"});
    EXPECT_EQ(testsupport::narrow(Log::getHistory().back().getLine()), "ERROR: still here");
}

TEST_F(LogTest, DefaultVerbosityWritesErrorsAndWarningsOnly)
{
    // Without a stored value the current verbosity stays: 1 at program start.
    open(1);
    Log::deInit();
    QV::GP::Registry::remove("Log.Verbosity");
    Log::init(logFile());
    EXPECT_EQ(Log::getVerbosity(), Log::eWarning);
    const size_t skip = Log::getHistory().size();
    Log::cr();
    Log::log(Log::eDebug, "hidden");
    Log::logf(Log::eTrace, L"%d hidden", 3);
    Log::logf(Log::eWarning, L"deck %ls at %d BPM", L"A", 128);
    Log::logf(Log::eError, boost::wformat(L"Storing ContentList to %1%.") % L"list.qrb");
    EXPECT_EQ(linesAfter(skip), (std::vector<std::string>{"WARNING: deck A at 128 BPM",
                                                          "ERROR: Storing ContentList to list.qrb."}));
}

TEST_F(LogTest, NothingHappensOutsideInitAndDeInit)
{
    LogRecordingSink sink;
    Log::addCallbackSink(&sink);
    const size_t before = Log::getHistory().size();
    Log::log(Log::eError, "before init");
    open(4);
    Log::deInit();
    const size_t after = Log::getHistory().size();
    Log::log(Log::eError, "after deInit");
    EXPECT_EQ(Log::getHistory().size(), after);
    // Only the open and close lines of level 2 were logged in between.
    const std::vector<std::string> lines = linesAfter(before);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].rfind(">>> LOG OPEN, ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("<<< LOG CLOSE, ", 0), 0u);
    EXPECT_EQ(sink.m_lines, lines);
    Log::removeCallbackSink(&sink);
}

TEST_F(LogTest, HistoryKeepsTheLast128Entries)
{
    open(1);
    for (int i = 0; i < 200; ++i)
        Log::logf(Log::eError, L"%d", i);
    const std::list<LogEntry> history = Log::getHistory();
    ASSERT_EQ(history.size(), 128u);
    EXPECT_EQ(testsupport::narrow(history.front().getLine()), "ERROR: 72");
    EXPECT_EQ(testsupport::narrow(history.back().getLine()), "ERROR: 199");
    EXPECT_EQ(history.back().getVerbosity(), Log::eError);
}

TEST_F(LogTest, ListenerChangesDuringADispatchWaitForItsEnd)
{
    open(1);
    // Listeners are called in the order of their addresses: an array makes that order the
    // leaving listener first, whatever the compiler does with the stack.
    LogRecordingSink sinks[3];
    LogRecordingSink& leaving = sinks[0];
    LogRecordingSink& logging = sinks[1];
    LogRecordingSink& added = sinks[2];
    leaving.m_action = [&](const LogEntry&)
    {
        Log::removeCallbackSink(&leaving);
        Log::addCallbackSink(&added);
    };
    // A listener that logs: the nested line is dispatched in full first.
    logging.m_action = [&](const LogEntry& entry)
    {
        if (testsupport::narrow(entry.getLine()) == "ERROR: first")
            Log::log(Log::eWarning, "nested");
    };
    Log::addCallbackSink(&leaving);
    Log::addCallbackSink(&logging);

    Log::log(Log::eError, "first");
    Log::log(Log::eError, "second");

    EXPECT_EQ(leaving.m_lines, (std::vector<std::string>{"ERROR: first"}));
    EXPECT_EQ(added.m_lines, (std::vector<std::string>{"ERROR: second"}));
    EXPECT_EQ(logging.m_lines,
              (std::vector<std::string>{"ERROR: first", "WARNING: nested", "ERROR: second"}));
    Log::removeCallbackSink(&added);
    Log::removeCallbackSink(&logging);
}

TEST_F(LogTest, PendingChangesCancelEachOther)
{
    open(1);
    LogRecordingSink trigger, pendingRemoval, pendingAddition;
    Log::addCallbackSink(&pendingRemoval);
    trigger.m_action = [&](const LogEntry&)
    {
        Log::removeCallbackSink(&pendingRemoval);
        Log::addCallbackSink(&pendingRemoval); // stays registered
        Log::addCallbackSink(&pendingAddition);
        Log::removeCallbackSink(&pendingAddition); // never called
    };
    Log::addCallbackSink(&trigger);
    Log::log(Log::eError, "one");
    trigger.m_action = nullptr;
    Log::log(Log::eError, "two");

    EXPECT_EQ(pendingRemoval.m_lines.back(), "ERROR: two");
    EXPECT_TRUE(pendingAddition.m_lines.empty());
    Log::removeCallbackSink(&trigger);
    Log::removeCallbackSink(&pendingRemoval);
    Log::addCallbackSink(nullptr);
}

TEST_F(LogTest, ThreadsLogWholeLinesInOneOrder)
{
    open(1);
    LogRecordingSink sink;
    Log::addCallbackSink(&sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 100; ++i)
                    Log::logf(Log::eWarning, L"thread %d line %d", t, i);
            });
    for (std::thread& thread : threads)
        thread.join();
    Log::removeCallbackSink(&sink);

    // The listener saw every line once, in the order of the history.
    ASSERT_EQ(sink.m_lines.size(), 400u);
    const std::vector<std::string> tail = linesAfter(Log::getHistory().size() - 128);
    EXPECT_EQ(tail, std::vector<std::string>(sink.m_lines.end() - 128, sink.m_lines.end()));
}

} // namespace
