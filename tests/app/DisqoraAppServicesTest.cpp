// The application started as the program starts it, with OSC, the mix recorder and the toolkit's
// control classes joined: a peer on 127.0.0.1 sets a control and hears the changes back, a mix
// recorded through the transport controls survives a quit without saving as its backup and loads
// again after the restart (also when a peer asks for it), decks load through the play cursor from
// start-up on (a load that cannot happen says why), and forms find their control classes.
#include "app/DisqoraAppMac.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/ContentListAccessorBase.h"
#include "collection/ContentListManager.h"
#include "controls/AudioSettings.h"
#include "engine/logic/ApplicationControls.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/Registry.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Controls/GenericControl_KGL.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/PhaseTempoControl_KGL.h"
#include "kgl/src/Controls/ResizeAreaControl_KGL.h"
#include "kgl/src/Controls/ScopeControl_KGL.h"
#include "kgl/src/Controls/ScopeXYControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/ShadeAreaControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "recording/AudioControlAutomate.h"
#include "recording/MixRecorder.h"
#include "tests/mapping/osc/OSCTestSupport.h"
#include "tests/support/AppSuiteEnvironment.h"
#include "tests/support/LogLines.h"
#include "uia/src/events/EventTarget.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <typeinfo>

namespace
{

// Polls done every 10 ms (running step first) for up to five seconds.
bool svcWaitFor(const std::function<bool()>& done, const std::function<void()>& step = {})
{
    for (int i = 0; i < 500; ++i)
    {
        if (step)
            step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs the application's main loop until done() holds, at most maxTicks ticks of its timer
// (five seconds at the 20 ms the tests subscribe it to).
struct SvcLoopUntil : QV::UIA::EventTarget
{
    SvcLoopUntil(QV::UIA::Application& app, std::function<bool()> done, int maxTicks = 250)
        : m_app(app), m_done(std::move(done)), m_maxTicks(maxTicks)
    {
    }
    bool onEvent(uint32_t, QV::UIA::EventData*) override
    {
        if (m_done() || ++m_ticks > m_maxTicks)
            m_app.quit();
        return true;
    }
    QV::UIA::Application& m_app;
    std::function<bool()> m_done;
    int m_maxTicks;
    int m_ticks = 0;
};

template <class T> bool svcIsA(QV::KGL::Control* control)
{
    return dynamic_cast<T*>(control) != nullptr;
}

// For classes that others derive from (a button menu is a switch, a phase-tempo display a slider).
template <class T> bool svcIsExactly(QV::KGL::Control* control)
{
    return control != nullptr && typeid(*control) == typeid(T);
}

bool svcContains(const std::vector<uint8_t>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

class DisqoraAppServicesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_svcDir = new testsupport::TempDir;
        testsupport::openAppSuite(s_svcDir->path());
    }
    static void TearDownTestSuite()
    {
        testsupport::closeAppSuite();
        delete s_svcDir;
    }

    void SetUp() override
    {
        // The application's OSC port is one the system has free; the test's peer is known by name.
        m_appPort = osctest::LoopPeer().port();
        QV::GP::Registry::set("OscLocalIdent", std::string("disqora"));
        QV::GP::Registry::set("OscLocalPort", static_cast<int>(m_appPort));
        QV::GP::Registry::set("OscTarget1", "peer|127.0.0.1|" + std::to_string(m_peer.port()));
        startUp();
    }
    void TearDown() override { shutDown(); }

    void startUp()
    {
        ASSERT_TRUE(m_app.start());
        AudioSettings& settings = *m_app->getAudioSettings();
        settings.setDeviceName(String("Null"));
        settings.setSampleRate(44100);
        settings.setLatencyBlockSize(256);
        settings.setOutChannelInternal(0, 0, AudioSettings::kSelectCurrent);
        settings.setOutChannelInternal(1, 1, AudioSettings::kSelectCurrent);
        ASSERT_TRUE(m_app->startAudio(settings));
    }
    void shutDown() { m_app.stop(); }
    void enableOsc()
    {
        Settings settings(*m_app->getSettings());
        settings.resetModifiedFlags();
        for (const char* key : {"Sync.OSC.LocalIP.OnOff", "Sync.OSC.ReceiveControls.OnOff", "Sync.OSC.SendControls.OnOff"})
            ASSERT_TRUE(settings.setEntry(String(key), Value(true), true)) << key;
        ASSERT_TRUE(settings.setEntry(String("Sync.OSC.SendControlsTo"), Value("peer"), true));
        m_app->setSettings(settings);
        ASSERT_TRUE(m_app->getOSC()->isStarted());
    }
    Control* ctl(unsigned id) { return m_app->getControlManager()->getControlByID(id); }
    // A change of an application control as the main window's update delivers it.
    void press(unsigned id, int value)
    {
        ctl(id)->setValue(0, value);
        m_app->getControlManager()->processControlSinks(1, Control::eDirtySinkClass1);
    }
    std::filesystem::path collectionFolder() { return m_app->getCollectionDir().getSystemPath(false); }

    static testsupport::TempDir* s_svcDir;
    osctest::LoopPeer m_peer;
    uint32_t m_appPort = 0;
    testsupport::AppRun<> m_app;
};

testsupport::TempDir* DisqoraAppServicesTest::s_svcDir = nullptr;

} // namespace

TEST_F(DisqoraAppServicesTest, APeerSetsControlsOfTheRunningAppAndHearsChangesBack)
{
    EXPECT_FALSE(m_app->getOSC()->isStarted()) << "OSC is off until the preferences switch it on";
    enableOsc();

    m_peer.sendTo(m_appPort, osctest::oscFloats("/Disqora.XFader", {1.0f}));
    EXPECT_TRUE(svcWaitFor([&] { return ctl(5)->getValue(0) == 255; }));
    m_peer.sendTo(m_appPort, osctest::oscFloats("/Disqora.Deck1.Volume", {0.5f}));
    EXPECT_TRUE(svcWaitFor([&] { return ctl(102)->getValue(1) == 127; }));

    // A change made in the application goes out to the chosen peer in the next blocks.
    ctl(102)->setValue(2, 51);
    bool heard = false;
    std::vector<uint8_t> datagram;
    for (int i = 0; i < 200 && !heard; ++i)
        heard = m_peer.receive(datagram, 50) && svcContains(datagram, "/Disqora.Deck2.Volume");
    EXPECT_TRUE(heard);

    // Receive controls off: the application ignores the peer.
    {
        Settings settings(*m_app->getSettings());
        settings.resetModifiedFlags();
        ASSERT_TRUE(settings.setEntry(String("Sync.OSC.ReceiveControls.OnOff"), Value(false), true));
        m_app->setSettings(settings);
    }
    m_peer.sendTo(m_appPort, osctest::oscFloats("/Disqora.XFader", {0.0f}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ctl(5)->getValue(0), 255);

    // The port is closed at shutdown: it can be bound again.
    shutDown();
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(osctest::kOscLoopback);
    address.sin_port = htons(static_cast<uint16_t>(m_appPort));
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
}

TEST_F(DisqoraAppServicesTest, ARecordedMixSurvivesAQuitWithoutSavingAndLoadsAfterTheRestart)
{
    recording::MixRecorder* recorder = m_app->getMixRecorder();
    ASSERT_NE(recorder, nullptr);
    recording::AudioControlAutomate& store = m_app->getMixStore();

    // "Mix Recorder Record" on: the engine records a tick per block while the crossfader moves.
    press(recording::MixRecorder::eRecord, 1);
    ASSERT_TRUE(store.getRecord());
    for (int value : {0, 128, 255, 64})
    {
        ctl(5)->setValue(0, value);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(svcWaitFor([&] { return store.getRecordedTicks() > 300; }));
    press(recording::MixRecorder::eRecord, 0);
    EXPECT_FALSE(store.getRecord());
    const uint32_t recorded = store.getRecordedTicks();
    EXPECT_TRUE(recorder->isUnsaved());

    const std::filesystem::path folder = collectionFolder();
    const std::filesystem::path backup = folder / "mixBackup.qrw";
    ASSERT_FALSE(std::filesystem::exists(backup));
    shutDown();
    ASSERT_TRUE(std::filesystem::exists(backup)) << "the unsaved mix is backed up at the quit";

    // After the restart the store is empty; a peer's "Mix.Load" brings the backup back, but only
    // from the mixes or collection folder.
    startUp();
    recording::AudioControlAutomate& loaded = m_app->getMixStore();
    EXPECT_EQ(loaded.getRecordedTicks(), 0u);
    const std::filesystem::path outside = s_svcDir->path() / "elsewhere.qrw";
    std::filesystem::copy_file(backup, outside, std::filesystem::copy_options::overwrite_existing);
    enableOsc();
    auto mixLoad = [&](const std::string& path)
    {
        std::vector<uint8_t> argument;
        osctest::oscText(argument, path);
        m_peer.sendTo(m_appPort, osctest::oscMessage("/Disqora.Mix.Load", "s", argument));
    };
    mixLoad(outside.string());
    for (int i = 0; i < 30; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_app->onTimerTick();
    }
    EXPECT_EQ(loaded.getRecordedTicks(), 0u) << "a file outside the mix folders is refused";

    mixLoad(backup.string());
    EXPECT_TRUE(svcWaitFor([&] { return loaded.getRecordedTicks() == recorded; }, [&] { m_app->onTimerTick(); }))
        << loaded.getRecordedTicks() << " of " << recorded;
}

TEST_F(DisqoraAppServicesTest, DecksLoadThroughThePlayCursorFromStartUpAndRefusalsSayWhy)
{
    // Without a current playlist the play cursor runs over the collection from start-up on.
    SmartPtr<ContentListAccessorBase> cursor = m_app->getPlaylistAccessor();
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(m_app->getCollectionList());
    EXPECT_EQ(cursor->getContentList(), m_app->getCollectionList());

    // A peer's "Load" reaches deck B and the track joins the collection.
    const std::filesystem::path tone = collectionFolder() / "peer tone.wav";
    ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone.string(), "synth",
                                       "3", "sine", "440"})
                  .exitCode,
              0);
    enableOsc();
    LogLines log;
    std::vector<uint8_t> path;
    osctest::oscText(path, tone.string());
    m_peer.sendTo(m_appPort, osctest::oscMessage("/Disqora.Deck1.Load", "s", path));
    // The load is carried out on the main thread, from its event loop.
    // The collection loads on its own thread from start-up on, and the main loop tells its end;
    // a slow machine (or a sanitizer) tells it only now.
    SvcLoopUntil loop(
        *m_app, [&] { return m_app->isCollectionLoaded() && m_app->getDeck(1) && m_app->getDeck(1)->isLoaded(); },
        3000);
    loop.setEventTimer(20, 0);
    m_app->run();
    EXPECT_TRUE(m_app->getDeck(1)->isLoaded());
    EXPECT_EQ(m_app->getCollectionList()->getEntryCount(), 1);
    // Nothing but the trace the verbosity of an earlier test may have switched on (and the end of
    // the collection's load, whenever it came).
    const auto told = std::count_if(log.m_lines.begin(), log.m_lines.end(), [](const std::string& line)
                                    {
                                        return line.rfind("DBG: ", 0) != 0 && line.rfind("TRC: ", 0) != 0 &&
                                               line.rfind("Collection loaded: ", 0) != 0;
                                    });
    EXPECT_EQ(told, 0);

