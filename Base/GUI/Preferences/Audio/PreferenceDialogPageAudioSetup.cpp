/*
 * Lets the user pick the sound device, sample rate, latency and hardware mode, and applies the
 * choice to the live audio settings at once. A choice runs from onControlEvent through the
 * settings to startAudioShown, and onUpdateControls reads the shown values back from the settings
 * and the application. The sound card page also refreshes when the settings call it as a sink. It
 * takes a snapshot in onDialogOpened and restores it in onDialogCancelled; the snapshot holds the
 * audio mode too, so this also undoes a choice made on the hardware page.
 */
#include "Base/GUI/Preferences/Audio/PreferenceDialogPageAudioSetup.h"

#include "Base/GUI/AudioSetup/LatencyText.h"
#include "app/api/IAppBase.h"
#include "controls/AudioSettings.h"
#include "controls/Settings.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"

namespace Base::GUI::Preferences
{

namespace
{
// The name the device button shows in the timecode vinyl mode, where the hardware is fixed.
constexpr const char* c_pTimecodeHardware = "Tornalux 2";

// The index comes from the event when it carries popup menu data, and from the button when data is
// null or of another type.
int chosenIndex(const QV::KGL::ButtonMenuControl& button, const QV::KGL::ControlEventData* data)
{
    const auto* chosen = dynamic_cast<const QV::KGL::PopupMenuEventData*>(data);
    return chosen != nullptr ? chosen->index : static_cast<int>(button.getIndex());
}
} // namespace

PreferenceDialogPageAudioSetup::~PreferenceDialogPageAudioSetup()
{
    // The settings outlive the preferences; the page leaves them before it goes.
    if (m_pSinkOf != nullptr)
        m_pSinkOf->removeSink(this);
}

bool PreferenceDialogPageAudioSetup::create(uint32_t formID)
{
    if (!Form::create(formID))
        return false;
    listenTo({eControlPanel, eDevice, eSampleRate, eLatency});
    m_pDevice = control<QV::KGL::ButtonMenuControl>(eDevice);
    m_pSampleRate = control<QV::KGL::ButtonMenuControl>(eSampleRate);
    m_pLatency = control<QV::KGL::ButtonMenuControl>(eLatency);
    for (QV::KGL::ButtonMenuControl* button : {m_pDevice, m_pSampleRate, m_pLatency})
        if (button != nullptr)
            initButtonMenu(*button);
    // The device list is filled here; the rate and latency menus are refilled in onUpdateControls,
    // as they depend on the current device.
    if (m_pDevice != nullptr)
        getAudioDevices(m_pDevice->m_menu);
    // The settings object is remembered so that the destructor leaves the same one the page
    // joined; null means it joined none.
    if (m_pApp != nullptr && (m_pSinkOf = m_pApp->getAudioSettings()) != nullptr)
        m_pSinkOf->addSink(this);
    return true;
}

void PreferenceDialogPageAudioSetup::getAudioDevices(QV::KGL::PopupMenu& menu)
{
    menu.clear();
    if (m_pApp == nullptr)
        return;
    SmartPtr<Iterator<IAppBase::AudioDevice>> devices = m_pApp->enumAudioDevices();
    // onControlEvent picks the device by the entry's text, so the text must be the plain device
    // name.
    for (IAppBase::AudioDevice device; devices && devices->next(device);)
        menu.addEntry(static_cast<const char*>(device.m_strName), nullptr, device.m_nID);
}

// The rate itself goes into the entry's user data, which onControlEvent applies, so the text is
// for display alone. Needs m_pApp; a null iterator leaves the menu empty.
void PreferenceDialogPageAudioSetup::getSampleRates(int device, QV::KGL::PopupMenu& menu)
{
    menu.clear();
    SmartPtr<Iterator<int>> rates = m_pApp->enumSampleRates(device);
    for (int rate = 0; rates && rates->next(rate);)
        menu.addEntry(getSampleRateStr(rate).c_str(), nullptr, rate);
}

// The texts are worked out from the current sample rate, so the menu must be refilled after a rate
// change even when the frame counts stay the same. Needs m_pApp.
void PreferenceDialogPageAudioSetup::getLatencies(int device, QV::KGL::PopupMenu& menu)
{
    menu.clear();
    SmartPtr<Iterator<int>> sizes = m_pApp->enumLatencies(device);
    for (int frames = 0; sizes && sizes->next(frames);)
        menu.addEntry(getLatencyStr(frames).c_str(), nullptr, frames);
}

std::string PreferenceDialogPageAudioSetup::getSampleRateStr(int rate)
{
    return std::to_string(rate) + " Hz";
}

std::string PreferenceDialogPageAudioSetup::getLatencyStr(int blockSize) const
{
    const AudioSettings* settings = m_pApp != nullptr ? m_pApp->getAudioSettings() : nullptr;
    return AudioSetup::latencyText(static_cast<unsigned>(std::max(0, blockSize)),
                                   settings != nullptr ? settings->getSampleRate() : 0u);
}

void PreferenceDialogPageAudioSetup::onUpdateControls()
{
    if (m_pApp == nullptr || m_pApp->getAudioSettings() == nullptr)
        return;
    const int device = m_pApp->getCurrentAudioDeviceId();
    AudioSettings& settings = *m_pApp->getAudioSettings();
    if (m_pDevice != nullptr)
    {
        // In the timecode mode the button shows the fixed hardware name and is disabled, whatever
        // device name is stored.
        const bool timecode = settings.getMode() == AudioSettings::kModeTL;
        m_pDevice->setText(timecode ? c_pTimecodeHardware
                                    : static_cast<const char*>(settings.getDeviceName()));
        m_pDevice->setEnable(!timecode);
    }
    if (m_pSampleRate != nullptr)
    {
        getSampleRates(device, m_pSampleRate->m_menu);
        m_pSampleRate->setText(getSampleRateStr(static_cast<int>(settings.getSampleRate())));
    }
    if (m_pLatency != nullptr)
    {
        getLatencies(device, m_pLatency->m_menu);
        m_pLatency->setText(getLatencyStr(static_cast<int>(settings.getLatencyBlockSize())));
    }
    // With a negative device ID the button is hidden and the note stays empty, as there is no
    // device to describe.
    const bool panel = device >= 0 && m_pApp->hasAudioControlPanel(device);
    setControlVisible(eControlPanel, panel);
    setControlEnable(eControlPanel, panel);
    // Linux devices have no control panel: the page says so instead of showing the button.
    if (auto* note = control<QV::KGL::LabelControl>(eNote))
        note->setText(device >= 0 && !panel ? "This device has no control panel: it is set up here." : "");
    invalidate(0);
}

bool PreferenceDialogPageAudioSetup::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                    QV::KGL::ControlEventData* data)
{
    if (controlID != eControlPanel && controlID != eDevice && controlID != eSampleRate &&
        controlID != eLatency)
        return false;
    if (eventID != kEventValueChanged || m_pApp == nullptr || m_pApp->getAudioSettings() == nullptr)
        return true;
    AudioSettings& settings = *m_pApp->getAudioSettings();
    if (controlID == eControlPanel)
    {
        m_pApp->openAudioControlPanel(m_pApp->getCurrentAudioDeviceId());
        return true;
    }
    auto* button = control<QV::KGL::ButtonMenuControl>(controlID);
    const int index = button != nullptr ? chosenIndex(*button, data) : -1;
    const QV::KGL::PopupMenu::Entry* entry = index >= 0 ? button->m_menu.getEntry(index) : nullptr;
    // Left before anything is touched, so audio is not interrupted when no entry was chosen.
    if (entry == nullptr)
        return true;
    if (controlID == eDevice)
    {
        // Audio is stopped before the device name changes. Choosing the same device again changes
        // no setting but still starts audio anew below.
        m_pApp->stopAudio();
        const String name(entry->text.c_str());
        if (!(name == settings.getDeviceName()))
        {
            // Read before the new name is stored, or the first choice could not be told from a
            // later one.
            const bool first = settings.getDeviceName().isEmpty();
            settings.setDeviceName(name);
            settings.setLatencyBlockSize(settings.getLatencyBlockSize());
            if (first)
            {
                // With no device named before, all internal outputs are cleared and slots 2 and 3
                // get channels 0 and 1, which the routing page lists as 1 and 2.
                for (unsigned slot = 0; slot < AudioSettings::kOutInternalSlots; ++slot)
                    settings.setOutChannelInternal(slot, -1, AudioSettings::kSelectCurrent);
                settings.setOutChannelInternal(2, 0, AudioSettings::kSelectCurrent);
                settings.setOutChannelInternal(3, 1, AudioSettings::kSelectCurrent);
            }
        }
    }
    else if (controlID == eSampleRate)
        settings.setSampleRate(static_cast<unsigned>(entry->userData));
    else
    {
        if (Settings* copy = getSettings())
            copy->setEntry(String(L"Audio.Latency"), ::Value(entry->userData), true);
        settings.setLatencyBlockSize(static_cast<unsigned>(entry->userData));
    }
    // One restart serves all three kinds of choice. The refresh after it also renews the latency
    // texts, which change with the rate.
    startAudioShown(*m_pApp, *this);
    onUpdateControls();
    return true;
}

