// The application object as made, before any start-up: its controls and subscriptions, the
// services present from construction, and its platform layer.
#include "app/DisqoraAppMac.h"
#include "app/DisqoraAppModule.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentListAccessorBase.h"
#include "foundation/Log.h"
#include "platform/process/FileAssociation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace
{

// Checks an application object that has been constructed but not started; gtest builds a fresh
// fixture, and so a fresh object, for each test. The tests first read the control table and its
// subscription counts, then call single services directly: file type flags, playlist and CD
// answers, date and time, folders, battery level and program launch. Several answers depend on
// environment variables, which a test has to set before its calls, because the environment belongs
// to the whole process and outlives the object.
class DisqoraAppTest : public ::testing::Test
{
protected:
    DisqoraStudioAppMac m_app;
};

TEST_F(DisqoraAppTest, HoldsItsControlsWithTheirDefaultsAndNothingStarted)
{
    ControlManager* controls = m_app.getControlManager();
    ASSERT_NE(controls, nullptr);
    // The engine's own controls come first; the application's follow them, then the studio
    // layer's four.
    int first = 0;
    // The bound is tested before the index is read. If no control had ID 2050, the scan would end
    // at the count and the difference below would be 0, failing the check without reading past the
    // last control.
    while (first < controls->getControls() && controls->getControlIndex(first)->getID() != 2050u)
        ++first;
    EXPECT_EQ(controls->getControls() - first, DisqoraApp::kApplicationControls + 4);
    EXPECT_NE(controls->getControlByID(engine::DeckPlayPause), nullptr) << "the engine's controls";
    struct Expected
    {
        unsigned id;
        const char* name;
        unsigned channels;
        int defaultValue;
    };
    // 2306 and 2307 carry the same name, so a control can only be told apart by its ID.
    const Expected table[] = {{2050, "Master Tempo Clock Send", 1, 0}, {2060, "Loop Setup Length #1", 1, 8},
                              {2063, "Loop Setup Length #4", 1, 256}, {2196, "Deck Loop Length", 4, 32},
                              {2306, "Select Cue Point", 4, 0},         {2307, "Select Cue Point", 4, 0},
                              {2370, "Loop Select", 4, -1},             {2400, "Deck Duplicate", 4, -1},
                              {2748, "Show Slider Values", 1, 0},       {2599, "Eject CD2", 1, 0}};
    for (const Expected& expected : table)
    {
        SCOPED_TRACE(expected.id);
        Control* control = controls->getControlByID(expected.id);
        // An assertion, because the pointer is dereferenced next; a missing control ends the test
        // here and the remaining rows go unchecked.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(control->getName())), expected.name);
        EXPECT_EQ(control->getChannels(), expected.channels);
        for (unsigned channel = 0; channel < expected.channels; ++channel)
            EXPECT_EQ(control->getValue(channel), expected.defaultValue);
    }
    // Created in the given order: the application's last, then the studio layer's last.
    EXPECT_EQ(controls->getControlIndex(first + DisqoraApp::kApplicationControls - 1)->getID(), 2599u);
    EXPECT_EQ(controls->getControlIndex(controls->getControls() - 1)->getID(), unsigned(engine::AppPlayerLoop));

    EXPECT_EQ(m_app.getScheduler(), nullptr);
    EXPECT_EQ(m_app.getMainWindow(), nullptr);
    EXPECT_EQ(m_app.getAudioInterface(), nullptr);
    EXPECT_FALSE(m_app.getContentCollectionManager());
    EXPECT_NE(m_app.getSettings(), nullptr);
    EXPECT_NE(m_app.getAudioSettings(), nullptr);
    EXPECT_EQ(m_app.getAutoDeckPlaying(), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(m_app.getApplicationID())), "DSQ3");
}

TEST_F(DisqoraAppTest, SubscribesToItsHandledControls)
{
    ControlManager* controls = m_app.getControlManager();
    // Exactly one sink is expected, so a control subscribed twice fails as well as one that was
    // forgotten.
    for (unsigned id : {2748u, 2560u, 2057u, 2049u, 2176u, 2700u, 2200u, 2223u, 2404u, 2598u, 2599u})
        EXPECT_EQ(controls->getControlByID(id)->getSinkCount(), 1u) << id;
    // Not handled by the application itself.
    for (unsigned id : {2050u, 2066u, 2196u})
        EXPECT_EQ(controls->getControlByID(id)->getSinkCount(), 0u) << id;
}

