/*
 * Checks the bridge that carries control values to and from the settings. Registration looks up
 * the persisted controls in a manager and defines a settings key for each; store() then writes one
 * list per control with a value for every channel, and restore() applies marked lists to the
 * controls. The controls must exist before registration, and registration must come before the
 * settings objects that are to hold their keys.
 */
#include "controls/ControlSettingsBridge.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

// The persisted controls as the engine and the application create them (names and channels).
void createStatusControls(ControlManager& manager)
{
    // There are 54 rows, and the registration test expects that same number. A row with 4 channels
    // is stored as a list of four values, one with 1 channel as a single value.
    const struct
    {
        unsigned id;
        const wchar_t* name;
        unsigned channels;
        int minimum, maximum, defaultValue;
    } controls[] = {
        {6, L"Master Volume", 1, 0, 255, 191},
        {7, L"Master Limiter", 1, 0, 1, 1},
        {8, L"Monitor Volume", 1, 0, 255, 191},
        {10, L"Master Balance", 1, 0, 256, 128},
        {11, L"Master Auto Gain", 1, 0, 1, 0},
        {14, L"X-Fader Curve", 1, 0, 255, 128},
        {17, L"Monitor Mix", 1, 0, 255, 0},
        {18, L"Monitor Limiter", 1, 0, 1, 1},
        {20, L"Deck Pitch/Scratch Sound", 1, 0, 1, 0},
        {24, L"Booth Volume", 1, 0, 255, 191},
        {25, L"Booth Limiter", 1, 0, 1, 1},
        {26, L"Booth Mute", 1, 0, 1, 0},
        {69, L"Master Tempo Select", 1, 0, 4, 0},
        {70, L"Master Tempo Slave", 1, 0, 1, 0},
        {64, L"Master Tempo", 1, 0, 4096, 2048},
        {2052, L"Master Tempo Tick", 1, 0, 1, 0},
        {2050, L"Master Tempo Clock Send", 1, 0, 1, 0},
        {28, L"Recording Out Limiter", 1, 0, 1, 1},
        {29, L"Recording Out Gain", 1, 0, 255, 128},
        {31, L"EQ Mode", 1, 0, 3, 0},
        {301, L"EQ Low", 4, 0, 255, 128},
        {302, L"EQ Mid", 4, 0, 255, 128},
        {316, L"EQ Mid Low", 4, 0, 255, 128},
        {317, L"EQ Mid High", 4, 0, 255, 128},
        {303, L"EQ High", 4, 0, 255, 128},
        {32, L"Master Effect Select", 1, 0, 6, 0},
        {48, L"Master Cue Effect", 1, 0, 1, 0},
        {122, L"Deck Tempo Sync Slave", 4, 0, 1, 0},
        {128, L"Deck X-Fader Assign", 4, 0, 2, 0},
        {127, L"Deck Balance", 4, 0, 256, 128},
        {117, L"Deck Gain", 4, 0, 255, 128},
        {129, L"Deck Input Select", 4, 0, 1, 0},
        {256, L"Effect Select", 4, 0, 6, 0},
        {400, L"Deck Time Stretch On", 4, 0, 1, 0},
        {2373, L"Loop Snap Beat", 4, 0, 1, 1},
        {2580, L"Window Deck Mode Select", 1, 0, 3, 0},
        {2196, L"Deck Loop Length", 4, 0, 32768, 32},
        {2060, L"Loop Setup Length #1", 1, 0, 32768, 4},
        {2061, L"Loop Setup Length #2", 1, 0, 32768, 8},
        {2062, L"Loop Setup Length #3", 1, 0, 32768, 16},
        {2063, L"Loop Setup Length #4", 1, 0, 32768, 32},
        {2072, L"Move Preset #1", 1, 0, 14, 0},
        {2073, L"Move Preset #2", 1, 0, 14, 0},
        {2074, L"Move Preset #3", 1, 0, 14, 0},
        {2075, L"Loop Setup Move #1", 1, 0, 14, 0},
        {2076, L"Loop Setup Move #2", 1, 0, 14, 0},
        {2077, L"Loop Setup Move #3", 1, 0, 14, 0},
        {2078, L"Loop Setup Start #1", 1, 0, 14, 0},
        {2079, L"Loop Setup Start #2", 1, 0, 14, 0},
        {2080, L"Loop Setup Start #3", 1, 0, 14, 0},
        {2081, L"Loop Setup End #1", 1, 0, 14, 0},
        {2082, L"Loop Setup End #2", 1, 0, 14, 0},
        {2083, L"Loop Setup End #3", 1, 0, 14, 0},
        {4161, L"Window Deck Zoom", 4, 0, 8, 2},
    };
    // The table gives the name before the channel count, while createControl takes the name first
    // and then the ID.
    for (const auto& c : controls)
        manager.createControl(c.name, c.id, c.channels, Control::eKindContinuous, c.minimum, c.maximum,
                              c.defaultValue);
}

class ControlSettingsBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order is fixed: the settings definitions are set up first, then the controls are
        // created, and only then can the bridge find the controls and add their keys.
        Settings::initSettings();
        createStatusControls(m_manager);
        m_bridge.registerStatusControls(m_manager);
    }

    Control* control(unsigned id) { return m_manager.getControlByID(id); }
    // Clears the marks on every channel, so a mask read later shows only what happened since.
    static void clearDirty(Control* control)
    {
        for (unsigned channel = 0; channel < control->getChannels(); ++channel)
            control->testAndClearDirty(channel, Control::eDirtyAll);
    }

    // The bridge hands out pointers to the manager's controls, so the manager is declared first
    // and destroyed last.
    ControlManager m_manager;
    ControlSettingsBridge m_bridge;
};

