/*
 * Checks that FLACComments reads the tags of a FLAC file and replaces chosen ones without harming
 * the rest. The fixture encodes short files with given tags and padding; each test then writes
 * fields and looks at the result through FLACComments::read and through outside tools such as
 * metaflac, ffprobe and flac. Failed writes must leave the bytes as they were, and listing the
 * folder shows whether a temporary file stayed behind. The last test writes to one file from two
 * threads.
 */
#include "audiofiles/FLACComments.h"

#include "LogEnvironment.h"
#include "StreamFixtures.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

struct FLACCommentFiles : ::testing::Test
{
    // A short FLAC file; extra options go to the encoder (tags, padding).
    std::string make(const std::string& name, const std::vector<std::string>& options)
    {
        auto wav = m_dir / "src.wav";
        // The source WAV is made once per test and stays in the folder, so it appears in every
        // expected listing.
        if (!std::filesystem::exists(wav))
        {
            EXPECT_EQ(runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", wav.string(), "synth",
                                  "0.5", "sine", "440", "sine", "660"})
                          .exitCode,
                      0);
        }
        auto flac = m_dir / name;
        std::vector<std::string> argv = {"flac", "-s", "-f"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"-o", flac.string(), wav.string()});
        EXPECT_EQ(runCommand(argv).exitCode, 0);
        return flac.string();
    }

    std::string metaflacComments(const std::string& path)
    {
        return runCommand({"metaflac", "--export-tags-to=-", path}).output;
    }

    std::vector<std::string> folderEntries()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to be comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_dir;
};

} // namespace

TEST_F(FLACCommentFiles, FieldsAreReplacedAndOthersKeptWithAndWithoutPadding)
{
    // With padding the new comments can fit into the space already there; without it the file has
    // to grow. Both ways must give the same result.
    for (const char* padding : {"--padding=4096", "--no-padding"})
    {
        SCOPED_TRACE(padding);
        // TITLE is there twice, around a field that stays: one write has to remove both, keep the
        // others in order and append the new fields after them.
        const std::string path = make("t.flac", {padding, "-T", "TITLE=Old", "-T", "ENCODER=x", "-T",
                                                 "TITLE=Older", "-T", "GENRE=Dub"});
        // A checksum of the decoded sound, not of the file, whose bytes change with the tags.
        const std::string audioBefore =
            runCommand({"ffmpeg", "-v", "error", "-i", path, "-f", "md5", "-"}).output;
        ::chmod(path.c_str(), 0640);

        ASSERT_TRUE(
            FLACComments::write(path, {{"TITLE", "Neue Straße"}, {"ARTIST", "Ünal"}, {"COMMENT2", "4"}}));

        std::vector<std::string> comments;
        ASSERT_TRUE(FLACComments::read(path, comments));
        EXPECT_EQ(comments, (std::vector<std::string>{"ENCODER=x", "GENRE=Dub", "TITLE=Neue Straße",
                                                      "ARTIST=Ünal", "COMMENT2=4"}));
        EXPECT_EQ(metaflacComments(path),
                  "ENCODER=x\nGENRE=Dub\nTITLE=Neue Straße\nARTIST=Ünal\nCOMMENT2=4\n");
        auto probe = runCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags=title,artist", "-of",
                                 "default=nw=1", path});
        EXPECT_EQ(probe.output, "TAG:TITLE=Neue Straße\nTAG:ARTIST=Ünal\n");
        // The audio is untouched and the file still checks out.
        EXPECT_EQ(runCommand({"ffmpeg", "-v", "error", "-i", path, "-f", "md5", "-"}).output, audioBefore);
        EXPECT_EQ(runCommand({"flac", "-s", "-t", path}).exitCode, 0);
        struct stat status;
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        // 0640 is set before the write because it differs from the common default 0644, so a
        // rewritten file that lost its mode would show. The mask drops the file type bits.
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(folderEntries(), (std::vector<std::string>{"src.wav", "t.flac"}));
    }
}

