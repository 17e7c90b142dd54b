// The MIDI mapping file: written, checked by xmllint, read back equal; old, broken and hostile
// files refused with a log line while the mapping stays.
#include "MidiFixture.h"

#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace miditest;
using A = ControlAccessor;
using M = ControlAccessorMidi;

namespace
{

// Writes mapping files through the MIDI manager or by hand, reads them back and compares the
// accessors page by page with what is expected. The files live in the fixture's temporary folder,
// and name() turns a plain file name into the path form the manager takes. A round trip runs
// fill(), describe(), writeConfig(), a fresh manager, readConfig() and describe() again. Tests of
// refused or partly bad files first put known accessors in the manager: a refused read must leave
// them, a successful one must replace them. File types are set up after the base fixture and torn
// down after it.
class MidiFileTest : public MidiTest
{
protected:
    void SetUp() override
    {
        MidiTest::SetUp();
        QV::GP::FileTypeManager::init();
    }
    void TearDown() override
    {
        MidiTest::TearDown();
        QV::GP::FileTypeManager::deInit();
    }
    // The path uses colons as separators, so a colon inside the argument descends a folder:
    // "missing:DSQ3Midi.qks" names a file in the subfolder "missing".
    QV::GP::FileName name(const std::string& file) const
    {
        return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":" + file);
    }
    QV::GP::FileName writeText(const std::string& file, const std::string& text)
    {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the name is returned to a reader.
        std::ofstream(m_dir / file) << text;
        return name(file);
    }
    // Page 1: a fader and a lamp; page 3: an encoder and a repeating increment.
    void fill()
    {
        ControlAccessorMidi* fader = add(0, kVolume, A::eAccessDirect, M::eModeAbsolute, 3, 7, -1);
        fader->setSoftTakeOver(true);
        fader->setInvert(true);
        // A quarter and a half are exact in binary and whole as percentages, so rounding on the
        // way through the file cannot upset the comparison.
        fader->setSensitivity(0.25f);
        fader->setAcceleration(0.5f);
        fader->setResolution(64);
        ControlAccessorMidi* lamp = add(0, kPlay, A::eAccessOutput, M::eModeLED, 0, 256 + 36, 2);
        lamp->setOnValue(100);
        lamp->setOffValue(5);
        // Page indexes 1 and 3 stay empty. A writer or reader that skipped empty pages would bring
        // this entry back on the wrong page.
        add(2, kTempo, A::eAccessDirect, M::eModeTwosComplement, -1, 512, 1);
        ControlAccessorMidi* step = add(2, kLoopSize, A::eAccessIncrement, M::eModeButton, 9, 256 + 60, 3);
        step->setRepeat(true);
        // The negative value checks that the sign survives the file.
        step->setResolution(-64);
    }
    // Every persisted field of every accessor, page by page.
    std::string describe()
    {
        std::ostringstream out;
        for (int page = 0; page < 4; ++page)
        {
            // The page number is printed for empty pages too, so an entry that lands on another
            // page changes the text even if its fields are right.
            out << "page " << page << ":";
            for (int i = 0; i < m_midi->getAccessors(page); ++i)
            {
                ControlAccessorMidi* a = m_midi->getMidiAccessor(page, i);
                out << " [" << a->getControl()->getID() << " " << a->getAccessType() << " " << a->getChannel()
                    << " " << a->getRepeat() << " " << a->getResolution() << " " << a->getMode() << " "
                    << a->getMidiChannel() << " " << a->getController() << " " << a->getInvert() << " "
                    << a->getSoftTakeOver() << " " << a->getAcceleration() << " " << a->getSensitivity()
                    << " " << a->getOnValue() << " " << a->getOffValue() << "]";
            }
            out << "\n";
        }
        return out.str();
    }
    // Returns an empty string if the file cannot be opened, so a missing result fails the
    // comparison that follows.
    std::string fileText(const std::string& file)
    {
        std::ifstream in(m_dir / file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::TempDir m_dir;
};

TEST_F(MidiFileTest, AWrittenMappingPassesXmllintAndReadsBackEqual)
{
    fill();
    const std::string before = describe();
    ASSERT_TRUE(m_midi->writeConfig(name("DSQ3Midi.qks"), String("Disqora Test")));
    const std::string path = (m_dir / "DSQ3Midi.qks").string();
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    // std::system() returns only a status, so the count goes through a side file, of which the
    // first character is compared. The path matches only a QKS root of version 6, and the count of
    // 4 includes the two empty pages.
    const std::string count = "xmllint --xpath 'count(/QKS[@VERSION=6]/PAGE)' " + path + " > " + path + ".n";
    ASSERT_EQ(std::system(count.c_str()), 0);
    EXPECT_EQ(fileText("DSQ3Midi.qks.n").substr(0, 1), "4");
    const std::string text = fileText("DSQ3Midi.qks");
    EXPECT_NE(text.find("PROGRAM=\"Disqora Test\""), std::string::npos);

    // A fresh manager starts without the accessors of fill(), so an equal description can only
    // come from the file.
    m_midi = std::make_unique<ControlAccessorManagerMidi>();
    ASSERT_TRUE(m_midi->readConfig(name("DSQ3Midi.qks")));
    EXPECT_EQ(describe(), before);
    // describe() already compares the repeat flag. This checks in addition that isRepeatAccessor()
    // holds for the newly read object, the second entry of page index 2.
    EXPECT_TRUE(mapping::ControlAccessorManager::isRepeatAccessor(m_midi->getMidiAccessor(2, 1)));

    // Attributes are written only where they mean something.
    EXPECT_EQ(
        std::system(
            ("xmllint --xpath 'count(//ACCESSOR[@AUTO_REPEAT])' " + path + " > " + path + ".n").c_str()),
        0);
    EXPECT_EQ(fileText("DSQ3Midi.qks.n").substr(0, 1), "1");
    EXPECT_EQ(std::system(
                  ("xmllint --xpath 'count(//ACCESSOR[@RESOLUTION])' " + path + " > " + path + ".n").c_str()),
              0);
    EXPECT_EQ(fileText("DSQ3Midi.qks.n").substr(0, 1), "3");
}

TEST_F(MidiFileTest, ReadCasesOfVersionsPagesAndTheCatalogue)
{
    const std::string head = "<HEAD COMPANY=\"x\" PROGRAM=\"y\"/>";
    // Controller 292 is 256 + 36, so note 36; MIDI channel -1 accepts any channel, and the
    // accessor's own CHANNEL 1 is deck B.
    const std::string play =
        "<ACCESSOR ID=\"100\" TYPE=\"3\" CHANNEL=\"1\"><MIDI CONTROLLER=\"292\" CHANNEL=\"-1\" "
        "MODE=\"0\" INVERT=\"0\"/></ACCESSOR>";
    struct Case
    {
        const char* what;
        std::string text;
        bool read;
        std::vector<int> counts; // per page after reading
    };
    const Case cases[] = {
        {"version 5 is refused and the pages kept",
         "<QKS VERSION=\"5\">" + head + "<PAGE>" + play + "</PAGE></QKS>",
         false,
         {1, 0, 0, 1}},
        {"no version is refused", "<QKS>" + head + "<PAGE/></QKS>", false, {1, 0, 0, 1}},
        {"version 7 is read",
         "<QKS VERSION=\"7\">" + head + "<PAGE>" + play + "</PAGE></QKS>",
         true,
         {1, 0, 0, 0}},
        {"an empty page still moves the next one",
         "<QKS VERSION=\"6\">" + head + "<PAGE/><PAGE>" + play + "</PAGE></QKS>",
         true,
         {0, 1, 0, 0}},
        {"pages beyond the fourth are dropped",
         "<QKS VERSION=\"6\"><PAGE/><PAGE/><PAGE/><PAGE/><PAGE>" + play + "</PAGE></QKS>",
         true,
         {0, 0, 0, 0}},
        {"uncatalogued, unknown and typeless entries are dropped",
         "<QKS VERSION=\"6\"><PAGE><ACCESSOR ID=\"31\" TYPE=\"4\"/><ACCESSOR ID=\"77777\" TYPE=\"4\"/>"
         "<ACCESSOR ID=\"102\"/>" +
             play + "</PAGE></QKS>",
         true,
         {1, 0, 0, 0}},
        {"the GUI file is a valid empty mapping",
         "<QKS_GUI VERSION=\"6\">" + head + "<ACCESSOR ID=\"102\" RESOLUTION=\"2\"/></QKS_GUI>",
         true,
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        m_midi = std::make_unique<ControlAccessorManagerMidi>();
        // These two accessors give the counts {1, 0, 0, 1}, which a refused file must leave
        // unchanged. After a successful read the last count is 0, which shows that pages the file
        // does not mention are emptied as well.
        add(0, kPlay, A::eAccessHold, M::eModeButton, -1, 300);
        add(3, kPlay, A::eAccessHold, M::eModeButton, -1, 301);
        EXPECT_EQ(m_midi->readConfig(writeText("case.qks", c.text)), c.read) << c.what;
        std::vector<int> counts;
        for (int page = 0; page < 4; ++page)
            counts.push_back(m_midi->getAccessors(page));
        EXPECT_EQ(counts, c.counts) << c.what;
    }
    // The read accessor took its type, channel and MIDI child from the file.
    m_midi = std::make_unique<ControlAccessorManagerMidi>();
    ASSERT_TRUE(
        m_midi->readConfig(writeText("one.qks", "<QKS VERSION=\"6\"><PAGE>" + play + "</PAGE></QKS>")));
    ControlAccessorMidi* read = m_midi->getMidiAccessor(0, 0);
    EXPECT_EQ(read->getAccessType(), A::eAccessToggle);
    EXPECT_EQ(read->getChannel(), 1);
    EXPECT_EQ(read->getController(), 292);
    // The entry has neither a RESOLUTION nor an AUTO_REPEAT attribute, so 0 and false are what a
    // reader gets when they are absent.
    EXPECT_EQ(read->getResolution(), 0);
    EXPECT_FALSE(read->getRepeat());
    // 0x95 is a note-on on the sixth MIDI channel, accepted because the entry takes any channel.
    // Note 36 matches controller 292, and the toggle moves deck B from 0 to 1.
    EXPECT_TRUE(send(0x95, 36, 127));
    EXPECT_EQ(value(kPlay, 1), 1);
}

TEST_F(MidiFileTest, BrokenAndHostileFilesAreRefusedWithALogLineAndTheMappingStays)
{
    const std::string good =
        "<ACCESSOR ID=\"100\" TYPE=\"3\" CHANNEL=\"0\"><MIDI CONTROLLER=\"292\" CHANNEL=\"-1\" "
        "MODE=\"0\" INVERT=\"0\"/></ACCESSOR>";
    const std::pair<const char*, std::string> cases[] = {
        {"missing", ""},
        {"cut short", "<QKS VERSION=\"6\"><PAGE>" + good},
        {"not XML", "\x01\x02 hello"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE QKS [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<QKS VERSION=\"6\"><PAGE><ACCESSOR ID=\"&x;\" TYPE=\"3\"/></PAGE></QKS>"},
        {"a version in words", "<QKS VERSION=\"six\"><PAGE/></QKS>"},
    };
    for (const auto& [what, text] : cases)
    {
        m_midi = std::make_unique<ControlAccessorManagerMidi>();
        add(1, kVolume, A::eAccessDirect, M::eModeAbsolute, -1, 7)->setRepeat(false);
        // The repeating accessor is kept by pointer. After a refused read the same object must
        // still be in its place and still count as repeating, so an equal copy built anew would
        // not pass.
        ControlAccessorMidi* kept = add(1, kLoopSize, A::eAccessIncrement, M::eModeButton, -1, 8);
        kept->setRepeat(true);
        // The "missing" case writes nothing and only names a file that is not there, which is why
        // its text is empty.
        const QV::GP::FileName file =
            std::string(what) == "missing" ? name("nowhere.qks") : writeText("bad.qks", text);
        LogLines log;
        EXPECT_FALSE(m_midi->readConfig(file)) << what;
        EXPECT_EQ(m_midi->getAccessors(1), 2) << what;
        EXPECT_EQ(m_midi->getMidiAccessor(1, 1), kept) << what;
        EXPECT_TRUE(mapping::ControlAccessorManager::isRepeatAccessor(kept)) << what;
        bool named = false;
        // Both parts must stand in one line: a message about a mapping file that does not name the
        // file is not enough.
        for (const std::string& line : log.m_lines)
            named |= line.find("Mapping file") != std::string::npos && line.find(".qks") != std::string::npos;
        EXPECT_TRUE(named) << what;
    }
}

// One bad entry costs that entry alone: the entries around it load and the log names it.
TEST_F(MidiFileTest, ABadEntryIsLeftOutWithALogLineAndTheOthersLoad)
{
    // The bad entry is placed between these two. Because the second one differs in control, deck
    // and mode, a reader that stopped at the bad entry or mixed up its fields would give another
    // description.
    const std::string before =
        "<ACCESSOR ID=\"100\" TYPE=\"3\" CHANNEL=\"0\"><MIDI CONTROLLER=\"292\" CHANNEL=\"-1\" "
        "MODE=\"0\" INVERT=\"0\"/></ACCESSOR>";
    const std::string after =
        "<ACCESSOR ID=\"102\" TYPE=\"4\" CHANNEL=\"2\"><MIDI CONTROLLER=\"7\" CHANNEL=\"3\" "
        "MODE=\"1\" SENSITIVITY=\"40\"/></ACCESSOR>";
    // Several values sit just past a limit: decks run from 0 to 3, so 4 is refused, and MIDI
    // channels from 0 to 15, so 16 is.
    const std::pair<const char*, std::string> cases[] = {
        {"an id in words", "<ACCESSOR ID=\"play\" TYPE=\"3\"/>"},
        {"an id beyond 32 bits", "<ACCESSOR ID=\"99999999999\" TYPE=\"3\"/>"},
        {"a negative id", "<ACCESSOR ID=\"-5\" TYPE=\"3\"/>"},
        {"an unknown type", "<ACCESSOR ID=\"100\" TYPE=\"99\"/>"},
        {"a deck beyond D", "<ACCESSOR ID=\"100\" TYPE=\"3\" CHANNEL=\"4\"/>"},
        {"a MIDI channel beyond 16",
         "<ACCESSOR ID=\"100\" TYPE=\"3\"><MIDI CONTROLLER=\"7\" CHANNEL=\"16\"/></ACCESSOR>"},
        {"an unknown mode", "<ACCESSOR ID=\"100\" TYPE=\"3\"><MIDI CONTROLLER=\"7\" MODE=\"2\"/></ACCESSOR>"},
        {"a controller beyond the pitch bend",
         "<ACCESSOR ID=\"100\" TYPE=\"3\"><MIDI CONTROLLER=\"70000\"/></ACCESSOR>"},
        {"a sensitivity of 5000 percent", "<ACCESSOR ID=\"102\" TYPE=\"4\"><MIDI CONTROLLER=\"7\" MODE=\"1\" "
                                          "SENSITIVITY=\"5000\"/></ACCESSOR>"},
        {"a resolution in words", "<ACCESSOR ID=\"102\" TYPE=\"4\" RESOLUTION=\"fine\"/>"},
        {"a control this version does not have", "<ACCESSOR ID=\"77777\" TYPE=\"4\"/>"},
        {"a control not offered for mapping", "<ACCESSOR ID=\"31\" TYPE=\"4\"/>"},
    };
    // The reference is the same file without the bad entry, so each case below must end exactly as
    // if that entry had not been there.
    m_midi = std::make_unique<ControlAccessorManagerMidi>();
    ASSERT_TRUE(m_midi->readConfig(
        writeText("clean.qks", "<QKS VERSION=\"6\"><PAGE/><PAGE>" + before + after + "</PAGE></QKS>")));
    const std::string clean = describe();
    ASSERT_EQ(m_midi->getAccessors(1), 2);
    for (const auto& [what, bad] : cases)
    {
        m_midi = std::make_unique<ControlAccessorManagerMidi>();
        // The reference has nothing on page index 3, so this accessor must be gone after the read;
        // leaving out one entry does not turn the load into a merge with the old mapping.
        add(3, kPlay, A::eAccessHold, M::eModeButton, -1, 300);
        LogLines log;
        ASSERT_TRUE(m_midi->readConfig(writeText("one-bad.qks", "<QKS VERSION=\"6\"><PAGE/><PAGE>" + before +
                                                                    bad + after + "</PAGE></QKS>")))
            << what;
        EXPECT_EQ(describe(), clean) << what;
        // The log counts from one: page index 1 is page 2, and the bad entry is the second of
        // three. Exactly one line may name it.
        int named = 0;
        for (const std::string& line : log.m_lines)
            named += line.find("one-bad.qks") != std::string::npos &&
                     line.find("page 2, entry 2") != std::string::npos;
        EXPECT_EQ(named, 1) << what;
    }

    // Past the page limit the rest of the page is left out in one log line; the next page loads.
    std::string many;
    // The entries are identical, and duplicates are not merged: the page fills up to the limit,
    // and the three beyond it give the "3 entries" in the log.
    for (int i = 0; i < ControlAccessorManagerInput::kMaxFileAccessorsPerPage + 3; ++i)
        many += before;
    LogLines log;
    m_midi = std::make_unique<ControlAccessorManagerMidi>();
    ASSERT_TRUE(m_midi->readConfig(writeText("many.qks", "<QKS VERSION=\"6\"><PAGE>" + many +
                                                             "</PAGE><PAGE>" + after + "</PAGE></QKS>")));
    EXPECT_EQ(m_midi->getAccessors(0), ControlAccessorManagerInput::kMaxFileAccessorsPerPage);
    EXPECT_EQ(m_midi->getAccessors(1), 1);
    ASSERT_EQ(log.m_lines.size(), 1u);
    EXPECT_NE(log.m_lines[0].find("3 entries"), std::string::npos) << log.m_lines[0];
}

TEST_F(MidiFileTest, AWriteReplacesTheFileWholeAndAFailedOneIsReported)
{
    fill();
    ASSERT_TRUE(m_midi->writeConfig(name("DSQ3Midi.qks"), String("Disqora Test")));
    // Page index 0 loses its two entries, so the second mapping is smaller than the first. If the
    // new file were merged with the old one, those entries would come back on reading.
    m_midi->resetPage(0);
    ASSERT_TRUE(m_midi->writeConfig(name("DSQ3Midi.qks"), String("Disqora Test")));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no temporary file left beside it";
    m_midi = std::make_unique<ControlAccessorManagerMidi>();
    ASSERT_TRUE(m_midi->readConfig(name("DSQ3Midi.qks")));
    EXPECT_EQ(m_midi->getAccessors(0), 0);
    EXPECT_EQ(m_midi->getAccessors(2), 2);

    LogLines log;
    // The folder "missing" does not exist in the temporary folder, so the file cannot be created
    // there; the caller gets false and the log at least one line.
    EXPECT_FALSE(m_midi->writeConfig(name("missing:DSQ3Midi.qks"), String("Disqora Test")));
    EXPECT_FALSE(log.m_lines.empty());
}

} // namespace
