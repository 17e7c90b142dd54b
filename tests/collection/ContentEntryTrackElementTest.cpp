// The track's ENTRY element: written into a real QRB-shaped file, read back field by field, and
// the older forms that files of earlier versions still hold.
#include "collection/ContentEntryTrack.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"
#include "tests/collection/TestApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using QV::GP::FileName;
using QV::XML::Document;
using QV::XML::Node;

namespace
{

// Fixture for the round trip of a track: one helper writes it as an element into a real file,
// another parses element text back into a new track. Each test has its own temporary folder and
// application double, and the file types are set up before the test body and released after it.
class ContentEntryTrackElementTest : public ::testing::Test
{
protected:
    void SetUp() override { QV::GP::FileTypeManager::init(); }
    void TearDown() override { QV::GP::FileTypeManager::deInit(); }

    // The factory returns the base type. The cast is valid because a track was asked for, and the
    // new pointer takes its own reference before the first one ends.
    SmartPtr<ContentEntryTrack> makeTrack()
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        return SmartPtr<ContentEntryTrack>(static_cast<ContentEntryTrack*>(entry.get()));
    }
    // A real file below the temporary folder, named by its colon path.
    FileName makeFile(const std::string& relative)
    {
        // The parent folders have to exist before the file can be written. The content is just a
        // word, not audio, so the size on disk differs from the sizes the tests store.
        const std::filesystem::path path = m_dir.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        testsupport::writeFile(path, "audio");
        return FileName(FileName::POSIX2HFSPath(path.string()));
    }
    // Only builds the colon path inside the temporary folder; unlike makeFile, it creates nothing.
    FileName fileName(const std::string& name) const
    {
        return FileName(FileName::POSIX2HFSPath(m_dir.path().string()) + ":" + name);
    }

    // Writes the track as the only ENTRY of a list file and returns the file's text.
    std::string write(const SmartPtr<ContentEntryTrack>& track)
    {
        Document document;
        EXPECT_TRUE(document.create("QRB"));
        Node root;
        EXPECT_TRUE(document.getRoot(root));
        Node entry;
        root.addChild("ENTRY", nullptr, &entry);
        entry.addAttribute("TYPE", "1");
        // The flag selects writing, and 8 is the list version. Afterwards the node must still
        // stand on ENTRY, because a list writer goes on from there to the next entry.
        EXPECT_TRUE(track->serialize(entry, true, 8));
        EXPECT_TRUE(entry.isName("ENTRY"));
        EXPECT_TRUE(document.write(fileName("list.qrb")));
        return testsupport::readFile(m_dir / "list.qrb");
    }
    // Reads the first ENTRY of a document text the way the list reader does; null when the
    // reader drops it.
    SmartPtr<ContentEntryTrack> read(const std::string& text, int version = 8)
    {
        Document document;
        EXPECT_TRUE(document.parse(text));
        Node entry;
        EXPECT_TRUE(document.getRoot(entry));
        EXPECT_TRUE(entry.toChild());
        SmartPtr<ContentEntryTrack> track = makeTrack();
        // The mark is on only while fields are filled in, so that loading is not reported as
        // editing.
        track->setSerializing(true);
        const bool kept = track->serialize(entry, false, version);
        track->setSerializing(false);
        return kept ? track : nullptr;
    }
    // Goes through the file itself: written, opened again, turned into text and parsed once more.
    // A value lost at any of these stages shows up in the comparison.
    SmartPtr<ContentEntryTrack> readBack(const SmartPtr<ContentEntryTrack>& track)
    {
        write(track);
        Document document;
        EXPECT_TRUE(document.open(fileName("list.qrb")));
        return read(document.toText());
    }
    // The attributes are pasted directly behind the closing quote of TYPE, so a caller has to
    // begin them with a space.
    static std::string entry(const std::string& body, const std::string& attributes = "")
    {
        return "<QRB><ENTRY TYPE=\"1\"" + attributes + ">" + body + "</ENTRY></QRB>";
    }

