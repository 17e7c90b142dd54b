// The sound card and routing pages over the application's device control and the real audio host
// (Null devices, and a private JACK server with the dummy driver): every choice restarts audio at
// once, a start that fails is shown, Cancel brings back what was in use, and the pages leave the
// audio settings' sinks when they go.
#include "PreferencesFixture.h"

#include "Base/GUI/Preferences/Audio/AudioPageSupport.h"
#include "Base/GUI/Preferences/Audio/PreferenceDialogPageAudioSetup.h"
#include "Base/GUI/Preferences/Audio/PreferenceDialogPageRouting.h"
#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "ab/src/vsa/MidiOut.h"
#include "ab/src/vsa/VSA.h"
#include "app/VSADeviceHost.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "platform/audio/NullDevice.h"
#include "tests/ab/vsa/StubEngine.h"
#include "tests/support/JackFixture.h"
#include "tests/support/XvfbScreenshot.h"

#include <filesystem>

using namespace preftest;
using Base::GUI::Preferences::PreferenceDialogPageAudioSetup;
using Base::GUI::Preferences::PreferenceDialogPageRoutingInput;
using Base::GUI::Preferences::PreferenceDialogPageRoutingTabForm;

namespace
{

// JACK's sockets in a /dev/shm of this program's own, before it makes any thread; no server is
// seen but those a test starts.
const bool s_privateShm = jacktest::usePrivateShm();
const bool s_noServer = []
{
    // The process id makes a name that no server is expected to carry, and the last argument, 1,
    // replaces any value inherited from the environment. This initializer runs after the one for
    // s_privateShm, since objects in one file are initialized in the order they are defined.
    setenv("JACK_DEFAULT_SERVER", ("disqora-absent-" + std::to_string(getpid())).c_str(), 1);
    return true;
}();

// Each test gets its own chain from the stub engine through DisqoraAudio and the device host to
// the device control, with audio already running. Settings, running device and page texts can
// therefore be compared after a choice.
class AudioPages : public PreferencesFixture
{
protected:
    // Sets the baseline that the tests compare against: the "Null" device, 44100 Hz, blocks of 256
    // frames, and internal outputs 0 and 1 on device channels 0 and 1. The inputs are left alone,
    // which is why the Cancel test expects -1 for input 0.
    void prepareApp() override
    {
        ASSERT_TRUE(m_audio.init(nullptr));
        m_host = std::make_unique<VSADeviceHost>(m_audio, m_clock);
        // The control gets a plain pointer while m_host keeps ownership, so the host has to stay
        // alive for as long as the control may start or stop audio.
        m_control.setHost(m_host.get());
        m_settings.setDeviceName(String("Null"));
        m_settings.setSampleRate(44100);
        m_settings.setLatencyBlockSize(256);
        m_settings.setOutChannelInternal(0, 0, AudioSettings::kSelectCurrent);
        m_settings.setOutChannelInternal(1, 1, AudioSettings::kSelectCurrent);
        ASSERT_TRUE(m_control.startAudio(m_settings));
        m_prefsApp.m_pAudio = &m_control;
        m_prefsApp.m_pAudioSettings = &m_settings;
    }
    // The order matters: the base fixture goes down while the control and settings lent to the app
    // still exist, then audio stops while its host is there, and the audio object the host was
    // built on is shut down last.
    void TearDown() override
    {
        PreferencesFixture::TearDown();
        m_control.stopAudio();
        m_host.reset();
        m_audio.deInit();
    }

