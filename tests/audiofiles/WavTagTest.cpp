/*
 * Checks how tags are written to and read from WAV files, often by comparing the whole file with
 * one built by hand from chunks. Fields go into a LIST chunk of form INFO, extended data into a
 * QVDQ record inside it. A typical test makes a file, lets a WavTag write a track into it and
 * reads it back through a second track. The first flag of writeTag decides whether an old record
 * is updated where it stands or replaced by a new one at the end. Refused writes must leave the
 * file alone, and damaged records the track's identifier.
 */
#include "audiofiles/WavTag.h"

#include "ExtendedFields.h"
#include "LogEnvironment.h"
#include "StripeFixture.h"
#include "TrackFixture.h"

#include "gp/src/FileTypeManager.h"
#include "gp/src/FourCharCode.h"
#include "gp/src/MemoryStream.h"
#include "tests/audiofiles/ByteFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

// The fmt body has 16 bytes and the data 400 for the default 100 frames, both even, so no pad byte
// is involved. Stepping by 7 gives a pattern that repeats only after 256 bytes, so shifted or lost
// audio shows in a comparison.
std::string fmtAndData(size_t frames = 100)
{
    std::string fmt;
    fmt += std::string("\x01\x00\x02\x00", 4); // PCM, stereo
    bytefixtures::appendLE32(fmt, 44100);
    bytefixtures::appendLE32(fmt, 44100 * 4);
    fmt += std::string("\x04\x00\x10\x00", 4);
    std::string data;
    for (size_t i = 0; i < frames * 4; ++i)
        data += char(i * 7);
    return bytefixtures::riffChunk("fmt ", fmt) + bytefixtures::riffChunk("data", data);
}

// Searches the raw bytes, audio included, and steps on by one byte after a hit, so overlapping
// matches count too.
size_t count(const std::string& haystack, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// A raw item of the extended record: its size counts the data sub-chunk, the pad byte follows both.
std::string rawItem(const char* code, const std::string& bytes)
{
    std::string s(code, 4);
    // For 300 bytes the sub-chunk says 300 and the item 308. Adding 8 keeps the parity, so one pad
    // byte serves both, and neither size counts it.
    bytefixtures::appendLE32(s, static_cast<uint32_t>(bytes.size() + 8));
    s += "data";
    bytefixtures::appendLE32(s, static_cast<uint32_t>(bytes.size()));
    s += bytes;
    if (bytes.size() & 1)
        s += '\0';
    return s;
}

// The "QVDQ" sub-chunk with its header.
std::string recordOf(const std::string& file)
{
    const size_t at = file.find("QVDQ");
    // Without a record the result is empty, so two files that both lack one would compare equal;
    // the caller therefore counts the records as well.
    return at == std::string::npos ? std::string() : file.substr(at, 8 + bytefixtures::readLE32At(file, at + 4));
}

struct WavTags : ::testing::Test
{
    void SetUp() override { QV::GP::FileTypeManager::init(); }

    // Gives a new track on each call. "Odd" has 3 bytes and "Ünal" has 5 in UTF-8, so both need a
    // pad byte in the list.
    SmartPtr<ContentEntryTrack> tagged(const std::filesystem::path& path)
    {
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        track->setTitle(String("Odd"));
        track->setArtist(String("Ünal"));
        track->setAlbum(String("LP"));
        track->setGenre(String("Dub"));
        track->setTrackNum(3);
        track->setTrackNumOf(12);
        return track;
    }
    std::string text(const String& s) { return static_cast<const char*>(s); }
    // Hashes the decoded audio alone, so a changed tag does not change the digest. The caller
    // rejects an empty digest first, since two failed runs could otherwise pass as equal.
    static std::string audioDigest(const std::filesystem::path& path)
    {
        return runCommand({"ffmpeg", "-v", "error", "-i", path.string(), "-map", "0:a", "-f", "md5", "-"})
            .output;
    }

    TempDir m_dir;
    TagTestApp m_app;
};

} // namespace

