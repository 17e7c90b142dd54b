/*
 * Exercises ID3Tag from end to end: a tag made by hand or by another program is put with real
 * audio, read into a track, written back and read again. Small builders make frames and headers
 * byte by byte, so wrong sizes, flags and versions can be set at will. The fixture encodes one
 * tone for the whole suite and gives each test its own directory; without sox and lame its tests
 * are skipped. Results are checked through a second ID3Tag, the raw bytes and, where installed,
 * mutagen and ffmpeg.
 */
#include "audiofiles/ID3Tag.h"

#include "ExtendedFields.h"
#include "LogEnvironment.h"
#include "StripeFixture.h"
#include "TrackFixture.h"

#include "gp/src/ResizableArray.h"
#include "qvxml/src/Init_XML.h"
#include "tests/audiofiles/ByteFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <taglib/id3v2tag.h>
#include <taglib/privateframe.h>

#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::haveTool;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

// The identifier's base64 text goes through the XML library.
class XMLEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
    }
    void TearDown() override { QV::XML::Lib::deInit(); }
};

// Registered during static initialisation, so the library is set up before the first test runs.
// GoogleTest owns the object and deletes it; the pointer here must not be deleted.
const auto* const s_xmlEnvironment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);

// Builds an ID3v2.3 frame: four letters of name, the payload size as a plain big-endian number,
// two zero flag bytes, then the payload. The size leaves out these ten header bytes, so a payload
// of 3 bytes states 3 and the frame takes 13.
std::string frame(const char* id, const std::string& payload)
{
    std::string s(id, 4);
    bytefixtures::appendBE32(s, uint32_t(payload.size()));
    return s + std::string(2, '\0') + payload;
}

// The leading zero byte names the text encoding, ISO-8859-1, and counts as payload: "99" gives a
// frame size of 3. It is built with a count because a literal would end at the zero.
std::string text(const char* id, const std::string& value)
{
    return frame(id, std::string(1, '\0') + value);
}

// A TXXX payload is the encoding byte, the description, a zero that ends the description, and the
// value, which needs no end mark because the frame size closes it.
std::string userText(const std::string& description, const std::string& value)
{
    return frame("TXXX", std::string(1, '\0') + description + std::string(1, '\0') + value);
}

// An ID3v2.3 tag around the frames; size is the header's size field as given.
std::string tagWithSize(const std::string& frames, uint32_t size, char flags = 0)
{
    std::string s = "ID3";
    s += '\x03';
    s += '\0';
    s += flags;
    // The size is synchsafe: four bytes of seven bits each, highest first, with the top bit clear.
    // For 300 this gives 0, 0, 2, 44, as 2 * 128 + 44 = 300. It does not count the ten bytes of
    // the tag header, and bits above the 28th are lost.
    for (int shift = 21; shift >= 0; shift -= 7)
        s += char((size >> shift) & 0x7F);
    return s + frames;
}

// The honest form: the stated size is just what the frames take. Tests that need a lying header
// call tagWithSize themselves.
std::string tag(const std::string& frames)
{
    return tagWithSize(frames, uint32_t(frames.size()));
}

// A Python that has mutagen (python3-mutagen installs it for the system's Python, which another
// python3 earlier on the PATH may hide); empty when there is none.
std::string mutagenPython()
{
    // The search runs once per process and its result is kept, also when it is empty, so the many
    // callers do not start an interpreter each time.
    static const std::string found = []
    {
        for (const char* candidate : {"/usr/bin/python3", "python3"})
        {
            // The absolute path is tried without asking haveTool first. Importing the module, not
            // just finding the interpreter, decides whether a candidate counts.
            if ((candidate[0] == '/' || haveTool(candidate)) &&
                runCommand({candidate, "-c", "import mutagen.id3"}).exitCode == 0)
                return std::string(candidate);
        }
        return std::string();
    }();
    return found;
}

bool haveMutagen()
{
    return !mutagenPython().empty();
}

