// The application started as the program starts it, with its engine, mappings, analysis and
// recorders joined: a deck plays through the Null device into the WAV recorder and through a
// JACK server (dummy driver) into a client of the test, MIDI from a port drives a control and
// the lamps answer, keys reach the keyboard mapping, the mapping files are written at shutdown
// and read at the next start.
#include "app/DisqoraAppMac.h"
#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/VSA.h"
#include "analysis/track/TrackAnalyzer.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/StripeFileStore.h"
#include "controls/AudioSettings.h"
#include "engine/EngineControls.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/Region.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lib_KGL.h"
#include "mapping/ControlAccessorManager.h"
#include "platform/midi/VirtualMidi.h"
#include "recording/AudioRecorder.h"
#include "recording/BroadcastStorageAudioRecorder.h"
#include "recording/RadioStream.h"
#include "tests/support/JackFixture.h"
#include "tests/support/AppSuiteTest.h"
#include "tests/support/TestSupport.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace
{

// Before main makes any thread: the JACK servers of this program live in a /dev/shm of its own.
const bool s_wirePrivateShm = jacktest::usePrivateShm();

constexpr unsigned kWireToneHz = 1000;

// Names the recorder's files "take<split>.wav" in the test's folder.
struct WireNamingSink : recording::AudioRecorderSink
{
    explicit WireNamingSink(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    void onNewRecordingFileName(QV::GP::FileName& name, unsigned split) override
    {
        name = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_folder.string()) + ":take" + std::to_string(split) +
                                ".wav");
        name.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_WAV));
    }
    std::filesystem::path m_folder;
};

// A sox measurement of one channel of a file: RMS amplitude and rough frequency.
struct WireStat
{
    double rms = 0.0;
    double frequency = 0.0;
};

WireStat wireMeasure(const std::filesystem::path& wav)
{
    const auto stat = testsupport::runCommand({"sox", wav.string(), "-n", "remix", "1", "trim", "0.25", "stat"});
    WireStat result;
    const auto rms = stat.output.find("RMS     amplitude:");
    const auto freq = stat.output.find("Rough   frequency:");
    if (stat.exitCode == 0 && rms != std::string::npos && freq != std::string::npos)
    {
        result.rms = std::stod(stat.output.substr(rms + 18));
        result.frequency = std::stod(stat.output.substr(freq + 18));
    }
    return result;
}

class DisqoraAppWiringTest : public testsupport::AppSuiteTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_app.start());
    }
    void TearDown() override { shutDown(); }
    void shutDown() { m_app.stop(); }

    // Master left and right on device channels 0 and 1 of the named device.
    bool startOn(const std::string& device, unsigned rate, unsigned latency)
    {
        AudioSettings& settings = *m_app->getAudioSettings();
        settings.setDeviceName(String(device.c_str()));
        settings.setSampleRate(rate);
        settings.setLatencyBlockSize(latency);
        settings.setOutChannelInternal(0, 0, AudioSettings::kSelectCurrent);
        settings.setOutChannelInternal(1, 1, AudioSettings::kSelectCurrent);
        return m_app->startAudio(settings);
    }

    // A 1 kHz tone at the rate, loaded into deck A and playing once the deck has it.
    void playTone(unsigned rate)
    {
        const auto track = s_dir->path() / ("tone" + std::to_string(rate) + ".wav");
        if (!std::filesystem::exists(track))
        {
            ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", std::to_string(rate), "-c", "2", "-b", "16",
                                               track.string(), "synth", "20", "sine", std::to_string(kWireToneHz),
                                               "vol", "0.5"})
                          .exitCode,
                      0);
        }
        SmartPtr<ContentEntry> entry = ContentEntry::create(m_app.get(), eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())
            ->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(track.string())));
        m_app->processLoadDeck(0, entry);
        engine::deck::AudioDeckBase* deck = nullptr;
        for (int i = 0; i < 500 && !(deck && deck->isLoaded()); ++i)
        {
            deck = m_app->getDeck(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(deck && deck->isLoaded());
        m_app->getControlManager()->getControlByID(engine::DeckPlayPause)->setValue(0, 1);
    }

    testsupport::AppRun<> m_app;
};

