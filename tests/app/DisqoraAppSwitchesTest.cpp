// The application's switches as a mapping drives them: a key mapped to "Audio Recorder On" starts
// and stops the WAV recorder, one mapped to "Broadcasting On" puts the mix on a real Icecast
// server and takes it off, a switch that cannot start goes back to off and the user is told in the
// message box, "Eject CD1/2" and "Show Slider Values" react, and the audio host has its OSC link.
#include "app/DisqoraAppMac.h"
#include "app/api/FrameWindowBase.h"
#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "collection/RemovableDrives.h"
#include "controls/AudioSettings.h"
#include "engine/logic/ApplicationControls.h"
#include "gp/src/Registry.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"
#include "mapping/osc/OSCPortManager.h"
#include "recording/AudioRecorder.h"
#include "recording/BroadcastStorageAudioRecorder.h"
#include "tests/support/AppSuiteTest.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestSupport.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{

int s_iSwitchEjects = 0;
bool s_bSwitchEjectWorks = false;

bool switchEject()
{
    ++s_iSwitchEjects;
    return s_bSwitchEjectWorks;
}

class DisqoraAppSwitchesTest : public testsupport::AppSuiteTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_app.start());
        m_app->getSettings()->getEntry(String("Browser.Dir.Recordings"), m_recordings);
    }
    void TearDown() override
    {
        if (m_app)
        {
            m_collectionFolder = m_app->getCollectionDir().getSystemPath(false);
            // A recordings folder a test chose (one that cannot be made) must not be asked for at
            // the next start.
            Settings copy = *m_app->getSettings();
            copy.setEntry(String("Browser.Dir.Recordings"), m_recordings, true);
            m_app->setSettings(copy);
        }
        m_app.stop();
        const std::filesystem::path& folder = m_collectionFolder;
        // Each test maps its own keys: the next start must not read them back.
        for (const char* file : {"DSQ3Keyboard.qks", "DSQ3Midi.qks", "DSQ3Gui.qks"})
            std::filesystem::remove(folder / file);
    }

    Control* control(unsigned id) { return m_app->getControlManager()->getControlByID(id); }
    // The application's tick, then the main window's frame, which delivers the control changes
    // the reactions wait on (in the program the window's frame timer runs it).
    void tick()
    {
        m_app->onTimerTick();
        if (FrameWindowBase* window = m_app->getMainWindow())
            window->update(false);
    }

    // Ctrl+key toggles the control, as a user's key mapping does; the tick runs the reactions.
    void mapKey(unsigned id, int key)
    {
        ASSERT_NE(m_app->getControlAccessorManagerKeyboard()->createAccessor(
                      0, control(id), mapping::ControlAccessor::eAccessToggle, 0, key,
                      mapping::keyboard::ControlAccessorKeyboard::eModCtrl),
                  nullptr);
    }
    void pressKey(int key)
    {
        QV::UIA::KeyDownEventData down;
        down.m_uKey = unsigned(key) | mapping::keyboard::ControlAccessorManagerKeyboard::kFlagCtrl;
        QV::UIA::KeyEventData up;
        up.m_uKey = down.m_uKey;
        EXPECT_TRUE(m_app->onEvent(QV::UIA::kEventKeyDown, &down));
        EXPECT_TRUE(m_app->onEvent(QV::UIA::kEventKeyUp, &up));
        tick();
    }
    // Runs the posted recorder messages as the event loop would; the headless box writes them
    // to standard error.
    std::string deliverMessages()
    {
        testing::internal::CaptureStderr();
        QV::UIA::CommandExecuteEventData command(DisqoraApp::kCommandRecorderMessage);
        m_app->onEvent(QV::UIA::kEventCommandExecute, &command);
        return testing::internal::GetCapturedStderr();
    }
    void setRecordingsFolder(const std::filesystem::path& folder)
    {
        Settings copy = *m_app->getSettings();
        copy.setEntry(String("Browser.Dir.Recordings"),
                      Value(QV::GP::FileName::POSIX2HFSPath(folder.string() + "/").c_str()), true);
        m_app->setSettings(copy);
    }
    bool startAudio()
    {
        AudioSettings& settings = *m_app->getAudioSettings();
        settings.setDeviceName(String("Null"));
        settings.setSampleRate(44100);
        settings.setLatencyBlockSize(256);
        return m_app->startAudio(settings);
    }

    testsupport::AppRun<> m_app;
    std::filesystem::path m_collectionFolder;
    Value m_recordings;
};

