// What the audio pages share: restarting audio with the live settings and showing when it failed,
// and the live audio settings as they stood when the preferences opened, which Cancel brings back.
// Main thread only.
#pragma once

#include "foundation/String.h"

#include <array>
#include <cstdint>

class AudioSettings;
class IAppBase;

namespace QV::KGL
{
class Form;
}

namespace Base::GUI::Preferences
{

// The failure line every audio page has.
constexpr uint32_t c_uAudioFailureLabel = 60;

// IAppBase::startAudio with the live settings; the page's failure line says when audio did not
// start and is cleared when it did. The result of startAudio.
bool startAudioShown(IAppBase& app, QV::KGL::Form& page);

// Every value of the live audio settings of both audio modes.
class AudioSettingsSnapshot
{
public:
    void take(AudioSettings& settings);
    // Puts the values back; false when they were there already.
    bool restore(AudioSettings& settings) const;
    bool operator==(const AudioSettingsSnapshot& other) const;

private:
    struct Mode
    {
        unsigned rate = 0;
        unsigned latency = 0;
        std::array<int, 8> outInternal{};
        std::array<int, 10> outExternal{};
        std::array<int, 8> in{};
        bool operator==(const Mode&) const = default;
    };

    String m_device;
    int m_iMode = 0;
    bool m_bExternal = false;
    std::array<Mode, 2> m_modes;
};

} // namespace Base::GUI::Preferences