TEST_F(DisqoraAppWiringTest, TheStartUpJoinsEngineMappingsAnalysisAndRecorders)
{
    EXPECT_NE(m_app->getAudioInterface(), nullptr);
    EXPECT_NE(m_app->getMixer(), nullptr);
    EXPECT_NE(m_app->getDeck(0), nullptr);
    EXPECT_EQ(m_app->getDeck(5), nullptr);
    EXPECT_NE(m_app->getAudioBroadcaster(), nullptr);
    EXPECT_NE(m_app->getAudioRecorder(), nullptr);
    // The normal play mode switches the effect slots on: the master's and one per active deck.
    EXPECT_EQ(m_app->getMixer()->getMixer().getEffectBufferCount(), 1 + m_app->getMixer()->getDeckCount());
    EXPECT_NE(dynamic_cast<TrackAnalyzer*>(ContentEntryTrack::getAnalyzer()), nullptr);
    auto* stripes = dynamic_cast<StripeFileStore*>(StripeManager::getInstance());
    ASSERT_NE(stripes, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(stripes->getDirectory().getSystemPath(false)))
        << stripes->getDirectory().getFull();
    EXPECT_TRUE(mapping::ControlAccessorManager::isInited());
    EXPECT_GT(mapping::ControlAccessorManagerInput::getRegisteredControls(), 200);
    EXPECT_NE(mapping::ControlAccessorManagerInput::getRegisteredControlByID(engine::DeckPlayPause), -1);
    EXPECT_EQ(recording::RadioStream::getReceiveLimit(), 256ull << 20) << "the setting's default, in MiB";
    // The toolkit is up: a region with a hole (which takes the region allocator) can be made,
    // forms keep their opaque regions, and the skin's fonts are there for the window.
    EXPECT_TRUE(QV::KGL::Lib::isInitialized());
    {
        QV::GP::Region window(QV::GP::Rect(0, 0, 100, 100)), hole(QV::GP::Rect(40, 40, 60, 60)), shown;
        QV::GP::Region::sub(shown, window, hole);
        EXPECT_EQ(shown.getArea(), 100 * 100 - 20 * 20);
    }
    EXPECT_EQ(QV::KGL::Form::s_eDefaultORBMode, QV::KGL::Form::eORBCached);
    EXPECT_NE(m_app->getFontManager(), nullptr);

    // "Select Midi Page #3" held selects the third page of the MIDI mapping, until released.
    Control* page3 = m_app->getControlManager()->getControlByID(2578);
    page3->setValue(0, 1);
    m_app->getControlManager()->processControlSinks(1, Control::eDirtySinkClass1);
    EXPECT_EQ(m_app->getControlAccessorManagerMidi()->getCurrentPage(), 2);
    page3->setValue(0, 0);
    m_app->getControlManager()->processControlSinks(1, Control::eDirtySinkClass1);
    EXPECT_EQ(m_app->getControlAccessorManagerMidi()->getCurrentPage(), 0);

    shutDown();
    EXPECT_EQ(ContentEntryTrack::getAnalyzer(), nullptr);
    EXPECT_EQ(StripeManager::getInstance(), nullptr);
    EXPECT_FALSE(mapping::ControlAccessorManager::isInited());
    EXPECT_EQ(mapping::ControlAccessorManagerInput::getRegisteredControls(), 0);
}