    auto said = [&](const std::string& why)
    {
        return std::any_of(log.m_lines.begin(), log.m_lines.end(),
                           [&](const std::string& line) { return line.find(why) != std::string::npos; });
    };
    // "Deck Load Next" with the one track already in deck B: nothing is left to load.
    ctl(engine::AppDeckLoadNext)->setValue(2, 1);
    m_app->getControlManager()->processControlSinks(1, Control::eDirtySinkClass1);
    m_app->getControlManager()->processControlSinks(2, Control::eDirtySinkClass2);
    EXPECT_TRUE(said("WARNING: Deck C: no track loaded: the play cursor's list has no next track."));
    EXPECT_FALSE(m_app->getDeck(2)->isLoaded());

    // A cursor without a list refuses a load and says so.
    cursor->attachContentList(nullptr, false);
    SmartPtr<ContentEntry> entry = m_app->getCollectionList()->getEntry(0);
    EXPECT_FALSE(m_app->loadDeck(0, entry, true));
    EXPECT_TRUE(said("WARNING: Deck A: no track loaded: the play cursor has no list."));
}

TEST_F(DisqoraAppServicesTest, TheCurrentPlaylistIsThePlayCursorsListAtTheNextStart)
{
    const std::filesystem::path playlist = collectionFolder() / "Playlist.qrb";
    const QV::GP::FileName file(QV::GP::FileName::POSIX2HFSPath(playlist.string()));
    {
        SmartPtr<ContentList> list =
            m_app->getContentListManager()->createContentList(eContentListTypeList, file);
        ASSERT_TRUE(list);
        SmartPtr<ContentEntry> entry = ContentEntry::create(m_app.get(), eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())
            ->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((collectionFolder() / "a.wav").string())));
        ASSERT_GE(list->add(entry, -1, false, true, true), 0);
        ASSERT_TRUE(m_app->getContentListManager()->storeContentList(file, false));
    }
    shutDown();
    startUp();
    SmartPtr<ContentList> list = m_app->getPlaylistAccessor()->getContentList();
    ASSERT_TRUE(list);
    EXPECT_NE(list, m_app->getCollectionList());
    EXPECT_EQ(list->getEntryCount(), 1);
    list = nullptr;
    std::filesystem::remove(playlist);
}

