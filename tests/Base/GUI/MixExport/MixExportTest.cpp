// The mix export's windows over the mix recorder and a recorded mix of 90 seconds: the choices, the running
// export's labels and files (read by soxi), cancel, and the record gain's right click.
#include "Base/GUI/MixExport/MixExportDialog.h"
#include "Base/GUI/MixExport/MixExportProgressDialog.h"
#include "Base/GUI/MixExport/MixExportWindows.h"
#include "collection/ContentEntryTrack.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "dsp/src/AudioWave.h"
#include "foundation/RealTimeScope.h"
#include "recording/AudioControlAutomate.h"
#include "recording/MixRecorder.h"
#include "recording/MixRecorderHost.h"
#include "recording/MixTicks.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>

namespace
{

using Base::GUI::MixExport::MixExportDialog;
using Base::GUI::MixExport::MixExportProgressDialog;

// The application's host of the mix recorder, over the windows as the application uses them.
class WindowHost : public recording::MixRecorderHost
{
public:
    // Questions are answered with yes at once, so no box holds up an export.
    bool askQuestion(const char*) override { return true; }
    // Keeps the identifiers in order of arrival; the tests compare the whole list, so a repeated
    // or additional notice fails them too.
    void showNotice(const char* id, bool) override { notices.push_back(id); }
    bool doExportDialog(const char* title, QV::GP::FileName& file, bool& cut) override
    {
        // Two separate results: shown says that the window came up, the return value whether the
        // choices were confirmed. Cancelling must give true for the first and false for the
        // second.
        bool shown = false;
        const bool ok = Base::GUI::MixExport::runMixExportDialog(title, file, cut, shown);
        EXPECT_TRUE(shown);
        return ok;
    }
    void doExportProgressDialog(const char* title, recording::MixRecorder& recorder) override
    {
        EXPECT_TRUE(Base::GUI::MixExport::runMixExportProgressDialog(title, recorder));
    }
    void pauseDeckRefresh(bool) override {}
    std::vector<std::string> notices;
};

// SetUp() prepares the controls, the automation store and an engine block that produces a tone,
// then records a mix. The tests export that mix through m_recorder, which reaches the real windows
// through m_host.
class MixExportTest : public dialogtest::DialogFixture
{
protected:
    // One tick is a block of 128 samples at 44100 Hz: 31008 * 128 = 3969024 samples, or 90.0005
    // seconds.
    static constexpr uint32_t kMixTicks = 31008; // 90 s
    void SetUp() override
    {
        DialogFixture::SetUp();
        // Name, id, channels, minimum, maximum and start value. The braced list needs tuples of
        // one type, hence the u on ids and channel counts and its absence on the rest.
        for (auto [name, id, channels, minimum, maximum, value] : {
                 std::tuple{"X-Fader", 5u, 1u, 0, 255, 0},
                 std::tuple{"Deck Play/Pause", 100u, 4u, 0, 1, 0},
                 std::tuple{"Deck Volume", 102u, 4u, 0, 255, 0},
                 std::tuple{"Deck X-Fader Assign", 128u, 4u, 0, 2, 0},
                 std::tuple{"", 1035u, 4u, -0x8000, 0x8000, 0},
                 std::tuple{"", 1024u, 4u, 0, 0x7FFFFFFF, 0},
                 std::tuple{"", 1034u, 4u, 0, 0x7FFFFFFF, 0},
                 std::tuple{"", 1031u, 4u, 0, 0x7FFFFFFF, 0},
                 std::tuple{"Mix Recorder Length", 2108u, 1u, 0, 0x7FFFFFFF, 0},
                 std::tuple{"Mix Recorder Position", 2109u, 1u, 0, 0x7FFFFFFF, 0},
                 std::tuple{"Master Start/Stop", 0u, 1u, 0, 1, 0},
                 std::tuple{"Recording Out Limiter", 28u, 1u, 0, 1, 1},
                 std::tuple{"Recording Out Gain", 29u, 1u, 0, 255, 128},
             })
        {
            m_controls.createControl(String(name), id, channels, 0, minimum, maximum, 0);
            // Only channel 0 gets the start value. Limiter 1 and gain 128 are what the last test
            // expects the progress window to show.
            m_controls.getControlByID(id)->setValue(0, value);
        }
        for (unsigned id = 2064; id <= 2070; ++id)
            m_controls.createControl(String("Mix Recorder"), id, 1, 2, 0, 1, 0);
        m_app.m_pControls = &m_controls;
        // The colon ends an HFS path that names a folder. The exports land here, where the tests
        // look for MixTrack.wav.
        m_app.m_folder = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":");
        ASSERT_TRUE(m_store.init(&m_app));
        // The first flag comes out true for 5, 100 and 102 and false for 128 and the ids above
        // 1000; the second is true for 1024 alone.
        for (unsigned id : {5u, 100u, 102u, 128u, 1035u, 1024u, 1034u, 1031u})
            m_store.addControl(m_controls.getControlByID(id), id != 128u && id < 1000u, id == 1024u);
        // The engine's block during the export: the replay's step and a 1 kHz tone.
        m_app.m_processExport = [this](AudioWave& left, AudioWave& right)
        {
            // Lets a test stop the export before its next block. The loop ends only when another
            // thread clears m_hold, which is why the flag is atomic.
            while (m_hold)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            {
                // The scope covers the store's step alone. The sleep above and the creation of the
                // buffers below stay outside it.
                QV::RealTimeScope guard;
                if (!m_store.getAutomatedValues(true, true, nullptr, nullptr) && m_store.getAutomate())
                    m_store.setAutomate(false);
            }
            // Buffers of another size are set up once; later blocks find 128 samples and reuse
            // them.
            if (left.getSize() != 128)
            {
                left.create(128, 44100);
                right.create(128, 44100);
                left.setSize(128);
                right.setSize(128);
            }
            for (uint32_t i = 0; i < 128; ++i)
            {
                // m_phase counts on across blocks, because 128 samples are not a whole number of
                // the tone's 44.1-sample periods and a restart would break the wave. Even after
                // two exports the count is about 7.9 million, below the 2^24 up to which a float
                // holds each integer exactly.
                const float v = 0.25f * std::sin(float(m_phase++) * 2.0f * 3.14159265f * 1000.0f / 44100.0f);
                left.getData()[i] = v;
                right.getData()[i] = v;
            }
            return true;
        };
        // Comes last, since recording needs the store started and its controls added.
        recordMix();
    }
    void TearDown() override
    {
        // The store was started with m_app, so it is closed before the base fixture takes down its
        // part.
        m_store.deinit();
        DialogFixture::TearDown();
    }