    // A choice in a page's menu button as the user makes it: the button's menu reports the entry.
    static void choose(QV::KGL::Form& page, uint32_t buttonID, const std::string& entry)
    {
        // Menu entries are found by their exact text, leading spaces included, as in " 11.5 ms". A
        // failed ASSERT in this helper leaves just the helper, so the calling test carries on
        // without the choice made.
        auto* button = dynamic_cast<QV::KGL::ButtonMenuControl*>(page.getControl(buttonID));
        ASSERT_NE(button, nullptr) << buttonID;
        // Stays -1 when no entry matches, which the assertion after the loop catches. The loop
        // does not stop at a match, so of two entries with the same text the later one is used.
        int index = -1;
        for (int i = 0; i < button->m_menu.getEntryCount(); ++i)
            if (button->m_menu.getEntry(i)->text == entry)
                index = i;
        ASSERT_GE(index, 0) << "no entry \"" << entry << "\" in menu " << buttonID;
        QV::KGL::PopupMenuEventData chosen(QV::KGL::kControlEventValueChanged, nullptr, index,
                                           &button->m_menu);
        button->m_menu.notifyListeners(QV::KGL::kControlEventValueChanged, &chosen, false);
    }
    static std::string buttonText(QV::KGL::Form& page, uint32_t id)
    {
        auto* button = dynamic_cast<QV::KGL::SwitchControl*>(page.getControl(id));
        return button != nullptr ? std::string(button->getText()) : "<none>";
    }
    static std::string label(QV::KGL::Form& page, uint32_t id)
    {
        auto* l = dynamic_cast<QV::KGL::LabelControl*>(page.getControl(id));
        return l != nullptr ? l->getText() : "<none>";
    }
    QV::AB::InterfaceVSA& host() { return *m_audio.getVSAInterface(); }
    // The device id is looked up on every call, because a restart may have moved audio to another
    // device. The value comes from the device interface and so checks the running stream, not what
    // the settings ask for.
    long deviceBuffer() { return host().getBufferSizeFrames(host().m_lAudioDeviceID); }
    std::string deviceName()
    {
        std::string name;
        host().getDeviceName(host().m_lAudioDeviceID, name);
        return name;
    }

