// The tags of WAV and MP4 files of gigabytes: a recording or a mix reaches past 2 GiB, a WAV file up
// to its 4 GiB limit, an MP4 file past 4 GiB. The files are sparse, their audio bytes marks among
// holes; a tag is read, written and read back, and every mark is where it was (or, in an MP4 file,
// where its moved chunk offset points), the new file as sparse as the old.
#include "audiofiles/MP4QtTag.h"
#include "audiofiles/WavTag.h"

#include "LogEnvironment.h"
#include "TrackFixture.h"

#include "gp/src/FileTypeManager.h"
#include "tests/audiofiles/ByteFixtures.h"
#include "tests/audiofiles/SparseFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace largefiletagtest
{

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;
constexpr uint64_t kPastTwo = 2 * kGiB + 256 * kMiB;
constexpr uint64_t kPastFour = 4 * kGiB + 256 * kMiB;

using bytefixtures::be32;
using bytefixtures::be64;
using bytefixtures::le32;

uint64_t readBE64(const std::string& s, size_t at)
{
    return uint64_t(bytefixtures::readBE32At(s, at)) << 32 | bytefixtures::readBE32At(s, at + 4);
}

uint64_t fileSize(const std::filesystem::path& path)
{
    return std::filesystem::file_size(path);
}

// The bytes the file takes on disk.
uint64_t diskBytes(const std::filesystem::path& path)
{
    struct stat status{};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return uint64_t(status.st_blocks) * 512;
}

// A mark of the audio: different bytes at each place.
std::string mark(uint64_t at)
{
    return "audio@" + std::to_string(at) + ";";
}

struct LargeFileTags : ::testing::Test
{
    void SetUp() override { QV::GP::FileTypeManager::init(); }

    SmartPtr<ContentEntryTrack> read(const std::filesystem::path& path, int expected = 0)
    {
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        WavTag wav;
        MP4QtTag mp4;
        AudioFileTag& tag = path.extension() == ".wav" ? static_cast<AudioFileTag&>(wav) : mp4;
        EXPECT_EQ(tag.readTag(track, false, false), expected) << path;
        return track;
    }
    int write(const std::filesystem::path& path, const char* title)
    {
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        track->setTitle(String(title));
        track->setArtist(String("Night Shift"));
        WavTag wav;
        MP4QtTag mp4;
        AudioFileTag& tag = path.extension() == ".wav" ? static_cast<AudioFileTag&>(wav) : mp4;
        return tag.writeTag(track, false, false, false);
    }
    static std::string text(const String& s) { return static_cast<const char*>(s); }
    // Nothing but the file itself in the folder: no new file left behind.
    std::vector<std::string> folder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempDir m_dir;
    TagTestApp m_app;
};

// A PCM file whose data chunk of `dataBytes` holds marks at its start, past 2 GiB and at its end,
// followed by a LIST INFO chunk with the title. Returns where the data starts.
uint64_t makeWav(const std::filesystem::path& path, uint64_t dataBytes, const std::string& title)
{
    std::string head = "RIFF" + le32(0) + "WAVEfmt " + le32(16);
    bytefixtures::appendLE16(head, 1);
    bytefixtures::appendLE16(head, 2);
    bytefixtures::appendLE32(head, 44100);
    bytefixtures::appendLE32(head, 44100 * 4);
    bytefixtures::appendLE16(head, 4);
    bytefixtures::appendLE16(head, 16);
    head += "data" + le32(static_cast<uint32_t>(dataBytes));
    const uint64_t data = head.size();
    const std::string list = bytefixtures::riffChunk("LIST", "INFO" + bytefixtures::riffChunk("INAM", title));
    const uint64_t total = data + dataBytes + list.size();
    head.replace(4, 4, le32(static_cast<uint32_t>(total - 8)));
    SparseFile out(path);
    out.put(0, head);
    for (uint64_t at : {data, 2 * kGiB + 12345, data + dataBytes - 32})
        out.put(at, mark(at));
    out.put(data + dataBytes, list);
    out.size(total);
    return data;
}

TEST_F(LargeFileTags, WavFilesPastTwoGiBAndUpToTheirLimitTakeATagAndKeepTheirAudio)
{
    const auto path = m_dir / "long mix.wav";
    for (uint64_t dataBytes : {kPastTwo, 4 * kGiB - 64 * kMiB})
    {
        SCOPED_TRACE(dataBytes);
        const uint64_t data = makeWav(path, dataBytes, "Far");
        EXPECT_EQ(text(read(path)->getTitle()), "Far");

        ASSERT_EQ(write(path, "Farther"), 0);
        SmartPtr<ContentEntryTrack> back = read(path);
        EXPECT_EQ(text(back->getTitle()), "Farther");
        EXPECT_EQ(text(back->getArtist()), "Night Shift");
        for (uint64_t at : {data, 2 * kGiB + 12345, data + dataBytes - 32})
            EXPECT_EQ(SparseFile::read(path, at, mark(at).size()), mark(at)) << "the audio at " << at;
        const std::string head = SparseFile::read(path, 0, 44);
        EXPECT_EQ(bytefixtures::readLE32At(head, 4), fileSize(path) - 8) << "the RIFF size";
        EXPECT_EQ(bytefixtures::readLE32At(head, 40), dataBytes) << "the data chunk's size";
        EXPECT_LT(diskBytes(path), 64 * kMiB) << "the holes were written out";
        EXPECT_EQ(folder(), std::vector<std::string>{path.filename().string()});
    }
}

// A tag that would take the file past what a RIFF size can count is refused, the file as it was.
TEST_F(LargeFileTags, AWavTagThatWouldPassFourGiBIsRefusedAndTheFileKept)
{
    const auto path = m_dir / "full.wav";
    // The RIFF size then is 0xFFFFFFF0: a title a few bytes longer does not fit.
    const uint64_t dataBytes = 0xFFFFFFF0ull - 4 - 24 - 8 - 24;
    makeWav(path, dataBytes, "Edge");
    ASSERT_EQ(bytefixtures::readLE32At(SparseFile::read(path, 0, 8), 4), 0xFFFFFFF0u);
    const uint64_t size = fileSize(path);
    const std::string tail = SparseFile::read(path, size - 64, 64);
    EXPECT_EQ(text(read(path)->getTitle()), "Edge");

    EXPECT_NE(write(path, "Edge of the world"), 0);
    EXPECT_EQ(fileSize(path), size);
    EXPECT_EQ(SparseFile::read(path, size - 64, 64), tail);
    EXPECT_EQ(text(read(path)->getTitle()), "Edge");
    EXPECT_EQ(folder(), std::vector<std::string>{path.filename().string()});
}

std::string atom(const std::string& code, const std::string& body)
{
    return be32(static_cast<uint32_t>(8 + body.size())) + code + body;
}

// A movie of one track whose co64 table points at three chunks of its media data: at its start,
// at `far` and at its end. The media data (64-bit size) comes behind the movie or before it.
struct FarMovie
{
    std::string moov;
    std::vector<uint64_t> chunks;
};

const std::string kFtyp = atom("ftyp", "M4A " + be32(0) + "M4A mp42isom");

std::string moovOf(const std::vector<uint64_t>& chunks, const std::string& title)
{
    std::string table = be32(0) + be32(static_cast<uint32_t>(chunks.size()));
    for (uint64_t chunk : chunks)
        table += be64(chunk);
    const std::string item = atom(std::string("\xA9") + "nam", atom("data", be32(1) + be32(0) + title));
    const std::string udta =
        atom("udta", atom("meta", be32(0) +
                                      atom("hdlr", be32(0) + be32(0) + "mdirappl" + be32(0) + be32(0) +
                                                       std::string(1, '\0')) +
                                      atom("ilst", item)));
    return atom("moov", atom("mvhd", std::string(100, '\0')) +
                            atom("trak", atom("tkhd", std::string(84, '\0')) +
                                             atom("mdia", atom("minf", atom("stbl", atom("co64", table))))) +
                            udta);
}

// Writes the file; the media data's body spans [bodyAt, end). Returns the chunks' offsets.
std::vector<uint64_t> makeMp4(const std::filesystem::path& path, bool moovFirst, uint64_t end,
                              const std::string& title)
{
    const uint64_t moovSize = moovOf({0, 0, 0}, title).size();
    const uint64_t mdatAt = kFtyp.size() + (moovFirst ? moovSize : 0);
    const uint64_t mdatEnd = moovFirst ? end : end - moovSize;
    const uint64_t bodyAt = mdatAt + 16;
    const std::vector<uint64_t> chunks{bodyAt, 2 * kGiB + 777, mdatEnd - 32};
    const std::string moov = moovOf(chunks, title);
    SparseFile out(path);
    out.put(0, kFtyp);
    out.put(moovFirst ? kFtyp.size() : mdatEnd, moov);
    out.put(mdatAt, be32(1) + "mdat" + be64(mdatEnd - mdatAt));
    for (uint64_t chunk : chunks)
        out.put(chunk, mark(chunk));
    out.size(end);
    return chunks;
}

// The chunk offsets of the file's co64 table, found in its movie atom.
std::vector<uint64_t> chunkOffsets(const std::filesystem::path& path, bool moovFirst)
{
    const uint64_t size = fileSize(path);
    uint64_t moovAt = kFtyp.size();
    if (!moovFirst)
    {
        // Behind the media data, whose 64-bit size says where it ends.
        moovAt += readBE64(SparseFile::read(path, kFtyp.size(), 16), 8);
    }
    const std::string head = SparseFile::read(path, moovAt, 8);
    EXPECT_EQ(head.substr(4), "moov");
    const std::string moov = SparseFile::read(path, moovAt, bytefixtures::readBE32At(head, 0));
    EXPECT_LE(moovAt + moov.size(), size);
    const size_t table = moov.find("co64");
    std::vector<uint64_t> offsets;
    if (table == std::string::npos)
        return offsets;
    for (uint32_t i = 0; i < bytefixtures::readBE32At(moov, table + 8); ++i)
        offsets.push_back(readBE64(moov, table + 12 + 8 * i));
    return offsets;
}

TEST_F(LargeFileTags, Mp4FilesPastTwoAndFourGiBTakeATagAndTheirChunksFollowTheMediaData)
{
    const auto path = m_dir / "long mix.m4a";
    struct Case
    {
        bool moovFirst;
        uint64_t size;
    };
    for (const Case& c : {Case{true, kPastTwo}, Case{false, kPastTwo}, Case{true, kPastFour}, Case{false, kPastFour}})
    {
        SCOPED_TRACE(std::string(c.moovFirst ? "movie first, " : "movie last, ") + std::to_string(c.size));
        const std::vector<uint64_t> chunks = makeMp4(path, c.moovFirst, c.size, "Far");
        EXPECT_EQ(text(read(path)->getTitle()), "Far");

        ASSERT_EQ(write(path, "Farther and farther"), 0);
        SmartPtr<ContentEntryTrack> back = read(path);
        EXPECT_EQ(text(back->getTitle()), "Farther and farther");
        EXPECT_EQ(text(back->getArtist()), "Night Shift");
        // Each chunk offset points at the mark it pointed at, wherever the media data went.
        const std::vector<uint64_t> moved = chunkOffsets(path, c.moovFirst);
        ASSERT_EQ(moved.size(), chunks.size());
        for (size_t i = 0; i < chunks.size(); ++i)
            EXPECT_EQ(SparseFile::read(path, moved[i], mark(chunks[i]).size()), mark(chunks[i])) << "chunk " << i;
        if (!c.moovFirst)
        {
            EXPECT_EQ(moved, chunks) << "media data in front of the movie stays in its place";
        }
        EXPECT_LT(diskBytes(path), 64 * kMiB) << "the holes were written out";
        EXPECT_EQ(folder(), std::vector<std::string>{path.filename().string()});
    }
}

} // namespace largefiletagtest
