/*
 * Turns buffer sizes into latency text and a device's size range into the selectable 64-frame
 * steps.
 */
#include "Base/GUI/AudioSetup/LatencyText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace Base::GUI::AudioSetup
{

std::string latencyText(unsigned frames, unsigned rate)
{
    if (rate == 0)
        return "--";
    // Counts whole half milliseconds, rounding down: 512 frames at 44100 give 23, shown as 11.5
    // ms.
    const uint32_t halves = static_cast<uint32_t>(frames) * 2000u / static_cast<uint32_t>(rate);
    char text[32];
    std::snprintf(text, sizeof text, "%5.1f ms", halves * 0.5);
    return text;
}

std::vector<unsigned> latencyGrid(unsigned minFrames, unsigned maxFrames)
{
    constexpr unsigned c_uStep = 64;
    constexpr unsigned c_uLargest = 4096;
    std::vector<unsigned> sizes;
    // Limits are rounded inwards: 100 to 1000 gives 128 to 960. A range without a multiple of 64
    // gives an empty grid.
    const unsigned first = std::max(c_uStep, (minFrames + c_uStep - 1) / c_uStep * c_uStep);
    const unsigned last = std::min(c_uLargest, maxFrames / c_uStep * c_uStep);
    for (unsigned frames = first; frames <= last; frames += c_uStep)
        sizes.push_back(frames);
    return sizes;
}

} // namespace Base::GUI::AudioSetup
