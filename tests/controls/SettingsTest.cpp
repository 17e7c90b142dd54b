/*
 * Exercises a settings object through changes, modified flags, copies, saves and loads, using real
 * files in a folder made for the test. Reading a key gives the object's own value if it has one
 * and the shared default otherwise, so initSettings must run first. serialize writes when its
 * second argument is true and reads when it is false. The password travels in a separate
 * credentials file. A malformed settings file changes no values and is moved aside. A test that
 * checks messages must create its log collector before the call that produces them.
 */
#include "controls/Settings.h"

#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>

namespace
{

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Collects the log's lines while it is registered.
class LogLines : public LogSink
{
public:
    LogLines() { Log::addCallbackSink(this); }
    // Without this the log would keep a pointer to a destroyed object.
    ~LogLines() { Log::removeCallbackSink(this); }
    // The newline keeps a searched text from matching across two entries.
    void onLog(const LogEntry& entry) override { text += std::string(entry.getLine()) + "\n"; }
    std::string text;
};

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { Settings::initSettings(); }

    // A key that is not found fails the test but does not stop it; the caller goes on with a
    // default-constructed value.
    static Value get(const Settings& settings, const wchar_t* key)
    {
        Value value;
        EXPECT_TRUE(settings.getEntry(String(key), value)) << static_cast<const char*>(String(key));
        return value;
    }

    // A settings file with the given entries under the given root.
    static std::string file(const std::string& entries, const std::string& root = "DisqoraSettings")
    {
        // The root can be varied because the reader accepts any name there, as the test with
        // AnyRoot shows.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + entries + "</" + root + ">\n";
    }

    // Must be declared before m_path, which is built from it: members are initialised in the order
    // of their declaration.
    TempDir m_dir;
    std::string m_path = (m_dir / "Disqora DJ Studio 3 Settings.xml").string();
};

TEST_F(SettingsTest, UndefinedKeysAreRefused)
{
    Settings settings;
    // 7 is a marker that shows whether a refused call wrote to its output.
    Value value(7);
    EXPECT_FALSE(settings.setEntry(L"No.Such.Key", Value(1), true));
    EXPECT_FALSE(settings.getEntry(L"No.Such.Key", value));
    EXPECT_FALSE(settings.getModifiedEntry(L"No.Such.Key", value));
    EXPECT_FALSE(settings.isEntryModified(L"No.Such.Key"));
    EXPECT_FALSE(settings.hasEntry(L"No.Such.Key"));
    EXPECT_EQ(value.getInt(), 7) << "output untouched";
    EXPECT_FALSE(settings.isSettingsModified());
}

// A flag is set when the value really differs and the caller asks for marking. Writing 44100 over
// the default 44100 marks nothing, 48000 does, and 256 over 1792 with marking switched off changes
// the value alone.
TEST_F(SettingsTest, ModifiedFlagsFollowRealChangesOnly)
{
    Settings settings;
    EXPECT_EQ(get(settings, L"Audio.SampleRate").getInt(), 44100);
    EXPECT_FALSE(get(settings, L"Audio.SampleRate").isModified());

    EXPECT_TRUE(settings.setEntry(L"Audio.SampleRate", Value(44100), true));
    EXPECT_FALSE(settings.isEntryModified(L"Audio.SampleRate")) << "same value, nothing marked";
    EXPECT_FALSE(settings.isSettingsModified());

    EXPECT_TRUE(settings.setEntry(L"Audio.SampleRate", Value(48000), true));
    EXPECT_TRUE(settings.isEntryModified(L"Audio.SampleRate"));
    EXPECT_TRUE(settings.isSettingsModified());
    Value value;
    ASSERT_TRUE(settings.getModifiedEntry(L"Audio.SampleRate", value));
    EXPECT_EQ(value.getInt(), 48000);

    // With the flag cleared, getModifiedEntry answers false and leaves the caller's value as it
    // was.
    settings.resetModifiedFlags();
    Value untouched(L"keep");
    EXPECT_FALSE(settings.getModifiedEntry(L"Audio.SampleRate", untouched));
    EXPECT_TRUE(untouched.getString() == L"keep");
    EXPECT_FALSE(settings.isSettingsModified());

    // An unmarked write changes the value and leaves the flag clear.
    EXPECT_TRUE(settings.setEntry(L"Audio.Latency", Value(256), false));
    EXPECT_EQ(get(settings, L"Audio.Latency").getInt(), 256);
    EXPECT_FALSE(settings.isEntryModified(L"Audio.Latency"));
}