TEST_F(ControlSettingsBridgeTest, RegistrationDefinesAnIntListKeyPerControl)
{
    ASSERT_EQ(m_bridge.getControls().size(), 54u);
    for (Control* c : m_bridge.getControls())
    {
        String key;
        ControlSettingsBridge::getControlSettingString(c, key);
        // The key is looked up in the static definitions, which shows that registration alone
        // creates it, before anything is stored.
        auto found = Settings::getDefinitions().find(key);
        ASSERT_NE(found, Settings::getDefinitions().end()) << static_cast<const char*>(key);
        EXPECT_EQ(found->second.m_iPageId, 0);
        EXPECT_EQ(found->second.m_default.getKind(), Value::kIntList);
    }

    // A file written at once holds the defaults.
    testsupport::TempDir dir;
    const std::string path = (dir / "Settings.xml").string();
    Settings settings;
    // Nothing has been stored in this object, so the file shows the defaults from registration. EQ
    // Low has four channels with default 128, hence four equal values.
    ASSERT_TRUE(settings.serialize(path, true));
    EXPECT_NE(testsupport::readFile(path).find("Name=\"Status.EQ Low\" Type=\"5\" Value=\"128;128;128;128\""),
              std::string::npos);
}

TEST_F(ControlSettingsBridgeTest, RestoreTakesModifiedListsOfTheRightLength)
{
    Control* volume = control(6);
    Control* gain = control(117);
    // Marks left from creating the controls would hide whether the restore set any.
    clearDirty(volume);
    clearDirty(gain);

    Settings settings;
    settings.setEntry(L"Status.Master Volume", Value(std::vector<int>{200}), true);
    // The length must equal the number of channels. Three values for four channels reject the
    // whole list; the first three are not applied, so channel 0 stays at 128 and not 1.
    settings.setEntry(L"Status.Deck Gain", Value(std::vector<int>{1, 2, 3}), true);
    m_bridge.restore(settings);
    EXPECT_EQ(volume->getValue(0), 200);
    EXPECT_EQ(volume->getDirtyMask(0), 0x700fu);
    EXPECT_EQ(gain->getValue(0), 128) << "three values for four decks are ignored";
    EXPECT_EQ(gain->getDirtyMask(0), 0u);

    clearDirty(volume);
    // The entry is still marked as modified, so it is read again, but 200 over 200 is no change
    // and leaves the mask clear.
    m_bridge.restore(settings);
    EXPECT_EQ(volume->getDirtyMask(0), 0u) << "the same value marks nothing";

    settings.resetModifiedFlags();
    // Passing false stores 10 without a mark, so the control keeps 200.
    settings.setEntry(L"Status.Master Volume", Value(std::vector<int>{10}), false);
    m_bridge.restore(settings);
    EXPECT_EQ(volume->getValue(0), 200) << "unmarked keys are not applied";
}

TEST_F(ControlSettingsBridgeTest, StoreMarksOnlyChangedLists)
{
    Settings settings;
    // The first store brings the settings in line with the controls, and clearing the marks then
    // gives a clean starting point: a second store of equal values must mark nothing.
    m_bridge.store(settings);
    settings.resetModifiedFlags();
    m_bridge.store(settings);
    EXPECT_FALSE(settings.isSettingsModified());

    // Changing one channel rewrites the whole list, so 32;32;32;32 becomes 32;32;32;64, and only
    // this control's key is marked.
    control(2196)->setValue(3, 64);
    m_bridge.store(settings);
    EXPECT_TRUE(settings.isEntryModified(L"Status.Deck Loop Length"));
    EXPECT_FALSE(settings.isEntryModified(L"Status.EQ Low"));
    Value value;
    settings.getEntry(L"Status.Deck Loop Length", value);
    EXPECT_TRUE(value.getString() == L"32;32;32;64");
}

TEST_F(ControlSettingsBridgeTest, ControlStatusSurvivesARestart)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "Settings.xml").string();
    control(303)->setValue(1, 40);
    control(31)->setValue(0, 2);
    Settings saved;
    m_bridge.store(saved);
    ASSERT_TRUE(saved.serialize(path, true));

    // A second manager and bridge play the part of the next start, with controls at their defaults
    // and no link to the first pair except the file.
    ControlManager nextRun;
    createStatusControls(nextRun);
    ControlSettingsBridge bridge;
    bridge.registerStatusControls(nextRun);
    Settings live;
    // The defaults go in first and the file is read over them, so a control that the file does not
    // mention would keep its present value.
    bridge.store(live);
    ASSERT_TRUE(live.serialize(path, false));
    // restore() ignores unmarked keys, so everything is marked to have the loaded values applied.
    live.setModifiedFlags();
    bridge.restore(live);
    EXPECT_EQ(nextRun.getControlByID(303)->getValue(1), 40);
    // Channel 0 was never changed and comes back as 128, which shows that the list keeps its
    // channel order.
    EXPECT_EQ(nextRun.getControlByID(303)->getValue(0), 128);
    EXPECT_EQ(nextRun.getControlByID(31)->getValue(0), 2);
}

} // namespace