TEST_F(FLACCommentFiles, AFileWithoutCommentsGetsABlock)
{
    const std::string path = make("bare.flac", {"--no-padding"});
    ASSERT_EQ(runCommand({"metaflac", "--remove", "--block-type=VORBIS_COMMENT", path}).exitCode, 0);
    std::vector<std::string> comments;
    // A missing comment block is no error: the read succeeds with an empty list.
    ASSERT_TRUE(FLACComments::read(path, comments));
    EXPECT_TRUE(comments.empty());
    ASSERT_TRUE(FLACComments::write(path, {{"RELEASE", "Album"}}));
    ASSERT_TRUE(FLACComments::read(path, comments));
    EXPECT_EQ(comments, std::vector<std::string>{"RELEASE=Album"});
    EXPECT_EQ(runCommand({"flac", "-s", "-t", path}).exitCode, 0);
}

TEST_F(FLACCommentFiles, AWriteThatCannotBeDoneReportsFailureAndLeavesTheFile)
{
    const std::string flac = make("ok.flac", {"-T", "TITLE=Kept"});
    const std::string bytes = readFile(flac);
    // In UTF-8, 0xE9 opens a sequence of three bytes, and here none follow. In the second write
    // the "=" is the fault: it separates name from value, so "TI=TLE" would read back as a field
    // TI.
    LogLines log;
    // A value that is not UTF-8, and a name the format does not allow.
    EXPECT_FALSE(FLACComments::write(flac, {{"TITLE", "caf\xE9"}}));
    EXPECT_FALSE(FLACComments::write(flac, {{"TI=TLE", "x"}}));
    EXPECT_EQ(readFile(flac), bytes);
    // Counted here, before the failures below can log anything.
    EXPECT_EQ(log.m_lines.size(), 2u);

    // Not a FLAC file at all.
    writeFile(m_dir / "fake.flac", streamfixtures::randomBytes(4000, 2));
    const std::string fake = (m_dir / "fake.flac").string();
    std::vector<std::string> comments;
    EXPECT_FALSE(FLACComments::read(fake, comments));
    EXPECT_FALSE(FLACComments::write(fake, {{"TITLE", "x"}}));
    EXPECT_FALSE(FLACComments::write((m_dir / "missing.flac").string(), {{"TITLE", "x"}}));

    // A folder where no new file can be made.
    if (::geteuid() != 0)
    {
        ::chmod(m_dir.path().c_str(), 0500);
        // Skipped for root, whom the mode bits do not stop. Mode 0500 still allows reading, and
        // the failure is expected although the file itself stays writable. EXPECT lets the test go
        // on to restore the mode, which the cleanup of the folder needs.
        EXPECT_FALSE(FLACComments::write(flac, {{"TITLE", "New"}}));
        ::chmod(m_dir.path().c_str(), 0700);
        EXPECT_EQ(readFile(flac), bytes);
    }
    // Neither missing.flac nor a leftover temporary file may have appeared.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"fake.flac", "ok.flac", "src.wav"}));
}

TEST_F(FLACCommentFiles, WritesOfOneFileFromTwoThreadsBothArrive)
{
    const std::string path = make("shared.flac", {"--no-padding"});
    // Without padding every write rewrites the file, so an unguarded pair would lose one of them.
    for (int round = 0; round < 5; ++round)
    {
        // New values in each round, so a tag left from the round before cannot stand in for a lost
        // write. The threads use these strings by reference and are joined before they go out of
        // scope.
        const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
        std::thread first([&] { EXPECT_TRUE(FLACComments::write(path, {{"TITLE", a}})); });
        std::thread second([&] { EXPECT_TRUE(FLACComments::write(path, {{"ARTIST", b}})); });
        first.join();
        second.join();
        std::vector<std::string> comments;
        ASSERT_TRUE(FLACComments::read(path, comments));
        EXPECT_NE(std::find(comments.begin(), comments.end(), "TITLE=" + a), comments.end()) << round;
        EXPECT_NE(std::find(comments.begin(), comments.end(), "ARTIST=" + b), comments.end()) << round;
    }
}
