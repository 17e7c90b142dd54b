// The WAV recorder with doubles for the collection and the sinks: a known signal goes in through
// the record feed under the real-time guard, the files are read back with sox.
#include "foundation/RealTimeScope.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "recording/AudioRecorder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <atomic>
#include <thread>
#include <random>
#include <string>
#include <vector>

namespace
{

using recording::AudioRecorder;
using recording::RecordingEntry;

struct FakeEntry : RecordingEntry
{
    void setPlayTime(uint32_t seconds) override { playTime = seconds; }
    uint32_t playTime = 0;
};

struct FakeCollection : recording::RecordingCollection
{
    std::shared_ptr<RecordingEntry> createTrackEntry(const QV::GP::FileName& file, const std::string& title) override
    {
        files.push_back(file.getFull());
        titles.push_back(title);
        // The collection queues its jobs on the new entry at once: the file must count as the
        // recorder's already.
        if (recorder)
            openWhenAnnounced.push_back(recorder->isRecordingFile(file));
        return std::make_shared<FakeEntry>();
    }
    void showMessage(const char* id) override { messages.push_back(id); }
    std::vector<std::string> files, titles, messages;
    const AudioRecorder* recorder = nullptr;
    std::vector<bool> openWhenAnnounced;
};

// Names files "take<split>.wav" in its folder, or in a folder that does not exist.
struct NamingSink : recording::AudioRecorderSink
{
    explicit NamingSink(const std::filesystem::path& folder) : m_folder(folder) {}
    void onNewRecordingFileName(QV::GP::FileName& name, unsigned split) override
    {
        splits.push_back(split);
        const std::filesystem::path folder = broken ? m_folder / "missing" : m_folder;
        name = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(folder.string()) + ":take" + std::to_string(split) +
                                ".wav");
        name.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_WAV));
    }
    void onRecordStart(const std::shared_ptr<RecordingEntry>&) override { ++starts; }
    void onRecordStop(const std::shared_ptr<RecordingEntry>&) override { ++stops; }
    void onRecordingFileClosed(const QV::GP::FileName& file) override
    {
        closed.push_back(file.getName());
        closedWhileOpen += recorder != nullptr && recorder->isRecordingFile(file);
    }
    std::filesystem::path m_folder;
    const AudioRecorder* recorder = nullptr;
    std::vector<std::string> closed;
    int closedWhileOpen = 0;
    bool broken = false;
    std::vector<unsigned> splits;
    int starts = 0, stops = 0;
};

constexpr uint32_t kRate = 44100;
constexpr uint32_t kCallbackFrames = 512;

// Samples that jump from frame to frame, so a file shifted by one frame cannot pass for the source.
std::vector<float> noise(size_t frames, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> value(-16000, 16000);
    std::vector<float> out(frames);
    for (float& f : out)
        f = static_cast<float>(value(gen)) / 32768.0f;
    return out;
}

class AudioRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QV::GP::FileTypeManager::init();
        ASSERT_TRUE(m_recorder.init(kRate));
        m_recorder.addCallbackSink(&m_sink);
    }
    void TearDown() override { m_recorder.removeCallbackSink(&m_sink); }

    // Feeds frames [from, to) of the source in callback-sized blocks, as the audio thread does;
    // storeEvery > 0 runs the recorder thread's work after that many blocks. Returns the blocks
    // the recorder took.
    int feed(size_t from, size_t to, int storeEvery)
    {
        int blocks = 0;
        int taken = 0;
        for (size_t at = from; at < to; at += kCallbackFrames)
        {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kCallbackFrames, to - at));
            AudioWave left, right;
            left.attach(m_left.data() + at, n, kRate);
            right.attach(m_right.data() + at, n, kRate);
            bool took = false;
            {
                QV::RealTimeScope audioThread;
                took = m_recorder.record(left, right);
            }
            taken += took;
            if (storeEvery > 0 && ++blocks % storeEvery == 0)
                m_recorder.processStoring();
        }
        return taken;
    }

    // The 16-bit frames of a file as sox reads them, checked to be 16-bit stereo at the rate.
    std::vector<int16_t> readWav(const std::string& name)
    {
        const std::string path = (m_dir / name).string();
        EXPECT_EQ(testsupport::runCommand({"soxi", "-b", path}).output, "16\n");
        EXPECT_EQ(testsupport::runCommand({"soxi", "-c", path}).output, "2\n");
        EXPECT_EQ(testsupport::runCommand({"soxi", "-r", path}).output, std::to_string(kRate) + "\n");
        const std::string raw = (m_dir / (name + ".raw")).string();
        EXPECT_EQ(testsupport::runCommand({"sox", path, "-t", "s16", raw}).exitCode, 0);
        const std::string bytes = testsupport::readFile(raw);
        std::vector<int16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }

    static int quantised(float sample) { return static_cast<int>(std::lround(sample * 32768.0f)); }

    // Interleaved samples against source frames [from, from + frames/2), within one step of 16 bits.
    void expectSource(const std::vector<int16_t>& samples, size_t from)
    {
        size_t bad = 0;
        for (size_t i = 0; i + 1 < samples.size(); i += 2)
        {
            const size_t f = from + i / 2;
            bad += std::abs(samples[i] - m_left[f] * 32768.0f) > 1.5f;
            bad += std::abs(samples[i + 1] - m_right[f] * 32768.0f) > 1.5f;
        }
        EXPECT_EQ(bad, 0u);
    }

    testsupport::TempDir m_dir;
    FakeCollection m_collection;
    NamingSink m_sink{m_dir.path()};
    AudioRecorder m_recorder{&m_collection};
    std::vector<float> m_left = noise(300000, 1);
    std::vector<float> m_right = noise(300000, 2);
};