    testsupport::TempDir m_dir;
    TestApp m_app;
};

TrackID makeElementID()
{
    TrackID id;
    // Gives 1, 8, 15 and so on, wrapping after 253 to 4. Neighbouring bytes differ, so a shifted
    // or shortened identifier does not compare equal, and bytes above 127 are covered too.
    for (int i = 0; i < TrackID::sc_nSize; ++i)
        id.set(i, static_cast<char>(i * 7 + 1));
    return id;
}

} // namespace

TEST_F(ContentEntryTrackElementTest, EveryFieldSurvivesAFile)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    track->setFileName(makeFile("Music/Deep House/Ångström – Nacht.mp3"));
    track->setID(makeElementID());
    // The last character lies beyond the 16-bit range, so it takes two units where wchar_t has 16
    // bits and must not be split on its way through the file.
    track->setTitle(L"Nacht \u00fcber T\u014dky\u014d \U0001F3A7");
    // Ampersand, angle brackets and quotes have a meaning in XML, so they survive only if the
    // writer escapes them.
    track->setArtist(L"\u0141ukasz & <Friends> \"quoted\"");
    track->setAlbum(L"Album \u00e9t\u00e9");
    track->setTrackNumOf(12);
    track->setTrackNum(3);
    track->setBitRate(320);
    track->setGenre(L"Deep House");
    track->setLabel(L"Label");
    track->setComment(L"Comment\u2026");
    track->setKeyLyrics(L"Lyrics");
    track->setRating(L"****");
    track->setRemixer(L"Remixer");
    track->setProducer(L"Producer");
    track->setMix(L"Extended Mix");
    track->setCatalogNo(L"CAT-001");
    track->setKey("F#m");
    track->setPlayCount(7);
    track->setPlayTime(0);
    track->setRanking(0);
    track->setImportDate(14, 3, 2007);
    track->setLastPlayedDate(1, 12, 2026);
    track->setReleaseDate(31, 1, 1999);
    track->setPersistentFlags(ContentEntryTrack::ePersistFlagTagToRead);
    track->setFileSize(8123);
    track->setLastPlayedTime(77000);
    track->setTrackstoreID(L"ts-42");
    track->setSubGenre(L"Dub");
    track->setColor(0);
    track->setArtwork(L"cover.jpg");
    track->setVinylTrack(L"A2");
    track->setISRCCode(L"GBAYE0000001");
    // These fractions are exact in binary and short in decimal, so they come back from text
    // without rounding and can be compared for equality.
    track->setBPM(124.5f);
    track->setBPMQuality(0.75f);
    track->setPeakDB(-0.25f);
    track->setPerceivedDB(-12.5f);
    // The slots used leave gaps, and a point must come back in its own slot instead of moving up.
    // Slot 7 has position 0 and no label, and it still counts as set.
    track->setCuePoint(0, {1000.0, L"Intro", 0});
    track->setCuePoint(3, {64000.25, L"Drop \u2193", 3});
    track->setCuePoint(7, {0.0, L"", 1});
    track->setLoopPoint(2, {2000.0, 4000.0, 4});
    // Slot 9 is the last of the ten. A start of 0 and a repeat count of -1 are ordinary values
    // here and do not mark the loop as missing.
    track->setLoopPoint(9, {0.0, 500.5, -1});

    const std::string text = write(track);
    // The outside check runs only where the tool is installed; the comparisons below do not depend
    // on it.
    if (testsupport::haveTool("xmllint"))
    {
        const auto result = testsupport::runCommand({"xmllint", "--noout", (m_dir / "list.qrb").string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
    SmartPtr<ContentEntryTrack> back = readBack(track);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(track)) << text;
    // The file on disk holds only a few bytes, so this number can only have come from the stored
    // element.
    EXPECT_EQ(back->getKnownFileSize(), 8123);
    EXPECT_STREQ(back->getKey(), "F#m");
    ContentEntryTrack::CuePoint cue;
    ASSERT_TRUE(back->getCuePoint(3, cue));
    EXPECT_EQ(cue.m_label, String(L"Drop \u2193"));
    EXPECT_TRUE(back->hasCuePoint(7));
    EXPECT_FALSE(back->hasCuePoint(1));
    EXPECT_TRUE(back->hasLoopPoint(9));
}

TEST_F(ContentEntryTrackElementTest, ATrackWithOnlyALocationWritesOnlyThat)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    const FileName file = makeFile("a.mp3");
    track->setFileName(file);
    const std::string text = write(track);
    Document document;
    ASSERT_TRUE(document.parse(text));
    Node entry;
    ASSERT_TRUE(document.getRoot(entry));
    ASSERT_TRUE(entry.toChild());
    QV::XML::Atom atom;
    EXPECT_FALSE(entry.getAttribute("AUDIO_ID", atom));
    EXPECT_FALSE(entry.getAttribute("TITLE", atom));
    // Works on a copy so that the entry node stays on ENTRY while the copy steps down to the
    // children.
    Node child = entry;
    ASSERT_TRUE(child.toChild());
    EXPECT_TRUE(child.isName("LOCATION"));
    EXPECT_FALSE(child.toNext());

    SmartPtr<ContentEntryTrack> back = read(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getFileName().getFull(), file.getFull());
    EXPECT_TRUE(back->isEqual(track));
    // Values that were not set must still be unknown after reading, instead of turning into a
    // known 0.
    EXPECT_FALSE(back->hasPlayTime());
    EXPECT_FALSE(back->hasFileSize());
}