// The file's ID3v2 frames as another program sees them, one "ID=value" line each.
std::string outsideView(const std::filesystem::path& file)
{
    // Prints just the first value of a text frame, and nothing after the equals sign for frames
    // without text, so a picture shows up as "APIC=". PRIV data is given by its length, since its
    // bytes may not be printable. For TXXX, COMM and POPM the description or owner comes first,
    // which lets a test tell frames of the same name apart.
    const char* script =
        "import sys\n"
        "from mutagen.id3 import ID3\n"
        "t = ID3(sys.argv[1])\n"
        "for f in t.values():\n"
        "    if f.FrameID == 'PRIV': print('PRIV=%s:%d' % (f.owner, len(f.data)))\n"
        "    elif f.FrameID == 'POPM': print('POPM=%s:%d:%d' % (f.email, f.rating, f.count))\n"
        "    elif f.FrameID == 'PCNT': print('PCNT=%d' % f.count)\n"
        "    elif f.FrameID == 'COMM': print('COMM=%s:%s' % (f.desc, f.text[0]))\n"
        "    elif f.FrameID == 'TXXX': print('TXXX=%s:%s' % (f.desc, f.text[0]))\n"
        "    else: print('%s=%s' % (f.FrameID, f.text[0] if hasattr(f, 'text') else ''))\n";
    const auto result = runCommand({mutagenPython(), "-c", script, file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

bool has(const std::string& view, const std::string& line)
{
    // Matches whole lines. The newline put in front lets the first line match too, and the one
    // after the searched text keeps "PCNT=17" from being found in "PCNT=170".
    return ("\n" + view).find("\n" + line + "\n") != std::string::npos;
}

std::string audioChecksum(const std::filesystem::path& file)
{
    // Hashes the decoded sound and not the file, so a changed tag leaves the value alone while
    // lost or shifted audio frames alter it. The map option keeps an embedded picture, which
    // ffmpeg treats as a video stream, out of the hash.
    const auto result =
        runCommand({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "md5", "-"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

// The encoded tone is shared by the suite through static pointers, while m_dir and m_app are new
// for each test, so no test sees files written by another.
struct ID3Tags : ::testing::Test
{
    static void SetUpTestSuite()
    {
        // Leaving early keeps s_audio null, and SetUp takes that as the sign to skip. The same
        // holds when either command below fails.
        if (!haveTool("sox") || !haveTool("lame"))
            return;
        s_dir = new TempDir;
        const auto wav = *s_dir / "tone.wav";
        const auto mp3 = *s_dir / "tone.mp3";
        if (runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.string(), "synth", "0.5",
                        "sine", "440"})
                    .exitCode == 0 &&
            runCommand({"lame", "--quiet", "-b", "128", wav.string(), mp3.string()}).exitCode == 0)
            s_audio = new std::string(readFile(mp3));
    }
    static void TearDownTestSuite()
    {
        // Deleting null is harmless, so this also works after a set-up that left early. The
        // directory has to live until here, because some tests read tone.wav from it long after
        // set-up.
        delete s_audio;
        s_audio = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, which is why mp3() and the tests may
        // use s_audio without checking it.
        if (!s_audio)
            GTEST_SKIP() << "sox and lame are needed for MP3 fixtures";
    }

    // An MP3 file: the given leading bytes (an ID3v2 tag) before the audio.
    std::filesystem::path mp3(const std::string& head = {}, const std::string& name = "t.mp3")
    {
        // A repeated call with the same name starts over from the plain audio, which the loops
        // below rely on. A test that needs two files at once passes a second name.
        const auto path = m_dir / name;
        writeFile(path, head + *s_audio);
        return path;
    }

    static TempDir* s_dir;
    static std::string* s_audio;
    TempDir m_dir;
    TagTestApp m_app;
};

TempDir* ID3Tags::s_dir = nullptr;
std::string* ID3Tags::s_audio = nullptr;

} // namespace

TEST_F(ID3Tags, EveryFieldIsWrittenAndReadBackAndTheAudioStaysTheSame)
{
    // Holds stripe data in m_files, keyed by the track's identifier. writeTag takes the stripe
    // from there and readTag puts it back there, so the identifier has to be set on the track
    // before its key is asked for.
    MemoryStripes stripes;
    const auto path = mp3();
    ::chmod(path.c_str(), 0640);
    // Stays empty without ffmpeg, and the comparison after the write is then left out.
    const std::string before = haveTool("ffmpeg") ? audioChecksum(path) : "";

    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    fillExtended(*track);
    track->setTitle(String("Títle"));
    track->setArtist(String("Ünal"));
    track->setAlbum(String("LP"));
    track->setGenre(String("House"));
    track->setComment(String("nice"));
    track->setTrackNum(3);
    track->setTrackNumOf(12);
    stripes.m_files[MemoryStripes::key(track->getID())] = "stripe bytes";
    ID3Tag writer;
    // The second argument asks for the application's own extended frames and the third for the
    // stripe. Other tests pass false for one or both to see what then happens to frames already in
    // the file.
    ASSERT_EQ(writer.writeTag(track, true, true, false), 0);

    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (!before.empty())
        EXPECT_EQ(audioChecksum(path), before);

    // Emptied so that the bytes found again at the end can have come from the file alone.
    stripes.m_files.clear();
    SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
    back->setPlayTime(10); // a known play time is replaced by the identifier's
    ID3Tag reader;
    ASSERT_EQ(reader.readTag(back, false, true), 0);
    EXPECT_STREQ(back->getTitle(), "Títle");
    EXPECT_STREQ(back->getArtist(), "Ünal");
    EXPECT_STREQ(back->getAlbum(), "LP");
    EXPECT_STREQ(back->getGenre(), "House");
    EXPECT_STREQ(back->getComment(), "nice");
    EXPECT_EQ(back->getTrackNum(), 3);
    EXPECT_EQ(back->getTrackNumOf(), 12);
    EXPECT_EQ(back->getPlayTime(), 95);
    EXPECT_FLOAT_EQ(back->getPeakDB(), -0.25f);
    // Catalog number, mix and time of day have no ID3 frame; everything else comes back.
    back->setCatalogNo(track->getCatalogNo());
    back->setMix(track->getMix());
    back->setLastPlayedTime(track->getLastPlayedTime());
    expectExtendedEqual(*back, *track);
    EXPECT_EQ(stripes.m_files[MemoryStripes::key(track->getID())], "stripe bytes");

    if (haveMutagen())
    {
        const std::string view = outsideView(path);
        EXPECT_TRUE(has(view, "TIT2=Títle")) << view;
        EXPECT_TRUE(has(view, "TPE1=Ünal")) << view;
        EXPECT_TRUE(has(view, "TRCK=3/12")) << view;
        EXPECT_TRUE(has(view, "TKEY=F#m")) << view;
        EXPECT_TRUE(has(view, "TPUB=Ünder Records")) << view;
        // The play count 17 goes out twice: in the application's own POPM frame, after the rating
        // 204, and in PCNT.
        EXPECT_TRUE(has(view, std::string("POPM=") + ID3Tag::sc_pchOwner + ":204:17")) << view;
        EXPECT_TRUE(has(view, "PCNT=17")) << view;
        EXPECT_TRUE(has(view, "TXXX=DisqoraReleaseDate:2006/05/07")) << view;
        EXPECT_TRUE(has(view, "TXXX=fBPM:127.250000")) << view;
        // Each cue entry holds the slot, the time padded to 15 characters and the name, split by
        // semicolons and closed by a bar. Slot 4 stands before slot 0 here, so readers must go by
        // the number and not by the position.
        EXPECT_TRUE(has(view, "TXXX=DisqoraCuePoints:4;    1234.500000;Drop|0;       0.000000;Intro|"))
            << view;
        // The 12 is the length of "stripe bytes".
        EXPECT_TRUE(has(view, std::string("PRIV=") + ID3Tag::sc_pchOwner + ":12")) << view;
        // The prefix before the dash is the version of the identifier's format. The reader takes
        // 04 and refuses 03, as ExtendedFramesAreReadByTheirRules shows.
        EXPECT_NE(view.find("TXXX=DisqoraID:04-"), std::string::npos) << view;
    }
}

TEST_F(ID3Tags, OtherProgramsFramesSurviveAWrite)
{
    if (!haveMutagen())
        GTEST_SKIP() << "python3-mutagen is needed to add other programs' frames";
    const auto path = mp3();
    // Sets frames that share a name with the application's own but belong to others: a described
    // comment beside the plain one, a POPM and a PRIV with foreign owners, and a TXXX with a
    // foreign description.
    const char* script = "import sys\n"
                         "from mutagen.id3 import ID3, COMM, POPM, PRIV, TXXX, TIT2, TPE1\n"
                         "t = ID3()\n"
                         "t.add(TIT2(encoding=0, text='Old'))\n"
                         "t.add(TPE1(encoding=1, text='\\u00dcnal \\u03a9'))\n"
                         "t.add(COMM(encoding=0, lang='eng', desc='other', text='kept'))\n"
                         "t.add(COMM(encoding=0, lang='eng', desc='', text='replaced'))\n"
                         "t.add(POPM(email='player@example.org', rating=200, count=5))\n"
                         "t.add(PRIV(owner='other.example', data=b'xyz'))\n"
                         "t.add(TXXX(encoding=0, desc='ReplayGain', text='-3 dB'))\n"
                         "t.save(sys.argv[1], v2_version=3)\n";
    ASSERT_EQ(runCommand({mutagenPython(), "-c", script, path.string()}).exitCode, 0);

    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    ID3Tag reader;
    ASSERT_EQ(reader.readTag(track, false, false), 0);
    EXPECT_STREQ(track->getComment(), "replaced");
    EXPECT_STREQ(track->getArtist(), "Ünal Ω"); // UTF-16 text of another writer
    EXPECT_EQ(track->getRanking(), 200);        // another program's rating when there is none of ours
    track->setTitle(String("New"));
    track->setComment(String("mine"));
    track->setRanking(51);
    track->setID(sampleTrackID());
    // The second pass writes over a tag that already holds the application's frames, so the checks
    // after the loop also cover an update and not just a first write.
    for (int i = 0; i < 2; ++i)
    {
        ID3Tag writer;
        ASSERT_EQ(writer.writeTag(track, true, false, false), 0);
    }
    const std::string view = outsideView(path);
    EXPECT_TRUE(has(view, "TIT2=New")) << view;
    // Comments are told apart by their description: the one with an empty description belongs to
    // the track's comment field and is replaced, the one described as "other" is kept.
    EXPECT_TRUE(has(view, "COMM=other:kept")) << view;
    EXPECT_TRUE(has(view, "COMM=:mine")) << view;
    EXPECT_FALSE(has(view, "COMM=:replaced")) << view;
    EXPECT_TRUE(has(view, "POPM=player@example.org:200:5")) << view; // the play count came from it
    // The own rating 51 gets a POPM frame of its own beside the other player's. It carries the
    // count 5, which the earlier read had taken from that player's frame.
    EXPECT_TRUE(has(view, std::string("POPM=") + ID3Tag::sc_pchOwner + ":51:5")) << view;
    EXPECT_TRUE(has(view, "PRIV=other.example:3")) << view;
    EXPECT_TRUE(has(view, "TXXX=ReplayGain:-3 dB")) << view;

    // Without the extended data our own frames go and the others' stay.
    ID3Tag plain;
    ASSERT_EQ(plain.writeTag(track, false, false, false), 0);
    const std::string after = outsideView(path);
    EXPECT_EQ(after.find("TXXX=Disqora"), std::string::npos) << after;
    EXPECT_EQ(after.find("TXXX=fBPM"), std::string::npos) << after;
    EXPECT_TRUE(has(after, "TXXX=ReplayGain:-3 dB")) << after;
    EXPECT_TRUE(has(after, "PRIV=other.example:3")) << after;
}

TEST_F(ID3Tags, GenresOfTheWholeListAndLargeTrackNumbersRoundTrip)
{
    struct Case
    {
        const char* genre;
        int number;
        int count;
    };
    // An ID3v1 track field is a single byte, so 300 and 256 can come back whole only from the
    // ID3v2 frame. A count of 0 stands for no total and must read back as 0.
    const Case cases[] = {
        {"Trash Metal", 300, 400}, {"Blues", 1, 0}, {"Synthpop", 256, 999}, {"Nu Skool", 7, 9}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.genre);
        const auto path = mp3();
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        track->setGenre(String(c.genre));
        track->setTrackNum(c.number);
        track->setTrackNumOf(c.count);
        ID3Tag writer;
        ASSERT_EQ(writer.writeTag(track, false, false, false), 0);
        SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
        ID3Tag reader;
        ASSERT_EQ(reader.readTag(back, false, false), 0);
        EXPECT_STREQ(back->getGenre(), c.genre);
        EXPECT_EQ(back->getTrackNum(), c.number);
        EXPECT_EQ(back->getTrackNumOf(), c.count);
    }
    // "blues" in lower case finds no entry and gives -1. A number past the list, such as 148,
    // gives an empty string, so callers need no range check of their own.
    EXPECT_EQ(ID3Tag::getGenreID(String("Trash Metal")), 144);
    EXPECT_EQ(ID3Tag::getGenreID(String("blues")), -1);
    EXPECT_STREQ(ID3Tag::getGenreString(123), "A capella");
    EXPECT_STREQ(ID3Tag::getGenreString(148), "");
}

TEST_F(ID3Tags, StandardFramesAreReadByTheirRules)
{
    // Each frame here triggers one reading rule. The album literal is split before the "b" because
    // a hex escape takes all hex digits that follow, and "\x1fb" would be read as one escape.
    const auto path = mp3(tag(text("TCOM", "Composer") + text("TIT2", "   \t") + text("TBPM", "1280") +
                              text("TKEY", "o") + text("TRCK", "3/12") + text("TCON", "(17)") +
                              text("TYER", "1999") + text("TALB", std::string("a\x01\x1f") + "b")));
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    ID3Tag reader;
    ASSERT_EQ(reader.readTag(track, false, false), 0);
    // There is no TPE1 frame, so the composer serves as the artist as well as the producer.
    EXPECT_STREQ(track->getArtist(), "Composer");
    EXPECT_STREQ(track->getProducer(), "Composer");
    // A title of nothing but blanks counts as no title.
    EXPECT_FALSE(track->hasTitle());
    EXPECT_STREQ(track->getAlbum(), "a  b"); // control characters become spaces
    // A TBPM of 1280 is taken as tenths, giving 128.0.
    EXPECT_FLOAT_EQ(track->getBPM(), 128.0f);
    EXPECT_FLOAT_EQ(track->getBPMQuality(), 1.0f);
    EXPECT_STREQ(track->getKey(), "off");
    EXPECT_EQ(track->getTrackNum(), 3);
    EXPECT_EQ(track->getTrackNumOf(), 12);
    EXPECT_STREQ(track->getGenre(), "Rock");
    EXPECT_EQ(track->getReleaseDatePacked(), ContentEntryTrack::packDate(1, 1, 1999));

    // A TBPM of 0 changes nothing.
    const auto zero = mp3(tag(text("TBPM", "0")), "zero.mp3");
    SmartPtr<ContentEntryTrack> other = m_app.makeTrack(zero);
    // Given a tempo beforehand, so that a zero taken from the file would show.
    other->setBPM(99.0f);
    ID3Tag again;
    ASSERT_EQ(again.readTag(other, false, false), 0);
    EXPECT_FLOAT_EQ(other->getBPM(), 99.0f);
}

TEST_F(ID3Tags, WritingFollowsTheTrackCountTempoAndKeyRules)
{
    struct Case
    {
        const char* oldTrack;
        float quality;
        const char* key;
        const char* wantTrack;
        float wantBPM; // as read back from TBPM alone
    };
    // The old total 12 stays beside track 3, whereas the old total 2, which is below 3, is dropped
    // and "3" stands alone. With quality 1.0 the tempo 127.6 is written as 128; with 0.9 the frame
    // in the file is left at 99.
    const Case cases[] = {
        {"3/12", 1.0f, "off", "3/12", 128.0f}, // 127.6 rounds
        {"5/2", 0.9f, "Am", "3", 99.0f},       // the old TBPM stays
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.oldTrack);
        const auto path = mp3(tag(text("TRCK", c.oldTrack) + text("TBPM", "99")));
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        track->setTrackNum(3);
        track->setBPM(127.6f);
        track->setBPMQuality(c.quality);
        track->setKey(c.key);
        ID3Tag writer;
        // Written without the extended frames. The exact tempo in fBPM would otherwise win on
        // reading and hide what TBPM holds.
        ASSERT_EQ(writer.writeTag(track, false, false, false), 0);
        SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
        ID3Tag reader;
        ASSERT_EQ(reader.readTag(back, false, false), 0);
        EXPECT_FLOAT_EQ(back->getBPM(), c.wantBPM);
        EXPECT_STREQ(back->getKey(), c.key);
        if (haveMutagen())
        {
            const std::string view = outsideView(path);
            EXPECT_TRUE(has(view, std::string("TRCK=") + c.wantTrack)) << view;
            // The standard allows "o" for a track without a key, so "off" is stored as that letter
            // and turned back on reading.
            if (std::string(c.key) == "off")
                EXPECT_TRUE(has(view, "TKEY=o")) << view;
        }
    }
}

TEST_F(ID3Tags, ExtendedFramesAreReadByTheirRules)
{
    const std::string id = std::string("04-") + std::string(342, 'A');
    const auto path = mp3(tag(
        userText("DisqoraID", "03-" + std::string(342, 'B')) + userText("DisqoraReleaseDate", "2006-5-7") +
        userText("DisqoraLastPlayed", "2006/13/01") + userText("DisqoraCuePoints", "0;0;Cue|") +
        userText("DisqoraProducer", "Override") + text("TCOM", "Composer")));
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    track->setID(sampleTrackID(9));
    // Set beforehand so the bad date has something to act on: month 13 does not exist, and the
    // field ends up cleared instead of keeping 1 January 2001.
    track->setLastPlayedDate(1, 1, 2001);
    ID3Tag reader;
    ASSERT_EQ(reader.readTag(track, false, false), 0);
    EXPECT_TRUE(track->getID() == sampleTrackID(9)); // version 03 is not taken
    // The date is accepted with dashes and without leading zeros, although the writer uses slashes
    // and two digits.
    EXPECT_EQ(track->getReleaseDatePacked(), ContentEntryTrack::packDate(7, 5, 2006));
    EXPECT_FALSE(track->hasLastPlayedDate());
    // The application's own producer field wins over TCOM, even though TCOM comes later in the
    // tag.
    EXPECT_STREQ(track->getProducer(), "Override");
    EXPECT_TRUE(track->hasCuePoint(0));
    EXPECT_FALSE(track->hasCuePoint(1));

    // An identifier that does not decode, or decodes to nothing, leaves the track's own.
    for (const std::string& bad : {std::string("04-!!!!"), id})
    {
        const auto other = mp3(tag(userText("DisqoraID", bad)), "bad.mp3");
        SmartPtr<ContentEntryTrack> kept = m_app.makeTrack(other);
        kept->setID(sampleTrackID(9));
        ID3Tag again;
        ASSERT_EQ(again.readTag(kept, false, false), 0);
        EXPECT_TRUE(kept->getID() == sampleTrackID(9)) << bad;
    }
}

TEST(ID3DateField, NumbersAndSeparators)
{
    struct Case
    {
        const char* text;
        int first, second, third;
    };
    // Any single separator will do, a missing part gives 0, and a text that does not start with a
    // digit gives -1 as the first number. At most four digits are taken for the first number:
    // "12345/1/1" gives 1234, and the leftover 5 throws the later parts out of step, so they come
    // out as 0 and 1.
    const Case cases[] = {{"2006/05/07", 2006, 5, 7}, {"2006-5-7", 2006, 5, 7},  {"2006", 2006, 0, 0},
                          {"x2006", -1, 0, 0},        {"12345/1/1", 1234, 0, 1}, {"", -1, 0, 0}};
    for (const Case& c : cases)
    {
        // Filled with 9, a value no case expects, to prove that all three outputs are set even
        // when the text is empty.
        int a = 9, b = 9, d = 9;
        ID3Tag::parseDateField(c.text, a, b, d);
        EXPECT_EQ(a, c.first) << c.text;
        EXPECT_EQ(b, c.second) << c.text;
        EXPECT_EQ(d, c.third) << c.text;
    }
}

TEST(ID3TimeStamp, YearMonthAndDayByLength)
{
    struct Case
    {
        const char* text;
        bool ok;
        int year, month, day;
    };
    // The length decides which parts are looked at: "2006-5" has 6 characters, too few for a
    // month, and still succeeds with the year alone. A wrong separator fails the call but leaves
    // the parts read before it, so "2006-05/07" returns false with year 2006 and month 5. Callers
    // must check the result before using the numbers.
    const Case cases[] = {
        {"2006-05-07", true, 2006, 5, 7}, {"2006-05", true, 2006, 5, 0}, {"2006", true, 2006, 0, 0},
        {"2006-5", true, 2006, 0, 0},     {"200", false, 0, 0, 0},      {"", false, 0, 0, 0},
        {"2006/05/07", false, 2006, 0, 0}, {"2006-05/07", false, 2006, 5, 0},
    };
    for (const Case& c : cases)
    {
        int year = 9, month = 9, day = 9;
        EXPECT_EQ(ID3Tag::parseTimeStamp(c.text, year, month, day), c.ok) << c.text;
        EXPECT_EQ(year, c.year) << c.text;
        EXPECT_EQ(month, c.month) << c.text;
        EXPECT_EQ(day, c.day) << c.text;
    }
    int year = 9, month = 9, day = 9;
    EXPECT_FALSE(ID3Tag::parseTimeStamp(nullptr, year, month, day));
}

TEST(ID3Frames, RemovingUserTextAndTheOwnPrivateDataLeavesOtherFrames)
{
    TagLib::ID3v2::Tag tag;
    // One description is the beginning of the other, so removing "fBPM" by prefix would also take
    // "fBPMQuality".
    ID3Tag::addUserText(tag, "fBPM", "128.000000");
    ID3Tag::addUserText(tag, "fBPMQuality", "1");
    const char bytes[] = {1, 2, 3};
    ID3Tag::addPrivateData(tag, bytes, sizeof bytes);
    auto* other = new TagLib::ID3v2::PrivateFrame();
    other->setOwner("someone@else.example");
    other->setData(TagLib::ByteVector("x", 1));
    // The tag takes ownership of the frame and deletes it with itself, so there is no delete here.
    tag.addFrame(other);

    ID3Tag::removeUserText(tag, "fBPM");
    std::string text;
    EXPECT_FALSE(ID3Tag::getUserText(tag, "fBPM", text));
    ASSERT_TRUE(ID3Tag::getUserText(tag, "fBPMQuality", text));
    EXPECT_EQ(text, "1");

    QV::GP::ResizableArray<char> data;
    // Read once before the removal; without this, the failing read afterwards would prove nothing.
    ASSERT_TRUE(ID3Tag::getPrivateData(tag, data));
    ID3Tag::removePrivateData(tag);
    EXPECT_FALSE(ID3Tag::getPrivateData(tag, data));
    EXPECT_EQ(tag.frameList("PRIV").size(), 1u) << "another owner's frame stays";
}

TEST_F(ID3Tags, TheStripeAndAnalysisOnlyFlags)
{
    MemoryStripes stripes;
    const auto path = mp3();
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
    track->setID(sampleTrackID());
    track->setTitle(String("T"));
    track->setLabel(String("L"));
    stripes.m_files[MemoryStripes::key(track->getID())] = "first";
    ID3Tag first;
    ASSERT_EQ(first.writeTag(track, true, true, false), 0);
    // Without stripe data the frame in the file stays.
    stripes.m_files.clear();
    ID3Tag second;
    ASSERT_EQ(second.writeTag(track, true, true, false), 0);

    SmartPtr<ContentEntryTrack> quick = m_app.makeTrack(path);
    ID3Tag reader;
    // A true second argument asks for the quick read: title and identifier are filled in, but the
    // label is not. It also overrules the third argument, so no stripe is imported although true
    // is passed.
    ASSERT_EQ(reader.readTag(quick, true, true), 0);
    EXPECT_STREQ(quick->getTitle(), "T");
    EXPECT_TRUE(quick->getID() == sampleTrackID());
    EXPECT_FALSE(quick->hasLabel());
    EXPECT_TRUE(stripes.m_files.empty()); // no stripe import in the quick read

    ID3Tag full;
    // The same track is read again in full, which adds the label and the stripe that the quick
    // read left out.
    ASSERT_EQ(full.readTag(quick, false, true), 0);
    EXPECT_STREQ(quick->getLabel(), "L");
    EXPECT_EQ(stripes.m_files[MemoryStripes::key(track->getID())], "first");
}

// A compressed frame: the flag, the inflated size as stated, then the zlib stream.
std::string compressedFrame(const char* id, const std::string& payload, uint32_t statedSize, char extraFlags = 0)
{
    // compressBound gives the largest size the output can need. compress then puts the real size
    // into packedSize, and the buffer is cut to it.
    std::string packed(compressBound(uLong(payload.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                       reinterpret_cast<const Bytef*>(payload.data()), uLong(payload.size())),
              Z_OK);
    packed.resize(packedSize);
    std::string data;
    // The stated size is a parameter of its own and need not match the payload, which lets a test
    // claim any inflated size.
    bytefixtures::appendBE32(data, statedSize);
    // In ID3v2.3 the group byte follows the inflated size, before the packed data, and counts
    // towards the frame's size.
    if (extraFlags & 0x20)
        data += '\x05'; // group
    data += packed;
    std::string s(id, 4);
    bytefixtures::appendBE32(s, uint32_t(data.size()));
    // The second flag byte carries 0x80 for compression, with 0x40 for encryption or 0x20 for
    // grouping added by the caller.
    return s + '\0' + char(0x80 | extraFlags) + data;
}

TEST_F(ID3Tags, CompressedFramesAreInflatedOrLeftOutBeforeTheTagLibrary)
{
    const std::string title = std::string(1, '\0') + "Packed title";
    const std::string album = std::string(1, '\0') + "Packed album";
    struct Case
    {
        const char* name;
        std::string frames;
        const char* title;
        const char* album;
        size_t logLines;
    };
    // The stated size has to match exactly. "Packed title" with its encoding byte takes 13 bytes,
    // so 4, 14 and nearly 4 GB are all refused, each with one log line, while the plain TALB after
    // the bad frame is still read. The "not zlib" case makes a plain frame and then sets its
    // compression flag by replacing byte 9, the last of the frame header.
    const Case cases[] = {
        {"well formed", compressedFrame("TIT2", title, uint32_t(title.size())) + text("TALB", "Plain"),
         "Packed title", "Plain", 0},
        {"grouped", compressedFrame("TALB", album, uint32_t(album.size()), 0x20) + text("TIT2", "T"), "T",
         "Packed album", 0},
        {"states 4 GB", compressedFrame("TIT2", title, 0xFFFFFFF0u) + text("TALB", "Kept"), "", "Kept", 1},
        {"states too little", compressedFrame("TIT2", title, 4) + text("TALB", "Kept"), "", "Kept", 1},
        {"states too much", compressedFrame("TIT2", title, uint32_t(title.size()) + 1) + text("TALB", "Kept"),
         "", "Kept", 1},
        {"encrypted", compressedFrame("TIT2", title, uint32_t(title.size()), 0x40) + text("TALB", "Kept"), "",
         "Kept", 1},
        {"not zlib", frame("TIT2", std::string("\0\0\0\x20", 4) + std::string(40, 'z')).replace(9, 1, "\x80") +
                         text("TALB", "Kept"),
         "", "Kept", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Once as it is and once with the whole tag unsynchronised (a zero byte after every 0xFF).
        std::string unsynchronised;
        // The frame sizes inside keep counting the bytes before this stuffing, since in version
        // 2.3 the whole tag is restored before its frames are read. The stated 0xFFFFFFF0 contains
        // 0xFF bytes, so at least that case really differs between the two passes.
        for (const char b : c.frames)
        {
            unsynchronised += b;
            if (b == '\xff')
                unsynchronised += '\0';
        }
        for (const bool unsync : {false, true})
        {
            // The tag's size is that of the stuffed bytes, because it describes what lies in the
            // file.
            const std::string& frames = unsync ? unsynchronised : c.frames;
            const char flags = unsync ? '\x80' : '\0';
            const auto path = mp3(tagWithSize(frames, uint32_t(frames.size()), flags));
            SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
            LogLines log;
            ID3Tag reader;
            ASSERT_EQ(reader.readTag(track, false, false), 0);
            EXPECT_STREQ(track->getTitle(), c.title);
            EXPECT_STREQ(track->getAlbum(), c.album);
            // An assertion that stops the test, because the next check reads the first line and
            // needs it to exist.
            ASSERT_EQ(log.m_lines.size(), c.logLines);
            if (c.logLines)
                EXPECT_NE(log.m_lines[0].find("t.mp3: compressed ID3 frame TIT2 left out"), std::string::npos)
                    << log.m_lines[0];
        }
    }
}

// The tag library reads compressed frames unsafely, so it is shown only the frames walked here:
// frames before one that runs past the tag are read and the rest is not, and a tag's extended
// header (whose size the library reads its own way) is left out.
TEST_F(ID3Tags, TagsTheLibraryWouldReadDifferentlyKeepOnlyTheFramesWalked)
{
    const std::string title = std::string(1, '\0') + "Packed title";
    const std::string packed = compressedFrame("TALB", title, uint32_t(title.size()));
    // A compressed frame whose size reaches two bytes past the tag.
    std::string pastTheEnd = text("TIT2", "Before") + packed;
    // The header claims two bytes fewer than are there, so the packed album is cut by the tag's
    // end. The title before it is still read and the album is not.
    const std::string pastTheEndTag = tagWithSize(pastTheEnd, uint32_t(pastTheEnd.size() - 2));
    // A version 2.3 extended header of 6 bytes after its size field, then the frames.
    const std::string extended = std::string("\0\0\0\x06", 4) + std::string(6, '\0') + text("TIT2", "After") + packed;
    // Flag 0x40 announces an extended header. In version 2.3 its size does not count the size
    // field itself, so 6 means ten bytes in all before the first frame.
    const std::string extendedTag = tagWithSize(extended, uint32_t(extended.size()), '\x40');
    // One that states an extended header larger than the tag.
    const std::string tooLarge = std::string("\0\0\x10\0", 4) + packed;
    // The stated 0x1000 is 4096 bytes, far more than the tag holds, so there is no place where
    // frames could start and nothing is read.
    const std::string tooLargeTag = tagWithSize(tooLarge, uint32_t(tooLarge.size()), '\x40');
    // Version 2.4 (frame sizes below 128 are the same synchsafe): a real extended header, and the
    // flag set with the first frame right after the tag's header.
    const std::string plainFrames = text("TIT2", "After") + text("TALB", "Album");
    // In version 2.4 the size does count itself: the 6 covers four size bytes, the count of flag
    // bytes and one flag byte, and the first frame follows at once.
    const std::string extended4 = std::string("\0\0\0\x06\x01\0", 6) + plainFrames;
    std::string extended4Tag = tagWithSize(extended4, uint32_t(extended4.size()), '\x40');
    // Byte 3 is the major version. The helper writes 3, so it is changed afterwards.
    extended4Tag[3] = '\x04';
    std::string strayFlagTag = tagWithSize(plainFrames, uint32_t(plainFrames.size()), '\x40');
    strayFlagTag[3] = '\x04';
    struct Case
    {
        const char* name;
        std::string tag;
        const char* title;
        const char* album;
    };
    for (const Case& c : {Case{"frame past the tag", pastTheEndTag, "Before", ""},
                          Case{"extended header", extendedTag, "After", "Packed title"},
                          Case{"extended header past the tag", tooLargeTag, "", ""},
                          Case{"version 2.4 extended header", extended4Tag, "After", "Album"},
                          Case{"version 2.4 flag without the header", strayFlagTag, "After", "Album"}})
    {
        SCOPED_TRACE(c.name);
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(mp3(c.tag));
        ID3Tag reader;
        // The result is not checked here; what counts is which fields reached the track.
        reader.readTag(track, false, false);
        EXPECT_STREQ(track->getTitle(), c.title);
        EXPECT_STREQ(track->getAlbum(), c.album);
    }
}

// UTF-16 text without a 16-bit terminator: the frame's own length ends it.
TEST_F(ID3Tags, UTF16TextWithoutATerminatorIsReadByItsLength)
{
    for (const std::string value : {std::string("Short"), std::string("A title long past eight characters")})
    {
        SCOPED_TRACE(value);
        // Encoding byte 1 means UTF-16 with a byte order mark, here little-endian, so each letter
        // is followed by its zero byte. No terminator is added at the end.
        std::string utf16 = "\x01\xff\xfe";
        for (const char c : value)
            utf16 += std::string{c, '\0'};
        // The album uses the big-endian mark instead, with the zero before each letter. Its length
        // is given as 4 because the bytes start with a zero, at which a plain literal would end.
        const auto path = mp3(tag(frame("TIT2", utf16) + frame("TALB", "\x01\xfe\xff" + std::string("\0B\0e", 4))));
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        ID3Tag reader;
        ASSERT_EQ(reader.readTag(track, false, false), 0);
        EXPECT_EQ(std::string(static_cast<const char*>(track->getTitle())), value);
        EXPECT_STREQ(track->getAlbum(), "Be");
    }
}

TEST_F(ID3Tags, MalformedTagsAreRefusedCleanly)
{
    const std::string frames = text("TIT2", "Title") + text("TALB", "Album");
    std::string nonSynchsafe = tag(frames);
    // Byte 9 is the last of the tag's size, and a set top bit is not allowed in a synchsafe
    // number.
    nonSynchsafe[9] = '\x80';
    std::string badVersion = tag(frames);
    badVersion[3] = '\x07';
    std::string truncatedFrame = text("TIT2", "Title");
    // Byte 7 is the lowest of the frame's size, so the frame claims 127 bytes. Setting byte 4, the
    // highest, as done below, claims about 2 GB.
    truncatedFrame[7] = '\x7f'; // the frame claims more than the tag holds
    std::string hugeFrame = text("TIT2", "Title");
    hugeFrame[4] = '\x7f';
    // The length 17 is given because the bytes contain zeros: ten for the frame header and seven
    // for the payload.
    const std::string unsynchronised =
        tagWithSize(std::string("TIT2\0\0\0\x07\0\0\0Ti\xff\0tl", 17), 17, '\x80');
    struct Case
    {
        const char* name;
        std::string head;
        bool writable; // the header is sound, so the tags can be replaced
    };
    // What divides the cases is whether the tag's end can be known. With an unsound header nobody
    // can say where the audio starts, so a write is refused; with a sound one even broken frames
    // can be replaced. The last case is followed directly by audio, which then supplies the rest
    // of the ten header bytes.
    const Case cases[] = {
        {"size past the end", tagWithSize(frames, 0x0FFFFFFF), false},
        {"not synchsafe", nonSynchsafe, false},
        {"unknown version", badVersion, false},
        {"truncated frame", tag(truncatedFrame), true},
        {"huge frame length", tag(hugeFrame + frames), true},
        {"unsynchronised", unsynchronised, true},
        {"zero-size frame", tag(frame("TIT2", "") + frames), true},
        {"header cut short", std::string("ID3\x03", 4), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = mp3(c.head);
        const std::string before = readFile(path);
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        ID3Tag reader;
        // Reading gives 0 even for a tag that is refused, so a damaged tag does not count as a
        // failed read.
        EXPECT_EQ(reader.readTag(track, false, true), 0);
        track->setTitle(String("New"));
        ID3Tag writer;
        const int result = writer.writeTag(track, true, false, false);
        const std::string after = readFile(path);
        if (!c.writable)
        {
            // The refusal has to come before anything is written: the file must still hold the
            // very same bytes.
            EXPECT_EQ(result, 1);
            EXPECT_EQ(after, before);
            continue;
        }
        ASSERT_EQ(result, 0);
        // Whatever the old tag held, the audio behind it is kept byte for byte, before the new ID3v1 tag.
        ASSERT_GT(after.size(), s_audio->size() + 128);
        // Counted from the end, the file holds the 128 bytes of the ID3v1 tag and before them the
        // audio. The length of the new ID3v2 tag in front therefore does not matter.
        EXPECT_TRUE(after.compare(after.size() - 128 - s_audio->size(), s_audio->size(), *s_audio) == 0);
        EXPECT_EQ(after.substr(after.size() - 128, 3), "TAG");
        SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
        ID3Tag again;
        ASSERT_EQ(again.readTag(back, false, false), 0);
        EXPECT_STREQ(back->getTitle(), "New");
    }
}

TEST_F(ID3Tags, TracksWithoutAFileAndMissingFiles)
{
    SmartPtr<ContentEntryTrack> nameless = m_app.makeTrack();
    ID3Tag a, b;
    EXPECT_EQ(a.readTag(nameless, false, false), 1);
    EXPECT_EQ(b.writeTag(nameless, true, true, false), 1);

    SmartPtr<ContentEntryTrack> missing = m_app.makeTrack(m_dir / "gone.mp3");
    missing->setTitle(String("Kept"));
    ID3Tag c, d;
    // Reading a file that does not exist gives 0 and leaves the track as it was, while a track
    // without any file name gives 1. Writing fails in both cases and must not create the file.
    EXPECT_EQ(c.readTag(missing, false, false), 0);
    EXPECT_STREQ(missing->getTitle(), "Kept");
    EXPECT_EQ(d.writeTag(missing, true, false, false), 1);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "gone.mp3"));
}

// The tags most current taggers write: ID3v2.4 (UTF-8 text, several values in one frame) and ID3v2.3
// (UTF-16), with pictures and other programs' frames beside the application's own.
TEST_F(ID3Tags, TagsOfOtherWritersReadWholeInBothVersionsAndSurviveAWrite)
{
    if (!haveMutagen())
        GTEST_SKIP() << "python3-mutagen is needed to write the tags";
    // The genre is given as a bare 17 for version 2.4 and in brackets for version 2.3, as each
    // version writes it; both must come out as "Rock".
    const std::string script =
        "import sys\n"
        "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TCON, TDRC, TRCK, TBPM, TKEY, TPUB, COMM, APIC, TXXX, PRIV\n"
        "v = int(sys.argv[2])\n"
        "t = ID3()\n"
        "t.add(TIT2(encoding=3, text='\\u03a9mega T\\u00edtle'))\n"
        "t.add(TPE1(encoding=3, text=['First', 'Second']))\n"
        "t.add(TALB(encoding=1, text='Album'))\n"
        "t.add(TCON(encoding=0, text='17' if v == 4 else '(17)'))\n"
        "t.add(TDRC(encoding=0, text='2019-03-04'))\n"
        "t.add(TRCK(encoding=0, text='4/9'))\n"
        "t.add(TBPM(encoding=0, text='124'))\n"
        "t.add(TKEY(encoding=0, text='Am'))\n"
        "t.add(TPUB(encoding=3, text='\\u00dcnder'))\n"
        "t.add(COMM(encoding=3, lang='eng', desc='', text='\\u00dcn\\u00efcode'))\n"
        "t.add(APIC(encoding=0, mime='image/png', type=3, desc='cover', data=b'\\x89PNG' + bytes(300)))\n"
        "t.add(TXXX(encoding=3, desc='fBPM', text='124.5'))\n"
        "t.add(TXXX(encoding=3, desc='DisqoraCuePoints', text='0;    1234.500000;Drop|'))\n"
        "t.add(PRIV(owner='" +
        std::string(ID3Tag::sc_pchOwner) +
        "', data=b'stripe'))\n"
        "t.save(sys.argv[1], v2_version=v)\n";
    struct Case
    {
        int version;
        const char* artist; // ID3v2.3 has no list of values: the writer joins them with "/"
    };
    for (const Case c : {Case{4, "First / Second"}, Case{3, "First/Second"}})
    {
        SCOPED_TRACE(c.version);
        const auto path = mp3();
        const auto made = runCommand({mutagenPython(), "-c", script, path.string(), std::to_string(c.version)});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        MemoryStripes stripes;
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        // These tags carry no DisqoraID, so the stripe is stored under the identifier set here,
        // and the check below looks it up by that key.
        track->setID(sampleTrackID());
        ID3Tag reader;
        ASSERT_EQ(reader.readTag(track, false, true), 0);
        EXPECT_STREQ(track->getTitle(), "Ωmega Títle");
        EXPECT_STREQ(track->getArtist(), c.artist);
        EXPECT_STREQ(track->getAlbum(), "Album");
        EXPECT_STREQ(track->getGenre(), "Rock");
        EXPECT_STREQ(track->getLabel(), "Ünder");
        EXPECT_STREQ(track->getComment(), "Ünïcode");
        // Just the year of "2019-03-04" is taken; day and month become the first of January.
        EXPECT_EQ(track->getReleaseDatePacked(), ContentEntryTrack::packDate(1, 1, 2019));
        EXPECT_EQ(track->getTrackNum(), 4);
        EXPECT_EQ(track->getTrackNumOf(), 9);
        EXPECT_FLOAT_EQ(track->getBPM(), 124.5f); // the exact tempo wins over TBPM
        EXPECT_STREQ(track->getKey(), "Am");
        EXPECT_TRUE(track->hasCuePoint(0));
        EXPECT_EQ(stripes.m_files[MemoryStripes::key(track->getID())], "stripe");

        track->setRanking(102);
        ID3Tag writer;
        // The false third argument leaves the stripe frame in the file alone, which is why the 6
        // bytes of "stripe" are still listed afterwards.
        ASSERT_EQ(writer.writeTag(track, true, false, false), 0);
        const std::string view = outsideView(path);
        // Text beyond Latin-1 is kept, not replaced; the picture and the stripe stay.
        EXPECT_TRUE(has(view, "TIT2=Ωmega Títle")) << view;
        EXPECT_TRUE(has(view, "COMM=:Ünïcode")) << view;
        // The ID3v2.3 tag names the year TYER (the other program shows it as TDRC).
        EXPECT_TRUE(has(view, "TDRC=2019")) << view;
        // Looked up in the raw bytes, because mutagen shows both ways of storing the year under
        // one name.
        const std::string bytes = readFile(path);
        EXPECT_NE(bytes.find("TYER"), std::string::npos);
        EXPECT_EQ(bytes.find("TDRC"), std::string::npos);
        EXPECT_TRUE(has(view, "APIC=")) << view;
        EXPECT_TRUE(has(view, std::string("PRIV=") + ID3Tag::sc_pchOwner + ":6")) << view;
        EXPECT_TRUE(has(view, "TXXX=fBPM:124.500000")) << view;

        SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
        ID3Tag again;
        ASSERT_EQ(again.readTag(back, false, false), 0);
        EXPECT_STREQ(back->getTitle(), "Ωmega Títle");
        // The joined artist has become a single text, so a second round trip must not split or
        // join it again.
        EXPECT_STREQ(back->getArtist(), c.artist);
        EXPECT_STREQ(back->getGenre(), "Rock");
        EXPECT_EQ(back->getRanking(), 102);
        EXPECT_TRUE(back->hasCuePoint(0));
    }
}

TEST_F(ID3Tags, TheTagsFfmpegWritesAreRead)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed to write the tags";
    // Both versions are tried because the year and the text encodings are stored differently in
    // each.
    for (const char* version : {"4", "3"})
    {
        SCOPED_TRACE(version);
        const auto path = m_dir / (std::string("ffmpeg") + version + ".mp3");
        const auto result = runCommand({"ffmpeg", "-v", "error", "-y", "-i", (*s_dir / "tone.wav").string(),
                                        "-c:a", "libmp3lame", "-metadata", "title=Títle Ω", "-metadata",
                                        "artist=Ärtist", "-metadata", "album=LP", "-metadata", "genre=Deep House",
                                        "-metadata", "date=2020", "-metadata", "track=5", "-id3v2_version",
                                        version, path.string()});
        ASSERT_EQ(result.exitCode, 0) << result.output;
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        ID3Tag reader;
        ASSERT_EQ(reader.readTag(track, false, false), 0);
        EXPECT_STREQ(track->getTitle(), "Títle Ω");
        EXPECT_STREQ(track->getArtist(), "Ärtist");
        EXPECT_STREQ(track->getAlbum(), "LP");
        EXPECT_STREQ(track->getGenre(), "Deep House");
        EXPECT_EQ(track->getReleaseDatePacked(), ContentEntryTrack::packDate(1, 1, 2020));
        EXPECT_EQ(track->getTrackNum(), 5);
    }
}

// An ID3v1.1 tag of the given fields in the file's last 128 bytes.
std::string v1Tag(const std::string& title, const std::string& artist, const std::string& album,
                  const std::string& year, int track, int genre)
{
    // resize pads a short text with zeros and cuts a long one, so the fields after it stay at
    // their fixed places.
    const auto field = [](const std::string& text, size_t width)
    {
        std::string bytes = text;
        bytes.resize(width, '\0');
        return bytes;
    };
    // The parts add up to 128 bytes: 3 + 30 + 30 + 30 + 4 + 28 + 3. The zero after the shortened
    // comment marks version 1.1 and tells readers that the next byte is a track number and not
    // comment text.
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field("", 28) +
           '\0' + char(track) + char(genre);
}

TEST_F(ID3Tags, AnID3v1TagFillsWhatTheID3v2TagLacks)
{
    struct Case
    {
        const char* name;
        std::string head;
        const char* title;
        const char* artist;
    };
    // In the second case the artist comes from TCOM and still wins over the ID3v1 artist: the old
    // tag fills a field only after the ID3v2 tag has given nothing for it. Album, genre, track and
    // year exist in the old tag alone.
    const Case cases[] = {
        {"ID3v1 alone", "", "Old title", "Old artist"},
        {"both", tag(text("TIT2", "New title") + text("TCOM", "Composer")), "New title", "Composer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = m_dir / "v1.mp3";
        writeFile(path, c.head + *s_audio + v1Tag("Old title", "Old artist", "Old album", "1998", 7, 35));
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        ID3Tag reader;
        ASSERT_EQ(reader.readTag(track, false, false), 0);
        EXPECT_STREQ(track->getTitle(), c.title);
        EXPECT_STREQ(track->getArtist(), c.artist);
        EXPECT_STREQ(track->getAlbum(), "Old album");
        EXPECT_STREQ(track->getGenre(), "House");
        EXPECT_EQ(track->getTrackNum(), 7);
        EXPECT_EQ(track->getReleaseDatePacked(), ContentEntryTrack::packDate(1, 1, 1998));
    }
}

TEST_F(ID3Tags, AnAIFFFilesID3ChunkIsReadAndWritten)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed to make AIFF files";
    struct Case
    {
        const char* name;
        std::vector<std::string> tagOptions;
        const char* title; // as read before the write
    };
    // Covers both starting points, a chunk that has to be replaced and one that has to be added.
    const Case cases[] = {
        {"ID3v2.4 chunk", {"-metadata", "title=Títle Ω", "-write_id3v2", "1", "-id3v2_version", "4"}, "Títle Ω"},
        {"no chunk", {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = m_dir / "t.aiff";
        std::vector<std::string> command = {"ffmpeg", "-v", "error", "-y", "-i", (*s_dir / "tone.wav").string()};
        command.insert(command.end(), c.tagOptions.begin(), c.tagOptions.end());
        command.push_back(path.string());
        const auto made = runCommand(command);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const std::string audio = audioChecksum(path);

        SmartPtr<ContentEntryTrack> track = m_app.makeTrack(path);
        ID3Tag reader;
        ASSERT_EQ(reader.readTag(track, false, false), 0);
        EXPECT_STREQ(track->getTitle(), c.title);

        track->setTitle(String("New title"));
        track->setArtist(String("Ärtist"));
        track->setID(sampleTrackID());
        // The second write finds the chunk left by the first, so a chunk appended instead of
        // replaced would show up as a second one below.
        for (int i = 0; i < 2; ++i)
        {
            ID3Tag writer;
            ASSERT_EQ(writer.writeTag(track, true, false, false), 0);
        }
        // One chunk, a FORM size that matches the file, the same audio and no ID3v1 tag.
        const std::string bytes = readFile(path);
        // The FORM size, big-endian at offset 4, leaves out the eight bytes of the name and the
        // size itself. A write that changes the chunk's length has to update it.
        EXPECT_EQ(bytefixtures::readBE32At(bytes, 4), bytes.size() - 8);
        // The first and the last hit agree when there is one chunk. They would also agree with
        // none, but then the title could not be read back below.
        EXPECT_EQ(bytes.find("ID3 "), bytes.rfind("ID3 "));
        EXPECT_NE(bytes.substr(bytes.size() - 128, 3), "TAG");
        EXPECT_EQ(audioChecksum(path), audio);
        SmartPtr<ContentEntryTrack> back = m_app.makeTrack(path);
        ID3Tag again;
        ASSERT_EQ(again.readTag(back, false, false), 0);
        EXPECT_STREQ(back->getTitle(), "New title");
        EXPECT_STREQ(back->getArtist(), "Ärtist");
        EXPECT_TRUE(back->getID() == sampleTrackID());
    }
}
