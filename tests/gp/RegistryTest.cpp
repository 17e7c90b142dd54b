/*
 * Tests a settings store that keeps typed values in text files, one per user and one shared by all
 * users. The fixture points both locations into a temporary directory through environment
 * variables, then opens the registry; tests restart it so that values have to come back from disk
 * instead of memory. Further cases damage the file, block the shared folder, switch domains or
 * close the store, and check the reported result as well as the value handed back. The file parser
 * is also tested on its own, without the registry.
 */
#include "gp/src/Registry.h"

#include "platform/prefs/PrefsFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using QV::GP::Registry;
namespace fs = std::filesystem;

namespace
{

// The same file name serves both domains; only the folder tells them apart.
const char* const s_domainFile = "com.orvane-labs.DisqoraDJStudio3.prefs";

// Each test gets its own directory, so no settings carry over from one test to the next or touch
// those of the real user.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both variables are set before open(), so the registry starts out with its files under
        // the temporary directory.
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        setenv("DISQORA_PREFS_ALL_USERS_DIR", (m_dir / "etc").c_str(), 1);
        open();
    }

    void TearDown() override
    {
        // Closes the registry while the variables still lead into the temporary directory, and
        // only then removes them.
        Registry::deInit();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("DISQORA_PREFS_ALL_USERS_DIR");
    }

    static void open() { Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3"); }
    // Drops the open state and loads it again, which shows whether a value really reached the
    // file.
    static void restart()
    {
        Registry::deInit();
        open();
    }

    fs::path userFile() const { return m_dir / "config" / "disqora" / s_domainFile; }
    fs::path allUsersFile() const { return m_dir / "etc" / s_domainFile; }

    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(RegistryTest, ValuesSurviveARestart)
{
    // Tabs and line ends separate fields and lines in the file and the backslash starts an escape,
    // so all three have to be escaped on writing and restored on reading. The two bytes of the
    // accented letter must pass unchanged.
    const std::string tricky = "tab\there\nnew line \\ and caf\xC3\xA9";
    EXPECT_TRUE(Registry::set("Language", tricky));
    EXPECT_TRUE(Registry::set("Log.Verbosity", -3));
    // Larger than the highest signed 32-bit value, 2147483647, so the top bit has to survive
    // storage.
    EXPECT_TRUE(Registry::set("OSC.Port", 4000000000u));
    // 0.1 has no exact binary form; the exact comparison further down passes only if the same bits
    // come back.
    EXPECT_TRUE(Registry::set("Mixer.Gain", 0.1f));
    EXPECT_TRUE(Registry::set("key with\ttab", 1));

    restart();
    ASSERT_TRUE(fs::exists(userFile()));
    struct stat info
    {
    };
    ASSERT_EQ(stat(userFile().c_str(), &info), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string text;
    int number = 0;
    unsigned int unsignedNumber = 0;
    float real = 0;
    EXPECT_TRUE(Registry::get("Language", "", text));
    EXPECT_EQ(text, tricky);
    EXPECT_TRUE(Registry::get("Log.Verbosity", 0, number));
    EXPECT_EQ(number, -3);
    EXPECT_TRUE(Registry::get("OSC.Port", 0u, unsignedNumber));
    EXPECT_EQ(unsignedNumber, 4000000000u);
    EXPECT_TRUE(Registry::get("Mixer.Gain", 0.0f, real));
    EXPECT_EQ(real, 0.1f);
    EXPECT_TRUE(Registry::get("key with\ttab", 0, number));
    EXPECT_EQ(number, 1);
}

TEST_F(RegistryTest, ModesChooseTheUserOrAllUsers)
{
    // One key is put in both domains with different values and another in the shared domain alone,
    // so each result below shows which domain answered.
    ASSERT_TRUE(Registry::set("Both", std::string("machine"), Registry::eSetAllUsers));
    ASSERT_TRUE(Registry::set("MachineOnly", std::string("machine"), Registry::eSetAllUsers));
    ASSERT_TRUE(Registry::set("Both", std::string("user")));
    restart();

    // Where both domains are allowed, the user's value wins and the shared one fills the gap. Mode
    // 3 must find nothing, even though its key exists in both domains.
    const struct
    {
        const char* key;
        int32_t mode;
        bool found;
        const char* value;
    } cases[] = {
        {"Both", Registry::eGetUser, true, "user"},
        {"Both", Registry::eGetAllUsers, true, "machine"},
        {"Both", Registry::eGetUserOrAllUsers, true, "user"},
        {"MachineOnly", Registry::eGetUser, false, "default"},
        {"MachineOnly", Registry::eGetUserOrAllUsers, true, "machine"},
        {"Both", 3, false, "default"},
        {"Missing", Registry::eGetUserOrAllUsers, false, "default"},
    };
    for (const auto& c : cases)
    {
        std::string value;
        EXPECT_EQ(Registry::get(c.key, "default", value, static_cast<Registry::eGetMode>(c.mode)), c.found)
            << c.key << " mode " << c.mode;
        // Checked on failure too, because get() then has to store the default in the output.
        EXPECT_EQ(value, c.value) << c.key << " mode " << c.mode;
    }
    EXPECT_TRUE(fs::exists(allUsersFile()));
}

// Integers and floats are stored as the same 32 bits: 1.0f is 0x3F800000, which reads back as the
// integer 1065353216. Text is kept apart, so "12" is not converted to a number.
TEST_F(RegistryTest, NumbersShareTheirBitsAndTypesDoNotMix)
{
    ASSERT_TRUE(Registry::set("F", 1.0f));
    int number = 0;
    EXPECT_TRUE(Registry::get("F", 0, number));
    EXPECT_EQ(number, 1065353216);
    float real = 0;
    EXPECT_TRUE(Registry::get("F", 0.0f, real));
    EXPECT_EQ(real, 1.0f);

    ASSERT_TRUE(Registry::set("T", std::string("12"), Registry::eSetAllUsers));
    number = 0;
    EXPECT_FALSE(Registry::get("T", 7, number, Registry::eGetAllUsers));
    EXPECT_EQ(number, 7);
    std::string text;
    EXPECT_FALSE(Registry::get("F", "none", text));
    EXPECT_EQ(text, "none");
}

TEST_F(RegistryTest, SetAndRemoveReportTheirRealResult)
{
    EXPECT_FALSE(Registry::remove("Never.Set"));
    ASSERT_TRUE(Registry::set("A.B", 1));
    ASSERT_TRUE(Registry::set("A.C", 2));
    // The full key of a value is accepted here. The second call returns false as nothing is left
    // to remove, and the sibling A.C must stay.
    EXPECT_TRUE(Registry::removeSubKey("A.B"));
    EXPECT_FALSE(Registry::removeSubKey("A.B"));
    restart();
    int number = 0;
    EXPECT_FALSE(Registry::get("A.B", 0, number));
    EXPECT_TRUE(Registry::get("A.C", 0, number));

    EXPECT_TRUE(Registry::removeAll());
    restart();
    EXPECT_FALSE(Registry::get("A.C", 0, number));

    // An all-users folder that cannot be made: the write fails and says so.
    testsupport::writeFile(m_dir / "blocker", "");
    // The blocker is a plain file, so no directory can be created beneath it.
    setenv("DISQORA_PREFS_ALL_USERS_DIR", (m_dir / "blocker" / "etc").c_str(), 1);
    restart();
    EXPECT_FALSE(Registry::set("Shared", 5, Registry::eSetAllUsers));
    // A failed write must not leave the value readable in memory either.
    EXPECT_FALSE(Registry::get("Shared", 0, number, Registry::eGetAllUsers));
    EXPECT_FALSE(Registry::removeAll(Registry::eSetAllUsers));
    EXPECT_TRUE(Registry::set("Mine", 5)); // the user's domain is unaffected
}

TEST_F(RegistryTest, CorruptFileIsKeptAsideBeforeTheFirstWrite)
{
    // Closed first, so that the damaged file is in place before the registry loads it. Nothing has
    // been written yet, hence the folder is made by hand.
    Registry::deInit();
    fs::create_directories(userFile().parent_path());
    // The header is valid and the damage lies in the value: "lots" is no integer.
    const std::string garbage = "disqora-preferences 1\ni\tLog.Verbosity\tlots\n";
    testsupport::writeFile(userFile(), garbage);
    open();

    int number = 0;
    EXPECT_FALSE(Registry::get("Log.Verbosity", 2, number));
    EXPECT_EQ(number, 2);
    restart();
    EXPECT_EQ(testsupport::readFile(userFile()), garbage); // reading alone changes nothing

    // The first write replaces the damaged file, so its old content has to be found under the .bad
    // name afterwards.
    ASSERT_TRUE(Registry::set("Log.Verbosity", 3));
    EXPECT_EQ(testsupport::readFile(userFile().string() + ".bad"), garbage);
    restart();
    EXPECT_TRUE(Registry::get("Log.Verbosity", 0, number));
    EXPECT_EQ(number, 3);

    // A second damage is kept beside the first copy, and each is handed on for the log.
    Registry::deInit();
    // Discards what the first damage reported, so that exactly one problem is expected after the
    // next open.
    Registry::takeProblems();
    testsupport::writeFile(userFile(), "second damage");
    open();
    const std::vector<std::string> problems = Registry::takeProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("not a preferences file"), std::string::npos) << problems[0];
    EXPECT_TRUE(Registry::takeProblems().empty());
    ASSERT_TRUE(Registry::set("Log.Verbosity", 4));
    EXPECT_EQ(testsupport::readFile(userFile().string() + ".bad"), garbage);
    EXPECT_EQ(testsupport::readFile(userFile().string() + ".bad2"), "second damage");
}

TEST_F(RegistryTest, DomainNames)
{
    Registry::deInit();
    // With an empty second name, the first is used unchanged as the domain and gives the file
    // name.
    Registry::init("custom.domain", "");
    ASSERT_TRUE(Registry::set("X", 1));
    EXPECT_TRUE(fs::exists(m_dir / "config" / "disqora" / "custom.domain.prefs"));

    EXPECT_TRUE(Registry::changeKey("com.example.Other"));
    int number = 0;
    EXPECT_FALSE(Registry::get("X", 0, number));
    // A name that would lead out of the folder is refused, and after that the registry accepts no
    // writes, not even to the previous domain.
    EXPECT_FALSE(Registry::changeKey("../escape"));
    EXPECT_FALSE(Registry::set("X", 1));
}

TEST(PrefsFile, MalformedTextIsRefused)
{
    // One defect per entry: no header, a wrong header, an unknown type letter, a number beyond 32
    // bits, trailing letters, an unknown escape, an empty key and a missing final line end.
    const char* const cases[] = {
        "",
        "something else\n",
        "disqora-preferences 1\nx\tkey\t1\n",
        "disqora-preferences 1\ni\tkey\t99999999999\n",
        "disqora-preferences 1\ni\tkey\t12abc\n",
        "disqora-preferences 1\ns\tkey\tbad \\q escape\n",
        "disqora-preferences 1\ns\t\tempty key\n",
        "disqora-preferences 1\ns\tkey\tcut short",
    };
    for (const char* text : cases)
    {
        plat::prefs::Values values;
        EXPECT_FALSE(plat::prefs::parse(text, values)) << text;
    }
    plat::prefs::Values values;
    // The lowest 32-bit integer is still valid, so the range check must not reject it along with
    // the overflow above.
    EXPECT_TRUE(plat::prefs::parse("disqora-preferences 1\ni\tk\t-2147483648\n", values));
    EXPECT_EQ(std::get<int32_t>(values.at("k")), INT32_MIN);
}

// Without an open registry, get() still fills in the default, while set() and flush() report
// failure and create no file.
TEST_F(RegistryTest, ClosedRegistryGivesDefaultsAndStoresNothing)
{
    Registry::deInit();
    std::string text;
    EXPECT_FALSE(Registry::get("Language", "en", text));
    EXPECT_EQ(text, "en");
    EXPECT_FALSE(Registry::set("Language", std::string("fr")));
    EXPECT_FALSE(Registry::flush());
    EXPECT_FALSE(fs::exists(userFile()));
}
