#include "audiofiles/CDDAAudioStreamCdio.h"

#include "LogEnvironment.h"

#include "gp/src/Thread.h"
#include "platform/cd/AudioDisc.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

using TrackEntry = CDDAAudioStreamCdio::TrackEntry;

// Track lengths in sectors of the test disc.
const std::vector<int> kTrackSectors{1200, 1800, 300};

// The sample the test writes at a disc sector, frame and channel: every value differs from its
// neighbours and from the same place of other sectors, and half of them are negative.
int16_t sampleAt(int sector, int frame, int channel)
{
    const uint32_t x = static_cast<uint32_t>(sector) * 588u * 2u + static_cast<uint32_t>(frame) * 2u +
                       static_cast<uint32_t>(channel);
    return static_cast<int16_t>((x * 2654435761u) >> 16);
}

std::string msf(int sector)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", sector / (75 * 60), sector / 75 % 60, sector % 75);
    return text;
}

// A BIN/CUE image of an audio CD: raw sectors of little-endian 16-bit stereo and a cue sheet.
std::filesystem::path makeDisc(const std::filesystem::path& dir)
{
    std::string bin;
    std::string cue = "FILE \"disc.bin\" BINARY\n";
    int sector = 0;
    for (size_t t = 0; t < kTrackSectors.size(); ++t)
    {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02zu AUDIO\n    INDEX 01 %s\n", t + 1,
                      msf(sector).c_str());
        cue += line;
        for (int s = 0; s < kTrackSectors[t]; ++s, ++sector)
            for (int f = 0; f < 588; ++f)
                for (int c = 0; c < 2; ++c)
                {
                    const auto v = static_cast<uint16_t>(sampleAt(sector, f, c));
                    bin += static_cast<char>(v & 0xFF);
                    bin += static_cast<char>(v >> 8);
                }
    }
    writeFile(dir / "disc.bin", bin);
    writeFile(dir / "disc.cue", cue);
    return dir / "disc.cue";
}

int trackStart(int track)
{
    int start = 0;
    for (int t = 0; t < track; ++t)
        start += kTrackSectors[static_cast<size_t>(t)];
    return start;
}

class CDDAAudioStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CDDAAudioStreamCdio::staticInit());
        plat::cd::useImage(makeDisc(m_dir.path()).string());
        ASSERT_EQ(CDDAAudioStreamCdio::scanCD(), 3);
    }
    void TearDown() override
    {
        CDDAAudioStreamCdio::staticDeInit();
        plat::cd::useImage("");
        CDDAAudioStreamCdio::removeCD();
    }

    // Fetches frame f, asking again while the reader has not delivered it yet.
    static int fetch(CDDAAudioStreamCdio& stream, int f, std::vector<float>& left, std::vector<float>& right)
    {
        for (int attempt = 0; attempt < 20000; ++attempt)
        {
            stream.seekToFrame(f);
            if (const int n = stream.fetchData(left.data(), right.data()); n != 0)
                return n;
            QV::GP::HThread::sleepCurrentThread(1);
        }
        return 0;
    }

    static void expectSector(int track, int f, const std::vector<float>& left,
                             const std::vector<float>& right)
    {
        const int sector = trackStart(track) + f;
        for (int i = 0; i < 588; ++i)
        {
            ASSERT_EQ(left[static_cast<size_t>(i)], sampleAt(sector, i, 0) / 32768.0f)
                << "frame " << f << " " << i;
            ASSERT_EQ(right[static_cast<size_t>(i)], sampleAt(sector, i, 1) / 32768.0f)
                << "frame " << f << " " << i;
        }
    }

    TempDir m_dir;
};