// LIVE mode is off after the start-up; the "Live Mode" switch, which a key, a controller or an OSC
// peer is mapped to, turns it on through the application's own control pass, and a quit is then
// refused until it is off again. The audio glue holds the mode each audio start was made in.
TEST_F(DisqoraAppWiringTest, TheLiveSwitchHoldsOffAQuitAndEachAudioStartTellsTheGlueItsMode)
{
    EXPECT_FALSE(m_app->getLiveMode());
    Control* live = m_app->getControlManager()->getControlByID(8195);
    ASSERT_NE(live, nullptr);
    // A quit right after the switch, before the window's next pass, is refused already.
    live->setValue(0, 1);
    EXPECT_FALSE(m_app->OnClose(false));
    EXPECT_TRUE(m_app->getLiveMode());
    EXPECT_FALSE(m_app->isQuitSet());
    live->setValue(0, 0);
    m_app->getControlManager()->processControlSinks(1, Control::eDirtySinkClass1);
    EXPECT_FALSE(m_app->getLiveMode());

    AudioSettings& settings = *m_app->getAudioSettings();
    EXPECT_EQ(m_app->getAudioInterface()->getAudioMode(), unsigned(settings.getMode()));
    settings.setMode(2);
    m_app->startAudio(settings);
    EXPECT_EQ(m_app->getAudioInterface()->getAudioMode(), 2u);
    settings.setMode(AudioSettings::kModeNormal);
    m_app->startAudio(settings);
    EXPECT_EQ(m_app->getAudioInterface()->getAudioMode(), 0u);
}

// The file types the start-up registers: FLAC, Ogg and MP4 (AAC) files load into the decks, and
// the FLAC and MP4 tags are read into the track.
TEST_F(DisqoraAppWiringTest, FlacOggAndMp4FilesLoadIntoDecksAndTheirTagsAreRead)
{
    DisqoraFileTypes* types = m_app->getFileTypes();
    ASSERT_NE(types, nullptr);
    struct Case
    {
        const char* file;
        const char* codec;
        const char* title; // the tag's title; null where the tags are not read (Ogg)
    };
    const Case cases[] = {
        {"song.flac", "flac", "Flac Song"},
        {"song.ogg", "libvorbis", nullptr},
        {"song.m4a", "aac", "Aac Song"},
    };
    for (unsigned deck = 0; deck < 3; ++deck)
    {
        const Case& c = cases[deck];
        SCOPED_TRACE(c.file);
        const auto path = s_dir->path() / c.file;
        ASSERT_EQ(testsupport::runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "sine=frequency=440:duration=3", "-ac", "2", "-c:a", c.codec,
                                           "-metadata", std::string("title=") + (c.title ? c.title : "Ogg Song"),
                                           path.string()})
                      .exitCode,
                  0);
        SmartPtr<ContentEntry> entry = ContentEntry::create(m_app.get(), eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        track->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(path.string())));
        track->readFileTag(false);
        EXPECT_EQ(std::string(static_cast<const char*>(track->getTitle())), c.title ? c.title : "song");

        ASSERT_TRUE(m_app->processLoadDeck(deck, entry));
        engine::deck::AudioDeckBase* loaded = nullptr;
        for (int i = 0; i < 500 && !(loaded && loaded->isLoaded()); ++i)
        {
            loaded = m_app->getDeck(deck);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(loaded && loaded->isLoaded());
    }
}