TEST_F(DisqoraAppSwitchesTest, AKeyMappedToTheRecorderSwitchStartsAndStopsTheWavRecorder)
{
    const auto folder = s_dir->path() / "switch-takes";
    std::filesystem::create_directories(folder);
    setRecordingsFolder(folder);
    ASSERT_TRUE(startAudio());
    mapKey(engine::AppAudioRecorderOn, 'R');

    pressKey('R');
    recording::AudioRecorder& recorder = *m_app->getAudioRecorder();
    ASSERT_TRUE(recorder.isRecording());
    ASSERT_TRUE(testsupport::waitFor([&] { return recorder.getRecordedSeconds(false) >= 1.0f; }, 20000));
    pressKey('R');
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(control(engine::AppAudioRecorderOn)->getValue(0), 0);

    std::vector<std::filesystem::path> takes;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        takes.push_back(entry.path());
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].extension(), ".wav");
    const auto info = testsupport::runCommand({"soxi", "-s", takes[0].string()});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_GT(std::stol(info.output), 4096L) << "the recorder thread stored what the device rendered";
}

// A recording that cannot start leaves the switch off and tells the user once, in the message
// box, however often the switch is pressed before the main thread shows it.
TEST_F(DisqoraAppSwitchesTest, ARecorderThatCannotStartTurnsItsSwitchOffAndShowsTheMessageOnce)
{
    // No folder can be made below a plain file, also not for root.
    std::ofstream(s_dir->path() / "switch-file") << "x";
    setRecordingsFolder(s_dir->path() / "switch-file" / "takes");
    mapKey(engine::AppAudioRecorderOn, 'R');
    for (int i = 0; i < 3; ++i)
    {
        pressKey('R');
        EXPECT_FALSE(m_app->getAudioRecorder()->isRecording());
        EXPECT_EQ(control(engine::AppAudioRecorderOn)->getValue(0), 0);
    }
    const std::string shown = deliverMessages();
    const std::string text = "The recording could not be started";
    ASSERT_NE(shown.find(text), std::string::npos) << shown;
    EXPECT_EQ(shown.find(text), shown.rfind(text)) << shown;
    EXPECT_EQ(m_app->getShownRecorderMessages(), std::vector<std::string>{"IDS_MSG_ERROR_START_AUDIO_RECORD"});
}

// The mix recorder's failures take the same way to the user; the record of shown messages keeps
// only the latest.
TEST_F(DisqoraAppSwitchesTest, MixErrorsReachTheMessageBoxAndTheShownRecordStaysBounded)
{
    for (const char* id : {"IDS_MSG_ERR_MIX_SAVE", "IDS_MSG_ERR_MIX_LOAD", "IDS_MSG_ERR_MIX_BACKUP"})
    {
        std::thread other([&] { m_app->queueRecorderMessage(id); });
        other.join();
        const std::string shown = deliverMessages();
        EXPECT_NE(shown.find(DisqoraApp::recorderMessageFallback(id)), std::string::npos) << id << ": " << shown;
    }
    for (size_t i = 0; i < 2 * DisqoraApp::kShownRecorderMessages; ++i)
    {
        m_app->queueRecorderMessage(("IDS_TEST_" + std::to_string(i)).c_str());
        deliverMessages();
    }
    const auto& kept = m_app->getShownRecorderMessages();
    ASSERT_EQ(kept.size(), DisqoraApp::kShownRecorderMessages);
    EXPECT_EQ(kept.back(), "IDS_TEST_" + std::to_string(2 * DisqoraApp::kShownRecorderMessages - 1));
    // A failure or a refusal is logged as a warning; a success is not (it is information).
    const std::pair<const char*, bool> levels[] = {
        {"IDS_MSG_RECORDING_DONE", false}, {"IDS_MSG_ERR_MIX_SAVE", true}, {"IDS_MSG_NO_RECORDING", true}};
    for (const auto& [id, warned] : levels)
    {
        LogLines log;
        m_app->queueRecorderMessage(id);
        deliverMessages();
        const bool warning = std::any_of(log.m_lines.begin(), log.m_lines.end(), [](const std::string& line)
                                         { return line.rfind("WARNING: Recording: ", 0) == 0; });
        EXPECT_EQ(warning, warned) << id;
    }
}