    SmartPtr<ContentEntry> track(const std::string& file)
    {
        const std::filesystem::path path = m_dir.path() / file;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the entry refers to it. Its content is no real audio; the exported sound comes from the
        // tone in m_processExport.
        std::ofstream(path) << "audio";
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        // The cast is unchecked and relies on create() returning a ContentEntryTrack for this
        // type.
        static_cast<ContentEntryTrack*>(entry.get())
            ->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(path.string())));
        return entry;
    }
    // 90 seconds of track a on deck A.
    void recordMix()
    {
        m_store.reset(true);
        m_store.setRecord(true);
        // The deck gets its track while recording is already on, so that the change belongs to the
        // mix.
        m_store.setCurrentDeckEntry(0, track("a.wav"));
        for (uint32_t tick = 0; tick < kMixTicks; ++tick)
        {
            Control* position = m_controls.getControlByID(1031);
            // Deck A advances by one block per tick, reaching 3969024 at the end, far below the
            // control's maximum of 0x7FFFFFFF.
            position->setValue(0, position->getValue(0) + 128);
            QV::RealTimeScope guard;
            m_store.recordAutomatedValues();
        }
        m_store.setRecord(false);
    }
    static double soxiSeconds(const std::filesystem::path& file)
    {
        // With -D, soxi prints the length in seconds. A missing or unreadable file gives -1, which
        // fails the comparison with 90 but also counts as shorter than 10 in the cancel test.
        const testsupport::CommandResult result = testsupport::runCommand({"soxi", "-D", file.string()});
        return result.exitCode == 0 ? std::atof(result.output.c_str()) : -1.0;
    }

    testsupport::TempDir m_dir;
    ControlManager m_controls;
    recording::AudioControlAutomate m_store;
    WindowHost m_host;
    // Declared after the store and the host whose addresses it takes, so it is built after them
    // and destroyed before them.
    recording::MixRecorder m_recorder{&m_app, &m_store, &m_host};
    std::atomic<bool> m_hold{false};
    // The position the sampler brings the cut switch to before it confirms the choices.
    bool m_cut = false;
    uint64_t m_phase = 0;
};

