// Observer of the audio settings: told when settings were applied and audio started or stopped.
#pragma once

class AudioSettingsSink
{
public:
    virtual void onSettingsChanged() {}
    virtual void onAudioStarted() {}
    virtual void onAudioStopped() {}

protected:
    ~AudioSettingsSink() = default;
};