TEST_F(ContentEntryTrackElementTest, NumbersDatesAndTheIdentifierHaveTheirTextForms)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    track->setID(makeElementID());
    track->setMix(L"Dub");
    track->setImportDate(14, 3, 2007);
    track->setBPM(5.5f);
    track->setCuePoint(0, {1234.5, L"", 0});
    const std::string text = write(track);
    // Numbers are padded with spaces to a fixed width: 5.500000 has eight characters and is
    // written in nine, 1234.500000 has eleven and is written in fifteen. Dates run year, month,
    // day without leading zeroes, although the setter takes the day first.
    EXPECT_NE(text.find("BPM=\" 5.500000\""), std::string::npos) << text;
    EXPECT_NE(text.find("POS=\"    1234.500000\""), std::string::npos) << text;
    EXPECT_NE(text.find("IMPORT_DATE=\"2007/3/14\""), std::string::npos) << text;

    Document document;
    ASSERT_TRUE(document.parse(text));
    Node entry;
    ASSERT_TRUE(document.getRoot(entry) && entry.toChild());
    // 256 bytes in base64 without padding: 85 groups of three bytes give 340 characters, and the
    // one byte left over takes two more.
    EXPECT_EQ(entry.getAttribute("AUDIO_ID").size(), 342u);
    Node info = entry;
    ASSERT_TRUE(info.toChild());
    ASSERT_TRUE(info.isName("INFO"));
    // Only the mix name and the date: nothing else of INFO is set.
    QV::XML::Atom atom;
    EXPECT_TRUE(info.getAttribute("MIX", atom));
    EXPECT_FALSE(info.getAttribute("PLAYTIME", atom));
    EXPECT_FALSE(info.getAttribute("RANKING", atom));
    EXPECT_FALSE(info.getAttribute("FILESIZE", atom));
}