TEST_F(DisqoraAppTest, FileTypeFlagsStartWithTheOwnFormatsAndClaimAudioTypesOnTheDesktop)
{
    // The desktop's association files go to a folder of the test's own.
    testsupport::TempDir dir;
    // Both variables must be set before the first registration, or it would change the file
    // associations of the user running the test.
    setenv("XDG_DATA_HOME", (dir.path() / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    // Types 0 and 1 start registered, 2 to 9 do not.
    for (int type = 0; type < 10; ++type)
        EXPECT_EQ(m_app.isFileTypeRegistered(EFileType(type)), type <= 1) << type;
    m_app.registerFileType(eFileTypeFLAC, true);
    // Types run from 0 to 9, so 10 and -1 lie just outside on either side; registering them must
    // leave no flag behind.
    m_app.registerFileType(EFileType(10), true);
    m_app.registerFileType(EFileType(-1), true);
    EXPECT_TRUE(m_app.isFileTypeRegistered(eFileTypeFLAC));
    EXPECT_FALSE(m_app.isFileTypeRegistered(EFileType(10)));
    EXPECT_FALSE(m_app.isFileTypeRegistered(EFileType(-1)));
    // The flags are checked everywhere, the desktop's view only where the tool is installed.
    if (testsupport::haveTool("xdg-mime"))
    {
        EXPECT_TRUE(plat::FileAssociation::isDefault("audio/flac"));
        // Claiming FLAC must not claim a type that was not registered.
        EXPECT_FALSE(plat::FileAssociation::isDefault("audio/mpeg"));
        const std::string entry = testsupport::readFile(dir.path() / "share" / "applications" / "disqora.desktop");
        EXPECT_NE(entry.find("MimeType=audio/flac;audio/x-flac;"), std::string::npos) << entry;
    }
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(DisqoraAppTest, PlaylistAccessorSwapAndSmallAnswers)
{
    // With no accessor set, passing null reports false and the getter stays empty.
    EXPECT_FALSE(m_app.setPlaylistAccessor(nullptr));
    EXPECT_FALSE(m_app.getPlaylistAccessor());
    EXPECT_FALSE(m_app.clearAudioCD(2));
    EXPECT_TRUE(m_app.clearAudioCD(1));
    EXPECT_TRUE(m_app.loadAudioCD(3));
    EXPECT_FALSE(m_app.setWindowStyle(true, true));
    QV::GP::FileName file("Root:tmp:x.mp3");
    EXPECT_FALSE(m_app.loadFile(file));
}

TEST_F(DisqoraAppTest, DateAndTimeAreUtcInTheirOrder)
{
    // Tokyo is nine hours ahead of UTC all year, so an answer in local time would show: 20:00 UTC
    // would read as 05:00 on the next day.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    int day, month, year, second, minute, hour;
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(m_app.getLocalDate(day, month, year));
    ASSERT_TRUE(m_app.getLocalTime(second, minute, hour));
    std::tm utc{};
    // gmtime_r takes no notice of TZ, so the expected values are right even while Tokyo is set.
    gmtime_r(&before, &utc);
    unsetenv("TZ");
    tzset();
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    EXPECT_EQ(year, utc.tm_year + 1900);
    EXPECT_EQ(month, utc.tm_mon + 1);
    EXPECT_EQ(day, utc.tm_mday);
    // The same minute unless the clock turned over between the two reads.
    EXPECT_EQ(hour * 60 + minute, utc.tm_hour * 60 + utc.tm_min) << "read across a minute boundary?";
    EXPECT_GE(second, 0);
    // 60 allows for a leap second.
    EXPECT_LE(second, 60);
    EXPECT_FALSE(m_app.getLocalTimeString().isEmpty());
}

TEST_F(DisqoraAppTest, PlatformFoldersAndBattery)
{
    testsupport::TempDir dir;
    const char* saved = std::getenv("HOME");
    // Copied before HOME is changed, since setenv may invalidate the pointer getenv returned.
    const std::string home = saved ? saved : "";
    setenv("HOME", dir.path().c_str(), 1);
    EXPECT_EQ(m_app.getUserPath().getSystemPath(false), dir.path().string());
    EXPECT_EQ(m_app.getDefaultITunesMusicPath().getSystemPath(false), dir.path().string() + "/Music/iTunes");
    EXPECT_EQ(m_app.getDefaultTrackstoreMusicPath().getSystemPath(false),
              dir.path().string() + "/Music/Trackstore");
    if (saved)
        setenv("HOME", home.c_str(), 1);
    // The link names the running program, here the test binary, so its folder is the expected
    // answer.
    EXPECT_EQ(m_app.getAppPath().getSystemPath(false),
              std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
    // Folders, not files.
    EXPECT_EQ(m_app.getAppPath().getFull().back(), ':');

    for (const auto& [name, now] : {std::pair{"BAT0", "50"}, std::pair{"BAT1", "100"}})
    {
        std::filesystem::create_directories(dir / "power" / name);
        std::ofstream(dir / "power" / name / "type") << "Battery\n";
        std::ofstream(dir / "power" / name / "charge_now") << now << "\n";
        std::ofstream(dir / "power" / name / "charge_full") << "100\n";
    }
    m_app.setPowerSupplyRoot((dir / "power").string());
    // Charges of 50 and 100 against 100 each give 150 / 200 = 0.75.
    EXPECT_FLOAT_EQ(m_app.getBatteryLevel(), 0.75f);
    m_app.setPowerSupplyRoot((dir / "none").string());
    // A folder that does not exist reads as level 0, not as an error.
    EXPECT_EQ(m_app.getBatteryLevel(), 0.0f);
}

TEST_F(DisqoraAppTest, ExternalProgramsStartFromTheirFolderAndFailuresAreReported)
{
    testsupport::TempDir dir;
    const std::filesystem::path tool = dir / "tool";
    // The script writes under another name and then renames, so the wait below cannot find a
    // half-written file. Its line holds the working folder and the arguments as received.
    std::ofstream(tool) << "#!/bin/sh\necho \"$PWD $*\" > out.tmp && mv out.tmp out\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    // The unmatched quote must arrive unchanged; a shell parsing the arguments would fail on it.
    EXPECT_TRUE(m_app.invokeExternalExecutable(tool.string(), "-x 'y", "disqora-test-launch"));
    // The launch does not wait for the program, so the result is polled for up to 500 x 10 ms,
    // about 5 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir / "out"); ++i)
        usleep(10000);
    std::ifstream out(dir / "out");
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, dir.path().string() + " -x 'y");

    EXPECT_FALSE(m_app.invokeExternalExecutable((dir / "missing").string(), "", "disqora-test-launch"));
    // The tool is the one that started above, so the refusal comes from the name that climbs out
    // of its folder.
    EXPECT_FALSE(m_app.invokeExternalExecutable(tool.string(), "", "../escape"));
}

} // namespace