TEST_F(DisqoraAppServicesTest, FormsFindTheToolkitsControlClassesWhileTheAppRuns)
{
    using namespace QV::KGL;
    // Each class by its id and, where it has one, by its old alias; the object made must be of the
    // class the id names (an alias entered with the wrong factory makes the wrong control).
    struct ClassCase
    {
        const char* id;
        bool (*isClass)(QV::KGL::Control*);
    };
    const ClassCase cases[] = {
        {"Switch", &svcIsExactly<SwitchControl>},
        {"switch.dll", &svcIsExactly<SwitchControl>},
        {"Selector", &svcIsA<SelectorControl>},
        {"selector.dll", &svcIsA<SelectorControl>},
        {"List", &svcIsA<ListControl>},
        {"Tree View", &svcIsA<TreeControl>},
        {"LevelMonitor", &svcIsA<LevelMonitorControl>},
        {"levelMonitor.dll", &svcIsA<LevelMonitorControl>},
        {"Label", &svcIsA<LabelControl>},
        {"TextEdit", &svcIsA<TextEditControl>},
        {"ValueEdit", &svcIsA<ValueEditControl>},
        {"Scope", &svcIsA<ScopeControl>},
        {"scope.dll", &svcIsA<ScopeControl>},
        {"ButtonMenu", &svcIsA<ButtonMenuControl>},
        {"SubForm", &svcIsExactly<SubFormControl>},
        {"Disqora.PanelSubForm", &svcIsA<PanelSubFormControl>},
        {"MultiSubForm", &svcIsA<MultiSubFormControl>},
        {"ShadeArea", &svcIsA<ShadeAreaControl>},
        {"Shade Area", &svcIsA<ShadeAreaControl>},
        {"Generic", &svcIsA<GenericControl>},
        {"SwitchControlEx", &svcIsA<SwitchControlEx>},
        {"Disqora.TabSubForm", &svcIsA<TabSubFormControl>},
        {"Slider", &svcIsExactly<SliderControl>},
        {"Disqora.PhaseTempo", &svcIsA<PhaseTempoControl>},
        {"Disqora.WaveDisplay", &svcIsA<WaveDisplayControl>},
        {"Disqora.ResizeArea", &svcIsA<ResizeAreaControl>},
        {"Disqora.ScopeXY", &svcIsA<ScopeXYControl>},
    };
    for (const ClassCase& c : cases)
    {
        std::unique_ptr<QV::KGL::Control> control(QV::KGL::Control::createObject(c.id));
        EXPECT_NE(control, nullptr) << c.id;
        EXPECT_TRUE(c.isClass(control.get())) << c.id << " made a control of another class";
    }
    shutDown();
    EXPECT_EQ(QV::KGL::Control::createObject("Switch"), nullptr) << "the registry is emptied at shutdown";
    EXPECT_EQ(QV::KGL::Control::createObject("Disqora.ScopeXY"), nullptr);
}