TEST_F(ContentEntryTrackElementTest, ReadingFailsOnABrokenIdentifierOrAnEntryWithoutChildren)
{
    // The identifier is as short as the one accepted further down, so it is the lack of child
    // elements that drops this entry. In the next case a complete location does not make up for an
    // identifier that is not base64.
    EXPECT_FALSE(read(entry("", " AUDIO_ID=\"AAEC\" TITLE=\"t\" ARTIST=\"a\"")));
    EXPECT_FALSE(
        read(entry("<LOCATION DIR=\"/\" FILE=\"a.mp3\" VOLUME=\"Root\"/>", " AUDIO_ID=\"!!not base64\"")));
    // 400 bytes do not fit into an identifier.
    EXPECT_FALSE(read(entry("<INFO MIX=\"m\"/>", " AUDIO_ID=\"" + std::string(536, 'A') + "\"")));

    // A shorter identifier fills the front and leaves the rest zero.
    SmartPtr<ContentEntryTrack> track = read(entry("<INFO MIX=\"m\"/>", " AUDIO_ID=\"AQID\""));
    ASSERT_TRUE(track);
    // Four base64 characters carry three bytes, so index 3 is the first one the text did not
    // reach.
    EXPECT_EQ(track->getID().get(0), 1);
    EXPECT_EQ(track->getID().get(2), 3);
    EXPECT_EQ(track->getID().get(3), 0);
    EXPECT_EQ(track->getMix(), String(L"m"));
}

TEST_F(ContentEntryTrackElementTest, OlderCueFormAndTempoQualityAreRead)
{
    // In this form POINT1 and POINT3 are cue points, and POINT4 and POINT5 are the start and end
    // of one loop. POINT2 is missing, so POINT3 moves up into slot 1, but its label and its type 2
    // still come from its own number.
    SmartPtr<ContentEntryTrack> track =
        read(entry("<CUE POINT1=\"1000\" POINT3=\"90000\" POINT4=\"20000\" POINT5=\"24000\"/>"));
    ASSERT_TRUE(track);
    ContentEntryTrack::CuePoint cue;
    track->getCuePoint(0, cue);
    EXPECT_EQ(cue.m_label, String(L"Cue"));
    EXPECT_EQ(cue.m_position, 1000.0);
    EXPECT_EQ(cue.m_type, 0);
    track->getCuePoint(1, cue);
    EXPECT_EQ(cue.m_label, String(L"Fade Out"));
    EXPECT_EQ(cue.m_position, 90000.0);
    EXPECT_EQ(cue.m_type, 2);
    EXPECT_FALSE(track->hasCuePoint(2));
    ContentEntryTrack::LoopPoint loop;
    track->getLoopPoint(0, loop);
    EXPECT_EQ(loop.m_start, 20000.0);
    EXPECT_EQ(loop.m_end, 24000.0);
    EXPECT_EQ(loop.m_repeats, -1);

    // The text holds a percentage and the track a fraction. Version 8 turns 80 into 0.8 and caps
    // 250 at 1, while version 7 reads the same 80 as 0.4 and agrees again at 100.
    const struct
    {
        const char* quality;
        int version;
        float expected;
    } cases[] = {{"80", 7, 0.4f}, {"80", 8, 0.8f}, {"100", 7, 1.0f}, {"250", 8, 1.0f}};
    for (const auto& c : cases)
    {
        SmartPtr<ContentEntryTrack> tempo =
            read(entry(std::string("<TEMPO BPM=\"128\" BPM_QUALITY=\"") + c.quality + "\"/>"), c.version);
        ASSERT_TRUE(tempo);
        EXPECT_FLOAT_EQ(tempo->getBPMQuality(), c.expected) << c.quality << " version " << c.version;
        EXPECT_EQ(tempo->getBPM(), 128.0f);
    }
}