TEST_F(WavTags, AFileWithoutAListGetsOneAndReadsBackEverywhere)
{
    auto path = m_dir / "plain.wav";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path.string(), "synth", "0.2",
                          "sine", "440"})
                  .exitCode,
              0);
    ::chmod(path.c_str(), 0640);
    const std::string before = readFile(path);
    const std::string audio =
        runCommand({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "md5", "-"}).output;

    WavTag writer;
    ASSERT_EQ(writer.writeTag(tagged(path), false, false, false), 0);
    const std::string after = readFile(path);
    // "Odd" has an odd length: 3 bytes and a pad byte. trkn holds the numbers big-endian. The track
    // has no extended data: its record is empty.
    const std::string list =
        bytefixtures::riffChunk("LIST", "INFO" + bytefixtures::riffChunk("INAM", "Odd") + bytefixtures::riffChunk("IPRD", "LP") + bytefixtures::riffChunk("IART", "Ünal") +
                          bytefixtures::riffChunk("IGNR", "Dub") + bytefixtures::riffChunk("trkn", std::string("\x00\x03\x00\x0C", 4)) +
                          bytefixtures::riffChunk("QVDQ", ""));
    // The old bytes stay, apart from the RIFF size, which grows by the list's 80 bytes: 8 for its
    // header, 4 for INFO, 12 + 10 + 14 + 12 for the padded texts, 12 for trkn and 8 for the empty
    // record.
    std::string header = "RIFF";
    bytefixtures::appendLE32(header, bytefixtures::readLE32At(before, 4) + static_cast<uint32_t>(list.size()));
    EXPECT_EQ(after, header + before.substr(8) + list);
    EXPECT_EQ(runCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags=title,artist,album,genre",
                          "-of", "default=nw=1", path.string()})
                  .output,
              "TAG:title=Odd\nTAG:album=LP\nTAG:artist=Ünal\nTAG:genre=Dub\n");
    EXPECT_EQ(runCommand({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "md5", "-"}).output, audio);
    struct stat status;
    // The mode set by chmod before the write must survive it.
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
    WavTag reader;
    ASSERT_EQ(reader.readTag(back, false, true), 0);
    EXPECT_EQ(text(back->getTitle()), "Odd");
    EXPECT_EQ(text(back->getArtist()), "Ünal");
    EXPECT_EQ(text(back->getAlbum()), "LP");
    EXPECT_EQ(text(back->getGenre()), "Dub");

    // A second write replaces the fields rather than adding to them.
    ASSERT_EQ(writer.writeTag(tagged(path), false, false, false), 0);
    EXPECT_EQ(readFile(path), after);
}

// The adtl list must pass through unchanged. The INFO list has an extra length word before its
// sub-chunks, which shifts them by 4 bytes; a reader that did not expect it would take the length
// for a chunk name.
TEST_F(WavTags, ExistingListsFreeChunksAndForeignChunks)
{
    // The explicit lengths keep the zero bytes, at which a plain C string would end.
    std::string inner = bytefixtures::riffChunk("ICMT", std::string("old comment\0", 12)) + bytefixtures::riffChunk("free", "xx") +
                        bytefixtures::riffChunk("ISFT", "tool") + bytefixtures::riffChunk("QVDQ", "TBPM" + std::string("\x04\0\0\0", 4) + "1.00");
    std::string sized = "INFO";
    bytefixtures::appendLE32(sized, static_cast<uint32_t>(inner.size()));
    const std::string file = bytefixtures::riffWave(fmtAndData() + bytefixtures::riffChunk("free", "pad") +
                                  bytefixtures::riffChunk("LIST", "adtl" + bytefixtures::riffChunk("labl", "x")) + bytefixtures::riffChunk("LIST", sized + inner));
    auto path = m_dir / "lists.wav";
    writeFile(path, file);

    // The inner size word behind "INFO" is recognised when reading.
    SmartPtr<ContentEntryTrack> read = m_app.makeTrack(path);
    WavTag reader;
    ASSERT_EQ(reader.readTag(read, false, true), 0);
    EXPECT_EQ(text(read->getComment()), "old comment");
    EXPECT_FLOAT_EQ(read->getBPM(), 1.0f);

    // This track was not filled from the file, so it knows neither the old comment nor the old
    // BPM, and the new record comes out empty.
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    track->setTitle(String("New"));
    WavTag writer;
    ASSERT_EQ(writer.writeTag(track, false, false, false), 0);
    const std::string after = readFile(path);
    // Free chunks go, the foreign list and sub-chunks stay in order, the size word is left out; the
    // comment the track does not have is dropped as the list is rewritten. Without withExtended the
    // old record goes too and a new one comes last.
    const std::string expected =
        bytefixtures::riffWave(fmtAndData() + bytefixtures::riffChunk("LIST", "adtl" + bytefixtures::riffChunk("labl", "x")) +
             bytefixtures::riffChunk("LIST", "INFO" + bytefixtures::riffChunk("ISFT", "tool") + bytefixtures::riffChunk("INAM", "New") + bytefixtures::riffChunk("QVDQ", "")));
    EXPECT_EQ(after, expected);
    EXPECT_EQ(count(after, "INFO"), 1u);
}

