// The recorder panels headless: the Audio Recorder's texts and lamps over a real WAV recorder,
// and the Mix Recorder's buttons as its transport switches them.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormAudioRecorder.h"
#include "Base/GUI/Panels/DetailFormMixRecorder.h"
#include "recording/AudioRecorder.h"
#include "recording/AudioRecorderSink.h"
#include "foundation/RealTimeScope.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/TestSupport.h"

#include <filesystem>

using namespace panelstest;
using Base::GUI::Panels::DetailFormAudioRecorder;
using Base::GUI::Panels::DetailFormBase;
using Base::GUI::Panels::DetailFormMixRecorder;

namespace
{

// The collection side of the recorder, writing into a test folder.
class RecorderFolder : public recording::RecordingCollection, public recording::AudioRecorderSink
{
public:
    std::shared_ptr<recording::RecordingEntry> createTrackEntry(const QV::GP::FileName&, const std::string&) override
    {
        return nullptr;
    }
    void showMessage(const char*) override {}
    void onNewRecordingFileName(QV::GP::FileName& name, unsigned split) override
    {
        name = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(folder.path().string()) + ":take" +
                                std::to_string(split) + ".wav");
        name.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_WAV));
    }
    testsupport::TempDir folder;
};

std::string labelText(DetailFormBase& panel, uint32_t id)
{
    auto* label = dynamic_cast<QV::KGL::LabelControl*>(panel.getControl(id));
    return label == nullptr ? "?" : label->getText();
}

uint32_t indexOf(DetailFormBase& panel, uint32_t id)
{
    auto* button = dynamic_cast<QV::KGL::SwitchControl*>(panel.getControl(id));
    return button == nullptr ? 99 : button->getIndex();
}

} // namespace

TEST(AudioRecorderPanelText, StatusReadsSizeAndTime)
{
    const std::tuple<bool, uint32_t, uint64_t, const char*> statuses[] = {
        {false, 12, 5000, "Not Rec."},
        {true, 0, 0, "Rec. 0 kB\n(0:00:00)"},
        {true, 3725, 1048575, "Rec. 1024 kB\n(1:02:05)"},
        {true, 59, 1048576, "Rec. 1.0 MB\n(0:00:59)"},
        {true, 86399, 3221225472ull, "Rec. 3072.0 MB\n(23:59:59)"},
    };
    for (const auto& [recording, seconds, bytes, text] : statuses)
        EXPECT_EQ(DetailFormAudioRecorder::statusText(recording, seconds, bytes), text) << bytes;
}

TEST(MixRecorderPanelText, SizeLengthAndMarkers)
{
    EXPECT_EQ(DetailFormMixRecorder::statusText(11264, 3723, 540, 605, 750), "Rec. 11kB (1:02:03)\n0:09:00 0:10:05 0:12:30");
    EXPECT_EQ(DetailFormMixRecorder::statusText(1023, 0, 0, 0, 0), "Rec. 0kB (0:00:00)\n0:00:00 0:00:00 0:00:00");
}

TEST_F(PanelsTest, TheBroadcastLampBlinksEveryEightUpdatesWhileNotOnAir)
{
    // A stand-alone panel: the lamp logic needs no form.
    DetailFormAudioRecorder panel(&app, nullptr);
    std::string seen;
    for (int i = 0; i < 24; ++i)
        seen += panel.broadcastLamp(false, false, true) ? '1' : '0'; // switched on, server unreachable
    EXPECT_EQ(seen, "000000001111111100000000");
    EXPECT_TRUE(panel.broadcastLamp(false, true, true)) << "streaming: lit";
    EXPECT_TRUE(panel.broadcastLamp(false, true, true));
    EXPECT_FALSE(panel.broadcastLamp(false, false, false)) << "off: dark";
    // The counter stood while the lamp did not blink: connecting goes on from 24, a lit phase.
    EXPECT_TRUE(panel.broadcastLamp(true, false, true));
}

