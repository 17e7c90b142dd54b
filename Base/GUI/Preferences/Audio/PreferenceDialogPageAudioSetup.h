// The "Soundcard" page (5000) and the audio hardware page (5004). Unlike other pages they act at
// once: each choice changes the application's live audio settings and restarts audio, and the
// page says when audio did not start. Cancel in the dialog brings back the audio settings found
// when it opened (the sound card page keeps them for the routing pages too). The sound card page
// stays an audio-settings sink from create until it is destroyed. Main thread only.
#pragma once

#include "Base/GUI/Preferences/Audio/AudioPageSupport.h"
#include "Base/GUI/Preferences/PreferenceDialogPage.h"
#include "controls/AudioSettingsSink.h"

#include <string>

namespace QV::KGL
{
class ButtonMenuControl;
class PopupMenu;
} // namespace QV::KGL

namespace Base::GUI::Preferences
{

class PreferenceDialogPageAudioSetup : public PreferenceDialogPage, public AudioSettingsSink
{
public:
    enum : uint32_t
    {
        eControlPanel = 7,
        eDevice = 11,
        eSampleRate = 12,
        eLatency = 13,
        eNote = 61,
    };

    explicit PreferenceDialogPageAudioSetup(IAppBase* app) : PreferenceDialogPage(app) {}
    ~PreferenceDialogPageAudioSetup() override;

    bool create(uint32_t formID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onSettingsChanged() override { onUpdateControls(); }
    void onDialogOpened() override;
    void onDialogCancelled() override;

    void getAudioDevices(QV::KGL::PopupMenu& menu);
    void getSampleRates(int device, QV::KGL::PopupMenu& menu);
    void getLatencies(int device, QV::KGL::PopupMenu& menu);
    static std::string getSampleRateStr(int rate);
    std::string getLatencyStr(int blockSize) const;

private:
    QV::KGL::ButtonMenuControl* m_pDevice = nullptr;
    QV::KGL::ButtonMenuControl* m_pSampleRate = nullptr;
    QV::KGL::ButtonMenuControl* m_pLatency = nullptr;
    AudioSettings* m_pSinkOf = nullptr;
    AudioSettingsSnapshot m_opened;
    bool m_bOpened = false;
};

class PreferenceDialogPageAudioHardware : public PreferenceDialogPage
{
public:
    enum : uint32_t
    {
        eComputer = 31,
        eTimecode = 32,
    };

    explicit PreferenceDialogPageAudioHardware(IAppBase* app) : PreferenceDialogPage(app) {}

    bool create(uint32_t formID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
};

} // namespace Base::GUI::Preferences
