// The audio device configuration of both audio modes (normal and timecode vinyl): device,
// rate, latency and the routing maps, kept in the settings under the "Audio" and "Routing" keys.
#pragma once

#include "controls/AudioSettingsSink.h"
#include "foundation/String.h"
#include "gp/src/CriticalSection.h"

#include <cstdint>
#include <set>

class Settings;

// The configuration is plain data for the GUI thread; the sink lock guards only the sink sets
// and is not held while a sink is called.
class AudioSettings
{
public:
    static constexpr unsigned kOutInternalSlots = 8;  // Master, Monitor, Booth, Record; left, right
    static constexpr unsigned kOutExternalSlots = 10; // decks A to D and the preview; left, right
    static constexpr unsigned kInSlots = 8;           // decks A to D; left, right

    // Channel-map selectors; any other value picks the maps of the current mode.
    static constexpr int kSelectCurrent = 0;
    static constexpr int kSelectNormal = 1;
    static constexpr int kSelectTL = 2;
    static constexpr int kModeNormal = 0;
    static constexpr int kModeTL = 1;

    static const char* const s_achChannelOutInternalSettings[kOutInternalSlots];
    static const char* const s_achTLChannelOutInternalSettings[kOutInternalSlots];
    static const char* const s_achChannelOutExternalSettings[kOutExternalSlots];
    static const char* const s_achTLChannelOutExternalSettings[kOutExternalSlots];
    static const char* const s_achChannelInSettings[kInSlots];
    static const char* const s_achTLChannelInSettings[kInSlots];

    AudioSettings();
    ~AudioSettings();
    AudioSettings(const AudioSettings&) = delete;
    AudioSettings& operator=(const AudioSettings&) = delete;

    const String& getDeviceName() const { return m_strDeviceName; }
    void setDeviceName(const String& name) { m_strDeviceName = name; }
    int getMode() const { return m_iMode; }
    void setMode(int mode) { m_iMode = mode; }
    bool isExternalMixer() const { return m_bExternalMixer; }
    void setExternalMixer(bool external) { m_bExternalMixer = external; }
    bool isChanged() const { return m_bChanged; }
    void setChanged(bool changed) { m_bChanged = changed; }

    // Of the current mode: the TL members when the mode is 1, else the normal ones.
    unsigned getSampleRate() const;
    void setSampleRate(unsigned rate);
    unsigned getLatencyBlockSize() const;
    void setLatencyBlockSize(unsigned size);

    const int* getOutChannelsInternal(int selector) const;
    const int* getOutChannelsExternal(int selector) const;
    const int* getInChannels(int selector) const;
    int getOutChannelInternal(unsigned slot, int selector) const;
    int getOutChannelExternal(unsigned slot, int selector) const;
    int getInChannel(unsigned slot, int selector) const;
    // A device channel feeds at most one slot of a map: it is first cleared from the others.
    void setOutChannelInternal(unsigned slot, int channel, int selector);
    void setOutChannelExternal(unsigned slot, int channel, int selector);
    void setInChannel(unsigned slot, int channel, int selector);
    // All output slots of the selected mode become unassigned; inputs stay.
    void resetOutChannels(int selector);

    // Writes every key, marked modified.
    void store(Settings& settings) const;
    // Takes only the keys marked modified; device, rate, latency, mode and external-mixer keys
    // set the changed flag.
    void restore(const Settings& settings);

    // A sink added while a notification runs is called from the next one on.
    void addSink(AudioSettingsSink* sink);
    void removeSink(AudioSettingsSink* sink);
    void notifySettingsChanged() { notify(&AudioSettingsSink::onSettingsChanged); }
    void notifyAudioStarted() { notify(&AudioSettingsSink::onAudioStarted); }
    void notifyAudioStopped() { notify(&AudioSettingsSink::onAudioStopped); }

private:
    struct ModeConfig
    {
        unsigned m_uSampleRate = 44100;
        unsigned m_uLatency = 1024;
        int m_aiOutInternal[kOutInternalSlots];
        int m_aiOutExternal[kOutExternalSlots];
        int m_aiIn[kInSlots];
    };

    bool isTL() const { return m_iMode == kModeTL; }
    ModeConfig& select(int selector);
    const ModeConfig& select(int selector) const;
    static void assign(int* map, unsigned slots, unsigned slot, int channel);
    void notify(void (AudioSettingsSink::*operation)());

    std::set<AudioSettingsSink*> m_setSinks;
    int m_iNotifying = 0; // depth: a sink may start another notification
    QV::GP::CriticalSection m_csSinks;
    std::set<AudioSettingsSink*> m_setAddSinks;
    std::set<AudioSettingsSink*> m_setRemoveSinks;

    String m_strDeviceName;
    ModeConfig m_normal;
    ModeConfig m_tl;
    int m_iMode = kModeNormal;
    bool m_bExternalMixer = false;
    bool m_bChanged = false;
};