TEST_F(SettingsTest, SetModifiedFlagsMarksEveryKeyEvenWithoutOwnValues)
{
    Settings settings;
    // The object holds no values yet, so the keys to mark have to come from the shared
    // definitions.
    settings.setModifiedFlags();
    for (const auto& [key, entry] : Settings::getDefinitions())
        EXPECT_TRUE(settings.isEntryModified(key)) << static_cast<const char*>(key);
    EXPECT_TRUE(settings.isSettingsModified());
}

TEST_F(SettingsTest, CopiesCarryValuesAndFlags)
{
    Settings settings;
    settings.setEntry(L"Proxy.Address", Value(L"proxy.example"), true);
    Settings copy(settings);
    EXPECT_TRUE(get(copy, L"Proxy.Address").getString() == L"proxy.example");
    EXPECT_TRUE(copy.isEntryModified(L"Proxy.Address"));

    Settings other;
    other = settings;
    // Self-assignment must keep the contents. Clearing the target before copying would lose the
    // address checked below.
    other = other;
    EXPECT_TRUE(get(other, L"Proxy.Address").getString() == L"proxy.example");
    EXPECT_TRUE(other.isSettingsModified());
}

TEST_F(SettingsTest, WrittenFileIsValidXmlAndReadsBackEqual)
{
    Settings written;
    // The ampersand and angle brackets have to be escaped in an XML attribute and come back
    // unchanged.
    written.setEntry(L"Browser.Dir.Music", Value(std::vector<String>{L"Root:Music:", L"Root:Mix & <Edits>:"}),
                     true);
    written.setEntry(L"Details.Page.2.Attr", Value(std::vector<int>{1, -2, 3}), true);
    written.setEntry(L"Mixer.CrossfadeTime", Value(4.25f), true);
    // A hex escape runs on for as long as hex digits follow. The t and the blank end it here; a
    // letter from a to f in their place would become part of the escape.
    written.setEntry(L"Recording.Prefix", Value(L"Nacht \x00e9t\x00e9 \"live\""), true);
    written.setEntry(L"View.DeckFocus", Value(false), true);
    written.setEntry(L"Proxy.Port", Value(-8080), true);
    ASSERT_TRUE(written.serialize(m_path, true));

    // Runs only where xmllint is installed. The comparison after reading back checks the contents
    // in any case.
    if (testsupport::haveTool("xmllint"))
    {
        const auto lint = testsupport::runCommand({"xmllint", "--noout", m_path});
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
    }
    const std::string text = readFile(m_path);
    EXPECT_NE(text.find("<DisqoraSettings>"), std::string::npos);
    // Type is the kind of the value, 2 for a float. The number is written with six decimals and a
    // leading blank, which the reader has to accept. 4.25 is exact in binary, so the exact
    // comparison further down holds.
    EXPECT_NE(text.find("Name=\"Mixer.CrossfadeTime\" Type=\"2\" Value=\" 4.250000\""), std::string::npos)
        << text;
    // These keys must not appear in the file. The loop below still finds them equal, because both
    // objects fall back on the same default.
    for (const char* absent :
         {"Audio.Mode", "TimeStretch.Enable", "View.Language", "View.MiniPlayer.AlwaysOnTop",
          "View.FloatingTooltips", "Transport.TL.Continue", "Transport.TL.Ignore"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;

    Settings read;
    ASSERT_TRUE(read.serialize(m_path, false));
    for (const auto& [key, entry] : Settings::getDefinitions())
    {
        Value a;
        Value b;
        written.getEntry(key, a);
        read.getEntry(key, b);
        // An assert, because the contents can be compared only if the kinds agree.
        ASSERT_EQ(a.getKind(), b.getKind()) << static_cast<const char*>(key);
        if (a.holdsText())
            EXPECT_TRUE(a.getString() == b.getString()) << static_cast<const char*>(key);
        else if (a.getKind() == Value::kFloat)
            EXPECT_EQ(a.getFloat(), b.getFloat()) << static_cast<const char*>(key);
        else
            EXPECT_EQ(a.getInt(), b.getInt()) << static_cast<const char*>(key);
    }
}

// Entries are judged one by one, so a bad one is skipped and good ones after it still count. An
// entry needs the element name Entry, a defined key, a type equal to the key's kind, and a value.
TEST_F(SettingsTest, ReadingSkipsEntriesThatDoNotFit)
{
    writeFile(m_path, file("  <Comment Name=\"Audio.Latency\" Type=\"1\" Value=\"64\"/>\n"
                           "  <Entry Name=\"Audio.SampleRate\" Type=\"2\" Value=\"48000\"/>\n"
                           "  <Entry Name=\"View.DeckFocus\" Type=\"0\" Value=\"5\"/>\n"
                           "  <Entry Name=\"Audio.Mode\" Type=\"1\" Value=\"1\"/>\n"
                           "  <Entry Name=\"Gone.Since.Long\" Type=\"1\" Value=\"1\"/>\n"
                           "  <Entry Type=\"1\" Value=\"1\"/>\n"
                           "  <Entry Name=\"Proxy.Port\" Type=\"1\"/>\n"
                           "  <Other/>\n"
                           "  <Entry Name=\"Wavedisplay.WarningClock\" Type=\"1\" Value=\"45\"/>\n"
                           "  <Entry Name=\"Browser.Dir.Music\" Type=\"7\" Value=\"Root:A:;Root:B:\"/>\n",
                           "AnyRoot"));
    Settings settings;
    // Gives the key a value of its own, without a flag and different from the default true. The 5
    // in the file must turn it into true, as a number other than 0 does, and leave the flag clear.
    settings.setEntry(L"View.DeckFocus", Value(false), false);
    LogLines log;
    ASSERT_TRUE(settings.serialize(m_path, false));

    EXPECT_EQ(get(settings, L"Audio.SampleRate").getInt(), 44100) << "wrong type skipped";
    EXPECT_NE(log.text.find("Settings: Audio.SampleRate is stored as type 2 where type 1 is expected; the stored value is ignored."),
              std::string::npos)
        << log.text;
    EXPECT_EQ(get(settings, L"Audio.Latency").getInt(), 1792) << "only Entry elements count";
    // The key belongs to page 5004, which the preferences tree does not list. View.DeckFocus has
    // page 0 and is still read.
    EXPECT_EQ(get(settings, L"Audio.Mode").getInt(), 0) << "key not on a listed page";
    EXPECT_EQ(get(settings, L"Proxy.Port").getInt(), 0) << "no value";
    EXPECT_TRUE(get(settings, L"View.DeckFocus").getBool());
    EXPECT_FALSE(settings.isEntryModified(L"View.DeckFocus")) << "an own value keeps its flag";
    EXPECT_EQ(get(settings, L"Wavedisplay.WarningClock").getInt(), 45);
    EXPECT_EQ(get(settings, L"Browser.Dir.Music").getKind(), Value::kStringList);
    // A string list reads as one text, its parts joined by semicolons.
    EXPECT_TRUE(get(settings, L"Browser.Dir.Music").getString() == L"Root:A:;Root:B:");
    // This cannot come from View.DeckFocus, whose flag is clear: values read for keys that had
    // none of their own count as modifications.
    EXPECT_TRUE(settings.isSettingsModified());

    // The unknown key is gone after the next save.
    ASSERT_TRUE(settings.serialize(m_path, true));
    EXPECT_EQ(readFile(m_path).find("Gone.Since.Long"), std::string::npos);
}

TEST_F(SettingsTest, FileNamesAreTheSettingsFileItself)
{
    // The path is converted to the HFS form that FileName takes here. The file must still appear
    // at the POSIX path, which the direct read below checks.
    const QV::GP::FileName name(QV::GP::FileName::POSIX2HFSPath(m_path));
    Settings written;
    written.setEntry(L"Proxy.Port", Value(3128), true);
    ASSERT_TRUE(written.serialize(name, true));
    EXPECT_NE(readFile(m_path).find("3128"), std::string::npos);
    Settings read;
    ASSERT_TRUE(read.serialize(name, false));
    EXPECT_EQ(get(read, L"Proxy.Port").getInt(), 3128);
}

// A false result does not have to mean damage. A missing file, a root without Entry elements and
// an empty root all give it.
TEST_F(SettingsTest, FilesWithoutEntriesOrMissingChangeNothing)
{
    Settings settings;
    EXPECT_FALSE(settings.serialize(m_path, false)) << "no file";
    writeFile(m_path, file("  <Other/>\n"));
    EXPECT_FALSE(settings.serialize(m_path, false));
    writeFile(m_path, "<?xml version=\"1.0\"?>\n<DisqoraSettings/>\n");
    EXPECT_FALSE(settings.serialize(m_path, false));
    EXPECT_FALSE(settings.isSettingsModified());
    EXPECT_FALSE(std::filesystem::exists(m_path + ".bad")) << "well-formed files stay where they are";
}

TEST_F(SettingsTest, MalformedFileKeepsDefaultsAndIsMovedAside)
{
    // The first entry is complete and the second is cut off, so the text is not well-formed XML.
    // The file is refused as a whole: 48000 is not taken over although its entry could be read.
    const std::string broken =
        file("  <Entry Name=\"Audio.SampleRate\" Type=\"1\" Value=\"48000\"/>\n  <Entry ");
    writeFile(m_path, broken);
    Settings settings;
    settings.setEntry(L"Transport.Pitch.Coarse", Value(3), true);
    LogLines log;
    EXPECT_FALSE(settings.serialize(m_path, false));
    EXPECT_NE(log.text.find("ERROR: Settings: " + m_path + " is not a readable settings file"),
              std::string::npos)
        << log.text;
    EXPECT_EQ(get(settings, L"Audio.SampleRate").getInt(), 44100);
    EXPECT_EQ(get(settings, L"Transport.Pitch.Coarse").getInt(), 3);
    // The file is moved, not copied: its bytes are found under the new name, and the old path is
    // free for the next save.
    EXPECT_EQ(readFile(m_path + ".bad"), broken);
    EXPECT_FALSE(std::filesystem::exists(m_path));

    ASSERT_TRUE(settings.serialize(m_path, true));
    Settings again;
    EXPECT_TRUE(again.serialize(m_path, false));
    EXPECT_TRUE(again.damagedFiles().empty());
    // Neither a save nor a successful read touches the copy that was set aside.
    EXPECT_EQ(readFile(m_path + ".bad"), broken);

    // A second damaged start keeps its copy beside the first one, and names both files.
    writeFile(m_path, "second damage");
    Settings third;
    EXPECT_FALSE(third.serialize(m_path, false));
    EXPECT_EQ(readFile(m_path + ".bad"), broken);
    EXPECT_EQ(readFile(m_path + ".bad2"), "second damage");
    // The name .bad was taken, so the second copy got .bad2 instead of replacing the first. An
    // entry of damagedFiles pairs the original path with the path of its copy.
    ASSERT_EQ(third.damagedFiles().size(), 1u);
    EXPECT_EQ(third.damagedFiles()[0], std::make_pair(m_path, m_path + ".bad2"));
}

// A full disk at the save: the credentials file is written like every other file, so no empty or
// cut file is left for the next start to call unreadable, and an old one stays whole.
TEST_F(SettingsTest, AFullDiskLeavesNoEmptyCredentialsFileAndKeepsTheOldOne)
{
    Settings settings;
    settings.setEntry(Settings::kIcecastPasswordKey, Value(L"first"), true);
    const std::string credentials = Settings::credentialsPath(m_path);
    auto saveOnAFullDisk = [&]
    {
        // Writes beyond a few bytes fail as on a full disk (EFBIG instead of ENOSPC).
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // A write beyond the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error that the save can report.
        const sighandler_t previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = old;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be set again.
        // 16 bytes are fewer than the XML declaration alone, so neither file can be completed.
        tight.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
        const bool saved = settings.serialize(m_path, true);
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The limit and the signal handling apply to the whole process, so both are restored
        // before the check, which may write output of its own.
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(saved);
    };
    saveOnAFullDisk();
    EXPECT_FALSE(std::filesystem::exists(credentials));
    EXPECT_FALSE(std::filesystem::exists(m_path));

    ASSERT_TRUE(settings.serialize(m_path, true));
    const std::string stored = readFile(credentials);
    settings.setEntry(Settings::kIcecastPasswordKey, Value(L"second"), true);
    saveOnAFullDisk();
    // The password in memory is already the second one. The file must still match its earlier
    // bytes, and a new object must read the first password from it.
    EXPECT_EQ(readFile(credentials), stored);
    Settings read;
    EXPECT_TRUE(read.serialize(m_path, false));
    EXPECT_TRUE(read.damagedFiles().empty());
    EXPECT_TRUE(get(read, Settings::kIcecastPasswordKey).getString() == L"first");
    // No temporary of the failed writes is left beside the files.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST_F(SettingsTest, FailedSaveIsReported)
{
    Settings settings;
    LogLines log;
    // A save does not create the missing folder; it fails and logs an error.
    EXPECT_FALSE(settings.serialize((m_dir / "missing folder" / "Settings.xml").string(), true));
    EXPECT_NE(log.text.find("ERROR: Settings: cannot write "), std::string::npos) << log.text;

    // A folder in the credentials file's place: the settings are saved, the save still fails.
    std::filesystem::create_directory(Settings::credentialsPath(m_path));
    settings.setEntry(L"Audio.SampleRate", Value(96000), true);
    // No password was set in this test, yet failing to write the credentials file still makes the
    // whole save report failure.
    EXPECT_FALSE(settings.serialize(m_path, true));
    EXPECT_NE(readFile(m_path).find("96000"), std::string::npos);
}

TEST_F(SettingsTest, PasswordStaysOutOfTheSettingsFile)
{
    // Mixes an accented letter with characters that XML escapes. The searches below use its plain
    // start, so they do not depend on how the rest is encoded.
    const wchar_t* secret = L"s3cr\x00e9t&<pw>";
    Settings settings;
    settings.setEntry(Settings::kIcecastPasswordKey, Value(secret), true);
    // Registered before both the save and the load, so the lines of either would be caught.
    LogLines log;
    ASSERT_TRUE(settings.serialize(m_path, true));
    Settings read;
    ASSERT_TRUE(read.serialize(m_path, false));
    EXPECT_EQ(log.text.find("s3cr"), std::string::npos) << "never logged";

    // Even the name of the key is left out, not just its value.
    EXPECT_EQ(readFile(m_path).find("Password"), std::string::npos);
    EXPECT_EQ(readFile(m_path).find("s3cr"), std::string::npos);
    const std::string credentials = Settings::credentialsPath(m_path);
    struct stat info = {};
    ASSERT_EQ(::stat(credentials.c_str(), &info), 0);
    // 0777 masks out the file type bits. 0600 lets the owner read and write and gives nobody else
    // access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(readFile(credentials).find("Broadcast.IcecastServer.Password"), std::string::npos);
    EXPECT_EQ(readFile(credentials).find("Audio.SampleRate"), std::string::npos);

    EXPECT_TRUE(get(read, Settings::kIcecastPasswordKey).getString() == secret);

    // A wider mode left by someone else is narrowed again on the next save.
    ::chmod(credentials.c_str(), 0644);
    // The mode has to be set on each save, not just when the file is first created.
    ASSERT_TRUE(read.serialize(m_path, true));
    ASSERT_EQ(::stat(credentials.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, PasswordFromAnOlderSettingsFileMovesToTheCredentials)
{
    // The reader still accepts the password from the settings file, here as type 3, which is text.
    // No credentials file exists at this point; the next save creates it and writes the settings
    // file without the password.
    writeFile(m_path,
              file("  <Entry Name=\"Broadcast.IcecastServer.Password\" Type=\"3\" Value=\"old\"/>\n"));
    Settings settings;
    ASSERT_TRUE(settings.serialize(m_path, false));
    EXPECT_TRUE(get(settings, Settings::kIcecastPasswordKey).getString() == L"old");
    ASSERT_TRUE(settings.serialize(m_path, true));
    // The quotes belong to the search, so it matches the whole attribute value and not a longer
    // word that contains it.
    EXPECT_EQ(readFile(m_path).find("\"old\""), std::string::npos);
    EXPECT_NE(readFile(Settings::credentialsPath(m_path)).find("\"old\""), std::string::npos);
}

} // namespace