    // Declaration order counts: m_audio takes the address of m_engine and m_control is built with
    // m_settings, so both must come after what they use. Members are destroyed in reverse, which
    // takes the users down first.
    StubEngine m_engine{StubEngine::Mode::Sine};
    DisqoraAudio m_audio{&m_engine};
    MidiOut m_clock;
    std::unique_ptr<VSADeviceHost> m_host;
    AudioSettings m_settings;
    AudioDeviceControl m_control{m_settings, [] { return true; }};
};

// Follows one choice through every place it must reach: the settings, the running device, the
// button text and the dialog's own copy of the settings. Block size 256 shows as "  5.5 ms", and
// choosing " 11.5 ms" must give 512 in all of them.
TEST_F(AudioPages, ALatencyChoiceRestartsAudioWithTheNewBufferAndWritesTheCopy)
{
    auto& soundcard = *page(5000);
    m_dialog->show(true, false);
    EXPECT_EQ(buttonText(soundcard, PreferenceDialogPageAudioSetup::eDevice), "Null");
    EXPECT_EQ(buttonText(soundcard, PreferenceDialogPageAudioSetup::eLatency), "  5.5 ms");
    EXPECT_EQ(label(soundcard, PreferenceDialogPageAudioSetup::eNote),
              "This device has no control panel: it is set up here.");
    EXPECT_FALSE(soundcard.getControlVisible(PreferenceDialogPageAudioSetup::eControlPanel));
    // The test compares with this count instead of a fixed number, so starts made before the
    // choice do not matter. Exactly one more is expected, which would also expose a choice that
    // restarts audio twice.
    const int starts = m_prefsApp.m_iAudioStarts;
    choose(soundcard, PreferenceDialogPageAudioSetup::eLatency, " 11.5 ms");
    EXPECT_EQ(m_prefsApp.m_iAudioStarts, starts + 1);
    EXPECT_TRUE(m_control.isAudioRunning());
    EXPECT_EQ(m_settings.getLatencyBlockSize(), 512u);
    EXPECT_EQ(deviceBuffer(), 512);
    EXPECT_EQ(buttonText(soundcard, PreferenceDialogPageAudioSetup::eLatency), " 11.5 ms");
    ::Value latency;
    // The entry in the dialog's settings must match the live value, and the settings must count as
    // modified.
    soundcard.getSettings()->getEntry(String(L"Audio.Latency"), latency);
    EXPECT_EQ(latency.getInt(), 512);
    EXPECT_TRUE(soundcard.getSettings()->isSettingsModified());
    EXPECT_EQ(label(soundcard, Base::GUI::Preferences::c_uAudioFailureLabel), "");
}

TEST_F(AudioPages, JackRunsWhenChosenAndAStartThatFailsIsShown)
{
    SKIP_WITHOUT_JACKD();
    // The server runs at 48000 Hz while the fixture's settings say 44100, so the "48000 Hz"
    // expected below shows that the page took up the rate of the device.
    jacktest::JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    // The page lists the devices there when the dialog was built: build it again with JACK up.
    QV::AB::VSACheckDevices();
    m_dialog->destroy();
    m_dialog = std::make_unique<Base::GUI::Preferences::PreferencesDialog>(&m_prefsApp);
    ASSERT_TRUE(m_dialog->create(app::DisqoraDialogBaseStatic::CreateData{String("Preferences...")}));
    auto& soundcard = *page(5000);
    m_dialog->show(true, false);
    choose(soundcard, PreferenceDialogPageAudioSetup::eDevice, server.deviceName());
    EXPECT_TRUE(m_control.isAudioRunning());
    EXPECT_EQ(deviceName(), server.deviceName());
    EXPECT_EQ(buttonText(soundcard, PreferenceDialogPageAudioSetup::eSampleRate), "48000 Hz");
    EXPECT_EQ(label(soundcard, Base::GUI::Preferences::c_uAudioFailureLabel), "");

    // The server goes; choosing JACK again starts nothing, and the page says so.
    server.stop();
    QV::AB::VSACheckDevices();
    // "48000 Hz" is already the current rate; picking it again must still try a start, and that
    // attempt is what uncovers the missing server.
    choose(soundcard, PreferenceDialogPageAudioSetup::eSampleRate, "48000 Hz");
    EXPECT_FALSE(m_control.isAudioRunning());
    EXPECT_EQ(label(soundcard, Base::GUI::Preferences::c_uAudioFailureLabel),
              "Audio did not start on \"" + server.deviceName() +
                  "\": choose another device, rate or latency.");
    // The next start that succeeds has to clear the failure text, so the label speaks for the
    // latest attempt and not for an earlier one.
    choose(soundcard, PreferenceDialogPageAudioSetup::eDevice, "Null");
    EXPECT_TRUE(m_control.isAudioRunning());
    EXPECT_EQ(label(soundcard, Base::GUI::Preferences::c_uAudioFailureLabel), "");
}

TEST_F(AudioPages, RoutingChoicesRestartAudioAndCancelBringsBackRoutingAndDevice)
{
    // Four channels each way leave room to route beyond the baseline's channels 0 and 1. The name
    // also appears in the menu entries, as in "4: Null 4 Out 4", where ports count from 1 while
    // the settings count from 0.
    plat::audio::NullSpec four;
    four.name = "Null 4";
    four.inputChannels = 4;
    four.outputChannels = 4;
    ASSERT_TRUE(plat::audio::addNullDevice(four));
    QV::AB::VSACheckDevices();
    m_dialog->destroy();
    m_dialog = std::make_unique<Base::GUI::Preferences::PreferencesDialog>(&m_prefsApp);
    ASSERT_TRUE(m_dialog->create(app::DisqoraDialogBaseStatic::CreateData{String("Preferences...")}));
    m_dialog->show(true, false);
    auto& soundcard = *page(5000);
    // A cast to a reference throws std::bad_cast if the page has another type, so the test stops
    // here instead of going on with a null pointer.
    auto& tabs = dynamic_cast<PreferenceDialogPageRoutingTabForm&>(*page(5052));
    auto& input = dynamic_cast<PreferenceDialogPageRoutingInput&>(*page(5057));
    choose(soundcard, PreferenceDialogPageAudioSetup::eDevice, "Null 4");
    ASSERT_EQ(deviceName(), "Null 4");
    auto* internal = dynamic_cast<QV::KGL::Form*>(tabs.getActiveForm());
    ASSERT_NE(internal, nullptr);
    // Booth right holds channel 3; Master left takes it.
    choose(*internal, 24, "4: Null 4 Out 4");
    // Taking a channel that is in use moves it. Entry 4 is stored as channel 3 for internal output
    // 0, and output 5, which held it, falls back to -1 and shows "- not connected -".
    choose(*internal, 19, "4: Null 4 Out 4");
    EXPECT_EQ(m_settings.getOutChannelInternal(0, AudioSettings::kSelectCurrent), 3);
    EXPECT_EQ(m_settings.getOutChannelInternal(5, AudioSettings::kSelectCurrent), -1);
    EXPECT_EQ(buttonText(*internal, 24), "- not connected -");
    // The restarted host feeds device port 3 from one host channel.
    EXPECT_EQ(std::count(std::begin(host().m_aiOutputChannelMap), std::end(host().m_aiOutputChannelMap), 3),
              1);
    // Decks A and B swap their inputs with one restart.
    choose(input, 47, "1: Null 4 In 1");
    choose(input, 44, "3: Null 4 In 3");
    // Counted after the two input choices, so that their own restarts are left out and the swap
    // alone has to account for exactly one.
    const int starts = m_prefsApp.m_iAudioStarts;
    input.onControlEvent(PreferenceDialogPageRoutingInput::eSwapAB, 100001, nullptr);
    EXPECT_EQ(m_prefsApp.m_iAudioStarts, starts + 1);
    // Entries 1 and 3 are stored as channels 0 and 2, so after the swap input 0 holds 2 and input
    // 2 holds 0.
    EXPECT_EQ(m_settings.getInChannel(0, AudioSettings::kSelectCurrent), 2);
    EXPECT_EQ(m_settings.getInChannel(2, AudioSettings::kSelectCurrent), 0);

    // Cancel has to undo the device, the output routing and the inputs together, and audio must be
    // running on "Null" with 256 frames again, not merely be set to it.
    m_dialog->onCancel();
    EXPECT_EQ(std::string(static_cast<const char*>(m_settings.getDeviceName())), "Null");
    EXPECT_EQ(deviceName(), "Null");
    EXPECT_TRUE(m_control.isAudioRunning());
    EXPECT_EQ(m_settings.getOutChannelInternal(0, AudioSettings::kSelectCurrent), 0);
    EXPECT_EQ(m_settings.getOutChannelInternal(1, AudioSettings::kSelectCurrent), 1);
    EXPECT_EQ(m_settings.getInChannel(0, AudioSettings::kSelectCurrent), -1);
    EXPECT_EQ(deviceBuffer(), 256);
    // The extra device was added outside the fixture's members, so the test removes it itself.
    // This comes after Cancel has moved audio back to "Null", and the new device check lets the
    // list forget it.
    plat::audio::removeNullDevice("Null 4");
    QV::AB::VSACheckDevices();
}

TEST_F(AudioPages, ThePagesLeaveTheAudioSettingsWhenTheyGo)
{
    m_dialog->destroy();
    m_dialog.reset();
    // A page still registered would be called after it was deleted (AddressSanitizer).
    m_settings.notifySettingsChanged();
    EXPECT_TRUE(m_control.startAudio(m_settings));
    // Builds a new dialog over the same settings, which shows that the pages can be created again
    // and leaves the fixture with a live dialog, as at the start.
    m_dialog = std::make_unique<Base::GUI::Preferences::PreferencesDialog>(&m_prefsApp);
    ASSERT_TRUE(m_dialog->create(app::DisqoraDialogBaseStatic::CreateData{String("Preferences...")}));
}

} // namespace

