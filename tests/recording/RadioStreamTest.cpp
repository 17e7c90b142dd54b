// The radio deck input against stations on 127.0.0.1: a Python ICY station with an odd metadata
// interval and a finite MP3 file over plain HTTP, and an icecast2 mount fed by ffmpeg in real
// time. The audio is checked against mpg123's decode of the same file.
#include "recording/RadioStream.h"
#include "engine/deck/AudioDeck.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/IcyServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace
{

using recording::RadioStream;
using namespace testsupport;


bool make(const std::vector<std::string>& argv)
{
    const CommandResult result = runCommand(argv);
    EXPECT_EQ(result.exitCode, 0) << argv[0] << ": " << result.output;
    return result.exitCode == 0;
}

// An MP3 without a VBR header frame: every frame is audio.
std::string makeMP3(const TempDir& dir, const std::string& name, int channels, double seconds)
{
    const std::string wav = (dir / (name + ".wav")).string();
    const std::string mp3 = (dir / (name + ".mp3")).string();
    std::vector<std::string> sox = {"sox",
                                    "-n",
                                    "-r",
                                    "44100",
                                    "-c",
                                    std::to_string(channels),
                                    "-b",
                                    "16",
                                    wav,
                                    "synth",
                                    std::to_string(seconds),
                                    "sine",
                                    "440"};
    if (channels == 2)
        sox.insert(sox.end(), {"sine", "660"});
    sox.insert(sox.end(), {"gain", "-6"});
    make(sox);
    make({"lame", "--quiet", "-t", "--cbr", "-b", "128", channels == 1 ? "-mm" : "-mj", wav, mp3});
    return mp3;
}

// The 16-bit samples of a WAV file, interleaved, as floats.
std::vector<float> readWav(const std::string& path, int& channels)
{
    const std::string bytes = readFile(path);
    std::vector<float> samples;
    channels = bytes.size() > 24 ? static_cast<unsigned char>(bytes[22]) : 0;
    const size_t data = bytes.find("data");
    if (data == std::string::npos)
        return samples;
    for (size_t at = data + 8; at + 1 < bytes.size(); at += 2)
    {
        int16_t value;
        std::memcpy(&value, bytes.data() + at, 2);
        samples.push_back(value / 32768.0f);
    }
    return samples;
}

// Everything the stream delivers from its first frame on, once the data are complete.
void fetchAll(RadioStream& stream, std::vector<float>& left, std::vector<float>& right)
{
    stream.seekToFrame(0);
    std::vector<float> l(stream.getFrameSize()), r(stream.getFrameSize());
    for (;;)
    {
        const int got = stream.fetchData(l.data(), r.data());
        if (got == 0)
            break;
        left.insert(left.end(), l.begin(), l.begin() + got);
        right.insert(right.end(), r.begin(), r.begin() + got);
    }
}

// The best alignment of two signals and the largest difference there.
double bestDifference(const std::vector<float>& ours, const std::vector<float>& reference, size_t compare)
{
    double best = 1e9;
    for (int lag = -1200; lag <= 1200; ++lag)
    {
        double worst = 0;
        for (size_t i = 2000; i < compare && worst < best; ++i)
        {
            const long j = long(i) + lag;
            if (j < 0 || size_t(j) >= reference.size() || i >= ours.size())
                continue;
            worst = std::max(worst, double(std::abs(ours[i] - reference[size_t(j)])));
        }
        best = std::min(best, worst);
    }
    return best;
}

// Notes each new track title the connection learns, after the radio has read what arrived.
struct TitleWatch : QV::UIA::EventHook
{
    explicit TitleWatch(QV::MEDIA::IceCastDownstreamStorage* stream) : m_stream(stream)
    {
        stream->installHook(this);
    }
    ~TitleWatch() { m_stream->deinstallHook(this); }
    bool onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                     QV::UIA::EventData* data) override
    {
        const bool result = callNextHook(handle, target, id, data);
        std::string title;
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stream->getMetadata("QV-TrackName", title) && (m_titles.empty() || m_titles.back() != title))
            m_titles.push_back(title);
        return result;
    }
    std::vector<std::string> titles()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_titles;
    }
    QV::MEDIA::IceCastDownstreamStorage* m_stream;
    std::mutex m_lock;
    std::vector<std::string> m_titles;
};

class RadioStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { RadioStream::init(); }
    void TearDown() override
    {
        RadioStream::setReceiveLimit(RadioStream::sc_defaultReceiveLimit);
        RadioStream::setTimeouts(RadioStream::sc_headerTimeoutMs, RadioStream::sc_stallTimeoutMs);
        RadioStream::deInit();
    }
    TempDir m_dir;
};