TEST_F(PanelsTest, TheAudioRecorderPanelShowsTheRecordersState)
{
    RecorderFolder folder;
    recording::AudioRecorder recorder(&folder);
    QV::GP::FileTypeManager::init();
    ASSERT_TRUE(recorder.init(44100));
    recorder.addCallbackSink(&folder);
    app.audioRecorder = &recorder;
    app.controls.createControl(String(L"Recording Out Gain"), DetailFormAudioRecorder::kRecordingOutGain, 1, 3, 0, 255, 128);
    app.controls.createControl(String(L"Delete Last Recorded Track"), DetailFormAudioRecorder::kDeleteLastRecordedTrack, 1, 2, 0, 1, 0);
    app.controls.createControl(String(L"Edit Last Recorded Track"), DetailFormAudioRecorder::kEditLastRecordedTrack, 1, 2, 0, 1, 0);
    DetailFormBase* panel = makeDetails(1200).addFormToPage(0, String(L"Audio Recorder"), nullptr);
    ASSERT_NE(panel, nullptr);
    details->update(false);
    EXPECT_EQ(labelText(*panel, DetailFormAudioRecorder::kStatus), "Not Rec.");
    EXPECT_EQ(indexOf(*panel, DetailFormAudioRecorder::kRecord), 0u);
    EXPECT_FALSE(panel->getControlEnable(DetailFormAudioRecorder::kSplit));

    // One second recorded: its size and time, the record lamp lit and split enabled.
    ASSERT_TRUE(recorder.setWaveRecord(true, false));
    std::vector<float> silence(4410, 0.0f);
    for (int block = 0; block < 10; ++block)
    {
        AudioWave left, right;
        left.attach(silence.data(), 4410, 44100);
        right.attach(silence.data(), 4410, 44100);
        QV::RealTimeScope audioThread;
        ASSERT_TRUE(recorder.record(left, right));
    }
    details->update(false);
    EXPECT_EQ(labelText(*panel, DetailFormAudioRecorder::kStatus), "Rec. 172 kB\n(0:00:01)");
    EXPECT_EQ(indexOf(*panel, DetailFormAudioRecorder::kRecord), 1u);
    EXPECT_TRUE(panel->getControlEnable(DetailFormAudioRecorder::kSplit));
    // Split goes on in a new file with what the recorder thread has not stored yet: the current
    // file's count starts again.
    recorder.processStoring();
    panel->onControlEvent(DetailFormAudioRecorder::kSplit, QV::KGL::kControlEventValueChanged, nullptr);
    details->update(false);
    const std::string split = labelText(*panel, DetailFormAudioRecorder::kStatus);
    EXPECT_TRUE(split.ends_with(" kB\n(0:00:00)") && split != "Rec. 172 kB\n(0:00:00)") << split;
    EXPECT_TRUE(std::filesystem::exists(folder.folder.path() / "take1.wav"));
    recorder.setWaveRecord(false, false);
    details->update(false);
    EXPECT_EQ(labelText(*panel, DetailFormAudioRecorder::kStatus), "Not Rec.");
    EXPECT_FALSE(panel->getControlEnable(DetailFormAudioRecorder::kSplit));

    // The gain knob follows its control.
    auto* knob = dynamic_cast<QV::KGL::SliderControl*>(panel->getControl(DetailFormAudioRecorder::kGain));
    ASSERT_NE(knob, nullptr);
    app.controls.getControlByID(DetailFormAudioRecorder::kRecordingOutGain)->setValue(0, 200);
    app.controls.processControlSinks(2, Control::eDirtySinkClass2);
    EXPECT_FLOAT_EQ(knob->getValue(), 200.0f);

    // Delete and edit, clicked, write their commands for the browser and are not left lit.
    for (uint32_t id : {DetailFormAudioRecorder::kDeleteLast, DetailFormAudioRecorder::kEditLast})
    {
        QV::KGL::Control* button = panel->getControl(id);
        ASSERT_NE(button, nullptr);
        QV::UIA::MouseButtonEventData mouse;
        mouse.m_iX = button->getRect().left() + 4;
        mouse.m_iY = button->getRect().top() + 4;
        mouse.m_uButton = QV::UIA::kMouseLeft;
        mouse.m_uAction = QV::UIA::kMousePress;
        button->onEvent(QV::UIA::kEventMouseButton, &mouse);
        mouse.m_uAction = QV::UIA::kMouseRelease;
        button->onEvent(QV::UIA::kEventMouseButton, &mouse);
        EXPECT_EQ(indexOf(*panel, id), 0u) << id;
    }
    EXPECT_EQ(app.controls.getControlByID(DetailFormAudioRecorder::kDeleteLastRecordedTrack)->getValue(0), 1);
    EXPECT_EQ(app.controls.getControlByID(DetailFormAudioRecorder::kEditLastRecordedTrack)->getValue(0), 1);
    details.reset();
    recorder.removeCallbackSink(&folder);
}