TEST_F(AudioRecorderTest, SplitFilesJoinSampleExactAndStopWritesEveryFrame)
{
    // Five 4096-frame blocks per file.
    m_recorder.setSplitBytes(5 * 4096 * 4);
    ASSERT_TRUE(m_recorder.setWaveRecord(true, false));
    EXPECT_TRUE(m_recorder.setWaveRecord(true, false)); // already on: nothing happens
    const size_t total = 100000;                          // not a whole number of blocks
    EXPECT_EQ(feed(0, total, 4), int((total + kCallbackFrames - 1) / kCallbackFrames));
    m_recorder.setWaveRecord(false, false);

    EXPECT_EQ(m_sink.splits, (std::vector<unsigned>{0, 1, 2, 3, 4}));
    EXPECT_EQ(m_sink.starts, 1);
    EXPECT_EQ(m_sink.stops, 1);
    EXPECT_EQ(m_collection.files.size(), 5u);
    EXPECT_EQ(m_collection.titles.front(), "take0");
    size_t frames = 0;
    for (unsigned split = 0; split < 5; ++split)
    {
        const std::vector<int16_t> samples = readWav("take" + std::to_string(split) + ".wav");
        EXPECT_EQ(samples.size() / 2, split < 4 ? 20480u : total - 4 * 20480u) << split;
        expectSource(samples, frames);
        frames += samples.size() / 2;
    }
    EXPECT_EQ(frames, total);
    EXPECT_TRUE(m_collection.messages.empty());

    // A new recording numbers its files from 0 again.
    m_sink.splits.clear();
    ASSERT_TRUE(m_recorder.start());
    m_recorder.stop();
    EXPECT_EQ(m_sink.splits, (std::vector<unsigned>{0}));
}

TEST_F(AudioRecorderTest, OnlyTheFileBeingWrittenCountsAsTheRecordersFromItsEntryUntilItCloses)
{
    m_collection.recorder = &m_recorder;
    m_sink.recorder = &m_recorder;
    const auto take = [&](unsigned split)
    { return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_dir.path() / ("take" + std::to_string(split) + ".wav")).string())); };
    EXPECT_FALSE(m_recorder.isRecordingFile(take(0)));
    m_recorder.setSplitBytes(2 * 4096 * 4);
    ASSERT_TRUE(m_recorder.start());
    EXPECT_TRUE(m_recorder.isRecordingFile(take(0)));
    EXPECT_FALSE(m_recorder.isRecordingFile(QV::GP::FileName()));
    // A split by size: the closed file is whole, the new one is written.
    feed(0, 4 * 4096, 1);
    ASSERT_EQ(m_sink.splits, (std::vector<unsigned>{0, 1}));
    EXPECT_FALSE(m_recorder.isRecordingFile(take(0)));
    EXPECT_TRUE(m_recorder.isRecordingFile(take(1)));
    m_recorder.stop();
    EXPECT_FALSE(m_recorder.isRecordingFile(take(1)));
    EXPECT_EQ(m_collection.openWhenAnnounced, (std::vector<bool>{true, true}));
    // Each file is told whole once, when it no longer counts as the one being written.
    EXPECT_EQ(m_sink.closed, (std::vector<std::string>{"take0.wav", "take1.wav"}));

    // A next file that cannot be made leaves no file open, and none is told whole at the stop.
    ASSERT_TRUE(m_recorder.start());
    EXPECT_TRUE(m_recorder.isRecordingFile(take(0)));
    m_sink.broken = true;
    EXPECT_FALSE(m_recorder.split());
    EXPECT_FALSE(m_recorder.isRecordingFile(take(0)));
    m_sink.broken = false;
    m_recorder.stop();
    EXPECT_EQ(m_sink.closed, (std::vector<std::string>{"take0.wav", "take1.wav", "take0.wav"}));
    EXPECT_EQ(m_sink.closedWhileOpen, 0);
}