TEST_F(RadioStreamTest, PlaysAnIcyStationWithItsTitlesAndDecodesAsMpg123Does)
{
    EXPECT_EQ(engine::deck::AudioDeck::s_makeRadioStream.load(), &RadioStream::make);
    const std::string mp3 = makeMP3(m_dir, "station", 2, 8.0);
    const std::string reference = (m_dir / "reference.wav").string();
    make({"mpg123", "-q", "--no-gapless", "-w", reference, mp3});

    // The station interleaves a title every 7,777 bytes: odd, and unrelated to the frame size.
    const uint32_t interval = 7777;
    const std::string audio = readFile(mp3);
    std::string body;
    int block = 0;
    for (size_t at = 0; at < audio.size(); at += interval, ++block)
    {
        body += audio.substr(at, interval);
        if (at + interval >= audio.size())
            break;
        std::string text =
            block % 4 == 1 ? std::string() : "StreamTitle='Song " + std::to_string(block / 4) + "';";
        const size_t length = (text.size() + 15) / 16;
        body += static_cast<char>(length);
        text.resize(16 * length, '\0');
        body += text;
    }
    writeFile(m_dir / "body", body);
    IcyServer server("ICY 200 OK\r\nicy-name: Test Radio\r\ncontent-type: audio/mpeg\r\nicy-metaint: " +
                         std::to_string(interval) + "\r\n",
                     (m_dir / "body").string(), (m_dir / "request").string(), 20);
    ASSERT_TRUE(server.ready());

    const QV::GP::FileName recordFile(QV::GP::FileName::POSIX2HFSPath((m_dir / "copy.mp3").string()));
    std::unique_ptr<::AudioStream> made = RadioStream::make(recordFile);
    auto& stream = static_cast<RadioStream&>(*made);
    TitleWatch watch(stream.getDownstream());
    ASSERT_TRUE(stream.open(server.url("/live").c_str()));
    ASSERT_TRUE(waitFor([&] { return stream.isReady(); }, 30000));
    // Ready 2 s into the audio, or further when a busy machine polls late: the lead grows with the
    // time connected.
    EXPECT_EQ(stream.getFrameSize(), 1152);
    EXPECT_GE(stream.getCurrentFrame(), int(2.0 * 44100 / 1152));
    EXPECT_EQ(stream.getSampleRate(), 44100);
    // A live stream looks at least two minutes long until it is complete.
    EXPECT_GE(stream.getMaxFrames(), 120 * 44100 / 1152);
    ASSERT_TRUE(waitFor([&] { return stream.getStreamState() == RadioStream::eComplete; }, 30000));
    EXPECT_EQ(stream.getReceivedBytes(), audio.size());
    EXPECT_FLOAT_EQ(stream.getAvialableData(), 2.0f);
    std::vector<std::string> expectedTitles;
    for (int b = 0; b < block; ++b)
        if (b % 4 != 1)
        {
            const std::string title = "Song " + std::to_string(b / 4);
            if (expectedTitles.empty() || expectedTitles.back() != title)
                expectedTitles.push_back(title);
        }
    EXPECT_EQ(watch.titles(), expectedTitles);
    // The copy holds the audio without the metadata.
    EXPECT_TRUE(readFile(m_dir / "copy.mp3") == audio);

    std::vector<float> left, right;
    fetchAll(stream, left, right);
    int channels = 0;
    const std::vector<float> interleaved = readWav(reference, channels);
    ASSERT_EQ(channels, 2);
    std::vector<float> refLeft, refRight;
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2)
    {
        refLeft.push_back(interleaved[i]);
        refRight.push_back(interleaved[i + 1]);
    }
    // Every frame is known once complete, and every one decodes.
    EXPECT_EQ(size_t(stream.getMaxFrames()) * 1152, refLeft.size());
    EXPECT_EQ(left.size(), refLeft.size());
    EXPECT_LT(bestDifference(left, refLeft, 44100), 2.0 / 32768);
    EXPECT_LT(bestDifference(right, refRight, 44100), 2.0 / 32768);
    stream.close();
}

