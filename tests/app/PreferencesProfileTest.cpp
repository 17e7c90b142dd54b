// Applying and collecting the settings, and the profile in the preferences registry.
#include "Base/GUI/MainWindow/PanelFormManager.h"
#include "analysis/BPMRecog.h"
#include "app/api/FrameWindowBase.h"
#include "collection/ContentListAccessorBase.h"
#include "controls/ControlSettingsBridge.h"
#include "gp/src/Registry.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "qvxml/src/Init_XML.h"
#include "tests/app/LifeTestApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The main window as the font size reaches it.
class PrefsFontWindow : public FrameWindowBase
{
public:
    bool create() override { return true; }
    bool init() override { return true; }
    void update(bool) override {}
    bool onClose() override { return true; }
    void deInit() override {}
    QV::KGL::ManagerContainer* getManagerContainer() override { return nullptr; }
    TooltipManager* getTooltipManager() override { return nullptr; }
    ProgressIndicator* getProgressIndicator() override { return nullptr; }
    BrowserFormBase* getBrowserForm() override { return nullptr; }
    // Records the size instead of building fonts, so a test sees both which sizes arrived and how
    // many times the settings were applied to the window.
    void initFonts(unsigned size) override { m_fontSizes.push_back(size); }
    void handleScreenSetMenu(int) override {}
    void handleScreenSetPanelMenu(int) override {}

    // In call order and not cleared by the class: after sizes 11 and 14 it holds {11, 14}, and a
    // repeated apply of 14 would show as a third element.
    std::vector<unsigned> m_fontSizes;
};

// Replaces the audio and MIDI starts with recorders that report success, so applying settings
// opens no device here and a test can count the restarts an apply causes.
class PrefsLifeApp : public LifeTestApp
{
public:
    using DisqoraApp::m_pMainWindow;
    bool startAudio(AudioSettings&) override
    {
        ++m_audioStarts;
        return true;
    }
    bool startMidi(SmartPtr<Iterator<MidiDevice>> devices, const MidiDevice* clock) override
    {
        std::vector<std::string> names;
        MidiDevice device;
        // A null iterator counts as no devices: the loop is skipped, but an empty list is still
        // recorded below, so the start itself is counted.
        while (devices && devices->next(device))
            names.push_back(static_cast<const char*>(device.m_strName));
        m_midiStarts.push_back(names);
        // "-" marks a start without a clock device, which keeps it apart from the empty string
        // that means MIDI was not started yet.
        m_midiClock = clock ? static_cast<const char*>(clock->m_strName) : "-";
        return true;
    }
    int m_audioStarts = 0;
    std::vector<std::vector<std::string>> m_midiStarts;
    // Holds the clock of the latest start only, unlike m_midiStarts, which keeps one list of names
    // for each start.
    std::string m_midiClock;
};

