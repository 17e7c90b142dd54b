/*
 * Checks the table of setting definitions that all settings objects share: the default value of a
 * key, its kind and page, and the text that lays out the preferences tree. initSettings fills this
 * static table and has to run first, which the fixture does before each test; repeated calls add
 * nothing. Defaults are compared by kind as well as content, both straight from a new object and
 * after a trip through a file.
 */
#include "controls/Settings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class SettingsKeyTableTest : public ::testing::Test
{
protected:
    void SetUp() override { Settings::initSettings(); }
};

bool startsWith(const String& text, const wchar_t* prefix)
{
    return text.find(String(prefix)) == 0;
}

// Kinds are compared first because a bool also ends up in the getInt comparison, where false and 0
// could pass as equal. Floats are compared exactly, so a float default has to survive being
// written as text.
bool sameValue(const Value& a, const Value& b)
{
    if (a.getKind() != b.getKind())
        return false;
    if (a.holdsText())
        return a.getString() == b.getString();
    if (a.getKind() == Value::kFloat)
        return a.getFloat() == b.getFloat();
    return a.getInt() == b.getInt();
}

TEST_F(SettingsKeyTableTest, EveryKeyHasADefaultOfItsDeclaredKindThatSurvivesTheFile)
{
    testsupport::TempDir folder;
    const std::string path = (folder / "settings.xml").string();
    Settings written;
    written.setModifiedFlags(); // every key goes to the file
    ASSERT_TRUE(written.serialize(path, true));
    Settings read;
    ASSERT_TRUE(read.serialize(path, false));

    // Has no values of its own, so getEntry answers from the definitions and reports the value as
    // unmodified.
    const Settings fresh;
    for (const auto& [key, entry] : Settings::getDefinitions())
    {
        const char* name = static_cast<const char*>(key);
        Value value;
        ASSERT_TRUE(fresh.getEntry(key, value)) << name;
        EXPECT_TRUE(sameValue(value, entry.m_default)) << name;
        EXPECT_FALSE(value.isModified()) << name;
        ASSERT_TRUE(read.getEntry(key, value)) << name;
        EXPECT_TRUE(sameValue(value, entry.m_default)) << name << " read back as kind " << value.getKind();
    }
}

TEST_F(SettingsKeyTableTest, DefaultsAndPages)
{
    // A key can name a page that the tree does not list: Audio.Mode has 5004, which the next test
    // expects to be unused. The two Monitor.Left keys differ just in the TL part and are separate
    // entries, with defaults 4 and -1.
    struct Case
    {
        const wchar_t* key;
        int page;
        Value expected;
    } cases[] = {
        {L"Audio.SampleRate", 5000, Value(44100)},
        {L"Audio.Latency", 5000, Value(1792)},
        {L"Audio.Mode", 5004, Value(0)},
        {L"Browser.BPMRange.Min", 5095, Value(70.0f)},
        {L"Browser.BPMRange.Max", 5095, Value(190.0f)},
        {L"Browser.List.Normal", 0, Value(L"0")},
        {L"Broadcast.IcecastMetadata.Genre", 5047, Value(L"Mixed Styles")},
        {L"Broadcast.IcecastServer.Bitrate", 5046, Value(128000)},
        {L"Routing.TL.Out.Internal.Monitor.Left", 5052, Value(4)},
        {L"Routing.Out.Internal.Monitor.Left", 5052, Value(-1)},
        {L"Routing.TL.Input.Channel.C.Right", 5057, Value(5)},
        {L"Routing.Mixer.External", 5052, Value(false)},
        {L"View.DeckFocus", 0, Value(true)},
        {L"View.Window.Size.X", 0, Value(640)},
        {L"Misc.Fullscreen.Mode", 5054, Value(255)},
        {L"Recording.Source", 5071, Value(-1)},
        {L"Mixer.CrossfadeTime", 5066, Value(3.0f)},
        {L"Transport.Pitch.Fine", 0, Value(8.0f)},
        {L"Details.Page.4.Attr", 0, Value(std::vector<int>{})},
        {L"View.ScreenSet.9", 0, Value(std::vector<String>{})},
        {L"Browser.Dir.Music", 5044, Value(std::vector<String>{})},
    };
    const auto& definitions = Settings::getDefinitions();
    for (const Case& c : cases)
    {
        const char* name = static_cast<const char*>(String(c.key));
        auto found = definitions.find(String(c.key));
        ASSERT_NE(found, definitions.end()) << name;
        EXPECT_EQ(found->second.m_iPageId, c.page) << name;
        const Value& value = found->second.m_default;
        EXPECT_TRUE(sameValue(value, c.expected)) << name;
    }
}

TEST_F(SettingsKeyTableTest, PreferencesTreeListsTheUsedPages)
{
    const String& tree = Settings::getSettingsTree();
    // An entry is a name, a colon, page numbers separated by commas, and a semicolon. Braces
    // enclose the entries of a group.
    EXPECT_TRUE(startsWith(tree, L"Audio Setup{Soundcard:5000;Output Routing:5052;Input Routing:5057;}"));
    EXPECT_GE(tree.find(String(L"Transport:5062,5063,5099,5100,5096;")), 0);
    EXPECT_GE(tree.find(String(L"Sound & Mixer:5033,5066;")), 0);
    EXPECT_GE(tree.find(String(L"External Sync{MIDI Clock:5049;Open Sound Control (OSC):5048;}")), 0);

    int used = 0;
    for (int page = 5000; page <= 5101; ++page)
        used += Settings::isFormIdUsed(page) ? 1 : 0;
    // The range 5000 to 5101 includes both ends. Adding a page to the tree or removing one changes
    // this count.
    EXPECT_EQ(used, 45);
    for (int page : {5004, 5065, 5087, 5089, 5092, 5094})
        EXPECT_FALSE(Settings::isFormIdUsed(page)) << page;

    // A second start-up defines nothing twice.
    const String before = tree;
    // The text is copied before this call, because tree may refer to the live text and would then
    // follow any change to it.
    Settings::initSettings();
    EXPECT_TRUE(Settings::getSettingsTree() == before);
}

TEST(SettingsTreeTest, EntryWithoutPagesIsMarkedZero)
{
    // Built on a scratch copy of the tree text: the grammar of one entry.
    const String before = Settings::getSettingsTree();
    // The new entry is appended to the text that getSettingsTree returns, so the old length marks
    // where it begins. The limit of 100 is well above the ten characters expected, so anything
    // after them would fail the comparison.
    Settings::addEntry(L"Nothing", 0);
    const String after = Settings::getSettingsTree();
    EXPECT_TRUE(after.mid(before.getLength(), 100) == L"Nothing:0;");
}

} // namespace