TEST_F(RadioStreamTest, AFiniteFileReportsItsProgressAndAMonoStationFillsBothChannels)
{
    const std::string mp3 = makeMP3(m_dir, "mono", 1, 4.0);
    const std::string audio = readFile(mp3);
    IcyServer server("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                         std::to_string(audio.size()) + "\r\n",
                     mp3, (m_dir / "request").string(), 30);
    ASSERT_TRUE(server.ready());
    RadioStream stream{QV::GP::FileName()};
    ASSERT_TRUE(stream.open(server.url("/file.mp3").c_str()));
    std::vector<float> progress;
    ASSERT_TRUE(waitFor(
        [&]
        {
            const float value = stream.getAvialableData();
            if (progress.empty() || progress.back() != value)
                progress.push_back(value);
            return value == 2.0f;
        },
        30000));
    // Received over length while arriving, then all of it, then complete.
    ASSERT_GE(progress.size(), 2u);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1]);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](float v) { return v > 0.0f && v < 1.0f; }));
    ASSERT_TRUE(stream.isReady());
    std::vector<float> left, right;
    fetchAll(stream, left, right);
    ASSERT_GT(left.size(), 44100u * 3);
    EXPECT_TRUE(left == right);
    stream.close();
}

TEST_F(RadioStreamTest, RefusedContentAndAFullReceiveBufferEndReception)
{
    {
        SCOPED_TRACE("an Ogg station");
        writeFile(m_dir / "ogg", std::string(20000, 'x'));
        IcyServer server("HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\n", (m_dir / "ogg").string(),
                         (m_dir / "request").string());
        ASSERT_TRUE(server.ready());
        RadioStream stream{QV::GP::FileName()};
        ASSERT_TRUE(stream.open(server.url("/").c_str()));
        ASSERT_TRUE(waitFor([&] { return stream.getStreamState() != RadioStream::eReceiving; }, 30000));
        EXPECT_FALSE(stream.isReady());
        stream.close();
    }
    {
        SCOPED_TRACE("a buffer limit");
        const std::string mp3 = makeMP3(m_dir, "long", 2, 10.0);
        RadioStream::setReceiveLimit(64 * 1024);
        IcyServer server("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n", mp3,
                         (m_dir / "request").string());
        ASSERT_TRUE(server.ready());
        RadioStream stream{QV::GP::FileName()};
        ASSERT_TRUE(stream.open(server.url("/").c_str()));
        ASSERT_TRUE(waitFor([&] { return stream.getStreamState() == RadioStream::eComplete; }, 30000));
        EXPECT_LE(stream.getReceivedBytes(), 64u * 1024);
        EXPECT_GT(stream.getReceivedBytes(), 60u * 1024);
        // What did arrive still plays.
        EXPECT_TRUE(stream.isReady());
        stream.close();
    }
}

// The start lead grows with the time connected; audio that arrives slower than it plays, or stops
// before the lead, must still play: from the newest audio once two seconds have come, or from the
// start once the station has stopped.
TEST_F(RadioStreamTest, AStationSlowerThanRealTimeOrShorterThanTheLeadStillPlays)
{
    struct Case
    {
        const char* name;
        double seconds;
        int pauseMs; // between 4,096-byte pieces: 400 ms is about 0.6 times real time at 128 kbit/s
        bool live;   // ready while the station still sends
    } cases[] = {
        {"a station slower than real time", 20.0, 400, true},
        {"a station that stops after one second", 1.0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string mp3 = makeMP3(m_dir, "lead", 2, c.seconds);
        IcyServer server("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n", mp3, (m_dir / "request").string(),
                         c.pauseMs);
        ASSERT_TRUE(server.ready());
        RadioStream stream{QV::GP::FileName()};
        ASSERT_TRUE(stream.open(server.url("/").c_str()));
        int state = RadioStream::eReceiving;
        ASSERT_TRUE(waitFor(
            [&]
            {
                state = stream.getStreamState();
                return stream.isReady();
            },
            60000));
        const double start =
            double(stream.getCurrentFrame()) * stream.getFrameSize() / stream.getSampleRate();
        if (c.live)
        {
            EXPECT_EQ(state, RadioStream::eReceiving);
            EXPECT_GE(start, 1.9); // two seconds, whole blocks
        }
        else
        {
            ASSERT_TRUE(waitFor([&] { return stream.getStreamState() == RadioStream::eComplete; }, 30000));
            ASSERT_TRUE(stream.isReady());
            EXPECT_EQ(stream.getCurrentFrame(), 0);
            std::vector<float> block(static_cast<size_t>(stream.getFrameSize()));
            std::vector<float> right(block.size());
            EXPECT_GT(stream.fetchData(block.data(), right.data()), 0);
        }
        stream.close();
    }
}

TEST_F(RadioStreamTest, ARecordFileOutsideItsFolderIsRefused)
{
    std::filesystem::create_directory(m_dir / "elsewhere");
    std::filesystem::create_symlink(m_dir / "elsewhere" / "target", m_dir / "link.mp3");
    for (const std::string& posix : {(m_dir / "link.mp3").string(), (m_dir / "missing" / "x.mp3").string()})
    {
        SCOPED_TRACE(posix);
        const std::string mp3 = makeMP3(m_dir, "short", 2, 3.0);
        IcyServer server("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n", mp3,
                         (m_dir / "request").string());
        ASSERT_TRUE(server.ready());
        RadioStream stream{QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(posix))};
        ASSERT_TRUE(stream.open(server.url("/").c_str()));
        ASSERT_TRUE(waitFor([&] { return stream.getStreamState() == RadioStream::eComplete; }, 30000));
        EXPECT_FALSE(stream.isRecording());
        stream.close();
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir / "elsewhere" / "target"));
}

