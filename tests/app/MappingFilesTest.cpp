// The user's mapping files through a start and a quit of the application: a damaged file loses
// no more than its damage, a refused one is backed up and never written over, and the GUI file
// keeps what it held although no form bound a fader.
#include "app/DisqoraAppMac.h"
#include "engine/EngineControls.h"
#include "engine/logic/ApplicationControls.h"
#include "mapping/ControlAccessor.h"
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"
#include "gp/src/Registry.h"
#include "tests/support/AppSuiteTest.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace
{

namespace fs = std::filesystem;
using A = mapping::ControlAccessor;

// Binary mode hands the bytes back unchanged, so two results can be compared byte for byte. A file
// that cannot be opened gives an empty string, the same as an empty file.
std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& file, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and a
    // start that follows finds the whole text on disk.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Counts the nodes an XPath matches by running xmllint. A file that is absent or not well-formed
// gives -1, so an expected 0 also proves that the file is there and parses.
int xpathCount(const fs::path& file, const std::string& xpath)
{
    const auto run = testsupport::runCommand({"xmllint", "--xpath", "count(" + xpath + ")", file.string()});
    return run.exitCode == 0 ? std::stoi(run.output) : -1;
}

// The backups of one file in the collection's backup folder, with their contents.
std::vector<std::string> backupsOf(const fs::path& folder, const std::string& body)
{
    std::vector<std::string> found;
    std::error_code error;
    // With the error_code overload a folder that does not exist yields an empty range instead of
    // an exception, so "no backup folder" and "no backup of this file" both return an empty list.
    // The rfind from position 0 is a prefix test: whatever follows the body in the backup's name
    // does not matter.
    for (const auto& entry : fs::directory_iterator(folder / "backup", error))
        if (entry.path().filename().string().rfind(body, 0) == 0)
            found.push_back(readAll(entry.path()));
    return found;
}

// Runs one application object through several starts and quits on the same collection folder. The
// tests change the mapping files between a quit and the next start, as the files are read at the
// start and written at the quit.
class MappingFilesTest : public testsupport::AppSuiteTest
{
protected:
    static void SetUpTestSuite()
    {
        AppSuiteTest::SetUpTestSuite();
        // The messages shown reach the log.
        QV::GP::Registry::set("Log.Verbosity", 3, QV::GP::Registry::eSetUser);
    }
    // Also ends the application when a failed assertion leaves a test early. After a test that ran
    // through, this is a second stop in a row.
    void TearDown() override { quit(); }

    void start()
    {
        ASSERT_TRUE(m_app.start());
        // Kept in a member because the tests read and edit the folder's files after quit().
        m_folder = m_app->getCollectionDir().getSystemPath(false);
    }
    void quit() { m_app.stop(); }
    Control* control(unsigned id) { return m_app->getControlManager()->getControlByID(id); }

    testsupport::AppRun<> m_app;
    fs::path m_folder;
};

// A first session writes sound keyboard and MIDI files. Each round then puts the sound texts back,
// applies its damage, starts, checks the log and what was loaded, quits, and checks what the quit
// left on disk.
TEST_F(MappingFilesTest, DamagedFilesLoseOnlyTheirDamageAndRefusedOnesAreNeverWrittenOver)
{
    const std::string keys = "DSQ3Keyboard.qks";
    const std::string midi = "DSQ3Midi.qks";
    const std::string gui = "DSQ3Gui.qks";
    const std::string badEntry = "<ACCESSOR ID=\"102\" TYPE=\"4\" CHANNEL=\"9\"/>";
    // Each round damages at most one file of each kind and runs one start and one quit.
    struct Case
    {
        int round;
        const char* what;
        std::string file;
        // Takes the sound text of the file and returns the text to put in its place.
        std::function<std::string(const std::string&)> damage;
        // True when the whole file is turned down: the user gets a message, the file stays as it
        // was and one backup appears. False when the file is read, less its bad entries, and
        // written again at the quit without a backup.
        bool refused;
        // Accessors the manager holds after the start (keyboard and MIDI), or GUI entries of the
        // file that are written again (the main window's faders are written beside them).
        int loaded;
    };
    const Case cases[] = {
        {0, "a keyboard file with a deck out of range between two good entries", keys,
         [&](const std::string& text)
         {
             // Searching from one past the first match finds the second entry, and the bad one
             // goes in front of it. The file then reads good, bad, good, and the 2 loaded show
             // that reading goes on after the bad entry.
             const size_t second = text.find("<ACCESSOR", text.find("<ACCESSOR") + 1);
             return text.substr(0, second) + badEntry + text.substr(second);
         },
         false, 2},
        {0, "a truncated MIDI file", midi,
         [](const std::string& text) { return text.substr(0, text.size() / 2); }, true, 0},
        {0, "a GUI file under an unknown root", gui,
         [](const std::string&)
         { return std::string("<MAPPING VERSION=\"6\"><ACCESSOR ID=\"102\" RESOLUTION=\"0\"/></MAPPING>"); },
         true, 0},
        {1, "a MIDI file with a value in words", midi,
         [&](const std::string& text)
         {
             const std::string seven = "CONTROLLER=\"7\"";
             std::string damaged = text;
             // This value comes from the DeckVolume accessor made below with 7 as its last
             // argument. If the text were not found, replace would throw std::out_of_range, so the
             // case cannot pass on an undamaged file. Of the two MIDI entries one remains.
             return damaged.replace(damaged.find(seven), seven.size(), "CONTROLLER=\"seven\"");
         },
         false, 1},
        {1, "a sound GUI file, its entries kept beside the main window's faders", gui,
         [](const std::string& text) { return text; }, false, 2},
    };
    // The user's mapping, as a previous session wrote it: the default keys of the first start
    // taken off, two keys of the user's own put on.
    start();
    mapping::keyboard::ControlAccessorManagerKeyboard* keyboard = m_app->getControlAccessorManagerKeyboard();
    // Always deletes index 0 and asks for the count again, so no index goes stale as the list
    // shrinks. The default keys have to go, or the file would hold more than the two entries the
    // cases count on.
    while (keyboard->getAccessors(0) > 0)
        keyboard->deleteAccessor(0, 0);
    keyboard->createAccessor(0, control(engine::DeckPlayPause), A::eAccessToggle, 0, 'P', 0);
    keyboard->createAccessor(0, control(engine::DeckVolume), A::eAccessIncrement, 1, 'V', 0);
    m_app->getControlAccessorManagerMidi()->createAccessor(0, control(engine::DeckPlayPause),
                                                           A::eAccessToggle, 0, 0, -1, 256 + 36);
    m_app->getControlAccessorManagerMidi()->createAccessor(0, control(engine::DeckVolume), A::eAccessDirect,
                                                           0, 1, -1, 7);
    quit();
    // Read only after the quit, which is what stores the accessors. The GUI text is written by
    // hand, with two entries whose IDs and resolutions are looked up again at the end.
    const std::map<std::string, std::string> written = {
        {keys, readAll(m_folder / keys)},
        {midi, readAll(m_folder / midi)},
        {gui, "<QKS_GUI VERSION=\"6\"><HEAD COMPANY=\"x\" PROGRAM=\"y\"/><ACCESSOR ID=\"102\" "
              "RESOLUTION=\"0\"/><ACCESSOR ID=\"103\" RESOLUTION=\"4\"/></QKS_GUI>"},
    };
    for (int round = 0; round < 2; ++round)
    {
        // All three files are restored, not just the damaged ones: the MIDI file refused in round
        // 0 is still truncated on disk when round 1 begins. The backups go too, so that each round
        // sees only its own.
        for (const auto& [name, text] : written)
            writeAll(m_folder / name, text);
        fs::remove_all(m_folder / "backup");
        std::map<std::string, std::string> damaged;
        for (const Case& c : cases)
            if (c.round == round)
            {
                // Kept to compare with the file and its backup after the quit.
                damaged[c.file] = c.damage(written.at(c.file));
                writeAll(m_folder / c.file, damaged[c.file]);
            }

        // Must exist before the start, since the lines about the mapping files are logged while
        // they are read.
        LogLines log;
        start();
        for (const Case& c : cases)
        {
            if (c.round != round)
                continue;
            SCOPED_TRACE(c.what);
            bool named = false;
            for (const std::string& line : log.m_lines)
                named |= line.find(c.file) != std::string::npos;
            // Keyboard and MIDI cases are all damaged, so their file must be named. The GUI file
            // must be named in round 0, where it is refused, and must not be in round 1, where it
            // is sound.
            EXPECT_EQ(named, c.file != gui || c.refused) << "each dropped entry or refused file is logged";
            bool told = false;
            // Both texts must stand on the same line, so a file named elsewhere in the log does
            // not count as told to the user.
            for (const std::string& line : log.m_lines)
                told |= line.find("Message: The mapping files ") != std::string::npos && line.find(c.file) != std::string::npos;
            EXPECT_EQ(told, c.refused) << "the user is told of each refused file, and of no other";
            if (c.file == keys)
                EXPECT_EQ(m_app->getControlAccessorManagerKeyboard()->getAccessors(0), c.loaded);
            if (c.file == midi)
                EXPECT_EQ(m_app->getControlAccessorManagerMidi()->getAccessors(0), c.loaded);
        }
        quit();

        for (const Case& c : cases)
        {
            if (c.round != round)
                continue;
            SCOPED_TRACE(c.what);
            const fs::path file = m_folder / c.file;
            // Drops the four characters of ".qks": "DSQ3Midi.qks" becomes "DSQ3Midi", the prefix
            // the backups are looked up by.
            const std::string body = c.file.substr(0, c.file.size() - 4);
            if (c.refused)
            {
                EXPECT_EQ(readAll(file), damaged[c.file]) << "a refused file is not written over";
                // Comparing with a list of one demands exactly one backup, holding the refused
                // bytes.
                EXPECT_EQ(backupsOf(m_folder, body), std::vector<std::string>{damaged[c.file]})
                    << "and kept as a backup";
            }
            else
            {
                EXPECT_TRUE(backupsOf(m_folder, body).empty());
                // The GUI file must hold more than its own 2 entries, as the main window's faders
                // join them. The other files must hold exactly what was loaded, so a dropped entry
                // is not written back.
                if (c.file == gui)
                    EXPECT_GT(xpathCount(file, "//ACCESSOR"), c.loaded) << "no fader of the main window\n" << readAll(file);
                else
                    EXPECT_EQ(xpathCount(file, "//ACCESSOR"), c.loaded) << readAll(file);
            }
            if (c.file == gui && !c.refused)
            {
                // The total alone could hide a lost entry behind the added faders, so each
                // original is looked up by ID and resolution and must occur once.
                EXPECT_EQ(xpathCount(file, "/QKS_GUI/ACCESSOR[@ID=102][@RESOLUTION=0]"), 1);
                EXPECT_EQ(xpathCount(file, "/QKS_GUI/ACCESSOR[@ID=103][@RESOLUTION=4]"), 1);
            }
        }
    }
}

// A first start has the default keys and stores them; a start that finds a keyboard file, even
// one without a key, keeps what the file says.
TEST_F(MappingFilesTest, AFirstStartHasTheDefaultKeysAndAUsersFileIsNeverReplaced)
{
    const fs::path keys = "DSQ3Keyboard.qks";
    start();
    quit();
    // The first run makes the folder known. Without the keyboard file the next start is a first
    // one as far as the keys go.
    fs::remove(m_folder / keys);
    start();
    mapping::keyboard::ControlAccessorManagerKeyboard* keyboard = m_app->getControlAccessorManagerKeyboard();
    // What a DJ presses (no modifier), the control it drives on which deck and how.
    struct Key
    {
        int key;
        unsigned control;
        int deck;
        A::eAccessType type;
    };
    // Decks count from 0, so key '4' loads deck index 3. This is a selection of the default keys;
    // their full number is taken from the manager further down.
    const Key expected[] = {
        {'1', engine::AppDeckLoadSelected, 0, A::eAccessTrigger}, {'4', engine::AppDeckLoadSelected, 3, A::eAccessTrigger},
        {'Q', engine::DeckPlayPause, 0, A::eAccessToggle},        {'W', engine::DeckPlayPause, 1, A::eAccessToggle},
        {'R', engine::DeckPlayPause, 3, A::eAccessToggle},        {'A', engine::AppDeckCuePause, 0, A::eAccessHold},
        {'F', engine::AppDeckCuePause, 3, A::eAccessHold},        {'Z', engine::DeckTempoSync, 0, A::eAccessToggle},
        {'V', engine::DeckTempoSync, 3, A::eAccessToggle},        {129, 3200, 0, A::eAccessDecrement},
        {130, 3200, 0, A::eAccessIncrement},                      {25, 3201, 0, A::eAccessIncrement},
        {131, engine::XFader, 0, A::eAccessDecrement},            {132, engine::XFader, 0, A::eAccessIncrement},
        {172, engine::AppAudioRecorderOn, 0, A::eAccessToggle},
    };
    for (const Key& k : expected)
    {
        SCOPED_TRACE(k.key);
        // Every accessor is looked at, without stopping at the first match, so a key bound twice
        // fails just as a missing one does.
        int found = 0;
        for (int i = 0; i < keyboard->getAccessors(0); ++i)
        {
            mapping::keyboard::ControlAccessorKeyboard* accessor = keyboard->getKeyAccessor(0, i);
            if (!accessor->isKey(k.key, 0))
                continue;
            ++found;
            EXPECT_EQ(accessor->getControl()->getID(), k.control);
            EXPECT_EQ(accessor->getChannel(), k.deck);
            EXPECT_EQ(accessor->getAccessType(), k.type);
        }
        EXPECT_EQ(found, 1);
    }
    // Taken before the quit, to be compared with the entries stored and with those the next start
    // loads.
    const int defaults = keyboard->getAccessors(0);
    quit();
    EXPECT_EQ(xpathCount(m_folder / keys, "//ACCESSOR"), defaults);

    // The user takes every key off: the next start finds the file and adds none.
    start();
    // Asked for again after the restart; the pointer from the earlier run is not used across it.
    keyboard = m_app->getControlAccessorManagerKeyboard();
    // An equal count shows that the defaults were not added a second time to those read from the
    // file.
    EXPECT_EQ(keyboard->getAccessors(0), defaults);
    while (keyboard->getAccessors(0) > 0)
        keyboard->deleteAccessor(0, 0);
    quit();
    start();
    // A file without entries must count as the user's choice, unlike the absent file above, which
    // brought the defaults.
    EXPECT_EQ(m_app->getControlAccessorManagerKeyboard()->getAccessors(0), 0);
    quit();
    EXPECT_EQ(xpathCount(m_folder / keys, "//ACCESSOR"), 0);
}

} // namespace