// A refused write returns 1 and changes no byte. The RIFF size has to match the file exactly: 10
// bytes too few and 3 bytes too many are both refused.
TEST_F(WavTags, AWriteThatCannotBeDoneIsReportedAndLeavesTheFile)
{
    const std::string good = bytefixtures::riffWave(fmtAndData());
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not RIFF", "RIFX" + good.substr(4)},
        {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
        {"RIFF size beyond the file", good.substr(0, good.size() - 10)},
        {"trailing bytes", good + "abc"},
        {"empty", ""},
    };
    for (const Case& c : cases)
    {
        auto path = m_dir / "bad.wav";
        writeFile(path, c.bytes);
        WavTag tag;
        EXPECT_EQ(tag.writeTag(tagged(path), true, false, false), 1) << c.what;
        EXPECT_EQ(readFile(path), c.bytes) << c.what;
    }
    SmartPtr<ContentEntryTrack> nameless = m_app.makeTrack();
    WavTag tag;
    EXPECT_EQ(tag.readTag(nameless, false, true), 1);
    EXPECT_EQ(tag.writeTag(nameless, true, false, false), 1);
    EXPECT_EQ(tag.readTag(m_app.makeTrack(m_dir / "missing.wav"), false, true), 1);
    // Only the file itself is left in the folder: no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1);
}

TEST_F(WavTags, OnlyAnInfoListHoldsTheFieldsAndOldTextsReadAsLatin1)
{
    // A form whose only list holds cue labels still gets its fields written, in a new INFO list.
    const std::string adtl = bytefixtures::riffChunk("LIST", "adtl" + bytefixtures::riffChunk("labl", "x"));
    auto path = m_dir / "cues.wav";
    writeFile(path, bytefixtures::riffWave(fmtAndData() + adtl));
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    track->setTitle(String("T"));
    WavTag writer;
    ASSERT_EQ(writer.writeTag(track, false, false, false), 0);
    EXPECT_EQ(readFile(path),
              bytefixtures::riffWave(fmtAndData() + adtl + bytefixtures::riffChunk("LIST", "INFO" + bytefixtures::riffChunk("INAM", "T") + bytefixtures::riffChunk("QVDQ", ""))));

    // Texts of other writers: UTF-8, or single bytes as Latin-1 when they are not UTF-8.
    writeFile(path,
              bytefixtures::riffWave(fmtAndData() + bytefixtures::riffChunk("LIST", "INFO" + bytefixtures::riffChunk("INAM", "caf\xE9") + bytefixtures::riffChunk("IART", "Ünal"))));
    // A lone 0xE9 at the end of a text is not valid UTF-8 and reads as Latin-1. The artist in the
    // same list is valid UTF-8 and stays so: the choice is made for each text, not for the whole
    // list.
    SmartPtr<ContentEntryTrack> read = m_app.makeTrack(path);
    WavTag reader;
    ASSERT_EQ(reader.readTag(read, false, true), 0);
    EXPECT_EQ(text(read->getTitle()), "café");
    EXPECT_EQ(text(read->getArtist()), "Ünal");
}

