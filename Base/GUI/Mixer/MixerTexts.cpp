#include "Base/GUI/Mixer/MixerTexts.h"

#include <algorithm>
#include <cstdio>

namespace Base::GUI::Mixer
{

namespace
{
std::string formatted(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
} // namespace

std::string getGainText(int value)
{
    if (value == 128)
        return "0.0 dB";
    // 12 dB over the 127 steps above the centre and over the 128 below it.
    const double gain = value > 128 ? (value - 128) * 0.09448819 : (128 - value) * -0.09375;
    return formatted("%+.1f dB", gain);
}

std::string getVolumeText(int value)
{
    if (value == 191)
        return "0.0 dB";
    if (value > 64)
        return formatted("%+.1f dB", (value - 64) * 0.15706806 - 20.0);
    if (value > 0)
        return formatted("%+.0f dB", (64 - value) * -1.2539684 - 20.0);
    return "-00 dB";
}

CrossfaderCurve getCrossfaderCurve(int value)
{
    // The right display doubles the value up to the centre, which reaches 256 at 128: a level
    // display's range ends at 255, so both are held there.
    const int left = value <= 127 ? 255 : 511 - 2 * value;
    const int right = value <= 128 ? 2 * value : 255;
    return {std::clamp(left, 0, 255), std::clamp(right, 0, 255)};
}

} // namespace Base::GUI::Mixer
