#include "audiofiles/FLACTag.h"

#include "LogEnvironment.h"
#include "TrackFixture.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

struct FLACTags : ::testing::Test
{
    std::filesystem::path make(const std::string& name, const std::vector<std::string>& tags)
    {
        auto wav = m_dir / "src.wav";
        if (!std::filesystem::exists(wav))
        {
            EXPECT_EQ(runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", wav.string(), "synth",
                                  "0.3", "sine", "440"})
                          .exitCode,
                      0);
        }
        auto flac = m_dir / name;
        std::vector<std::string> argv = {"flac", "-s", "-f", "--no-padding"};
        for (const std::string& tag : tags)
            argv.insert(argv.end(), {"-T", tag});
        argv.insert(argv.end(), {"-o", flac.string(), wav.string()});
        EXPECT_EQ(runCommand(argv).exitCode, 0);
        return flac;
    }

    TempDir m_dir;
    TagTestApp m_app;
};

} // namespace

TEST_F(FLACTags, TheSixFieldsAreReadByTheirNamesInAnyCase)
{
    const std::string longTitle = "TITLE=" + std::string(300, 'x');
    struct Case
    {
        std::vector<std::string> tags;
        const char* title;
        const char* artist;
        int ranking;
    } cases[] = {
        {{"TITLE=Song", "ARTIST=Band", "RELEASE=LP", "ORGANIZATION=Lbl", "GENRE=Dub", "COMMENT2=4"},
         "Song",
         "Band",
         204},
        {{"title=lower", "artist=quiet", "comment2=3"}, "lower", "quiet", 153},
        {{"Title=Mixed", "COMMENT2=none", "ARTIST=First", "Artist=Second", "TITLES=no"}, "Mixed", "Second", 0},
    };
    for (const Case& c : cases)
    {
        auto path = make("read.flac", c.tags);
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        FLACTag tag;
        ASSERT_EQ(tag.readTag(track, false, true), 0);
        EXPECT_EQ(std::string(static_cast<const char*>(track->getTitle())), c.title);
        EXPECT_EQ(std::string(static_cast<const char*>(track->getArtist())), c.artist);
        EXPECT_EQ(track->getRanking(), c.ranking);
    }
    SmartPtr<ContentEntryTrack> track =
        m_app.makeTrack(make("all.flac", {"RELEASE=LP", "ORGANIZATION=Lbl", "GENRE=Dub", longTitle}));
    FLACTag tag;
    ASSERT_EQ(tag.readTag(track, true, false), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(track->getAlbum())), "LP");
    EXPECT_EQ(std::string(static_cast<const char*>(track->getLabel())), "Lbl");
    EXPECT_EQ(std::string(static_cast<const char*>(track->getGenre())), "Dub");
    // A comment is cut to 256 bytes before it is matched.
    EXPECT_EQ(track->getTitle().getLength(), 250);
}

TEST_F(FLACTags, TheAlbumComesFromReleaseOrAlbumWithReleaseFirst)
{
    struct Case
    {
        std::vector<std::string> tags;
        const char* album;
    } cases[] = {
        {{"ALBUM=Common"}, "Common"},
        {{"album=lower"}, "lower"},
        {{"ALBUM=Theirs", "RELEASE=Ours"}, "Ours"},
        {{"RELEASE=Ours", "ALBUM=Theirs"}, "Ours"},
        {{"ALBUMARTIST=Not an album"}, ""},
    };
    for (const Case& c : cases)
    {
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(make("album.flac", c.tags));
        FLACTag tag;
        ASSERT_EQ(tag.readTag(track, false, true), 0);
        EXPECT_EQ(std::string(static_cast<const char*>(track->getAlbum())), c.album) << c.tags.front();
    }
}

TEST_F(FLACTags, TrackNumberAndDateAreReadAsOtherTaggersWriteThem)
{
    struct Case
    {
        std::vector<std::string> tags;
        int number, count;
        int day, month, year;
    } cases[] = {
        {{"TRACKNUMBER=3", "DATE=2024"}, 3, 0, 1, 1, 2024},
        {{"TRACKNUMBER=3/12", "DATE=2024-05-01"}, 3, 12, 1, 5, 2024},
        {{"tracknumber=07", "TRACKTOTAL=9", "date=1999-12"}, 7, 9, 1, 12, 1999},
        // A month or day out of range keeps the year; text that is no number leaves the fields alone.
        {{"TRACKNUMBER=A1", "DATE=2001-13-40"}, 0, 0, 1, 1, 2001},
        {{"TRACKNUMBER=0/0", "DATE=unknown"}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tags.front() + " " + c.tags.back());
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(make("numbers.flac", c.tags));
        FLACTag tag;
        ASSERT_EQ(tag.readTag(track, false, true), 0);
        EXPECT_EQ(track->getTrackNum(), c.number);
        EXPECT_EQ(track->getTrackNumOf(), c.count);
        int day = 0, month = 0, year = 0;
        track->getReleaseDate(day, month, year);
        EXPECT_EQ(year, c.year);
        if (c.year > 0)
        {
            EXPECT_EQ(month, c.month);
            EXPECT_EQ(day, c.day);
        }
    }
}