void PreferenceDialogPageAudioSetup::onDialogOpened()
{
    if (m_pApp == nullptr || m_pApp->getAudioSettings() == nullptr)
        return;
    m_opened.take(*m_pApp->getAudioSettings());
    m_bOpened = true;
}

void PreferenceDialogPageAudioSetup::onDialogCancelled()
{
    if (!m_bOpened || m_pApp == nullptr || m_pApp->getAudioSettings() == nullptr)
        return;
    // A second cancel does nothing until onDialogOpened has run again. Audio restarts only if a
    // value differs from the snapshot.
    m_bOpened = false;
    if (m_opened.restore(*m_pApp->getAudioSettings()))
        startAudioShown(*m_pApp, *this);
}

bool PreferenceDialogPageAudioHardware::create(uint32_t formID)
{
    if (!Form::create(formID))
        return false;
    listenTo({eComputer, eTimecode});
    return true;
}

void PreferenceDialogPageAudioHardware::onUpdateControls()
{
    const AudioSettings* settings = m_pApp != nullptr ? m_pApp->getAudioSettings() : nullptr;
    const bool timecode = settings != nullptr && settings->getMode() == AudioSettings::kModeTL;
    setSwitchControlActive(eComputer, !timecode);
    setSwitchControlActive(eTimecode, timecode);
}

bool PreferenceDialogPageAudioHardware::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                       QV::KGL::ControlEventData*)
{
    if (controlID != eComputer && controlID != eTimecode)
        return false;
    if (eventID != kEventValueChanged || m_pApp == nullptr || m_pApp->getAudioSettings() == nullptr)
        return true;
    m_pApp->getAudioSettings()->setMode(controlID == eTimecode ? AudioSettings::kModeTL
                                                               : AudioSettings::kModeNormal);
    // The switches follow the mode before audio starts, so they show the choice even if the start
    // fails. Choosing the current mode again also calls for a restart.
    onUpdateControls();
    startAudioShown(*m_pApp, *this);
    return true;
}

} // namespace Base::GUI::Preferences