TEST(MixExportText, TimeLabelAndBarLevel)
{
    EXPECT_EQ(MixExportProgressDialog::timeText(30, 90), "00:30 of 01:30");
    // 30 of 90 seconds is a third of the full level 255, which is 85.
    EXPECT_EQ(MixExportProgressDialog::progressLevel(30, 90), 85u);
    EXPECT_EQ(MixExportProgressDialog::timeText(0, 0), "00:00 of 00:00");
    // Minutes run past 59 instead of turning into hours: 3725 = 62 * 60 + 5.
    EXPECT_EQ(MixExportProgressDialog::timeText(3725, 3725), "62:05 of 62:05");
    EXPECT_EQ(MixExportProgressDialog::progressLevel(90, 90), 255u);
}

TEST_F(MixExportTest, ARecordedMixExportsToWavWhileTheWindowCountsTimeAndTracks)
{
    // Both passes use the same recorder and the same recorded mix, so the second also shows that
    // an export can be repeated.
    for (bool cut : {false, true})
    {
        SCOPED_TRACE(cut ? "cut into tracks" : "one file");
        m_cut = cut;
        std::string shownName;
        int ticks = 0;
        // The sampler reads the same label many times; a set keeps each distinct text once.
        std::set<std::string> times;
        std::set<std::string> tracks;
        // doWriteMix() below does not return until both windows are done, so everything the user
        // does or sees has to happen in these two timers.
        const int timer = onEachDialog(
            [&](app::DisqoraDialogBase& top)
            {
                if (auto* choices = dynamic_cast<MixExportDialog*>(&top))
                {
                    shownName = dynamic_cast<QV::KGL::TextEditControl&>(
                                    *choices->getForm().getControl(MixExportDialog::eFileNameEdit))
                                    .getText();
                }
                return false;
            });
        // Sets the switch and confirms the choices; samples what the running window shows, as the
        // user would see it.
        const int sampler = plat::EventLoop::addTimer(
            10, 10,
            [&](int)
            {
                // With no dialog open the cast of a null pointer gives null again, and the tick
                // does nothing.
                if (auto* choices =
                        dynamic_cast<MixExportDialog*>(app::DisqoraDialogBase::getTopMostDialog()))
                {
                    // This cut hides the loop's variable of the same name, so the wanted position
                    // is read from m_cut.
                    auto& cut = dynamic_cast<QV::KGL::SwitchControl&>(
                        *choices->getForm().getControl(MixExportDialog::eCutTracksSwitch));
                    // The window's first click may go to its activation: a click that did not
                    // take is made again, as a user would.
                    if (!shownName.empty() && ++ticks % 10 == 0)
                        click(*choices, choices->getForm(),
                              cut.getIndex() == (m_cut ? 1u : 0u)
                                  ? uint32_t(MixExportDialog::eOkButton)
                                  : uint32_t(MixExportDialog::eCutTracksSwitch));
                }
                // The top dialog is asked for again, because the click above may have closed the
                // choices.
                if (auto* running =
                        dynamic_cast<MixExportProgressDialog*>(app::DisqoraDialogBase::getTopMostDialog()))
                {
                    auto& form = running->getForm();
                    times.insert(dynamic_cast<QV::KGL::LabelControl&>(
                                     *form.getControl(MixExportProgressDialog::eTimeLabel))
                                     .getText());
                    tracks.insert(dynamic_cast<QV::KGL::LabelControl&>(
                                      *form.getControl(MixExportProgressDialog::eTracksLabel))
                                      .getText());
                }
            });
        EXPECT_TRUE(m_recorder.doWriteMix());
        // Both callbacks refer to locals of this pass and must be gone before it ends.
        plat::EventLoop::removeTimer(sampler);
        plat::EventLoop::removeTimer(timer);

        EXPECT_NE(shownName.find("MixTrack.wav"), std::string::npos) << shownName;
        // The window counts against the whole mix of 90 seconds.
        EXPECT_TRUE(std::any_of(times.begin(), times.end(),
                                [](const std::string& t) { return t.size() == 14 && t.substr(5) == " of 01:30"; }))
            << *times.begin();
        EXPECT_TRUE(tracks.count("1 of 1")) << "a mix without track markers is one track";
        EXPECT_EQ(m_host.notices, std::vector<std::string>{"IDS_MSG_RECORDING_DONE"});
        // The switch's state travels back to the recorder through the reference that
        // doExportDialog() receives.
        EXPECT_EQ(m_recorder.getMixExportCutTracks(), cut);
        // Cutting numbers the files from 01; this mix has one track.
        EXPECT_NEAR(soxiSeconds(m_dir.path() / (cut ? "MixTrack01.wav" : "MixTrack.wav")), 90.0, 0.5);
        // The host lives through both passes, and the next one again expects exactly one notice.
        m_host.notices.clear();
    }
}

