/*
 * Tests MP4QtTag against movies built byte by byte and against files made by ffmpeg. The helpers
 * nest atoms into a complete movie whose chunk offsets point at recognisable text, so a rewrite
 * that moves the media data without correcting the offsets shows up in chunksOf. Most tests follow
 * one path: write a file, fill a track, call writeTag, look at the raw bytes, then read the tag
 * into a fresh track of the same path. Tests that need ffmpeg skip themselves when it is not
 * installed.
 */
#include "audiofiles/MP4QtTag.h"

#include "ExtendedFields.h"
#include "LogEnvironment.h"
#include "StripeFixture.h"
#include "TrackFixture.h"

#include "audiofiles/MP4AudioStream.h"
#include "gp/src/FileTypeManager.h"
#include "tests/audiofiles/ByteFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

// Big-endian, as MP4 stores its numbers. Only the low 32 bits are written, so a 64-bit field takes
// two calls, the high half first.
std::string be32(uint64_t v)
{
    std::string s;
    for (int i = 3; i >= 0; --i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// Codes are given as four bytes; kNam for the copyright-sign items.
std::string atom(const std::string& code, const std::string& body)
{
    // The size word counts its own four bytes and the code as well as the body: an empty atom has
    // size 8.
    return be32(8 + body.size()) + code + body;
}

std::string textItem(const std::string& code, const std::string& text)
{
    // An item wraps a data atom that starts with a type word, 1 for UTF-8 text, and a locale word.
    // For the text "T" the data atom is 8 + 8 + 1 = 17 bytes and the whole item 25.
    return atom(code, atom("data", be32(1) + be32(0) + text));
}

std::string numberItem(const std::string& code, const std::string& numbers)
{
    // Type 0 marks the value as plain binary, which track and genre numbers use.
    return atom(code, atom("data", be32(0) + be32(0) + numbers));
}

std::string ilstPath(const std::string& items)
{
    // The handler's closing zero byte is an empty name, which makes the atom 33 bytes long. The
    // type "mdir" marks the meta atom as holding an iTunes-style item list.
    const std::string hdlr = atom("hdlr", be32(0) + be32(0) + "mdirappl" + be32(0) + be32(0) + '\0');
    return atom("udta", atom("meta", be32(0) + hdlr + atom("ilst", items)));
}

// The copyright-sign items: the byte 0xA9 and three letters.
const std::string kNam = std::string("\xA9") + "nam";
const std::string kArt = std::string("\xA9") + "ART";
const std::string kDay = std::string("\xA9") + "day";
const std::string kToo = std::string("\xA9") + "too";

// 28 bytes: the header, the major brand, a version word and three compatible brands. The offsets
// that movie() computes start from this length.
const std::string kFtyp = atom("ftyp", "M4A " + be32(0) + "M4A mp42isom");

// Where an atom's payload lies in a file: the first atom along the path of codes. "meta" is entered
// past its version word.
struct Span
{
    size_t at = 0;
    size_t size = 0;
};

// Each code on the path narrows the span to the payload of the first match, and the next code is
// searched only inside that span. The result excludes the atom's header, so callers go back 8
// bytes to reach the size word.
Span find(const std::string& file, std::initializer_list<const char*> path)
{
    Span in{0, file.size()};
    for (const char* code : path)
    {
        size_t at = in.at;
        bool found = false;
        while (at + 8 <= in.at + in.size)
        {
            const uint32_t size = bytefixtures::readBE32At(file, at);
            // Sizes 0 (to the end of the file) and 1 (64-bit size follows) also stop the walk
            // here. An atom behind such media data is therefore not found, which is why those
            // shapes put the movie atom first.
            if (size < 8)
                break;
            if (file.compare(at + 4, 4, code) == 0)
            {
                const size_t skip = std::strcmp(code, "meta") == 0 ? 12 : 8;
                in = Span{at + skip, size - skip};
                found = true;
                break;
            }
            at += size;
        }
        // A missing step yields size 0; chunksOf relies on this to tell that there is no stco
        // table.
        if (!found)
            return Span{};
    }
    return in;
}

// The media data of a small movie: three chunks "chunk-0".."chunk-2" between filler bytes.
const std::string kMdatBody = "xxchunk-0yychunk-1zzchunk-2";
// What chunksOf must return for an intact file. The texts differ, so swapped or shifted offsets
// cannot pass as correct.
const std::vector<std::string> kChunks{"chunk-0", "chunk-1", "chunk-2"};

// The test tables initialise this by position, so the order of the fields matters.
struct MovieShape
{
    bool moovFirst = true;
    std::string before;    // atoms in front of the media data
    bool wide = false;     // co64 instead of stco
    int mdatSizeWord = -1; // 0 or 1 to write the media data's size that way
};

std::string mdatAtom(const MovieShape& shape)
{
    // Size 0 means that the atom runs to the end of the file, so nothing may follow it.
    if (shape.mdatSizeWord == 0)
        return be32(0) + "mdat" + kMdatBody;
    // Size word 1 announces a 64-bit size after the code. The header is then 16 bytes, and the
    // size is 16 + 27 = 43.
    if (shape.mdatSizeWord == 1)
        return be32(1) + "mdat" + be32(0) + be32(16 + kMdatBody.size()) + kMdatBody;
    return atom("mdat", kMdatBody);
}

// A movie whose chunk-offset table points at the three chunks.
std::string movie(const std::string& udta, const MovieShape& shape = {})
{
    const std::string mdat = mdatAtom(shape);
    // 8 bytes, or 16 with the 64-bit size; chunk offsets must skip whichever header is used.
    const size_t header = mdat.size() - kMdatBody.size();
    auto moov = [&](size_t mdatAt)
    {
        // The table opens with a version word and the number of entries.
        std::string table = be32(0) + be32(3);
        // The three positions are those behind each two-byte filler in kMdatBody. Offsets count
        // from the start of the file: with the media data directly behind ftyp they are 28 + 8 + 2
        // = 38, then 47 and 56.
        for (size_t chunk : {2u, 11u, 20u})
            table += shape.wide ? be32(0) + be32(mdatAt + header + chunk) : be32(mdatAt + header + chunk);
        const std::string stbl = atom("stbl", atom(shape.wide ? "co64" : "stco", table));
        // 100 and 84 bytes are the body lengths of version 0 mvhd and tkhd atoms; their contents
        // stay zero.
        return atom("moov",
                    atom("mvhd", std::string(100, '\0')) +
                        atom("trak", atom("tkhd", std::string(84, '\0')) + atom("mdia", atom("minf", stbl))) +
                        udta);
    };
    if (shape.moovFirst)
    {
        // The offsets depend on the length of the movie atom that contains them. Since they have a
        // fixed width, moov(0) has the same length as the final atom and can be measured first.
        const size_t mdatAt = kFtyp.size() + moov(0).size() + shape.before.size();
        return kFtyp + moov(mdatAt) + shape.before + mdat;
    }
    const size_t mdatAt = kFtyp.size() + shape.before.size();
    return kFtyp + shape.before + mdat + moov(mdatAt);
}

// What each chunk offset of the first track points at: seven bytes from there.
std::vector<std::string> chunksOf(const std::string& file)
{
    Span table = find(file, {"moov", "trak", "mdia", "minf", "stbl", "stco"});
    // A movie has either 32-bit or 64-bit offsets, so an absent stco table sends the search to
    // co64.
    const bool wide = table.size == 0;
    if (wide)
        table = find(file, {"moov", "trak", "mdia", "minf", "stbl", "co64"});
    std::vector<std::string> chunks;
    if (table.size < 8)
        return chunks;
    for (uint32_t i = 0; i < bytefixtures::readBE32At(file, table.at + 4); ++i)
    {
        // Entries start 8 bytes into the table. For co64 the extra 4 bytes step over the high half
        // of each offset; the low half is enough for files of this size.
        const size_t offset = wide ? bytefixtures::readBE32At(file, table.at + 12 + 8 * i) : bytefixtures::readBE32At(file, table.at + 8 + 4 * i);
        // An offset too near or past the end gives an empty string instead of an exception from
        // substr, and the comparison with kChunks then fails.
        chunks.push_back(offset + 7 <= file.size() ? file.substr(offset, 7) : "");
    }
    return chunks;
}

// Each test gets its own folder and application double, because googletest builds a new fixture
// object for every test.
struct MP4Tags : ::testing::Test
{
    void SetUp() override { QV::GP::FileTypeManager::init(); }

    // The values match the ffprobe listings expected below, such as track=3/12. The umlauts show
    // whether text reaches the file as UTF-8. No release date is set, so no date is expected in
    // the listings.
    SmartPtr<ContentEntryTrack> tagged(const std::filesystem::path& path)
    {
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        track->setTitle(String("Title ü"));
        track->setArtist(String("Ünal"));
        track->setAlbum(String("LP"));
        track->setGenre(String("Dub"));
        track->setComment(String("A comment"));
        track->setTrackNum(3);
        track->setTrackNumOf(12);
        return track;
    }
    // Turns the text into a std::string, so that EXPECT_EQ compares contents and not pointers.
    static std::string text(const String& s) { return static_cast<const char*>(s); }

    // The extra arguments go between the first input and the output name, so they can add further
    // inputs as well as encoder options. A failure is reported with EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    std::filesystem::path ffmpegFile(const char* name, std::vector<std::string> extra)
    {
        const auto path = m_dir / name;
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=3"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(path.string());
        const auto made = runCommand(argv);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return path;
    }
    // The digest covers the decoded samples of all audio streams, not the bytes of the file, so it
    // stays the same when only tags and offsets change.
    static std::string audioDigest(const std::filesystem::path& path)
    {
        return runCommand({"ffmpeg", "-v", "error", "-i", path.string(), "-map", "0:a", "-f", "md5", "-"})
            .output;
    }
    // The tags ffprobe finds in the file, as "key=value" (its own listing order is not ours).
    static std::set<std::string> probedTags(const std::filesystem::path& path)
    {
        const std::string listing = runCommand({"ffprobe", "-v", "error", "-show_entries",
                                                "format_tags=title,artist,album,genre,comment,track,date",
                                                "-of", "default=nw=1", path.string()})
                                        .output;
        // Each line reads like "TAG:title=LP"; the loop drops the first four characters and the
        // newline.
        std::set<std::string> tags;
        size_t at = 0;
        for (size_t end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
            tags.insert(listing.substr(at + 4, end - at - 4)); // behind "TAG:"
        return tags;
    }
    // Decodes the file through the deck stream to its last frame; the number of frames delivered.
    static int decodedFrames(const std::filesystem::path& path)
    {
        MP4AudioStream stream;
        if (!stream.open(QV::GP::FileName::POSIX2HFSPath(path.string()).c_str()))
            return -1;
        // Starts from the first frame so that the count covers the whole stream.
        stream.seekToFrame(0);
        std::vector<float> left(MP4AudioStream::kFrameSize), right(MP4AudioStream::kFrameSize);
        int frames = 0;
        while (stream.fetchData(left.data(), right.data()) > 0)
            ++frames;
        const int expected = stream.getMaxFrames();
        stream.close();
        // The count only stands if it equals the number of frames the stream announced; a mismatch
        // gives -1, as does a file that cannot be opened.
        return frames == expected ? frames : -1;
    }

    TempDir m_dir;
    TagTestApp m_app;
};

} // namespace

TEST_F(MP4Tags, FfmpegFilesOfBothLayoutsTakeEveryFieldAndKeepTheirAudio)
{
    if (!testsupport::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    // Paired with staticDeInit at the end of the test; decodedFrames opens its streams in between.
    ASSERT_TRUE(MP4AudioStream::staticInit());
    struct Layout
    {
        const char* name;
        std::vector<std::string> options;
    } layouts[] = {
        {"media-first.m4a", {"-c:a", "aac"}},
        {"movie-first.m4a", {"-c:a", "aac", "-movflags", "+faststart"}},
        // Two tracks: every track's table moves.
        {"two-tracks.m4a",
         {"-f", "lavfi", "-i", "sine=f=660:d=2", "-map", "0", "-map", "1", "-c:a", "aac", "-movflags",
          "+faststart"}},
    };
    // By default ffmpeg writes the movie atom last, while faststart puts it in front of the media
    // data. In front, a tag that grows pushes the media data back, and the chunk offsets have to
    // follow.
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        const auto path = ffmpegFile(layout.name, layout.options);
        ::chmod(path.c_str(), 0640);
        // Digest and frame count are taken before the write, to be compared with the same file
        // afterwards.
        const std::string digest = audioDigest(path);
        ASSERT_FALSE(digest.empty());
        const int frames = decodedFrames(path);
        ASSERT_GT(frames, 0);

        SmartPtr<ContentEntryTrack> track = tagged(path);
        // Also fills the fields beyond the standard items; they can only return through the QVDQ
        // record.
        fillExtended(*track);
        MP4QtTag writer;
        ASSERT_EQ(writer.writeTag(track, true, false, false), 0);
        EXPECT_EQ(probedTags(path), (std::set<std::string>{"title=Title ü", "artist=Ünal", "album=LP",
                                                           "genre=Dub", "comment=A comment", "track=3/12"}));
        // ffmpeg and the deck stream both have to find the same audio through the changed offsets.
        EXPECT_EQ(audioDigest(path), digest);
        EXPECT_EQ(decodedFrames(path), frames);
        struct stat status;
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        // The mode set before the write must survive it, even if the file is replaced by a new
        // one.
        EXPECT_EQ(status.st_mode & 07777, 0640u);

        // A fresh track holds none of the written values, so whatever it shows afterwards comes
        // from the file.
        SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
        MP4QtTag reader;
        ASSERT_EQ(reader.readTag(back, false, true), 0);
        EXPECT_EQ(text(back->getTitle()), "Title ü");
        EXPECT_EQ(text(back->getArtist()), "Ünal");
        EXPECT_EQ(text(back->getAlbum()), "LP");
        EXPECT_EQ(text(back->getGenre()), "Dub");
        EXPECT_EQ(text(back->getComment()), "A comment");
        EXPECT_EQ(back->getTrackNum(), 3);
        EXPECT_EQ(back->getTrackNumOf(), 12);
        expectExtendedEqual(*back, *track);

        // A second write replaces the items rather than adding to them (a new record goes last, as the
        // first write put it).
        const std::string once = readFile(path);
        // Here the second argument is false, which replaces the whole record instead of updating
        // it. The fields are the same, so the file must come out identical byte for byte.
        ASSERT_EQ(writer.writeTag(track, false, false, false), 0);
        EXPECT_EQ(readFile(path), once);
    }
    MP4AudioStream::staticDeInit();
}

TEST_F(MP4Tags, ReadsTheItemsOfAHandMadeList)
{
    const std::string name = kNam;
    const std::string items =
        // Several data children are joined; other children and terminators carry nothing.
        atom(name, atom("data", be32(1) + be32(0) + "Ti") + atom("name", "xx") +
                       atom("data", be32(1) + be32(0) + std::string("tle\0", 4))) +
        textItem(kDay, "1997-05-12") + textItem(kArt, "Art") +
        numberItem("trkn", be32(0) + be32(0x00090000).substr(0, 2) + std::string(2, '\0')) +
        textItem(kToo, "encoder");
    const auto path = m_dir / "items.m4a";
    writeFile(path, movie(ilstPath(items)));
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    // Set beforehand because the list stores track number 0: the 5 must survive, while the 9 is
    // taken as the count.
    track->setTrackNum(5);
    MP4QtTag reader;
    ASSERT_EQ(reader.readTag(track, false, true), 0);
    EXPECT_EQ(text(track->getTitle()), "Title");
    EXPECT_EQ(text(track->getArtist()), "Art");
    int day = 0, month = 0, year = 0;
    track->getReleaseDate(day, month, year);
    // Only the year is taken from "1997-05-12"; day and month both come back as 1: 1 * 10000 + 1 *
    // 100 = 10100.
    EXPECT_EQ(day * 10000 + month * 100, 10100);
    EXPECT_EQ(year, 1997);
    // Track number 0 of 9: the number stays, the count is taken.
    EXPECT_EQ(track->getTrackNum(), 5);
    EXPECT_EQ(track->getTrackNumOf(), 9);

    // The genre index is stored one above the ID3 list's; beyond 128 it names nothing.
    struct Genre
    {
        uint16_t value;
        const char* genre;
    } genres[] = {{1, "Blues"}, {19, "Techno"}, {0, "Kept"}, {129, ""}, {256, ""}};
    // Value 1 is the first name of the ID3 list, "Blues", and 19 is its entry 18, "Techno". 0
    // leaves the genre alone, whereas a number out of range clears it.
    for (const Genre& g : genres)
    {
        // Two bytes, high one first. 256 has a low byte of 0, so reading just that byte would
        // wrongly keep the old genre.
        const std::string value{char(g.value >> 8), char(g.value & 0xFF)};
        writeFile(path, movie(ilstPath(numberItem("gnre", value))));
        SmartPtr<ContentEntryTrack> tagged = m_app.makeTrack(path);
        // A genre set in advance tells a value that was left alone from one that was cleared.
        tagged->setGenre(String("Kept"));
        MP4QtTag genreReader;
        ASSERT_EQ(genreReader.readTag(tagged, false, true), 0) << g.value;
        EXPECT_EQ(text(tagged->getGenre()), g.genre) << g.value;
    }
}

TEST_F(MP4Tags, ARewriteKeepsForeignItemsAndMovesTheChunkOffsets)
{
    const std::string day = textItem(kDay, "1997-05-12");
    const std::string cover = atom("covr", atom("data", be32(13) + be32(0) + "\x89PNG"));
    const std::string tool = textItem(kToo, "encoder");
    // Mixes items the writer must keep (date, cover, tool) with items it must drop or replace
    // (title, artist, genre, padding), so that both the selection and the order of the survivors
    // are checked.
    const std::string items = day + textItem(kNam, "Old") + cover + atom("free", "pad") +
                              textItem(kArt, "Old") + numberItem("gnre", std::string("\0\x05", 2)) + tool;
    // The shapes vary what shifts the media data: the movie atom in front of it, free space that
    // disappears, wide offsets and the ways to write its size.
    struct Case
    {
        const char* what;
        MovieShape shape;
    } cases[] = {
        {"movie first", {true, "", false, -1}},
        {"movie first, free space before the media", {true, atom("free", std::string(40, '\0')), false, -1}},
        {"media first after free space", {false, atom("free", std::string(16, '\0')), false, -1}},
        {"media first", {false, "", false, -1}},
        {"64-bit offsets", {true, "", true, -1}},
        {"media data to the end of the file", {true, "", false, 0}},
        {"64-bit media data size", {true, "", false, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto path = m_dir / "movie.m4a";
        const std::string before = movie(ilstPath(items), c.shape);
        // Checks the fixture itself first, so a later failure points at the writer.
        ASSERT_EQ(chunksOf(before), kChunks);
        writeFile(path, before);
        // No title: the old title item goes too.
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        track->setArtist(String("New"));
        track->setTrackNum(2);
        MP4QtTag writer;
        ASSERT_EQ(writer.writeTag(track, false, false, false), 0);
        const std::string after = readFile(path);
        // In the case of media behind free space the first offset begins as 28 + 24 + 8 + 2 = 62
        // and is stale once the 24 bytes of free space are gone.
        EXPECT_EQ(chunksOf(after), kChunks);
        const Span ilst = find(after, {"moov", "udta", "meta", "ilst"});
        // Kept items come first in their old order, then the new standard items, then the record.
        // The record is empty because the track has no extended fields. In trkn the number is 2
        // and the count 0.
        EXPECT_EQ(after.substr(ilst.at, ilst.size),
                  day + cover + tool + textItem(kArt, "New") +
                      numberItem("trkn", std::string("\0\0\0\x02\0\0\0\0", 8)) + atom("QVDQ", ""));
        // Free space is dropped; the media data is whole, with its real size.
        EXPECT_EQ(after.find("free"), std::string::npos);
        const size_t mdat = after.find("mdat");
        ASSERT_NE(mdat, std::string::npos);
        // The position found is that of the code: the payload follows 4 bytes later, or 12 when a
        // 64-bit size lies in between.
        EXPECT_EQ(after.substr(mdat + (c.shape.mdatSizeWord == 1 ? 12 : 4), kMdatBody.size()), kMdatBody);
        if (c.shape.mdatSizeWord != 1)
        {
            // 8 + 27 = 35, also for the case that started with size 0, so the open-ended size has
            // been replaced by a real one.
            EXPECT_EQ(bytefixtures::readBE32At(after, mdat - 4), 8 + kMdatBody.size());
        }

        // The date item stays and still gives the year.
        SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
        MP4QtTag reader;
        ASSERT_EQ(reader.readTag(back, false, true), 0);
        int d = 0, m = 0, y = 0;
        back->getReleaseDate(d, m, y);
        EXPECT_EQ(y, 1997);
        EXPECT_EQ(text(back->getArtist()), "New");
        // The track had neither title nor genre when it was written, so the old items may not
        // return.
        EXPECT_FALSE(back->hasTitle());
        EXPECT_FALSE(back->hasGenre());
    }
}

TEST_F(MP4Tags, AMovieWithoutAnItemListGetsOne)
{
    const std::string hdlr = atom("hdlr", be32(0) + be32(0) + "mdirappl" + be32(0) + be32(0) + '\0');
    // Stands for user data of another kind, which must survive when a meta atom is added beside
    // it.
    const std::string chpl = atom("chpl", "chapters");
    struct Case
    {
        const char* what;
        std::string udta;
    } cases[] = {
        {"no udta", ""},
        {"udta without meta", atom("udta", chpl)},
        {"meta without ilst", atom("udta", atom("meta", be32(0) + hdlr))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // With the movie first, the added atoms push the media data back; with the media first,
        // its offsets can stay.
        for (bool moovFirst : {true, false})
        {
            const auto path = m_dir / "bare.m4a";
            writeFile(path, movie(c.udta, {moovFirst, "", false, -1}));
            SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
            track->setTitle(String("T"));
            MP4QtTag writer;
            ASSERT_EQ(writer.writeTag(track, false, false, false), 0);
            const std::string after = readFile(path);
            EXPECT_EQ(chunksOf(after), kChunks);
            const Span ilst = find(after, {"moov", "udta", "meta", "ilst"});
            // One title item and an empty record, whichever of the outer atoms had to be created.
            EXPECT_EQ(after.substr(ilst.at, ilst.size), textItem(kNam, "T") + atom("QVDQ", ""));
            const Span meta = find(after, {"moov", "udta", "meta"});
            // The span begins past meta's version word, so these 8 bytes are the size and code of
            // its first child. That child must be a 33-byte handler, whether kept or newly made.
            EXPECT_EQ(after.substr(meta.at, 8), hdlr.substr(0, 8));
            if (c.udta.find("chpl") != std::string::npos)
            {
                EXPECT_NE(after.find(chpl), std::string::npos);
            }
            SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
            MP4QtTag reader;
            ASSERT_EQ(reader.readTag(back, false, true), 0);
            EXPECT_EQ(text(back->getTitle()), "T");
        }
    }
}

TEST_F(MP4Tags, AFfmpegFileWithoutUserDataGetsTagsFfprobeReads)
{
    if (!testsupport::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto path = ffmpegFile("bare.m4a", {"-c:a", "aac"});
    // Take the user data out of the movie atom, which comes last: the media data does not move.
    std::string file = readFile(path);
    const Span moov = find(file, {"moov"});
    const Span udta = find(file, {"moov", "udta"});
    // ffmpeg stores its encoder tag there; without any user data the test would have nothing to
    // remove.
    ASSERT_GT(udta.size, 0u);
    const size_t udtaSize = udta.size + 8;
    // The span covers the payload only, so the 8-byte header in front of it is removed too.
    // moov.at stays valid because the erased bytes lie behind it.
    file.erase(udta.at - 8, udtaSize);
    // The parent's size must shrink by the same amount, or the movie atom would reach past the end
    // of the file.
    const std::string moovSize = be32(moov.size + 8 - udtaSize);
    file.replace(moov.at - 8, 4, moovSize);
    writeFile(path, file);
    const std::string digest = audioDigest(path);
    ASSERT_FALSE(digest.empty());
    // Confirms that the tags found after the write come from the writer.
    ASSERT_TRUE(probedTags(path).empty());

    MP4QtTag writer;
    ASSERT_EQ(writer.writeTag(tagged(path), false, false, false), 0);
    EXPECT_EQ(probedTags(path), (std::set<std::string>{"title=Title ü", "artist=Ünal", "album=LP",
                                                       "genre=Dub", "comment=A comment", "track=3/12"}));
    EXPECT_EQ(audioDigest(path), digest);
}

TEST_F(MP4Tags, BrokenFilesAreRefusedAndLeftAsTheyWere)
{
    const std::string good = movie(ilstPath(textItem(kNam, "x")));
    // 3000 wrappers around an empty list, with moov outermost as the last index is odd. Reading
    // and writing must both return 0, so the depth must not exhaust the stack.
    const std::string nested = []
    {
        // Deeply nested containers of the kinds the walkers enter.
        std::string inner = atom("ilst", "");
        for (int i = 0; i < 3000; ++i)
            inner = atom(i % 2 ? "moov" : "udta", inner);
        return kFtyp + inner;
    }();
    std::string beyond = good;
    // Announces 135 bytes where 35 exist, so the atom ends 100 bytes past the file.
    beyond.replace(good.rfind("mdat") - 4, 4, be32(8 + kMdatBody.size() + 100));
    // Reading and writing differ on purpose: a fragmented movie or trailing bytes still read, but
    // a rewrite is refused. The 64-bit size close to the largest value would wrap around if it
    // were added to a position unchecked.
    struct Case
    {
        const char* what;
        std::string bytes;
        int read;  // what reading answers
        int write; // what writing answers; a refused write leaves the file as it was
    } cases[] = {
        {"empty", "", 1, 1},
        {"not ftyp first", atom("moov", "") + good, 1, 1},
        {"truncated", good.substr(0, good.size() - 5), 1, 1},
        {"atom beyond the file", beyond, 1, 1},
        {"size below a header", movie(be32(4) + "junk"), 1, 1},
        {"64-bit size beyond the file", movie(be32(1) + "udta" + be32(0xFFFFFFFF) + be32(0xFFFFFFF0)), 1, 1},
        {"64-bit size below its header", movie(be32(1) + "udta" + be32(0) + be32(12)), 1, 1},
        // A broken item of a field the track has is replaced.
        {"huge text length", movie(ilstPath(atom(kNam, be32(0xFFFFFFF0) + "data" + be32(1)))), 1, 0},
        {"trailing bytes", good + "abc", 0, 1},
        {"fragmented movie", good + atom("moof", atom("mfhd", be32(0) + be32(1))), 0, 1},
        {"no movie atom", kFtyp + atom("mdat", kMdatBody), 0, 1},
        {"deep nesting", nested, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto path = m_dir / "bad.m4a";
        writeFile(path, c.bytes);
        MP4QtTag reader;
        EXPECT_EQ(reader.readTag(m_app.makeTrack(path), false, true), c.read);
        MP4QtTag writer;
        EXPECT_EQ(writer.writeTag(tagged(path), true, false, false), c.write);
        // Only refused writes are compared; the cases answering 0 may change the file.
        if (c.write == 1)
        {
            EXPECT_EQ(readFile(path), c.bytes);
        }
    }
    // A track without a file name is refused in both directions.
    SmartPtr<ContentEntryTrack> nameless = m_app.makeTrack();
    MP4QtTag tag;
    EXPECT_EQ(tag.readTag(nameless, false, true), 1);
    EXPECT_EQ(tag.writeTag(nameless, true, false, false), 1);
    EXPECT_EQ(tag.readTag(m_app.makeTrack(m_dir / "missing.m4a"), false, true), 1);
    // Only the file itself is left in the folder: no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1);
}

TEST_F(MP4Tags, TheExtendedRecordIsRewrittenInItsPlaceOrReplacedAtTheEnd)
{
    // Declared before the loop so that it stays the installed stripe store for each write and read
    // in both rounds.
    MemoryStripes stripes;
    // An item inside the record that the writer does not know; it shows whether the old record was
    // updated or thrown away.
    const std::string foreign = atom("XTRA", atom("data", be32(1) + be32(0) + "kept"));
    const std::string oldBpm = atom("TBPM", atom("data", be32(1) + be32(0) + "99.000000"));
    // The record sits between title and tool, so its position after the write tells which of the
    // two ways was taken.
    const std::string items =
        textItem(kNam, "Old") + atom("QVDQ", foreign + oldBpm) + textItem(kToo, "encoder");
    for (bool withExtended : {true, false})
    {
        SCOPED_TRACE(withExtended ? "updated in place" : "replaced");
        const auto path = m_dir / "record.m4a";
        writeFile(path, movie(ilstPath(items)));
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        track->setTitle(String("New"));
        fillExtended(*track);
        const std::string stripe(300, '\x5A');
        // The writer fetches the stripe by the track's ID, so it has to be in the store before
        // writeTag.
        stripes.m_files[MemoryStripes::key(track->getID())] = stripe;
        MP4QtTag writer;
        ASSERT_EQ(writer.writeTag(track, withExtended, true, false), 0);
        const std::string after = readFile(path);
        EXPECT_EQ(chunksOf(after), kChunks);
        const size_t record = after.find("QVDQ");
        const size_t title = after.find(kNam);
        const size_t tool = after.find(kToo);
        ASSERT_NE(record, std::string::npos);
        // There must be exactly one record, and the old tempo in it must be gone either way.
        EXPECT_EQ(after.find("QVDQ", record + 1), std::string::npos);
        EXPECT_EQ(after.find("99.000000"), std::string::npos);
        if (withExtended)
        {
            // In the old place, before the standard items, holding the foreign item first.
            EXPECT_LT(record, tool);
            // The code is 4 bytes long, so the comparison starts at the first byte of the record's
            // body.
            EXPECT_EQ(after.compare(record + 4, foreign.size(), foreign), 0);
        }
        else
        {
            // A replaced record follows the new title, and the foreign item is lost with the old
            // record.
            EXPECT_GT(record, title);
            EXPECT_EQ(after.find("XTRA"), std::string::npos);
        }

        // Everything comes back, and a track whose stripe is missing gets it from the record.
        stripes.m_files.clear();
        SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
        MP4QtTag reader;
        ASSERT_EQ(reader.readTag(back, false, true), 0);
        EXPECT_EQ(text(back->getTitle()), "New");
        expectExtendedEqual(*back, *track);
        // Looked up under the ID of the track that was written, so the stripe must be restored
        // under that ID. A missing entry would appear as an empty string and fail the comparison.
        EXPECT_EQ(stripes.m_files[MemoryStripes::key(track->getID())], stripe);
    }
}