// Gives each test its own configuration folder and registry. Several applications made in one test
// share both, which is how the tests play a shutdown followed by a new start.
class PreferencesProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned. An
        // unset variable and an empty one both become "", and TearDown unsets the variable for
        // either.
        m_oldConfig = config ? config : "";
        // Set before the registry is initialised, so that a location taken from this variable lies
        // in the temporary folder and not in the user's own configuration.
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        m_app.lifeUseSettings(m_dir.path());
        // Start from settings already in force: nothing modified.
        m_app.m_settings.resetModifiedFlags();
    }
    void TearDown() override
    {
        // The registry is closed while the variable still names the temporary folder; only then is
        // the old value put back.
        QV::GP::Registry::deInit();
        if (m_oldConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
    }

    // Sends the changes the way an edit of the current settings would: a copy of the values in
    // force, with only the given keys flagged as modified. The flags decide what setSettings acts
    // on, so an empty list applies nothing.
    static void apply(PrefsLifeApp& app, const std::vector<std::pair<const char*, Value>>& changes)
    {
        Settings settings(app.m_settings);
        settings.resetModifiedFlags();
        // A refused key ends this helper before setSettings, so no partial change is applied. The
        // assertion returns from the helper only; the calling test runs on, already marked as
        // failed.
        for (const auto& [key, value] : changes)
            ASSERT_TRUE(settings.setEntry(String(key), value, true)) << key;
        app.setSettings(settings);
    }
    void apply(const std::vector<std::pair<const char*, Value>>& changes) { apply(m_app, changes); }

    // The start-up's share of the settings: defaults, the file, the profile, and one apply of
    // every key.
    void startUp(PrefsLifeApp& app)
    {
        app.lifeUseSettings(m_dir.path());
        app.registerControlSettings();
        // The same path for every application of a test, so what shutDown writes for one is what
        // startUp reads for the next.
        app.m_settingsFileName = QV::GP::FileName(app.m_userDataDir.getFull() + "Prefs Settings.xml");
        app.m_settings = Settings();
        // The defaults go in first, so that a key absent from the file keeps its default while a
        // key in the file replaces it.
        app.setSettingsDefaultValues(app.m_settings);
        // false reads the file and true, as in shutDown, writes it. The result is not checked,
        // since at a test's first start there is no file yet and the defaults stand.
        app.serializeSettingsFile(app.m_settings, false);
        app.getProfile();
        // An apply passes over keys that are not flagged. Flagging all of them makes the start-up
        // hand every value to its reader, including those just read from the file.
        app.m_settings.setModifiedFlags();
        app.applyPreferences(app.m_settings);
    }
    // The shutdown's share: the state collected into fresh settings, the file and the profile written.
    static void shutDown(PrefsLifeApp& app)
    {
        // Starts from empty settings rather than a copy of m_settings, so that the values written
        // come from the application's state. A control moved directly, without setSettings, is
        // therefore saved too.
        Settings collected;
        app.retrievePreferences(collected);
        ASSERT_TRUE(app.serializeSettingsFile(collected, true));
        ASSERT_TRUE(app.storeProfile());
    }

    // Declared before m_app and so destroyed after it: the folder object outlives the application
    // that uses it.
    testsupport::TempDir m_dir;
    std::string m_oldConfig;
    PrefsLifeApp m_app;
};