// Device -> engine -> record pair: deck A's tone recorded through the Null device reads as a
// 16-bit stereo file carrying the tone.
TEST_F(DisqoraAppWiringTest, ADeckPlaysThroughTheNullDeviceIntoTheWavRecorder)
{
    ASSERT_TRUE(startOn("Null", 44100, 256));
    ASSERT_TRUE(m_app->isAudioRunning());
    const unsigned before = m_app->getAudioBlock().getOutputFrames();
    playTone(44100);

    const auto folder = s_dir->path() / "takes-null";
    std::filesystem::create_directories(folder);
    WireNamingSink naming(folder);
    recording::AudioRecorder* recorder = m_app->getAudioRecorder();
    recorder->addCallbackSink(&naming);
    ASSERT_TRUE(recorder->setWaveRecord(true, false));
    for (int i = 0; i < 30; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_app->processRecorderStoring();
    }
    // The collection's jobs hold off the file until the recorder has closed it.
    const auto take = folder / "take0.wav";
    const QV::GP::FileName takeName(QV::GP::FileName::POSIX2HFSPath(take.string()));
    EXPECT_TRUE(m_app->isFileBeingRecorded(takeName));
    recorder->setWaveRecord(false, false);
    EXPECT_FALSE(m_app->isFileBeingRecorded(takeName));
    recorder->removeCallbackSink(&naming);
    EXPECT_GT(m_app->getAudioBlock().getOutputFrames(), before + 44100 / 2) << "the device ran the engine";

    ASSERT_TRUE(std::filesystem::exists(take));
    const auto info = testsupport::runCommand({"soxi", take.string()});
    EXPECT_NE(info.output.find("Channels       : 2"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("16-bit"), std::string::npos) << info.output;
    const WireStat stat = wireMeasure(take);
    EXPECT_GT(stat.rms, 0.05);
    EXPECT_NEAR(stat.frequency, double(kWireToneHz), 30.0);
}

// A recording's track entry joins the collection list, the list that is stored: a recording
// started on the main thread at once, one started on another thread when the main thread next
// runs; the stored collection then holds both.
TEST_F(DisqoraAppWiringTest, RecordingsJoinTheStoredCollectionList)
{
    recording::AudioRecorder* recorder = m_app->getAudioRecorder();
    SmartPtr<ContentList> list = m_app->getCollectionList();
    ASSERT_TRUE(list);
    auto listed = [&](const std::filesystem::path& file)
    {
        for (int i = 0; i < list->getEntryCount(); ++i)
            if (ContentEntryTrack* track = ContentEntryTrack::fromEntry(list->getEntry(i)))
                if (track->getFileName().getSystemPath(false) == file.string())
                    return true;
        return false;
    };
    auto record = [&](const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        WireNamingSink naming(folder);
        recorder->addCallbackSink(&naming);
        const bool started = recorder->setWaveRecord(true, false);
        recorder->setWaveRecord(false, false);
        recorder->removeCallbackSink(&naming);
        return started;
    };
    const auto onMain = s_dir->path() / "listed-main";
    ASSERT_TRUE(record(onMain));
    EXPECT_TRUE(listed(onMain / "take0.wav"));

    const auto onOther = s_dir->path() / "listed-other";
    bool started = false;
    std::thread other([&] { started = record(onOther); });
    other.join();
    ASSERT_TRUE(started);
    EXPECT_FALSE(listed(onOther / "take0.wav")) << "not before the main thread runs";
    QV::UIA::CommandExecuteEventData command(DisqoraApp::kCommandRecordingEntries);
    EXPECT_TRUE(m_app->onEvent(QV::UIA::kEventCommandExecute, &command));
    EXPECT_TRUE(listed(onOther / "take0.wav"));

    const std::filesystem::path stored =
        std::filesystem::path(m_app->getCollectionDir().getSystemPath(false)) / "collection.qrb";
    list = nullptr;
    shutDown();
    const std::string collection = testsupport::readFile(stored);
    for (const auto& folder : {onMain, onOther})
        EXPECT_NE(collection.find(folder.filename().string()), std::string::npos) << collection.substr(0, 2000);
}

// Device -> engine -> outputs on a JACK server: the master pair reaches a client of the test.
TEST_F(DisqoraAppWiringTest, ADeckPlaysThroughAJackServerToItsOutputPorts)
{
    SKIP_WITHOUT_JACKD();
    jacktest::JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    ASSERT_EQ(QV::AB::VSACheckDevices(), 0);
    m_app->getDeviceControl().serviceRestart();
    ASSERT_TRUE(startOn(server.deviceName(), 48000, 256));
    EXPECT_EQ(m_app->getAudioInterface()->getBlockSize(), 139u) << "the engine's block at 48 kHz";
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 10));

    jacktest::TestClient listener("wire-listener", 48000 * 4);
    ASSERT_TRUE(listener.ok());
    ASSERT_TRUE(listener.connect("Disqora:out_1", listener.port("in")));
    playTone(48000);
    // The tone reaches the port some while after the press, later on a loaded machine: half a
    // second is measured from its first sample, not from a moment guessed after the press.
    constexpr size_t kWindow = 48000 / 2;
    listener.record(true);
    size_t first = 0;
    for (int i = 0; i < 2000 && !(first < listener.recorded() && listener.recorded() >= first + kWindow); ++i)
    {
        for (const size_t n = listener.recorded(); first < n && std::abs(listener.samples()[first]) < 1e-3f;)
            ++first;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    listener.record(false);
    ASSERT_GE(listener.recorded(), first + kWindow) << "the tone reached the client within 20 s";

    // Its level, and its period between rising zero crossings. A deck whose reading falls behind
    // (its reader starved on a loaded machine) plays silence until the data is there: a gap, and
    // no period of the tone, so the periods are taken around the median one.
    const std::vector<float>& samples = listener.samples();
    double sum = 0.0;
    std::vector<size_t> periods;
    size_t rising = 0;
    for (size_t i = first + 1; i < first + kWindow; ++i)
    {
        sum += double(samples[i]) * samples[i];
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (rising != 0)
                periods.push_back(i - rising);
            rising = i;
        }
    }
    EXPECT_GT(std::sqrt(sum / double(kWindow)), 0.05);
    ASSERT_GE(periods.size(), 100u) << "a tenth of a second of the tone at least";
    std::vector<size_t> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const size_t median = sorted[sorted.size() / 2];
    size_t cycles = 0;
    size_t frames = 0;
    for (const size_t p : periods)
        if (2 * p >= median && 2 * p <= 3 * median)
        {
            ++cycles;
            frames += p;
        }
    const double frequency = double(cycles) * 48000.0 / double(frames);
    EXPECT_NEAR(frequency, double(kWireToneHz), 30.0) << cycles << " periods of " << periods.size();
    m_app->stopAudio();
}