namespace
{

// Both tests below must use this one name: the first passes it to the run on the X server, and the
// second looks up its output path with it and skips when there is none.
constexpr const char* c_pAudioShotVariable = "DISQORA_AUDIO_PAGES_SHOT";

TEST(AudioPagesScreenshotRun, TheAudioPagesOnAnXServerShowTheTheme)
{
    // The last name given here must stay equal to the suite and name of the test below, or nothing
    // would be run on the X server.
    xvfbshot::runOnXServer(c_pAudioShotVariable, "audio-pages-5000.ppm", "AudioPages.OnTheXServer",
                           "1280x800x24");
    // The run writes its pictures beside the test program, so the folder comes from the program's
    // own path and not from the working directory. Page 5000 is named in the call above; the other
    // two are checked here.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    for (const char* page : {"5052", "5057"})
        EXPECT_TRUE(
            std::filesystem::exists(self.parent_path() / ("audio-pages-" + std::string(page) + ".ppm")))
            << page;
}

// Runs only when started by the test above, on the X server: each audio page in the window,
// grabbed once the window shows it and compared with the page drawn headless.
TEST_F(AudioPages, OnTheXServer)
{
    const char* output = xvfbshot::shotPath(c_pAudioShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by AudioPagesScreenshotRun under Xvfb";
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    m_dialog->show(true, false);
    for (int id : {5000, 5052, 5057})
    {
        SCOPED_TRACE(id);
        m_dialog->selectTreeNode(unsigned(id));
        QV::KGL::Form& shown = *page(id);
        // Lets the event loop handle the page change and the drawing it causes before the first
        // grab.
        for (int i = 0; i < 15; ++i)
            plat::EventLoop::runOnce(20);
        const QV::GP::Point size = m_dialog->getFormManager()->getSize();
        QV::GP::Point origin(0, 0);
        // Turns the page's own corner into window coordinates in place. The grab covers the whole
        // window, while the reference picture below starts at the page's corner.
        shown.translatePointToWindow(origin);
        QV::UIA::Picture drawn;
        const QV::GP::Point pageSize = shown.getSize();
        drawn.setSize(pageSize.x, pageSize.y, true);
        shown.onDraw(drawn, QV::GP::Region(QV::GP::Rect(0, 0, pageSize.x, pageSize.y)));
        const std::vector<QV::GP::Point> points = {
            {8, 8}, {20, 20}, {240, 48}, {pageSize.x / 2, pageSize.y / 2}};
        std::vector<uint32_t> pixels;
        // Grabs are judged by a few sample points instead of the whole picture; the result tells
        // whether a grab matched. The window's place on the screen is passed as a function, so it
        // is read when asked for and not fixed beforehand.
        const bool ready = xvfbshot::grabWhenShown(
            [&]
            {
                QV::GP::Point at(0, 0);
                m_dialog->getWindowBase()->toScreen(at);
                return at;
            },
            size.x, size.y, pixels,
            [&](const std::vector<uint32_t>& p)
            {
                // The grab is stored row by row, so a pixel sits at y * width + x. With the page
                // at (300, 40) in a window 1000 wide, point (8, 8) is at 48 * 1000 + 308 = 48308.
                for (const QV::GP::Point& at : points)
                    if (p[size_t(origin.y + at.y) * size_t(size.x) + size_t(origin.x + at.x)] !=
                        drawn.getPixel(at.x, at.y))
                        return false;
                return true;
            });
        // Written before the result is checked, so a mismatch still leaves a picture to look at.
        // Page 5000 takes the path that was handed in; the others go beside it under the names the
        // starting test looks for.
        xvfbshot::writePPM(id == 5000 ? std::string(output)
                                      : (folder / ("audio-pages-" + std::to_string(id) + ".ppm")).string(),
                           pixels.data(), size.x, size.y);
        EXPECT_TRUE(ready) << "the window never showed the page as it draws";
    }
}

} // namespace