TEST_F(MixExportTest, CancellingTheChoicesStartsNothingAndCancelStopsARunningExport)
{
    int timer = onEachDialog(
        [&](app::DisqoraDialogBase& top)
        {
            // Only the choices may appear here; the reference cast throws for a window of another
            // type.
            auto& choices = dynamic_cast<MixExportDialog&>(top);
            click(choices, choices.getForm(), MixExportDialog::eCancelButton);
            return true;
        });
    EXPECT_FALSE(m_recorder.doWriteMix());
    plat::EventLoop::removeTimer(timer);
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "MixTrack.wav"));

    // Set before the export starts, so its first block waits and the export cannot finish before
    // Cancel is clicked.
    m_hold = true;
    bool runningWhenCancelled = false;
    timer = onEachDialog(
        [&](app::DisqoraDialogBase& top)
        {
            if (auto* choices = dynamic_cast<MixExportDialog*>(&top))
                click(*choices, choices->getForm(), MixExportDialog::eOkButton);
            else if (auto* running = dynamic_cast<MixExportProgressDialog*>(&top))
            {
                // Read before the click, as the click may end the export.
                runningWhenCancelled = m_recorder.isMixExportRunning();
                click(*running, running->getForm(), MixExportProgressDialog::eCancelButton);
                // Released only after Cancel, so that the export does not run on ahead of it.
                // Nothing else clears the flag, and the block would wait forever.
                m_hold = false;
            }
            return false;
        });
    // True although the export was cancelled: the choices were confirmed and the export began.
    // Cancelling the choices themselves gave false above.
    EXPECT_TRUE(m_recorder.doWriteMix());
    plat::EventLoop::removeTimer(timer);
    EXPECT_TRUE(runningWhenCancelled);
    EXPECT_FALSE(m_recorder.isMixExportCompleted());
    EXPECT_TRUE(m_host.notices.empty());
    EXPECT_LT(soxiSeconds(m_dir.path() / "MixTrack.wav"), 10.0);
}

TEST_F(MixExportTest, TheGainAndLimiterWriteTheirEngineControlsAndARightClickSets191)
{
    // The window is built but never run. The test sets its controls and calls onControlEvent()
    // directly, in place of a user.
    MixExportProgressDialog dialog(&m_recorder);
    auto& selector = dynamic_cast<QV::KGL::SelectorControl&>(
        *dialog.getForm().getControl(MixExportProgressDialog::eGainSelector));
    auto& limiter = dynamic_cast<QV::KGL::SwitchControl&>(
        *dialog.getForm().getControl(MixExportProgressDialog::eLimiterSwitch));
    // The window starts with the engine's values.
    EXPECT_EQ(int(selector.getValue()), 128);
    EXPECT_EQ(limiter.getIndex(), 1u);

    Control* gain = m_controls.getControlByID(29);
    // Clears the marks left from before, so that those found below come from the dialog's write.
    gain->testAndClearDirty(0, Control::eDirtyAll);
    // The fraction is cut off, not rounded: 200.7 must arrive as 200, not 201.
    selector.setValue(200.7f);
    QV::KGL::ControlEventData change(0, nullptr);
    dialog.onControlEvent(MixExportProgressDialog::eGainSelector, QV::KGL::kControlEventValueChanged,
                          &change);
    EXPECT_EQ(gain->getValue(0), 200);
    EXPECT_EQ(gain->getDirtyMask(0), uint32_t(Control::eDirtyAll));

    QV::UIA::MouseButtonEventData right;
    right.m_uButton = QV::UIA::kMouseRight;
    // Same control and same kind of event as before; only the mouse event carried inside makes it
    // a right click. The gain goes from 200 to the fixed value although the selector was not
    // moved.
    QV::KGL::ControlEventData rightClick(QV::UIA::kEventMouseButton, &right);
    dialog.onControlEvent(MixExportProgressDialog::eGainSelector, QV::KGL::kControlEventValueChanged,
                          &rightClick);
    EXPECT_EQ(gain->getValue(0), MixExportProgressDialog::kGainOnRightClick);

    // The limiter started at 1, so the 0 found in control 28 can only come from this event.
    limiter.setIndex(0);
    dialog.onControlEvent(MixExportProgressDialog::eLimiterSwitch, QV::KGL::kControlEventValueChanged,
                          &change);
    EXPECT_EQ(m_controls.getControlByID(28)->getValue(0), 0);
}

} // namespace