TEST_F(PanelsTest, TheMixRecorderPanelEnablesByPlayAndRecord)
{
    using MR = DetailFormMixRecorder;
    for (auto [id, name] : {std::pair{2064u, L"Mix Recorder Play"}, std::pair{2065u, L"Mix Recorder Record"},
                            std::pair{2066u, L"Mix Recorder Dub"}})
        app.controls.createControl(String(name), id, 1, 1, 0, 1, 0);
    DetailFormBase* panel = makeDetails(1200).addFormToPage(0, String(L"Orvane Mix Recorder"), nullptr);
    ASSERT_NE(panel, nullptr);
    const uint32_t buttons[] = {MR::kDiscard, MR::kCutBefore, MR::kDub, MR::kSeekBackward, MR::kSeekForward,
                                MR::kSeekNext, MR::kSeekPrev, MR::kBackUp, MR::kSaveAs, MR::kLoad, MR::kWrite};
    auto enabled = [&]
    {
        std::string text;
        for (uint32_t id : buttons)
            text += panel->getControlEnable(id) ? '1' : '0';
        return text;
    };
    // Until play or record first change, every button is as the form has it.
    EXPECT_EQ(enabled(), "11111111111");
    struct Row
    {
        int play, record;
        const char* enabled; // discard, cut, dub, the four seeks, back up, save as, load, write
    };
    for (const Row& row : {Row{1, 0, "00111111111"}, Row{1, 1, "00100000000"}, Row{0, 1, "00000000000"},
                           Row{0, 0, "11011111111"}})
    {
        app.controls.getControlByID(2064)->setValue(0, row.play);
        app.controls.getControlByID(2065)->setValue(0, row.record);
        app.controls.processControlSinks(1, Control::eDirtySinkClass1);
        EXPECT_EQ(enabled(), row.enabled) << row.play << row.record;
    }
    // The transport icons: play and record, seeks from the second strip.
    auto icon = [&](uint32_t id)
    {
        auto* button = dynamic_cast<QV::KGL::SwitchControlEx*>(panel->getControl(id));
        return button == nullptr ? std::pair{-1, -1} : std::pair{button->getIconPictureID(), button->getIconIndex()};
    };
    EXPECT_EQ(icon(MR::kPlay), (std::pair{164, 32}));
    EXPECT_EQ(icon(MR::kRecord), (std::pair{164, 34}));
    EXPECT_EQ(icon(MR::kSeekNext), (std::pair{165, 10}));
    EXPECT_EQ(icon(MR::kSeekBackward), (std::pair{165, 4}));
    EXPECT_EQ(labelText(*panel, MR::kStatus), "Rec. 0kB (0:00:00)\n0:00:00 0:00:00 0:00:00");
    // The second line's three times are named under the status, in their order: the previous
    // marker, the position, the next marker (captions 4, 5 and 6 of the form).
    const QV::GP::Rect status = panel->getControl(MR::kStatus)->getRect();
    int centre = status.left();
    for (auto [id, text] : {std::pair{4u, "PREV"}, std::pair{5u, "POSITION"}, std::pair{6u, "NEXT"}})
    {
        const QV::KGL::Control* caption = panel->getControl(id);
        ASSERT_NE(caption, nullptr) << text;
        EXPECT_EQ(labelText(*panel, id), text);
        const QV::GP::Rect rect = caption->getRect();
        EXPECT_GE(rect.top(), status.bottom()) << text;
        EXPECT_GT((rect.left() + rect.right()) / 2, centre) << text;
        centre = (rect.left() + rect.right()) / 2;
    }
    EXPECT_LT(centre, status.right());
}