TEST_F(CDDAAudioStreamTest, ScanListsTheAudioTracksWithTheirLengths)
{
    for (int t = 0; t < 3; ++t)
    {
        EXPECT_EQ(CDDAAudioStreamCdio::s_TrackEntries[t].startBlock, trackStart(t));
        EXPECT_EQ(CDDAAudioStreamCdio::s_TrackEntries[t].endBlock, trackStart(t + 1) - 1);
        int seconds = -1;
        ASSERT_TRUE(CDDAAudioStream::getTrackInfo("", t, &seconds));
        EXPECT_EQ(seconds, (kTrackSectors[static_cast<size_t>(t)] - 1) * 588 / 44100);
    }
    int seconds = -1;
    EXPECT_FALSE(CDDAAudioStream::getTrackInfo("", 3, &seconds));
    EXPECT_FALSE(CDDAAudioStream::getTrackInfo("", -1, &seconds));
    EXPECT_EQ(seconds, -1);

    EXPECT_EQ(CDDAAudioStream::scanCD("", false), 3);
    CDDAAudioStream::removeCD("");
    EXPECT_FALSE(CDDAAudioStream::getTrackInfo("", 0, &seconds));

    // No disc: nothing is listed.
    plat::cd::useImage((m_dir / "none.cue").string());
    EXPECT_EQ(CDDAAudioStreamCdio::scanCD(), 0);
    EXPECT_FALSE(CDDAAudioStream::getTrackInfo("", 0, &seconds));
}

TEST(CDDATrackTableTest, TracksEndAtTheNextTrackOrTheirSessionsLeadOut)
{
    // Twelve audio tracks in one session.
    plat::cd::TocSession session;
    for (int t = 0; t < 12; ++t)
        session.tracks.push_back({t * 15000, false});
    session.leadoutBlock = 180000;
    TrackEntry table[CDDAAudioStreamCdio::kMaxTracks];
    ASSERT_EQ(CDDAAudioStreamCdio::fillTrackTable({session}, table), 12);
    for (int t = 0; t < 11; ++t)
        EXPECT_EQ(table[t].endBlock, table[t + 1].startBlock - 1);
    EXPECT_EQ(table[11].endBlock, 179999);

    // An enhanced CD: the data track of the second session is not listed, and the last audio track
    // ends at the first session's lead-out, not at the data track.
    plat::cd::TocSession audio{{{0, false}, {20000, false}}, 40000};
    plat::cd::TocSession data{{{51400, true}}, 90000};
    ASSERT_EQ(CDDAAudioStreamCdio::fillTrackTable({audio, data}, table), 2);
    EXPECT_EQ(table[1].startBlock, 20000);
    EXPECT_EQ(table[1].endBlock, 39999);

    // A data track first (mixed mode): only the audio tracks, the first ending before the second.
    plat::cd::TocSession mixed{{{0, true}, {30000, false}, {45000, false}}, 60000};
    ASSERT_EQ(CDDAAudioStreamCdio::fillTrackTable({mixed}, table), 2);
    EXPECT_EQ(table[0].startBlock, 30000);
    EXPECT_EQ(table[0].endBlock, 44999);
}

TEST(CDDATrackTableTest, LengthInSecondsAndFrames)
{
    CDDAAudioStreamCdio::s_TrackEntries[0] = {0, 13230};
    CDDAAudioStreamCdio::s_iTracks = 1;
    int seconds = 0;
    EXPECT_TRUE(CDDAAudioStreamCdio::getTrackInfo(0, &seconds));
    EXPECT_EQ(seconds, 176);
    CDDAAudioStreamCdio::removeCD();
    EXPECT_FALSE(CDDAAudioStreamCdio::getTrackInfo(0, &seconds));
}

TEST_F(CDDAAudioStreamTest, TrackDecodesBitExactFromStartToEnd)
{
    CDDAAudioStreamCdio stream;
    ASSERT_TRUE(stream.open("Audio CD:Track02.cda"));
    EXPECT_EQ(stream.getMaxFrames(), kTrackSectors[1] - 2);
    EXPECT_EQ(stream.getFrameSize(), 588);
    EXPECT_EQ(stream.getSampleRate(), 44100);
    EXPECT_EQ(stream.getBitRate(), 1411200);
    EXPECT_STREQ(stream.getTitel(), "");
    std::vector<float> left(588), right(588);
    for (int f = 0; f < stream.getMaxFrames(); ++f)
    {
        ASSERT_EQ(fetch(stream, f, left, right), 588) << f;
        expectSector(1, f, left, right);
        ASSERT_EQ(stream.getCurrentFrame(), f + 1);
    }
    stream.close();
}