TEST_F(PreferencesProfileTest, AudioAndMidiRestartOncePerApplyAndOnlyForTheirKeys)
{
    struct Case
    {
        // Names the case in a failure message through SCOPED_TRACE.
        const char* what;
        std::vector<std::pair<const char*, Value>> changes;
        int audioStarts;
        size_t midiStarts;
    };
    // The cases run on one application, each on top of the settings the previous one left. Two
    // keys of the same device group expect one restart, not two. The MIDI case must stay last, as
    // the checks after the loop read its start.
    const std::vector<Case> cases = {
        {"nothing modified", {}, 0, 0},
        {"latency", {{"Audio.Latency", Value(512)}}, 1, 0},
        {"rate and latency", {{"Audio.SampleRate", Value(48000)}, {"Audio.Latency", Value(256)}}, 1, 0},
        {"a routing key", {{"Routing.Out.Internal.Master.Left", Value(3)}}, 0, 0},
        {"both MIDI keys",
         {{"Input.InterfacesMidiIn", Value(std::vector<String>{String("In 1"), String("In 2")})},
          {"Sync.MIDI.Interface", Value("Clock Out")}},
         0,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the expected counts are those of a single apply and not
        // running totals.
        m_app.m_audioStarts = 0;
        m_app.m_midiStarts.clear();
        apply(c.changes);
        EXPECT_EQ(m_app.m_audioStarts, c.audioStarts);
        EXPECT_EQ(m_app.m_midiStarts.size(), c.midiStarts);
        EXPECT_EQ(m_app.getAudioSettings()->getMode(), AudioSettings::kModeNormal);
        // Applying must also clear the flags in the stored settings, or the next apply would
        // repeat this one's work.
        EXPECT_FALSE(m_app.m_settings.isSettingsModified());
    }
    EXPECT_EQ(m_app.m_midiStarts.back(), (std::vector<std::string>{"In 1", "In 2"}));
    EXPECT_EQ(m_app.m_midiClock, "Clock Out");
    // An empty input list starts MIDI with no devices.
    apply({{"Input.InterfacesMidiIn", Value(std::vector<String>{})}});
    ASSERT_FALSE(m_app.m_midiStarts.empty());
    // The last case left an entry with two names, so an empty last entry can only come from a new
    // start.
    EXPECT_TRUE(m_app.m_midiStarts.back().empty());
}

TEST_F(PreferencesProfileTest, AppliedValuesReachTheirReaders)
{
    apply({{"Sync.MIDI.ClocktimeOffset", Value(250)}, {"Sync.MIDI.SendClock", Value(true)},
           {"Recording.Prefix", Value("Set-")}, {"Sync.OSC.SendControlsTo", Value("Lights")},
           {"Mixer.CrossfadeTime", Value(2.5f)}});
    // The reader gets the setting divided by 1000: 250 gives 0.25, and further down -100 gives
    // -0.1, so the sign is kept.
    EXPECT_FLOAT_EQ(m_app.getMidiClockOffset(), 0.25f);
    EXPECT_TRUE(m_app.getSendMidiClock());
    EXPECT_EQ(m_app.getRecordingPrefix(), "Set-");
    EXPECT_EQ(m_app.getOSCSendControlsTo(), "Lights");
    EXPECT_FLOAT_EQ(m_app.getPreferences().m_crossfadeTime.load(), 2.5f);
    // An apply that leaves a key alone leaves its reader alone.
    apply({{"Sync.MIDI.ClocktimeOffset", Value(-100)}});
    EXPECT_FLOAT_EQ(m_app.getMidiClockOffset(), -0.1f);
    EXPECT_TRUE(m_app.getSendMidiClock());
    apply({{"Sync.MIDI.SendClock", Value(false)}});
    EXPECT_FALSE(m_app.getSendMidiClock());
    // Collected settings equal the applied ones and report no modified entry.
    Settings collected;
    m_app.retrievePreferences(collected);
    EXPECT_FALSE(collected.isSettingsModified());
    Value value;
    collected.getEntry(String("Recording.Prefix"), value);
    EXPECT_EQ(std::string(static_cast<const char*>(value.getString())), "Set-");
    m_app.m_audioStarts = 0;
    // The collected settings carry no modified flag, so handing them straight back must not
    // restart audio, even though they contain the audio keys.
    m_app.setSettings(collected);
    EXPECT_EQ(m_app.m_audioStarts, 0);
}

TEST_F(PreferencesProfileTest, TheProfileStartsWithItsDefaultsAndCountsRuns)
{
    m_app.getProfile();
    // Reading the profile counts the run: an empty registry gives 1. Once that 1 is stored, the
    // next application reads it and reports 2.
    EXPECT_EQ(m_app.getRunCounter(), 1);
    EXPECT_TRUE(m_app.getScanInitial());
    // Of the nine types, only 0 and 1 are registered when the registry holds nothing.
    for (int type = 0; type < 9; ++type)
        EXPECT_EQ(m_app.isFileTypeRegistered(EFileType(type)), type <= 1) << type;
    EXPECT_FALSE(m_app.hasTerminalModePassword());
    EXPECT_TRUE(m_app.getTerminalModeAllowQuit());

    m_app.m_bScanInitial = false;
    m_app.registerFileType(eFileTypeMP3, true);
    ASSERT_TRUE(m_app.storeProfile());
    // A second application on the same registry stands for the next run; it sees only what
    // storeProfile wrote.
    PrefsLifeApp next;
    next.getProfile();
    EXPECT_EQ(next.getRunCounter(), 2);
    EXPECT_FALSE(next.getScanInitial());
    EXPECT_TRUE(next.isFileTypeRegistered(eFileTypeMP3));
}

TEST_F(PreferencesProfileTest, TheTerminalModePasswordIsKeptOnlyAsASaltedHash)
{
    m_app.setTerminalModePassword("s3cret");
    ASSERT_TRUE(m_app.storeProfile());
    std::string stored;
    QV::GP::Registry::get("TerminalModePwd", std::string(), stored);
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    // A search from the end limited to position 0 can match only at the very start, so this checks
    // that the stored text begins with "$".
    EXPECT_EQ(stored.rfind("$", 0), 0u) << stored;

    PrefsLifeApp next;
    next.getProfile();
    EXPECT_TRUE(next.checkTerminalModePassword("s3cret"));
    // The trailing blank must count: the input is compared as typed, not trimmed.
    EXPECT_FALSE(next.checkTerminalModePassword("s3cret "));
    EXPECT_FALSE(next.checkTerminalModePassword(""));
    // The same password hashed twice differs: the salt is new each time.
    next.setTerminalModePassword("s3cret");
    next.storeProfile();
    std::string again;
    QV::GP::Registry::get("TerminalModePwd", std::string(), again);
    EXPECT_NE(again, stored);

    // A password an earlier version kept in the clear is hashed when read, and stored so.
    QV::GP::Registry::set("TerminalModePwd", std::string("plain"));
    PrefsLifeApp legacy;
    legacy.getProfile();
    // Checked before storeProfile, so the converted password already works in the run that reads
    // it; the registry entry is replaced only by the store that follows.
    EXPECT_TRUE(legacy.checkTerminalModePassword("plain"));
    legacy.storeProfile();
    QV::GP::Registry::get("TerminalModePwd", std::string(), stored);
    EXPECT_NE(stored, "plain");
}

// The engine's keys and a kept control go out through the settings file and the registry at one
// shutdown and come back at the next start-up, through a fresh application reading both.
TEST_F(PreferencesProfileTest, EngineKeysAndKeptControlsRoundTripThroughTheSettingsFile)
{
    // The settings file is XML.
    QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
    // The tempo range and the slider switch are static, shared by all applications in the process,
    // so they are saved here and put back at the end for the tests that follow.
    const double oldMin = BPMRecog::m_fBPMRangeMin;
    const double oldMax = BPMRecog::m_fBPMRangeMax;
    const bool oldSlider = QV::KGL::SliderControl::s_bAllowValueDisplay;
    // Started only to learn the default buffer size. It is never shut down, so it leaves neither a
    // file nor a stored run count for the next application to find.
    PrefsLifeApp defaults;
    startUp(defaults);
    const unsigned defaultCache = defaults.getMixer()->getBufferSize(0);

    PrefsLifeApp first;
    startUp(first);
    Control* kept = first.getControlManager()->getControlByID(ControlSettingsBridge::s_auStatusControlIDs[0]);
    ASSERT_NE(kept, nullptr);
    // Turns 0 into 1 and anything else into 0, so the value differs from the start-up's whatever
    // that was. It is set on the control itself, which makes the shutdown collect it from there.
    kept->setValue(0, kept->getValue(0) == 0 ? 1 : 0);
    const int keptValue = kept->getValue(0);
    Settings changed(first.m_settings);
    changed.resetModifiedFlags();
    for (const auto& [key, value] :
         std::vector<std::pair<const char*, Value>>{{"TimeStretch.Quality", Value(2)},
                                                    {"Transport.Pitch.Coarse", Value(3)},
                                                    {"Transport.Pitch.Fine", Value(4.5f)},
                                                    {"Transport.Cache.AB", Value(2)},
                                                    {"Browser.BPMRange.Min", Value(80.0f)},
                                                    {"Browser.BPMRange.Max", Value(160.0f)},
                                                    {"UltraControl.ShowValue", Value(false)}})
        ASSERT_TRUE(changed.setEntry(String(key), value, true)) << key;
    first.setSettings(changed);
    ASSERT_EQ(first.getTimeStretchMode(), 2);
    ASSERT_EQ(first.getControlManager()->getControlByID(19)->getValue(0), 3);
    shutDown(first);
    // The first application left 80 and 160 in these statics. Resetting them means the checks
    // below can pass only if the next start-up brings the values back from the file.
    BPMRecog::m_fBPMRangeMin = oldMin;
    BPMRecog::m_fBPMRangeMax = oldMax;
    // Set to true and not to the saved value, which might be false already and would then hide a
    // start-up that fails to restore false.
    QV::KGL::SliderControl::s_bAllowValueDisplay = true;

    PrefsLifeApp next;
    startUp(next);
    EXPECT_EQ(next.getTimeStretchMode(), 2);
    EXPECT_EQ(next.getControlManager()->getControlByID(19)->getValue(0), 3);
    EXPECT_FLOAT_EQ(next.getFineTempoScale(), 4.5f);
    EXPECT_EQ(next.getMixer()->getBufferSize(1), first.getMixer()->getBufferSize(1));
    // Guards the comparison above: two equal sizes would prove little if the setting had no effect
    // on the buffers.
    EXPECT_NE(next.getMixer()->getBufferSize(0), defaultCache);
    EXPECT_DOUBLE_EQ(BPMRecog::m_fBPMRangeMin, 80.0);
    EXPECT_DOUBLE_EQ(BPMRecog::m_fBPMRangeMax, 160.0);
    EXPECT_FALSE(QV::KGL::SliderControl::s_bAllowValueDisplay);
    EXPECT_EQ(next.getControlManager()->getControlByID(ControlSettingsBridge::s_auStatusControlIDs[0])->getValue(0),
              keptValue);
    // The first application stored 1 and this one counts on to 2; the one started for its defaults
    // stored nothing and does not count.
    EXPECT_EQ(next.getRunCounter(), 2);

    BPMRecog::m_fBPMRangeMin = oldMin;
    BPMRecog::m_fBPMRangeMax = oldMax;
    QV::KGL::SliderControl::s_bAllowValueDisplay = oldSlider;
    QV::XML::Lib::deInit();
}

// The font size reaches the main window and the looping setting the play cursor at every start-up
// from the settings file; the floating hints switch is not kept in the file and starts on again.
TEST_F(PreferencesProfileTest, FontSizeHintsAndPlayCursorLoopingFollowTheSettings)
{
    using Base::GUI::MainWindow::PanelFormManager;
    QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
    // Must be called before startUp, whose apply of every key is what reaches the window and the
    // cursor. The cursor is returned so the test can read its loop state.
    const auto withWindowAndCursor = [](PrefsLifeApp& app, PrefsFontWindow& window)
    {
        // A plain pointer to a window on the test's stack; the test sets it back to null before
        // the application is destroyed.
        app.m_pMainWindow = &window;
        SmartPtr<ContentListAccessorBase> cursor = new ContentListAccessorBase(&app);
        app.setPlaylistAccessor(cursor);
        return cursor;
    };

    PrefsFontWindow firstWindow;
    PrefsLifeApp first;
    SmartPtr<ContentListAccessorBase> firstCursor = withWindowAndCursor(first, firstWindow);
    startUp(first);
    EXPECT_EQ(firstWindow.m_fontSizes, std::vector<unsigned>{11}) << "the default size, once";
    EXPECT_FALSE(firstCursor->getLoop());
    EXPECT_TRUE(PanelFormManager::s_bFloatingTooltipsEnabled);

    apply(first, {{"View.FontSize", Value(14)},
                  {"View.FloatingTooltips", Value(false)},
                  {"Browser.Disqora.List.AutoplayLoops", Value(true)}});
    EXPECT_EQ(firstWindow.m_fontSizes, (std::vector<unsigned>{11, 14}));
    EXPECT_FALSE(PanelFormManager::s_bFloatingTooltipsEnabled);
    EXPECT_TRUE(firstCursor->getLoop());
    // Keys that are not modified are not applied again.
    apply(first, {});
    EXPECT_EQ(firstWindow.m_fontSizes.size(), 2u);
    shutDown(first);
    // A size below one pixel never reaches the window.
    for (int size : {0, -3})
        apply(first, {{"View.FontSize", Value(size)}});
    // Sizes 0 and -3 are applied after the shutdown, so the file still holds 14 for the next
    // start.
    EXPECT_EQ(firstWindow.m_fontSizes.size(), 2u);
    first.m_pMainWindow = nullptr;

    PrefsFontWindow nextWindow;
    PrefsLifeApp next;
    SmartPtr<ContentListAccessorBase> nextCursor = withWindowAndCursor(next, nextWindow);
    startUp(next);
    // Only 14, without an 11 before it: the file is read over the defaults before anything is
    // applied, so the default never reaches the window.
    EXPECT_EQ(nextWindow.m_fontSizes, std::vector<unsigned>{14});
    EXPECT_TRUE(nextCursor->getLoop());
    // The switch is static and the first application left it false, so the true seen here was set
    // by the second start-up.
    EXPECT_TRUE(PanelFormManager::s_bFloatingTooltipsEnabled);
    next.m_pMainWindow = nullptr;
    QV::XML::Lib::deInit();
}

} // namespace
