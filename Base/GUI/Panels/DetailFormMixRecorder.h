// "Orvane Mix Recorder": the mix automation's transport (play, record, dub, seeking between track
// markers) and its mix commands (back up, save as, discard, cut before, load, write to WAV). The
// status text shows the recorded size and length and the marker times around the current one.
// Global controls only: the deck mode changes nothing. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

#include <cstdint>
#include <string>

namespace Base::GUI::Panels
{

class DetailFormMixRecorder : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 61;
    static constexpr uint32_t kStatus = 3;
    static constexpr uint32_t kPlay = 31;
    static constexpr uint32_t kRecord = 32;
    static constexpr uint32_t kSeekBackward = 33;
    static constexpr uint32_t kSeekForward = 34;
    static constexpr uint32_t kSeekNext = 35;
    static constexpr uint32_t kSeekPrev = 36;
    static constexpr uint32_t kDub = 37;
    static constexpr uint32_t kIconTransport = 38;
    static constexpr uint32_t kIconMarkers = 39;
    static constexpr uint32_t kBackUp = 40;
    static constexpr uint32_t kSaveAs = 41;
    static constexpr uint32_t kDiscard = 42;
    static constexpr uint32_t kCutBefore = 43;
    static constexpr uint32_t kLoad = 44;
    static constexpr uint32_t kWrite = 45;
    static constexpr uint32_t kTransportIcons = 164;
    static constexpr uint32_t kSeekIcons = 165;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;
    ~DetailFormMixRecorder() override;

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    String getPanelName() override { return String(L"Orvane Mix Recorder"); }
    void reloadForm() override;
    void update(bool force) override;

    // Times in whole seconds: the size and length on the first line, the previous marker, the
    // current time and the next marker on the second.
    static std::string statusText(uint32_t bytes, int total, int previous, int current, int next);

private:
    void setIcon(uint32_t id, uint32_t picture, int frame);
    void bind(unsigned controlId, uint32_t toolkitId, mapping::ControlAccessorBase::eAccessType access);
    mapping::ControlAccessorManagerGUI m_accessors;
};

} // namespace Base::GUI::Panels
