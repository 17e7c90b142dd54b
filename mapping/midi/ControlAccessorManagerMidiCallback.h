// The learn listener of the MIDI mapping.
#pragma once

namespace mapping::midi
{

class ControlAccessorManagerMidiCallback
{
public:
    // Every incoming message before the mapping, on the audio thread: no lock, no allocation,
    // no waiting. Setting handled keeps the message from every accessor.
    virtual void onMidiController(int channel, int controller, bool& handled) = 0;

protected:
    ~ControlAccessorManagerMidiCallback() = default;
};

} // namespace mapping::midi
