// The texts and display levels the mixer forms compute from control values.
#pragma once

#include <string>

namespace Base::GUI::Mixer
{

// "Deck Gain" 0..255 as dB: -12.0 dB at 0, "0.0 dB" at 128, +12.0 dB at 255.
std::string getGainText(int value);
// "Master Volume" and "Monitor Volume" 0..255 as dB: "-00 dB" at 0, "0.0 dB" at 191, +10.0 dB
// at 255.
std::string getVolumeText(int value);

// The two crossfader curve displays for an "X-Fader" value 0..255: the left side's gain falls
// above the centre, the right side's rises below it. Both lie within 0..255.
struct CrossfaderCurve
{
    int left;
    int right;
};
CrossfaderCurve getCrossfaderCurve(int value);

} // namespace Base::GUI::Mixer