TEST_F(FLACTags, WrittenFieldsReadBackHereAndInOtherTools)
{
    auto path = make("write.flac", {"TITLE=Old", "ENCODER=x", "GENRE=Keep"});
    ::chmod(path.c_str(), 0640);
    const timespec old[2] = {{1000000000, 0}, {1100000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    const std::string audio =
        runCommand({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "md5", "-"}).output;

    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    track->setTitle(String("Neue Straße"));
    track->setArtist(String("Ünal"));
    track->setAlbum(String("The LP"));
    track->setLabel(String("Label"));
    track->setRanking(153);
    track->setTrackNum(4);
    track->setTrackNumOf(11);
    track->setReleaseDate(1, 5, 2024);
    FLACTag writer;
    ASSERT_EQ(writer.writeTag(track, true, false, false), 0);

    SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
    FLACTag reader;
    ASSERT_EQ(reader.readTag(back, false, true), 0);
    EXPECT_EQ(back->getTitle(), track->getTitle());
    EXPECT_EQ(back->getArtist(), track->getArtist());
    EXPECT_EQ(back->getAlbum(), track->getAlbum());
    EXPECT_EQ(back->getLabel(), track->getLabel());
    EXPECT_EQ(back->getRanking(), 153);
    EXPECT_EQ(back->getTrackNum(), 4);
    EXPECT_EQ(back->getTrackNumOf(), 11);
    EXPECT_EQ(back->getReleaseDatePacked(), track->getReleaseDatePacked());
    // The genre the track does not have stays as the file had it.
    EXPECT_EQ(std::string(static_cast<const char*>(back->getGenre())), "Keep");

    EXPECT_EQ(runCommand({"metaflac", "--export-tags-to=-", path.string()}).output,
              "ENCODER=x\nGENRE=Keep\nTITLE=Neue Straße\nARTIST=Ünal\nRELEASE=The LP\nORGANIZATION=Label\n"
              "TRACKNUMBER=4\nTRACKTOTAL=11\nDATE=2024-05-01\nCOMMENT2=3\n");
    EXPECT_EQ(runCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags=title,artist,track,date", "-of",
                          "default=nw=1", path.string()})
                  .output,
              "TAG:TITLE=Neue Straße\nTAG:ARTIST=Ünal\nTAG:track=4\nTAG:DATE=2024-05-01\n");
    EXPECT_EQ(runCommand({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "md5", "-"}).output, audio);
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_mtim.tv_sec, 1100000000);

    // A year alone (read from "DATE=1999") goes back as a year, not as a made-up first of January.
    track->setReleaseDate(1, 1, 1999);
    ASSERT_EQ(writer.writeTag(track, true, false, false), 0);
    EXPECT_EQ(runCommand({"metaflac", "--show-tag=DATE", path.string()}).output, "DATE=1999\n");
}

TEST_F(FLACTags, FailuresAreReportedAndLeaveTheFile)
{
    SmartPtr<ContentEntryTrack> nameless = m_app.makeTrack();
    FLACTag tag;
    EXPECT_EQ(tag.readTag(nameless, false, true), 1);
    EXPECT_EQ(tag.writeTag(nameless, true, false, false), 1);

    writeFile(m_dir / "fake.flac", std::string(3000, 'z'));
    SmartPtr<ContentEntryTrack> fake = m_app.makeTrack(m_dir / "fake.flac");
    fake->setTitle(String("Title"));
    EXPECT_EQ(tag.readTag(fake, false, true), 1);
    EXPECT_EQ(tag.writeTag(fake, true, false, false), 1);
    EXPECT_EQ(readFile(m_dir / "fake.flac"), std::string(3000, 'z'));

    SmartPtr<ContentEntryTrack> missing = m_app.makeTrack(m_dir / "missing.flac");
    missing->setTitle(String("Title"));
    EXPECT_EQ(tag.writeTag(missing, true, false, false), 1);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing.flac"));
}

