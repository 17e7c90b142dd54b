/*
 * Turns the times of successive taps into a tempo, its spread and a quality figure. Each tap is
 * measured against the one before, checked for range and against the tempo so far, and then added
 * to a sliding window and to a running total. The window feeds m_fBPM and m_fDeviation, while the
 * two getters use the total since reset.
 */
#include "analysis/BeatTapIn.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace
{

// Truncates and clamps to 32 bits; the negated test sends NaN to 0 as well.
uint32_t toUnsigned(double d)
{
    if (!(d > 0.0))
        return 0;
    return d >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
}

} // namespace

BeatTapIn& BeatTapIn::reset()
{
    m_fBPM = 0.0f;
    m_fDeviation = -1.0f;
    m_iTapCount = -1;
    m_iIntervalCount = 0;
    m_uIntervalSum = 0;
    return *this;
}

int BeatTapIn::tap()
{
    // Milliseconds since system start, like the foundation timer; only the low 32 bits count.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return tapAt(static_cast<uint32_t>(ms.count()));
}

int BeatTapIn::tapAt(uint32_t uNowMs)
{
    ++m_iTapCount;
    if (m_iTapCount == 0)
    {
        m_uLastTapMs = uNowMs;
        return 1;
    }
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
    // The accepted range corresponds to 250 down to 40 BPM.
    const uint32_t d = uNowMs - m_uLastTapMs;
    if (d < 240 || d > 1500)
        return -1;
    m_uLastTapMs = uNowMs;

    if (m_iIntervalCount > 1)
    {
        // At 120 BPM a is 500: above 1000 ms the caller is told to reset, and above 750 or below
        // 375 the tap is ignored. Its time has still become the start of the next interval.
        const double a = toUnsigned(60000.0 / m_fBPM);
        if (d > toUnsigned(2.0 * a))
            return -1;
        if (d > toUnsigned(1.5 * a) || d < toUnsigned(0.75 * a))
        {
            // Takes back the increment so that the count matches the intervals in m_uIntervalSum.
            --m_iTapCount;
            return 0;
        }
        if (m_iIntervalCount == c_iMaxIntervals)
        {
            std::memmove(m_auTapIntervals, m_auTapIntervals + 1, sizeof(uint32_t) * (c_iMaxIntervals - 1));
            --m_iIntervalCount;
        }
    }
    m_uIntervalSum += d;
    m_auTapIntervals[m_iIntervalCount++] = d;

    float fSum = 0.0f;
    for (int i = 0; i < m_iIntervalCount; ++i)
        fSum += static_cast<float>(m_auTapIntervals[i]);
    const float fMean = fSum / static_cast<float>(m_iIntervalCount);
    m_fBPM = 60000.0f / fMean;

    if (m_iIntervalCount > 2)
    {
        float v = 0.0f;
        for (int i = 0; i < m_iIntervalCount; ++i)
        {
            const float e = static_cast<float>(m_auTapIntervals[i]) - fMean;
            v += e * e;
        }
        const double dDiv = static_cast<double>(m_iTapCount - 1) * static_cast<double>(m_iTapCount);
        // Half the standard error of the mean, in percent of the mean: 500, 510 and 490 ms give
        // about 0.58.
        m_fDeviation = static_cast<float>(std::sqrt(static_cast<double>(v) / dDiv) * 0.5 * 100.0 / fMean);
    }
    return 1;
}

float BeatTapIn::getBPMAverage() const
{
    if (m_iTapCount > 0 && m_uIntervalSum != 0)
        return 60000.0f / (static_cast<float>(m_uIntervalSum) / static_cast<float>(m_iTapCount));
    return 0.0f;
}

float BeatTapIn::getBPMQuality() const
{
    if (m_iTapCount >= 1 && m_uIntervalSum != 0)
    {
        // Grows with the total time tapped: 0 up to 5000 ms, 50 at 10000 ms, and towards 100 after
        // that.
        const float q = static_cast<float>(100.0 - 500000.0 / static_cast<double>(m_uIntervalSum));
        return q < 0.0f ? 0.0f : q;
    }
    return 0.0f;
}