// Writes the extended fields and a stripe, then reads, rewrites and reduces the same file. The
// audio digest taken at the start must still hold at the end.
TEST_F(WavTags, EveryExtendedFieldAndTheStripeComeBackAndTheAudioStays)
{
    MemoryStripes stripes;
    auto path = m_dir / "extended.wav";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path.string(), "synth", "0.2",
                          "sine", "440"})
                  .exitCode,
              0);
    const std::string audio = audioDigest(path);
    ASSERT_FALSE(audio.empty());

    SmartPtr<ContentEntryTrack> track = tagged(path);
    fillExtended(*track);
    const std::string stripe(301, '\x5A'); // odd: the raw item gets a pad byte
    stripes.m_files[MemoryStripes::key(track->getID())] = stripe;
    WavTag writer;
    ASSERT_EQ(writer.writeTag(track, true, true, false), 0);
    EXPECT_EQ(audioDigest(path), audio);
    const std::string once = readFile(path);
    EXPECT_EQ(count(once, "QVDQ"), 1u);
    EXPECT_EQ(count(once, "trkn"), 1u);

    // A track whose stripe is missing gets it from the record.
    stripes.m_files.clear();
    // With the store emptied, the stripe can only come out of the file. It is then looked up under
    // the identifier of the track that was written.
    SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
    WavTag reader;
    ASSERT_EQ(reader.readTag(back, false, true), 0);
    EXPECT_EQ(text(back->getTitle()), "Odd");
    expectExtendedEqual(*back, *track);
    EXPECT_EQ(stripes.m_files[MemoryStripes::key(track->getID())], stripe);

    // Rewriting, in place or replaced, keeps exactly one record with the same items and one trkn.
    for (bool withExtended : {true, false})
    {
        // True updates the old record where it stands, false drops it and writes a new one. Both
        // write the same track, so file size and record bytes must equal those of the first write.
        ASSERT_EQ(writer.writeTag(track, withExtended, true, false), 0);
        const std::string again = readFile(path);
        EXPECT_EQ(again.size(), once.size()) << withExtended;
        EXPECT_EQ(count(again, "QVDQ"), 1u);
        EXPECT_EQ(count(again, "trkn"), 1u);
        EXPECT_TRUE(recordOf(again) == recordOf(once)) << withExtended;
    }

    // Analysis only: the record holds nothing but TTID, TBPM, TBPQ and TPDB.
    ASSERT_EQ(writer.writeTag(track, true, false, true), 0);
    // withExtended is on here as well, so it is analysisOnly that leaves the other items out.
    const std::string analysis = readFile(path);
    EXPECT_NE(analysis.find("TPDB"), std::string::npos);
    for (const char* gone : {"TCTL", "TKEY", "TCUE", "TLOP", "TSTR", "TRMX"})
        EXPECT_EQ(analysis.find(gone), std::string::npos) << gone;
    EXPECT_EQ(audioDigest(path), audio);
}

// The old record stands before ISFT, so its place in the result tells which way was taken.
// Updating it keeps the foreign XTRA item, drops the free one and changes the BPM; replacing it
// loses XTRA and puts the new record last.
TEST_F(WavTags, TheOldRecordIsRewrittenInItsPlaceOrReplacedAtTheEnd)
{
    const std::string foreign = bytefixtures::riffChunk("XTRA", "kept!") + bytefixtures::riffChunk("free", "..");
    const std::string old = bytefixtures::riffChunk("QVDQ", foreign + bytefixtures::riffChunk("TBPM", "99.000000"));
    for (bool withExtended : {true, false})
    {
        SCOPED_TRACE(withExtended ? "in place" : "replaced");
        auto path = m_dir / "record.wav";
        writeFile(path, bytefixtures::riffWave(fmtAndData() + bytefixtures::riffChunk("LIST", "INFO" + old + bytefixtures::riffChunk("ISFT", "tool"))));
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        track->setTitle(String("T"));
        track->setBPM(120.0f);
        WavTag writer;
        ASSERT_EQ(writer.writeTag(track, withExtended, false, false), 0);
        // The BPM is stored as text with six decimals.
        const std::string bpm = bytefixtures::riffChunk("TBPM", "120.000000");
        const std::string info =
            withExtended
                ? bytefixtures::riffChunk("QVDQ", bytefixtures::riffChunk("XTRA", "kept!") + bpm) + bytefixtures::riffChunk("ISFT", "tool") + bytefixtures::riffChunk("INAM", "T")
                : bytefixtures::riffChunk("ISFT", "tool") + bytefixtures::riffChunk("INAM", "T") + bytefixtures::riffChunk("QVDQ", bpm);
        EXPECT_EQ(readFile(path), bytefixtures::riffWave(fmtAndData() + bytefixtures::riffChunk("LIST", "INFO" + info)));
    }
}

