// "Audio Recorder": starts and stops the WAV recording of the master output, splits it into a new
// file, hands the last recording to the browser for editing or deleting, switches broadcasting and
// sets the record gain and limiter. Its status text shows the current file's size and time.
// Global controls only: the deck mode changes nothing. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

#include <cstdint>
#include <string>

namespace Base::GUI::Panels
{

class DetailFormAudioRecorder : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 52;
    static constexpr uint32_t kStatus = 4;
    static constexpr uint32_t kLevelLeft = 5;
    static constexpr uint32_t kLevelRight = 7;
    static constexpr uint32_t kRecord = 31;
    static constexpr uint32_t kSplit = 32;
    static constexpr uint32_t kDeleteLast = 33;
    static constexpr uint32_t kEditLast = 34;
    static constexpr uint32_t kLimiter = 42;
    static constexpr uint32_t kBroadcast = 43;
    static constexpr uint32_t kGain = 130;
    static constexpr unsigned kRecordingOutLimiter = 28;
    static constexpr unsigned kRecordingOutGain = 29;
    static constexpr unsigned kAudioRecorderOn = 2056;
    static constexpr unsigned kBroadcastingOn = 2057;
    static constexpr unsigned kRecordLevelLeft = 2698;
    static constexpr unsigned kRecordLevelRight = 2699;
    static constexpr unsigned kEditLastRecordedTrack = 3082;
    static constexpr unsigned kDeleteLastRecordedTrack = 3083;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;
    ~DetailFormAudioRecorder() override;

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    String getPanelName() override { return String(L"Audio Recorder"); }
    void reloadForm() override;
    void update(bool force) override;

    // "Rec. 1.0 MB\n(0:00:12)" while recording, "Not Rec." otherwise.
    static std::string statusText(bool recording, uint32_t seconds, uint64_t bytes);
    // The record gain (0 to 255, 128 unity) in dB: "+12.0 dB" to "-12.0 dB", "0.0 dB" at 128.
    static std::string gainText(int value);
    // Whether the broadcast lamp is lit now; advances the blink counter while it blinks.
    bool broadcastLamp(bool connecting, bool streaming, bool switchedOn);

private:
    mapping::ControlAccessorManagerGUI m_accessors;
    uint32_t m_blinkCounter = 0;
};

} // namespace Base::GUI::Panels
