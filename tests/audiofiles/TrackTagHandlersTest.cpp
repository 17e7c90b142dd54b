/*
 * Checks that tracks reach the tag code of each format once TrackTagHandlers is installed, and
 * that they report "not supported" otherwise. The calls go through ContentEntryTrack
 * (writeFileTag, readFileTag, serialize) rather than the tag classes, so the choice of handler by
 * file type is covered too. The file types are set up once for the suite, the handlers anew for
 * each test. Sound files are made with command-line tools.
 */
#include "audiofiles/TrackTagHandlers.h"

#include "LogEnvironment.h"
#include "TrackFixture.h"

#include "collection/TrackTagHandler.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "gp/src/FileTypeManager.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::haveTool;
using testsupport::runCommand;
using testsupport::TempDir;

namespace
{

class TypedTagApp : public TagTestApp
{
public:
    // Valid only between staticInit and staticDeinit, which the suite's setup and teardown
    // provide.
    DisqoraFileTypes* getFileTypes() override
    {
        return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne;
    }
};

struct TrackTagHandlersTest : ::testing::Test
{
    static void SetUpTestSuite()
    {
        // The manager is initialised before the application's file types and released after them.
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
    }
    static void TearDownTestSuite()
    {
        DisqoraFileTypes::staticDeinit();
        QV::GP::FileTypeManager::deInit();
    }
    // Installed per test because one test removes the handlers halfway through; its TearDown then
    // calls deInstall a second time.
    void SetUp() override { TrackTagHandlers::install(); }
    void TearDown() override { TrackTagHandlers::deInstall(); }

    TempDir m_dir;
    TypedTagApp m_app;
};

} // namespace

// A track writes its tag into each kind of file and a fresh track of the same file reads it back.
TEST_F(TrackTagHandlersTest, TracksReadAndWriteTheTagsOfEverySupportedFormat)
{
    const std::filesystem::path wav = m_dir / "src.wav";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", wav.string(), "synth", "0.5",
                          "sine", "440"})
                  .exitCode,
              0);
    // Each case names the encoder it needs and the command that makes its file from the shared
    // WAV.
    struct Case
    {
        const char* name;
        const char* tool;
        std::vector<std::string> argv;
    } cases[] = {
        {"t.mp3", "lame", {"lame", "--quiet", wav.string(), (m_dir / "t.mp3").string()}},
        {"t.m4a",
         "ffmpeg",
         {"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-c:a", "aac", (m_dir / "t.m4a").string()}},
        {"t.flac", "flac", {"flac", "-s", "-f", "-o", (m_dir / "t.flac").string(), wav.string()}},
        {"copy.wav", "sox", {"sox", wav.string(), (m_dir / "copy.wav").string()}},
    };
    for (const Case& c : cases)
    {
        // A missing encoder leaves out its own format only; sox is required, since it makes the
        // source.
        if (!haveTool(c.tool))
            continue;
        ASSERT_EQ(runCommand(c.argv).exitCode, 0) << c.name;
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(m_dir / c.name);
        track->setTitle(String(L"Title \u00e9t\u00e9"));
        track->setArtist(String(L"Artist"));
        EXPECT_EQ(track->writeFileTag(false), eTagResultDone) << c.name;

        // A new track has no title or artist of its own, so both must come from the file.
        SmartPtr<ContentEntryTrack> back = m_app.makeTrack(m_dir / c.name);
        EXPECT_EQ(back->readFileTag(false), eTagResultDone) << c.name;
        EXPECT_EQ(back->getArtist(), String(L"Artist")) << c.name;
        EXPECT_TRUE(back->hasTitle()) << c.name;
    }
}

// Without the handlers no format is supported; an Ogg file never is.
TEST_F(TrackTagHandlersTest, UnsupportedWithoutHandlersOrForOtherFormats)
{
    const std::filesystem::path wav = m_dir / "a.wav";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", wav.string(), "synth", "0.2",
                          "sine", "440"})
                  .exitCode,
              0);
    const std::filesystem::path ogg = m_dir / "a.ogg";
    ASSERT_EQ(runCommand({"sox", wav.string(), ogg.string()}).exitCode, 0);
    // Asked while the handlers are installed, so the refusal is due to the format.
    EXPECT_EQ(m_app.makeTrack(ogg)->writeFileTag(false), eTagResultNotSupported);
    TrackTagHandlers::deInstall();
    // The format itself is supported, as the round trip above shows; only the missing handler
    // makes this fail.
    EXPECT_EQ(m_app.makeTrack(wav)->writeFileTag(false), eTagResultNotSupported);
    EXPECT_EQ(TrackTagHandler::create(eTrackTagFormatWav), nullptr);
}

// Older list files name the genre by its ID3v1 number; the tag library's table names it.
TEST_F(TrackTagHandlersTest, ListEntriesNameTheirGenreNumbersThroughTheTagLibrary)
{
    // 291 is 256 + 35, so its low byte selects "House" again. In the last case the written genre
    // name wins over the number.
    struct Case
    {
        const char* info;
        const wchar_t* genre;
    } cases[] = {
        {"GENRE_ID=\"35\"", L"House"},
        {"GENRE_ID=\"291\"", L"House"}, // only the low byte counts
        {"GENRE_ID=\"200\"", L""},      // a byte of 128 or more names none
        {"GENRE_ID=\"35\" GENRE=\"Deep House\"", L"Deep House"},
    };
    for (const Case& c : cases)
    {
        QV::XML::Document document;
        ASSERT_TRUE(
            document.parse(std::string("<QRB><ENTRY TYPE=\"1\"><INFO ") + c.info + "/></ENTRY></QRB>"));
        QV::XML::Node entry;
        ASSERT_TRUE(document.getRoot(entry));
        ASSERT_TRUE(entry.toChild());
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack();
        // A previous genre shows that a number without a name clears the field instead of leaving
        // it untouched.
        track->setGenre(String(L"before"));
        track->setSerializing(true);
        // With false as the second argument the track takes its fields from the entry.
        EXPECT_TRUE(track->serialize(entry, false, 8)) << c.info;
        track->setSerializing(false);
        EXPECT_EQ(std::wstring(track->getGenre().getBuffer()), c.genre) << c.info;
    }
}