// Two kinds of damage are told apart. An item that runs past the record makes the read return 1,
// while an identifier item with unusable content is passed over and the read returns 0. Either way
// the track keeps its identifier.
TEST_F(WavTags, ADamagedRecordIsRefusedAndNeverClearsTheTrackID)
{
    std::string beyond = "TBPM";
    bytefixtures::appendLE32(beyond, 100); // longer than the record
    // The item has room for just the 8-byte header of its data sub-chunk, which claims 256 bytes.
    std::string childBeyond = "TTID";
    bytefixtures::appendLE32(childBeyond, 8);
    childBeyond += "data";
    bytefixtures::appendLE32(childBeyond, 256); // longer than its item
    const std::string before = bytefixtures::riffChunk("TBPM", "88.000000");
    struct Case
    {
        const char* what;
        std::string record;
        int result;
    } cases[] = {
        {"item beyond the record", before + beyond + "1.0", 1},
        {"identifier too long", before + rawItem("TTID", std::string(300, 'x')), 0},
        {"identifier empty", before + rawItem("TTID", ""), 0},
        {"data sub-chunk beyond its item", before + childBeyond, 0},
        {"identifier of zeros", before + rawItem("TTID", std::string(256, '\0')), 0},
    };
    const TrackID own = sampleTrackID(9);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto path = m_dir / "damaged.wav";
        const std::string file = bytefixtures::riffWave(fmtAndData() + bytefixtures::riffChunk("LIST", "INFO" + bytefixtures::riffChunk("QVDQ", c.record)));
        writeFile(path, file);
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        // The identifier is set before the read, so a damaged item that overwrote or cleared it
        // would show.
        track->setID(own);
        WavTag reader;
        EXPECT_EQ(reader.readTag(track, false, false), c.result);
        EXPECT_TRUE(track->getID() == own);
        // Items before the fault are taken.
        EXPECT_FLOAT_EQ(track->getBPM(), 88.0f);

        // A damaged record cannot be updated in place; replacing it works.
        WavTag writer;
        if (c.result != 0)
        {
            EXPECT_EQ(writer.writeTag(track, true, false, false), 1);
            EXPECT_EQ(readFile(path), file);
        }
        // Replacing works whatever the old record held. The new record carries the track's own
        // identifier, which a second track then reads back.
        ASSERT_EQ(writer.writeTag(track, false, false, false), 0);
        SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
        ASSERT_EQ(reader.readTag(back, false, false), 0);
        EXPECT_TRUE(back->getID() == own);
    }

    // A file cut inside the record.
    auto path = m_dir / "cut.wav";
    // The cut takes 100 of the identifier's 256 bytes, so the sizes of item, record and list all
    // reach past the end of the file. The 156 bytes left must not become an identifier.
    const std::string whole =
        bytefixtures::riffWave(fmtAndData() + bytefixtures::riffChunk("LIST", "INFO" + bytefixtures::riffChunk("QVDQ", rawItem("TTID", std::string(256, 'y')))));
    writeFile(path, whole.substr(0, whole.size() - 100));
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    track->setID(own);
    WavTag reader;
    EXPECT_EQ(reader.readTag(track, false, false), 1);
    EXPECT_TRUE(track->getID() == own);
}

TEST_F(WavTags, TheTrackNumberItemReadsIntoTheTagsTrackAndLeavesThePayloadBehind)
{
    auto path = m_dir / "numbered.wav";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path.string(), "synth", "0.1",
                          "sine", "440"})
                  .exitCode,
              0);
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    // The item methods called below take no track: they write into the one given to the last
    // readTag, so this call has to come first.
    WavTag reader;
    ASSERT_EQ(reader.readTag(track, false, false), 0);

    // The numbers as the writer puts them, then two bytes of padding, then a marker.
    char bytes[] = {0x00, 0x03, 0x00, 0x0C, 0x00, 0x00, 'M'};
    QV::GP::MemoryStream in;
    in.init(QV::GP::IStorage::eAccessRead, bytes, sizeof bytes);
    // The length given is 6, one less than the storage holds. The numbers are 16-bit and
    // big-endian, 00 03 and 00 0C, and stopping at position 6 leaves the marker as the next byte.
    EXPECT_TRUE(reader.readDataTrkn(QV::GP::fourCC("trkn"), in, 6));
    EXPECT_EQ(track->getTrackNum(), 3);
    EXPECT_EQ(track->getTrackNumOf(), 12);
    EXPECT_EQ(in.getStorage()->getPos(), 6);

    in.getStorage()->seek(0, QV::GP::IStorage::eSeekFromStart);
    // Two numbers need 4 bytes, so a length of 2 fails, yet those 2 bytes are consumed and the
    // stream stands behind the item.
    EXPECT_FALSE(reader.readDataTrkn(QV::GP::fourCC("trkn"), in, 2)) << "too short for two numbers";
    EXPECT_EQ(in.getStorage()->getPos(), 2);
    // Starting at position 2, the 4 bytes lead to 6, and the genre item must leave the track
    // number alone.
    EXPECT_TRUE(reader.readDataGenreID(QV::GP::fourCC("gnre"), in, 4));
    EXPECT_EQ(in.getStorage()->getPos(), 6);
    EXPECT_EQ(track->getTrackNum(), 3);
    // A frame's payload follows its 16-byte header.
    EXPECT_EQ(WavTag::getDataSizeFromFrameSize(40), 24u);
}
