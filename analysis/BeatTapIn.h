// Tap tempo: taps in time with the music give a tempo and the spread of the intervals.
#pragma once

#include <cstdint>

// Used by one thread at a time (the deck's control handling); holds no lock.
class BeatTapIn
{
public:
    static constexpr int c_iMaxIntervals = 48;

    BeatTapIn() { reset(); }

    BeatTapIn& reset();

    // 1 accepted (or first tap), 0 ignored as an outlier, -1 interval out of range
    // (the caller resets). tap() reads the monotonic clock; tapAt takes the time.
    int tap();
    int tapAt(uint32_t uNowMs);

    float getBPMAverage() const;
    float getBPMQuality() const;

    float m_fBPM = 0.0f;
    float m_fDeviation = -1.0f;
    int m_iTapCount = -1;
    int m_iIntervalCount = 0;

private:
    uint32_t m_auTapIntervals[c_iMaxIntervals] = {};
    uint32_t m_uLastTapMs = 0;
    uint32_t m_uIntervalSum = 0;
};