TEST_F(ContentEntryTrackElementTest, PointsWithoutSlotsAreNumberedInOrderAndTheEleventhIsLost)
{
    std::string points;
    for (int i = 0; i < 11; ++i)
        points += "<POINT LABEL=\"p" + std::to_string(i) + "\" POS=\"" + std::to_string(i * 100) + "\"/><X/>";
    // A slot out of range falls back to the running number.
    std::string loops = "<LOOP START=\"1\" END=\"2\" SLOT=\"42\"/><LOOP START=\"3\" END=\"4\" SLOT=\"5\"/>";
    // The X elements between the points are skipped and use up no number. The loop with slot 42
    // takes number 0, while the other one keeps its valid slot 5, so slot 1 stays empty.
    SmartPtr<ContentEntryTrack> track = read(entry("<CUE>" + points + "</CUE><LOOPS>" + loops + "</LOOPS>"));
    ASSERT_TRUE(track);
    // Checks each slot up to the last: p0 to p9 stand where they were numbered, so the eleventh
    // point has overwritten none of them.
    for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
    {
        ContentEntryTrack::CuePoint cue;
        track->getCuePoint(i, cue);
        EXPECT_EQ(cue.m_label, String(("p" + std::to_string(i)).c_str()));
        EXPECT_EQ(cue.m_position, i * 100.0);
    }
    EXPECT_TRUE(track->hasLoopPoint(0));
    EXPECT_TRUE(track->hasLoopPoint(5));
    EXPECT_FALSE(track->hasLoopPoint(1));
}

TEST_F(ContentEntryTrackElementTest, DatesAreKeptOnlyWhenValid)
{
    // A packed value of 0 stands for no date. Month 13, year 3001 and a missing day are each
    // refused as a whole instead of being corrected, and the entry itself is still read.
    const struct
    {
        const char* text;
        int packed;
    } cases[] = {
        {"2007/3/14", ContentEntryTrack::packDate(14, 3, 2007)},
        {"---", 0},
        {"2007/13/1", 0},
        {"3001/1/1", 0},
        {"2007/2", 0},
        {"garbage", 0},
    };
    for (const auto& c : cases)
    {
        SmartPtr<ContentEntryTrack> track =
            read(entry(std::string("<INFO IMPORT_DATE=\"") + c.text + "\"/>"));
        ASSERT_TRUE(track);
        EXPECT_EQ(track->getImportDatePacked(), c.packed) << c.text;
    }
}

// Older files hold -1 for a track whose reader could not tell its rate: that reads as not known and
// is not written again, while a real rate is kept as it stands.
TEST_F(ContentEntryTrackElementTest, AStoredBitRateIsKeptAndAnUnknownOneDropped)
{
    const struct
    {
        const char* text;
        int bitRate;
    } cases[] = {{"289000", 289000}, {"2116800", 2116800}, {"-1", 0}, {"0", 0}};
    for (const auto& c : cases)
    {
        SmartPtr<ContentEntryTrack> track = read(entry(std::string("<INFO BITRATE=\"") + c.text + "\"/>"));
        ASSERT_TRUE(track);
        EXPECT_EQ(track->getBitRate(), c.bitRate) << c.text;
        // Writes the track it has just read: the attribute must appear exactly when the rate is
        // above 0, so a stored -1 disappears with the next save.
        EXPECT_EQ(write(track).find("BITRATE") != std::string::npos, c.bitRate > 0) << c.text;
    }
}

TEST_F(ContentEntryTrackElementTest, FileSizeSurvivesWhereverItStands)
{
    const FileName file = makeFile("b.mp3");
    const std::string dir = file.getDir();
    std::string slashDir = dir;
    // The element holds folders separated by slashes, while the file name object gives them with
    // colons.
    for (char& c : slashDir)
        c = c == ':' ? '/' : c;
    const std::string location =
        "<LOCATION DIR=\"" + slashDir + "\" FILE=\"b.mp3\" VOLUME=\"" + file.getVolume() + "\"/>";
    // Tries both orders of the children. Setting the location after the size must not reset it,
    // and the stored 512 must win over the real size of the file.
    for (const std::string& body :
         {"<INFO FILESIZE=\"512\"/>" + location, location + "<INFO FILESIZE=\"512\"/>"})
    {
        SmartPtr<ContentEntryTrack> track = read(entry(body));
        ASSERT_TRUE(track);
        EXPECT_EQ(track->getFileName().getFull(), file.getFull());
        EXPECT_EQ(track->getKnownFileSize(), 512) << body;
    }
}

