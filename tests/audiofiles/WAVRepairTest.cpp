#include "audiofiles/WAVRepair.h"

#include "tests/audiofiles/ByteFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using bytefixtures::readLE32At;
using bytefixtures::riffChunk;
using bytefixtures::riffWave;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

// 16-bit stereo at 44.1 kHz.
std::string format()
{
    std::string s;
    bytefixtures::appendLE16(s, 1);
    bytefixtures::appendLE16(s, 2);
    bytefixtures::appendLE32(s, 44100);
    bytefixtures::appendLE32(s, 44100 * 4);
    bytefixtures::appendLE16(s, 4);
    bytefixtures::appendLE16(s, 16);
    return s;
}

} // namespace

// A recording's header against what its file holds: repaired to the whole frames there, with
// the RIFF size to match; a file that agrees, or has a chunk of its own after the data, or is no
// WAV at all, is left byte for byte.
TEST(WAVRepair, SizesFollowTheSamplesTheFileHolds)
{
    const std::string samples(4000 * 4 + 3, '\x11'); // a torn last frame
    const std::string list = riffChunk("LIST", std::string(26, 'i'));
    const struct
    {
        const char* name;
        std::string file;
        WAVRepair::Result result;
        uint32_t data; // the data size afterwards
    } cases[] = {
        {"header never updated", riffWave(riffChunk("fmt ", format()) + riffChunk("data", "", 0)) + samples,
         WAVRepair::Result::eRepaired, 16000},
        {"header behind", riffWave(riffChunk("fmt ", format()) + riffChunk("data", "", 8000)) + samples,
         WAVRepair::Result::eRepaired, 16000},
        {"header ahead of a cut file", riffWave(riffChunk("fmt ", format()) + riffChunk("data", "", 900000)) + samples,
         WAVRepair::Result::eRepaired, 16000},
        {"whole", riffWave(riffChunk("fmt ", format()) + riffChunk("data", std::string(16000, '\x22'))),
         WAVRepair::Result::eWhole, 16000},
        {"a chunk after the data", riffWave(riffChunk("fmt ", format()) + riffChunk("data", std::string(16000, 'x')) + list),
         WAVRepair::Result::eWhole, 16000},
        {"data before any format", riffWave(riffChunk("data", "", 0)) + samples, WAVRepair::Result::eWhole, 0},
        {"not a WAV file", std::string(200, 'z'), WAVRepair::Result::eWhole, 0x7A7A7A7A},
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / "take.wav";
        writeFile(path, c.file);
        std::string what;
        EXPECT_EQ(WAVRepair::repairSizes(path, what), c.result);
        const std::string after = readFile(path);
        ASSERT_EQ(after.size(), c.file.size());
        if (c.result == WAVRepair::Result::eWhole)
        {
            EXPECT_EQ(after, c.file);
            continue;
        }
        EXPECT_EQ(readLE32At(after, 40), c.data);
        EXPECT_EQ(readLE32At(after, 4), c.data + 36);
        EXPECT_FALSE(what.empty());
        EXPECT_EQ(WAVRepair::repairSizes(path, what), WAVRepair::Result::eWhole) << "a second pass finds it whole";
    }
}