// The browser panel hears of closed files on the recorder thread and may be destroyed on the main
// thread meanwhile: once its removal returns, no call into it is still running.
TEST_F(AudioRecorderTest, ASinkRemovedOnAnotherThreadGoesOnlyOnceItsCallHasReturned)
{
    struct BlockingSink : recording::AudioRecorderSink
    {
        void onRecordingFileClosed(const QV::GP::FileName&) override
        {
            entered.set_value();
            release.get_future().wait();
        }
        std::promise<void> entered, release;
    } blocking;
    ASSERT_TRUE(m_recorder.start());
    m_recorder.addCallbackSink(&blocking);
    std::thread recorderThread([this] { m_recorder.stop(); });
    blocking.entered.get_future().wait();
    auto removed = std::async(std::launch::async, [&] { m_recorder.removeCallbackSink(&blocking); });
    EXPECT_EQ(removed.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the sink was let go while its call was running";
    blocking.release.set_value();
    removed.wait();
    recorderThread.join();
}

TEST_F(AudioRecorderTest, AnOverrunIsSkippedNotWritten)
{
    ASSERT_TRUE(m_recorder.start());
    // Far more than the ring holds before the recorder thread first runs.
    const size_t total = 200000;
    feed(0, total, 0);
    m_recorder.processStoring();
    m_recorder.stop();
    const std::vector<int16_t> samples = readWav("take0.wav");
    const size_t written = samples.size() / 2;
    ASSERT_GT(written, 0u);
    ASSERT_LT(written, AudioRecorder::sc_ringFrames);
    // What was written is the newest stretch of the source, intact.
    expectSource(samples, total - written);
}

// The audio thread runs on while the recorder thread, a whole ring behind, copies frames it comes
// round to: the copy is dropped and the file holds only whole stretches of the source.
TEST_F(AudioRecorderTest, AnOverrunDuringTheRecorderThreadsCopyIsDropped)
{
    ASSERT_TRUE(m_recorder.start());
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int pass = 0; pass < 6; ++pass)
                feed(0, m_left.size(), 0);
            done = true;
        });
    while (!done)
        m_recorder.processStoring();
    audio.join();
    m_recorder.stop();
    // Whether the copy is overrun depends on the threads' timing; either way every frame written
    // is a source frame and follows the one before it, except where a dropped stretch was skipped.
    const std::vector<int16_t> samples = readWav("take0.wav");
    ASSERT_GT(samples.size(), 0u);
    EXPECT_LE(samples.size() / 2, 6 * m_left.size());
    std::map<std::pair<int, int>, size_t> where;
    for (size_t f = 0; f < m_left.size(); ++f)
        where.emplace(std::make_pair(quantised(m_left[f]), quantised(m_right[f])), f);
    size_t at = m_left.size() - 1;
    size_t torn = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
    {
        const size_t next = (at + 1) % m_left.size();
        if (std::abs(samples[i] - quantised(m_left[next])) <= 1 && std::abs(samples[i + 1] - quantised(m_right[next])) <= 1)
        {
            at = next;
            continue;
        }
        // The writer's rounding may differ from ours by one step.
        bool known = false;
        for (int dl = -1; dl <= 1 && !known; ++dl)
            for (int dr = -1; dr <= 1 && !known; ++dr)
            {
                const auto found = where.find({samples[i] + dl, samples[i + 1] + dr});
                known = found != where.end();
                if (known)
                    at = found->second;
            }
        torn += !known;
    }
    EXPECT_EQ(torn, 0u);
}

TEST_F(AudioRecorderTest, AFileThatCannotBeOpenedMakesNoEntry)
{
    m_sink.broken = true;
    EXPECT_FALSE(m_recorder.setWaveRecord(true, false));
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_TRUE(m_collection.files.empty());
    EXPECT_EQ(m_collection.messages, (std::vector<std::string>{"IDS_MSG_ERROR_START_AUDIO_RECORD"}));

    // A cut whose next file cannot be opened: held, no entry for it, the message again.
    m_sink.broken = false;
    ASSERT_TRUE(m_recorder.setWaveRecord(true, false));
    m_sink.broken = true;
    EXPECT_FALSE(m_recorder.setWaveRecord(true, true));
    EXPECT_EQ(m_collection.files.size(), 1u);
    EXPECT_EQ(m_collection.messages.size(), 2u);
    EXPECT_TRUE(m_recorder.isRecording());
    m_sink.broken = false;
    EXPECT_TRUE(m_recorder.setWaveRecord(true, true)); // the retry succeeds
    EXPECT_EQ(m_collection.files.size(), 2u);
    m_recorder.stop();
    EXPECT_EQ(m_sink.stops, 1);
}

TEST_F(AudioRecorderTest, AWriteErrorStopsTheRecordingWithAMessage)
{
    ASSERT_TRUE(m_recorder.start());
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    feed(0, 100000, 4);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);

    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_EQ(m_sink.stops, 1);
    EXPECT_EQ(m_collection.messages, (std::vector<std::string>{"IDS_MSG_ERROR_WRITE_AUDIO_RECORD"}));
    AudioWave left, right;
    left.attach(m_left.data(), 16, kRate);
    right.attach(m_right.data(), 16, kRate);
    bool took = true;
    {
        QV::RealTimeScope audioThread;
        took = m_recorder.record(left, right);
    }
    EXPECT_FALSE(took);
}

} // namespace