// A new copy replaces the one already there instead of emptying it: a reader that opened the old
// copy (an analysis not yet ended) reads it whole, and the new copy holds the new audio.
TEST_F(RadioStreamTest, ANewCopyLeavesTheOldOneWholeForItsReader)
{
    const std::string mp3 = makeMP3(m_dir, "short", 2, 3.0);
    const std::string old(100000, 'o');
    writeFile(m_dir / "preview.mp3", old);
    std::ifstream reader(m_dir / "preview.mp3", std::ios::binary);
    ASSERT_TRUE(reader);
    IcyServer server("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n", mp3, (m_dir / "request").string());
    ASSERT_TRUE(server.ready());
    RadioStream stream{QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_dir / "preview.mp3").string()))};
    ASSERT_TRUE(stream.open(server.url("/").c_str()));
    ASSERT_TRUE(waitFor([&] { return stream.getStreamState() == RadioStream::eComplete; }, 30000));
    stream.close();
    const std::string kept{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(kept == old) << "the reader read " << kept.size() << " bytes of the old copy";
    EXPECT_TRUE(readFile(m_dir / "preview.mp3") == readFile(mp3));
}

// A pipe in the record file's place would hold the socket thread, and the stream with it, until a
// reader came: it is refused as a link is, and the station plays.
TEST_F(RadioStreamTest, APipeInTheRecordFilesPlaceIsRefusedWithoutHoldingTheStream)
{
    const std::string mp3 = makeMP3(m_dir, "short", 2, 3.0);
    const auto pipe = m_dir / "pipe.mp3";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    IcyServer server("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n", mp3, (m_dir / "request").string());
    ASSERT_TRUE(server.ready());
    RadioStream stream{QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(pipe.string()))};
    ASSERT_TRUE(stream.open(server.url("/").c_str()));
    ASSERT_TRUE(waitFor([&] { return stream.getStreamState() == RadioStream::eComplete; }, 30000));
    EXPECT_FALSE(stream.isRecording());
    EXPECT_TRUE(stream.isReady());
    EXPECT_GT(stream.getBitRate(), 0);
    stream.close();
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST_F(RadioStreamTest, AStationThatNeverAnswersOrStallsIsGivenUp)
{
    RadioStream::setTimeouts(1000, 1000);
    const std::string mp3 = makeMP3(m_dir, "stall", 2, 2.0);
    const std::string audio = readFile(mp3);
    writeFile(m_dir / "nothing", "");
    struct Case
    {
        const char* name;
        std::string header; // what the station sends before it goes quiet
        std::string body;
        bool endHeader;
    } cases[] = {
        {"a header that never ends", "ICY 200 OK\r\nicy-name: Endless\r\n", (m_dir / "nothing").string(),
         false},
        {"audio that stops", "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n", mp3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::IcyServer station(c.header, c.body, (m_dir / "request").string(), 0,
                                       testsupport::IcyAnswer{c.endHeader, true});
        ASSERT_TRUE(station.ready());
        RadioStream stream{QV::GP::FileName()};
        ASSERT_TRUE(stream.open(station.url("/").c_str()));
        // The deck's polling notices the silence and ends reception; what came still plays.
        ASSERT_TRUE(waitFor(
            [&]
            {
                stream.isReady();
                return stream.getStreamState() != RadioStream::eReceiving;
            },
            20000));
        EXPECT_EQ(stream.getReceivedBytes(), c.endHeader ? audio.size() : 0u);
        stream.close();
    }
}

TEST_F(RadioStreamTest, StreamsShareThePoolsConnections)
{
    auto first = std::make_unique<RadioStream>(QV::GP::FileName());
    auto second = std::make_unique<RadioStream>(QV::GP::FileName());
    EXPECT_NE(first->getDownstream(), second->getDownstream());
    auto* freed = first->getDownstream();
    first.reset();
    RadioStream third{QV::GP::FileName()};
    EXPECT_EQ(third.getDownstream(), freed);
}

} // namespace
