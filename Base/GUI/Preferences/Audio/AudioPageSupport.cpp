/*
 * Starts audio from the live settings and puts the outcome on a page's failure line, and copies
 * the live settings so that they can be put back. Both take and restore step the live settings
 * through the two audio modes, since rate and latency are reached through the current mode, and
 * set the final mode last. restore compares first, so its result tells the caller whether audio
 * needs a restart.
 */
#include "Base/GUI/Preferences/Audio/AudioPageSupport.h"

#include "app/api/IAppBase.h"
#include "controls/AudioSettings.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

namespace Base::GUI::Preferences
{

bool startAudioShown(IAppBase& app, QV::KGL::Form& page)
{
    AudioSettings* settings = app.getAudioSettings();
    // Without settings startAudio is not called and the result counts as a failure.
    const bool started = settings != nullptr && app.startAudio(*settings);
    if (auto* line = dynamic_cast<QV::KGL::LabelControl*>(page.getControl(c_uAudioFailureLabel)))
    {
        // Stays empty after a good start, which clears an earlier failure. With no device name the
        // text speaks of the device instead of a quoted name.
        std::string text;
        if (!started)
        {
            const std::string device =
                settings != nullptr ? static_cast<const char*>(settings->getDeviceName()) : "";
            text = "Audio did not start on " +
                   (device.empty() ? std::string("the device") : "\"" + device + "\"") +
                   ": choose another device, rate or latency.";
        }
        line->setText(text);
        line->invalidate(0);
    }
    return started;
}

void AudioSettingsSnapshot::take(AudioSettings& settings)
{
    m_device = settings.getDeviceName();
    m_iMode = settings.getMode();
    m_bExternal = settings.isExternalMixer();
    for (int mode = 0; mode < 2; ++mode)
    {
        // Rate and latency are read through the mode they belong to.
        settings.setMode(mode);
        Mode& m = m_modes[size_t(mode)];
        // Channels are read by selector, so each mode's own slots are copied whichever mode was
        // current.
        const int selector =
            mode == AudioSettings::kModeTL ? AudioSettings::kSelectTL : AudioSettings::kSelectNormal;
        m.rate = settings.getSampleRate();
        m.latency = settings.getLatencyBlockSize();
        for (unsigned s = 0; s < m.outInternal.size(); ++s)
            m.outInternal[s] = settings.getOutChannelInternal(s, selector);
        for (unsigned s = 0; s < m.outExternal.size(); ++s)
            m.outExternal[s] = settings.getOutChannelExternal(s, selector);
        for (unsigned s = 0; s < m.in.size(); ++s)
            m.in[s] = settings.getInChannel(s, selector);
    }
    // The loop leaves the live settings in mode 1, so the mode they had is put back.
    settings.setMode(m_iMode);
}

bool AudioSettingsSnapshot::operator==(const AudioSettingsSnapshot& other) const
{
    return m_device == other.m_device && m_iMode == other.m_iMode && m_bExternal == other.m_bExternal &&
           m_modes == other.m_modes;
}

bool AudioSettingsSnapshot::restore(AudioSettings& settings) const
{
    AudioSettingsSnapshot now;
    now.take(settings);
    if (now == *this)
        return false;
    settings.setDeviceName(m_device);
    settings.setExternalMixer(m_bExternal);
    for (int mode = 0; mode < 2; ++mode)
    {
        settings.setMode(mode);
        const Mode& m = m_modes[size_t(mode)];
        const int selector =
            mode == AudioSettings::kModeTL ? AudioSettings::kSelectTL : AudioSettings::kSelectNormal;
        settings.setSampleRate(m.rate);
        settings.setLatencyBlockSize(m.latency);
        // Cleared first: a channel is taken from any other slot it held as it is set.
        settings.resetOutChannels(selector);
        // The reset above is for the outputs; each input slot is set to -1, no channel, one by
        // one.
        for (unsigned s = 0; s < m.in.size(); ++s)
            settings.setInChannel(s, -1, selector);
        for (unsigned s = 0; s < m.outInternal.size(); ++s)
            settings.setOutChannelInternal(s, m.outInternal[s], selector);
        for (unsigned s = 0; s < m.outExternal.size(); ++s)
            settings.setOutChannelExternal(s, m.outExternal[s], selector);
        for (unsigned s = 0; s < m.in.size(); ++s)
            settings.setInChannel(s, m.in[s], selector);
    }
    // As in take, the loop ends in mode 1, so the saved mode must be set after it.
    settings.setMode(m_iMode);
    return true;
}

} // namespace Base::GUI::Preferences