TEST_F(ContentEntryTrackElementTest, NamesWithSlashesAndColonsSurvive)
{
    // A ':' in a folder or file name of the file system is a '/' of the colon path.
    SmartPtr<ContentEntryTrack> track = makeTrack();
    const FileName file = makeFile("AC:DC/Back: In Black.mp3");
    ASSERT_NE(file.getDir().find("AC/DC"), std::string::npos);
    track->setFileName(file);
    SmartPtr<ContentEntryTrack> back = readBack(track);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getFileName().getFull(), file.getFull());
    EXPECT_EQ(back->getFileName().getName(), "Back/ In Black.mp3");

    // Neither a volume nor a file text adds a folder.
    FileName name;
    // A colon separates folders in the result, so a colon inside the volume or file text becomes a
    // dash, while the slashes of the folder text become colons.
    ContentEntryTrack::convertQRBPathToFileName(L"Mac:HD", L"/Music/House/", L"x:y.mp3", &name);
    EXPECT_EQ(name.getFull(), "Mac-HD:Music:House:x-y.mp3");
}

TEST_F(ContentEntryTrackElementTest, RelativePathFollowsTheBaseFolderWithTheLongestCommonStart)
{
    // Of several bases, the one sharing the longest start with the track's path wins, and what
    // follows the shared part is kept with a colon in front. For the Musik base the shared part
    // ends after Musi, which leaves c:House:. With no base, or with the track's own folder as
    // base, only the colon remains.
    const struct
    {
        std::vector<std::string> bases;
        const char* track;
        const wchar_t* expected;
    } cases[] = {
        {{"Root:Music:"}, "Root:Music:House:a.mp3", L":House:"},
        {{"Root:Other:", "Root:Music:"}, "Root:Music:House:a.mp3", L":House:"},
        // Characters, not folders: ":Musi" is common to both.
        {{"Root:Musik:"}, "Root:Music:House:a.mp3", L":c:House:"},
        {{}, "Root:Music:House:a.mp3", L":"},
        {{"Root:Music:House:"}, "Root:Music:House:a.mp3", L":"},
    };
    for (const auto& c : cases)
    {
        SmartPtr<ContentEntryTrack> track = makeTrack();
        FileName name;
        ContentEntryTrack::convertQRBPathToFileName(L"Root", L"/Music/House/", L"a.mp3", &name);
        track->setFileName(name);
        std::vector<FileName> bases;
        for (const std::string& base : c.bases)
            bases.emplace_back(base);
        // Works from the track's file name, so the name has to be set first; the result is kept in
        // the track and read from there.
        track->preProcessRelativeFileSearch(bases);
        EXPECT_EQ(track->getRelativePath(), String(c.expected)) << c.track;
    }
}

TEST_F(ContentEntryTrackElementTest, NumbersThatAreNotFiniteCountAsAbsent)
{
    // 1e60 is an ordinary double but too large for a float, so it would turn infinite when
    // narrowed. The cue point is dropped for its position in spite of its label, and the rest of
    // the entry is still accepted.
    SmartPtr<ContentEntryTrack> track =
        read(entry("<TEMPO BPM=\"nan\" BPM_QUALITY=\"1e60\"/><LOUDNESS PEAK_DB=\"-inf\"/>"
                   "<CUE><POINT LABEL=\"x\" POS=\"inf\"/></CUE>"));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->getBPM(), 0.0f);
    EXPECT_EQ(track->getBPMQuality(), 0.0f);
    EXPECT_EQ(track->getPeakDB(), 0.0f);
    EXPECT_FALSE(track->hasCuePoint(0));
}