TEST_F(CDDAAudioStreamTest, SeeksAnywhereInAnyOrder)
{
    CDDAAudioStreamCdio stream;
    ASSERT_TRUE(stream.open("Audio CD:Track02.cda"));
    std::vector<float> left(588), right(588);
    // Far jumps restart the window, near ones extend it to the left or the right.
    for (int f : {1500, 1200, 1790, 3, 1100, 700, 701, 0, 1797})
    {
        ASSERT_EQ(fetch(stream, f, left, right), 588) << f;
        expectSector(1, f, left, right);
    }
    stream.close();
}

TEST_F(CDDAAudioStreamTest, MissingSectorGivesNothingAndLeavesTheBuffersAlone)
{
    CDDAAudioStreamCdio stream;
    ASSERT_TRUE(stream.open("Audio CD:Track02.cda"));
    std::vector<float> left(588, 0.5f), right(588, 0.5f);
    // Sector 1700 lies far beyond the first 1024: the first fetch finds nothing yet, but moves on.
    stream.seekToFrame(1700);
    const int n = stream.fetchData(left.data(), right.data());
    if (n == 0)
    {
        EXPECT_EQ(left, std::vector<float>(588, 0.5f));
        EXPECT_EQ(stream.getCurrentFrame(), 1701);
    }
    ASSERT_EQ(fetch(stream, 1700, left, right), 588);
    expectSector(1, 1700, left, right);
    stream.close();
}

TEST_F(CDDAAudioStreamTest, OpenRefusesUnknownTracksAndASixthStream)
{
    CDDAAudioStreamCdio stream;
    for (const char* path :
         {"Audio CD:Track00.cda", "Audio CD:Track04.cda", "a.cda", "", "Audio CD:Trackxy.cda"})
        EXPECT_FALSE(stream.open(path)) << path;

    std::vector<std::unique_ptr<CDDAAudioStreamCdio>> open;
    for (int i = 0; i < 5; ++i)
    {
        open.push_back(std::make_unique<CDDAAudioStreamCdio>());
        ASSERT_TRUE(open.back()->open("Audio CD:Track03.cda")) << i;
    }
    EXPECT_FALSE(stream.open("Audio CD:Track01.cda"));
    EXPECT_FALSE(CDDAAudioStreamCdio::ejectCD());
    open[2]->close();
    EXPECT_TRUE(stream.open("Audio CD:Track01.cda"));
    stream.close();
    // Destroying open streams gives their slots back.
    open.clear();
    EXPECT_EQ(CDDAAudioStreamCdio::activeStreams(), 0);
}

TEST_F(CDDAAudioStreamTest, StreamOutlivingTheReaderStillPlaysWhatItHasAndCloses)
{
    CDDAAudioStreamCdio stream;
    ASSERT_TRUE(stream.open("Audio CD:Track02.cda"));
    CDDAAudioStreamCdio::staticDeInit();
    std::vector<float> left(588), right(588);
    stream.seekToFrame(10);
    ASSERT_EQ(stream.fetchData(left.data(), right.data()), 588);
    expectSector(1, 10, left, right);
    stream.seekToFrame(1500);
    EXPECT_EQ(stream.fetchData(left.data(), right.data()), 0);
    stream.close();
}

TEST_F(CDDAAudioStreamTest, UnreadableSectorsAreSilenceAndLogged)
{
    CDDAAudioStreamCdio stream;
    std::vector<float> left(588), right(588);
    // The stream's buffers first hold real audio of another track.
    ASSERT_TRUE(stream.open("Audio CD:Track01.cda"));
    ASSERT_EQ(fetch(stream, 0, left, right), 588);
    stream.close();

    // Track 3 is cut in half: its second half can no longer be read.
    const auto bin = m_dir / "disc.bin";
    std::filesystem::resize_file(bin, static_cast<uintmax_t>(trackStart(2) + 150) * 2352);
    LogLines log;
    ASSERT_TRUE(stream.open("Audio CD:Track03.cda"));
    ASSERT_EQ(fetch(stream, 100, left, right), 588);
    expectSector(2, 100, left, right);
    ASSERT_EQ(fetch(stream, 250, left, right), 588);
    EXPECT_EQ(left, std::vector<float>(588, 0.0f));
    EXPECT_EQ(right, std::vector<float>(588, 0.0f));
    EXPECT_FALSE(log.m_lines.empty());
    stream.close();
}

} // namespace