// A controller's port drives a control through the audio thread, its lamp answers on the timer,
// and a mapped key drives another.
TEST_F(DisqoraAppWiringTest, MidiAndKeysReachTheMappingsAndLampsAnswer)
{
    using A = mapping::ControlAccessor;
    using M = mapping::midi::ControlAccessorMidi;
    shutDown();
    plat::midi::VirtualMidi::removeAll();
    const int padIn = plat::midi::VirtualMidi::addSource("Pad In");
    const int padOut = plat::midi::VirtualMidi::addDestination("Pad Out");
    ASSERT_TRUE(m_app.start());
    ASSERT_TRUE(startOn("Null", 44100, 256));
    SmartPtr<Iterator<IAppBase::MidiDevice>> wanted = new Iterator<IAppBase::MidiDevice>;
    wanted->add({String("Pad In")});
    wanted->add({String("Pad Out")});
    ASSERT_TRUE(m_app->startMidi(wanted, nullptr));

    ControlManager& controls = *m_app->getControlManager();
    mapping::midi::ControlAccessorManagerMidi& midi = *m_app->getControlAccessorManagerMidi();
    midi.createAccessor(0, controls.getControlByID(engine::DeckVolume), A::eAccessDirect, 0, M::eModeAbsolute, -1, 7);
    M* lamp = midi.createAccessor(0, controls.getControlByID(engine::DeckPlayPause), A::eAccessOutput, 0,
                                  M::eModeLED, 0, 256 + 36);
    lamp->setOnValue(127);
    lamp->setOffValue(0);

    const uint8_t volume[3] = {0xB0, 7, 0};
    plat::midi::VirtualMidi::inject(padIn, volume, 3, 0);
    int seen = -1;
    for (int i = 0; i < 300 && seen != 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = controls.getControlByID(engine::DeckVolume)->getValue(0);
    }
    EXPECT_EQ(seen, 0) << "the message went through the device's pass to the mapping";

    controls.getControlByID(engine::DeckPlayPause)->setValue(0, 1);
    m_app->processMappingTimer();
    bool lit = false;
    for (int i = 0; i < 200 && !lit; ++i)
    {
        for (const std::vector<uint8_t>& message : plat::midi::VirtualMidi::received(padOut))
            lit = lit || (message.size() == 3 && message[0] == 0x90 && message[1] == 36 && message[2] == 127);
        if (!lit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(lit);

    // A key: Ctrl+P toggles the deck; a key without an accessor is left to others.
    m_app->getControlAccessorManagerKeyboard()->createAccessor(
        0, controls.getControlByID(engine::DeckReverse), A::eAccessToggle, 0, 'P',
        mapping::keyboard::ControlAccessorKeyboard::eModCtrl);
    QV::UIA::KeyDownEventData down;
    down.m_uKey = 'P' | mapping::keyboard::ControlAccessorManagerKeyboard::kFlagCtrl;
    QV::UIA::KeyEventData up;
    up.m_uKey = down.m_uKey;
    EXPECT_TRUE(m_app->onEvent(QV::UIA::kEventKeyDown, &down));
    EXPECT_TRUE(m_app->onEvent(QV::UIA::kEventKeyUp, &up));
    EXPECT_EQ(controls.getControlByID(engine::DeckReverse)->getValue(0), 1);
    // J is in no mapping, the default keys included.
    down.m_uKey = 'J';
    EXPECT_FALSE(m_app->onEvent(QV::UIA::kEventKeyDown, &down));

    m_app->stopMidi();
    shutDown();
    plat::midi::VirtualMidi::removeAll();
}

// A mapped step of "Master Tempo" or "Deck Tempo" takes the musical step of its resolution instead
// of the mappings' own step table (1/8 and 1/16 of the range): on "Master Tempo" a part of its
// 40 to 250 BPM, on "Deck Tempo" a semitone, three semitones or a percentage of the tempo factor,
// each from the centre of a deck with the tempo range of a first start (35 %).
TEST_F(DisqoraAppWiringTest, MappedTempoStepsTakeTheMusicalStepOfTheirResolution)
{
    using A = mapping::ControlAccessor;
    using K = mapping::keyboard::ControlAccessorKeyboard;
    ControlManager& controls = *m_app->getControlManager();
    Control* master = controls.getControlByID(engine::MasterTempo);
    Control* deckTempo = controls.getControlByID(engine::DeckTempo);
    ASSERT_TRUE(master->hasCustomStep());
    ASSERT_TRUE(deckTempo->hasCustomStep());
    constexpr double kRange = 0.35;
    ASSERT_FLOAT_EQ(m_app->getDeck(0)->getPitchUpDown(), float(kRange));

    struct TempoStep
    {
        Control* control;
        A::eAccessType type;
        int resolution;
        int key;
        double expected; // BPM moved on "Master Tempo", the deck's tempo factor after the step
    };
    const TempoStep steps[] = {
        {master, A::eAccessIncrement, 64, 'T', 1.0},
        {master, A::eAccessDecrement, 0, 'G', -0.1},
        {master, A::eAccessIncrement, 128, 'B', 10.0},
        {master, A::eAccessDecrement, -64, 'N', -0.05},
        {master, A::eAccessIncrement, -128, 'M', 0.01},
        {deckTempo, A::eAccessIncrement, 64, 'Y', 1.059463},
        {deckTempo, A::eAccessDecrement, 64, 'U', 0.94387436},
        {deckTempo, A::eAccessIncrement, 128, 'I', 1.189207},
        {deckTempo, A::eAccessDecrement, 128, 'H', 0.84089655},
        {deckTempo, A::eAccessIncrement, 0, 'J', 1.0025},
        {deckTempo, A::eAccessDecrement, 0, 'K', 0.9975},
        {deckTempo, A::eAccessIncrement, -64, 'L', 1.0005},
        {deckTempo, A::eAccessDecrement, -64, 'O', 0.9995},
        {deckTempo, A::eAccessIncrement, -128, 'P', 1.0001},
        {deckTempo, A::eAccessDecrement, -128, 'V', 0.9999},
    };
    for (const TempoStep& step : steps)
    {
        SCOPED_TRACE(std::string(static_cast<const char*>(step.control->getName())) + " resolution " +
                     std::to_string(step.resolution) + (step.type == A::eAccessIncrement ? " up" : " down"));
        K* accessor = m_app->getControlAccessorManagerKeyboard()->createAccessor(
            0, step.control, step.type, 0, step.key, K::eModCtrl);
        ASSERT_NE(accessor, nullptr);
        accessor->setResolution(step.resolution);
        const double span = double(step.control->getMaximum() - step.control->getMinimum());
        const int before = step.control->getDefault();
        step.control->setValue(0, before);
        QV::UIA::KeyDownEventData down;
        down.m_uKey = unsigned(step.key) | mapping::keyboard::ControlAccessorManagerKeyboard::kFlagCtrl;
        QV::UIA::KeyEventData up;
        up.m_uKey = down.m_uKey;
        EXPECT_TRUE(m_app->onEvent(QV::UIA::kEventKeyDown, &down));
        EXPECT_TRUE(m_app->onEvent(QV::UIA::kEventKeyUp, &up));
        const int after = step.control->getValue(0);
        if (step.control == master)
        {
            // 0 to 1 covers 210 BPM; a float normalised value is exact to a few units of 2^26.
            EXPECT_NEAR((after - before) / span * 210.0, step.expected, 1e-5);
        }
        else
        {
            // One unit of the control is 2 x 35 % / 65,536 of the factor.
            ASSERT_EQ(before, 32768);
            const double factor = (2.0 * (after - step.control->getMinimum()) / span - 1.0) * kRange + 1.0;
            EXPECT_NEAR(factor, step.expected, 1.1e-5);
        }
    }
    shutDown();
    EXPECT_EQ(mapping::ControlAccessor::s_pTypeHandler.load(), nullptr) << "the shutdown takes the step handler back";
}

// The shutdown writes the three mapping files; the next start reads them back.
TEST_F(DisqoraAppWiringTest, MappingFilesAreWrittenAtShutdownAndReadAtTheNextStart)
{
    using A = mapping::ControlAccessor;
    ControlManager& controls = *m_app->getControlManager();
    m_app->getControlAccessorManagerKeyboard()->createAccessor(1, controls.getControlByID(engine::DeckPlayPause),
                                                               A::eAccessToggle, 2, 'K', 0);
    const std::filesystem::path folder = m_app->getCollectionDir().getSystemPath(false);
    shutDown();
    for (const char* file : {"DSQ3Keyboard.qks", "DSQ3Midi.qks", "DSQ3Gui.qks"})
        EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;

    ASSERT_TRUE(m_app.start());
    mapping::keyboard::ControlAccessorManagerKeyboard& keys = *m_app->getControlAccessorManagerKeyboard();
    ASSERT_EQ(keys.getAccessors(1), 1);
    EXPECT_EQ(keys.getAccessor(1, 0)->getControl()->getID(), unsigned(engine::DeckPlayPause));
    std::filesystem::remove(folder / "DSQ3Keyboard.qks");
}

// A message of the broadcaster reaches the user on the main thread.
TEST_F(DisqoraAppWiringTest, RecorderMessagesAreShownOnTheMainThread)
{
    std::thread other([&] { m_app->queueRecorderMessage("IDS_MSG_ERROR_START_AUDIO_RECORD"); });
    other.join();
    EXPECT_TRUE(m_app->getShownRecorderMessages().empty()) << "not before the main thread runs";
    QV::UIA::CommandExecuteEventData command(DisqoraApp::kCommandRecorderMessage);
    EXPECT_TRUE(m_app->onEvent(QV::UIA::kEventCommandExecute, &command));
    EXPECT_EQ(m_app->getShownRecorderMessages(), std::vector<std::string>{"IDS_MSG_ERROR_START_AUDIO_RECORD"});
}

} // namespace