TEST_F(DisqoraAppSwitchesTest, AKeyMappedToTheBroadcastSwitchPutsTheMixOnAnIcecastServer)
{
    if (!testsupport::IcecastServer::available())
        GTEST_SKIP() << "icecast2 is not installed";
    testsupport::IcecastServer server;
    ASSERT_TRUE(server.start()) << server.errorLog();
    mapKey(engine::AppBroadcastingOn, 'B');

    // Without server settings the switch cannot start and goes back to off.
    pressKey('B');
    EXPECT_EQ(control(engine::AppBroadcastingOn)->getValue(0), 0);

    Settings copy = *m_app->getSettings();
    copy.setEntry(L"Broadcast.IcecastServer.Address", Value("http://127.0.0.1/"), true);
    copy.setEntry(L"Broadcast.IcecastServer.Port", Value(server.port()), true);
    copy.setEntry(L"Broadcast.IcecastServer.MountPath", Value("/switch.ogg"), true);
    copy.setEntry(Settings::kIcecastPasswordKey, Value(testsupport::IcecastServer::sc_sourcePassword), true);
    m_app->setSettings(copy);
    ASSERT_TRUE(startAudio());

    recording::BroadcastStorageAudioRecorder& broadcaster = *m_app->getAudioBroadcaster();
    pressKey('B');
    EXPECT_EQ(control(engine::AppBroadcastingOn)->getValue(0), 1);
    ASSERT_TRUE(testsupport::waitFor([&] { return broadcaster.isActive(); }, 20000)) << server.errorLog();
    EXPECT_TRUE(testsupport::waitFor([&] { return server.mountLive("/switch.ogg"); }, 20000)) << server.errorLog();

    pressKey('B');
    EXPECT_FALSE(broadcaster.isSwitchedOn());
    EXPECT_TRUE(testsupport::waitFor([&] { return !server.mountLive("/switch.ogg"); }, 20000)) << server.errorLog();
}

TEST_F(DisqoraAppSwitchesTest, EjectAndSliderValueSwitches)
{
    RemovableDrives::setCDServices({nullptr, nullptr, nullptr, &switchEject});
    LogLines log;
    const std::string warning = "Could not eject CD. Please make sure no tracks from CD still loaded";
    const struct
    {
        unsigned id;
        bool ejectWorks;
        int ejects; // calls of the drive's eject
        bool warned;
    } cases[] = {
        {engine::AppEjectCD1, true, 1, false},
        {engine::AppEjectCD1, false, 1, true},
        // Only the first drive can be ejected.
        {engine::AppEjectCD2, true, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        s_bSwitchEjectWorks = c.ejectWorks;
        s_iSwitchEjects = 0;
        log.m_lines.clear();
        control(c.id)->setValue(0, 1);
        tick();
        EXPECT_EQ(s_iSwitchEjects, c.ejects);
        EXPECT_EQ(control(c.id)->getValue(0), 0) << "the command is consumed";
        const bool warned = std::any_of(log.m_lines.begin(), log.m_lines.end(),
                                        [&](const std::string& line) { return line.find(warning) != std::string::npos; });
        EXPECT_EQ(warned, c.warned);
    }
    RemovableDrives::setCDServices({});

    for (int on : {1, 0})
    {
        control(engine::AppShowSliderValues)->setValue(0, on);
        tick();
        EXPECT_EQ(QV::KGL::SliderControl::getAlwaysDisplayValue(), on == 1);
    }
}

// The audio host keeps a port manager of its own beside the application's; the shutdown stores
// that it did not run, and the host's never-initialised one leaves the application's stored OSC
// identity as the application wrote it.
TEST_F(DisqoraAppSwitchesTest, TheAudioHostHasItsOwnOSCLink)
{
    QV::AB::InterfaceVSA* host = m_app->getAudioInterface()->getVSAInterface();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->getOSC(), nullptr);
    EXPECT_NE(static_cast<void*>(host->getOSC()), static_cast<void*>(m_app->getOSC()));
    const std::string ident = m_app->getOSC()->getIdent();
    ASSERT_FALSE(ident.empty());
    m_collectionFolder = m_app->getCollectionDir().getSystemPath(false);
    m_app.stop();
    unsigned wasRunning = 7;
    EXPECT_TRUE(QV::GP::Registry::get(QV::AB::InterfaceVSA::c_pOscWasRunningKey, 7u, wasRunning));
    EXPECT_EQ(wasRunning, 0u) << "the host's port manager is never started";
    std::string stored;
    QV::GP::Registry::get("OscLocalIdent", std::string(), stored);
    EXPECT_EQ(stored, ident);
}

} // namespace