// A block after the comments states a length that runs far past the file (as when a block's length
// is wrong and the next header is read from the audio): the comments before it are still read, and
// a write, which would have to rebuild the damaged metadata, leaves the file alone.
TEST_F(FLACTags, CommentsBeforeADamagedBlockAreRead)
{
    const auto path = make("damaged.flac", {"TITLE=Kept title", "ARTIST=Kept artist"});
    std::string bytes = readFile(path);
    // The blocks after "fLaC": the comment block is the last one (no padding).
    size_t at = 4;
    while (at + 4 <= bytes.size() && !(uint8_t(bytes[at]) & 0x80))
        at += 4 + ((size_t(uint8_t(bytes[at + 1])) << 16) | (size_t(uint8_t(bytes[at + 2])) << 8) |
                   size_t(uint8_t(bytes[at + 3])));
    ASSERT_LT(at + 4, bytes.size());
    ASSERT_EQ(uint8_t(bytes[at]), 0x84); // the last block, a comment block
    const size_t end = at + 4 +
                       ((size_t(uint8_t(bytes[at + 1])) << 16) | (size_t(uint8_t(bytes[at + 2])) << 8) |
                        size_t(uint8_t(bytes[at + 3])));
    bytes[at] = '\x04';
    bytes.insert(end, std::string("\xff\xff\xff\xff", 4));
    writeFile(path, bytes);

    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    FLACTag reader;
    ASSERT_EQ(reader.readTag(track, false, false), 0);
    EXPECT_STREQ(track->getTitle(), "Kept title");
    EXPECT_STREQ(track->getArtist(), "Kept artist");

    LogLines log;
    track->setTitle(String("New"));
    FLACTag writer;
    EXPECT_EQ(writer.writeTag(track, false, false, false), 1);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_FALSE(log.m_lines.empty());
}

// A comment block whose header states fewer bytes than its comments take (padding follows, so the
// next "block" is read from the comments): the comments are told apart by their own sizes, also
// those past the stated end, wherever that end falls (in the vendor string, in the title, between
// comments). A count the block has no room for keeps the comments that are there.
TEST_F(FLACTags, ACommentBlockStatingTooFewBytesKeepsItsComments)
{
    const auto source = make("source.flac", {});
    // Encoded again with the encoder's padding block after the comments.
    ASSERT_EQ(runCommand({"flac", "-s", "-f", "-T", "TITLE=Kept title", "-T", "ARTIST=Kept artist", "-T",
                          "GENRE=House", "-o", source.string(), (m_dir / "src.wav").string()})
                  .exitCode,
              0);
    const std::string bytes = readFile(source);
    size_t at = 4;
    while (at + 4 <= bytes.size() && (uint8_t(bytes[at]) & 0x7f) != 4)
        at += 4 + ((size_t(uint8_t(bytes[at + 1])) << 16) | (size_t(uint8_t(bytes[at + 2])) << 8) |
                   size_t(uint8_t(bytes[at + 3])));
    ASSERT_LT(at + 4, bytes.size());
    ASSERT_FALSE(uint8_t(bytes[at]) & 0x80); // not the last block
    const size_t length = (size_t(uint8_t(bytes[at + 1])) << 16) | (size_t(uint8_t(bytes[at + 2])) << 8) |
                          size_t(uint8_t(bytes[at + 3]));
    for (const size_t shorter : {1u, 30u, 60u, 90u})
    {
        SCOPED_TRACE(shorter);
        std::string damaged = bytes;
        damaged[at + 1] = static_cast<char>((length - shorter) >> 16);
        damaged[at + 2] = static_cast<char>((length - shorter) >> 8);
        damaged[at + 3] = static_cast<char>(length - shorter);
        const auto path = m_dir / "short.flac";
        writeFile(path, damaged);
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        FLACTag reader;
        ASSERT_EQ(reader.readTag(track, false, false), 0);
        EXPECT_STREQ(track->getTitle(), "Kept title");
        EXPECT_STREQ(track->getArtist(), "Kept artist");
        EXPECT_STREQ(track->getGenre(), "House");
    }

    // The count says ten comments, the block holds the title and audio frames follow.
    const auto few = make("few.flac", {"TITLE=Only one"});
    std::string damaged = readFile(few);
    const size_t count = damaged.find("TITLE=Only one") - 8;
    ASSERT_EQ(damaged[count], '\x01');
    damaged[count] = '\x0a';
    writeFile(few, damaged);
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(few);
    FLACTag reader;
    ASSERT_EQ(reader.readTag(track, false, false), 0);
    EXPECT_STREQ(track->getTitle(), "Only one");
}
