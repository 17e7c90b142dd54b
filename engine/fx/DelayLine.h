#pragma once

#include "engine/fx/FXMath.h"

namespace engine::fx
{

// A circular line of floats inside an effect's shared buffer. The memory is the
// mixer's; the line only points into it. Audio thread.
struct DelayLine
{
    float* m_pData = nullptr;
    unsigned m_uLength = 0;

    // The sample back samples behind writeIndex; back is 0 .. length.
    float& at(unsigned writeIndex, int back) const
    {
        int i = static_cast<int>(writeIndex) - back;
        if (i < 0)
            i += static_cast<int>(m_uLength);
        return m_pData[i];
    }

    // 4-point cubic (Catmull-Rom) read delay samples behind writeIndex, the
    // index just written. The delay is clamped to the line (0 .. length - 2).
    float readCubic(unsigned writeIndex, float delay) const
    {
        const float maxDelay = static_cast<float>(m_uLength - 2);
        float d = delay;
        float centre = d - 0.5f;
        if (!(d > 0.0f))
        {
            d = 0.0f;
            centre = -0.5f;
        }
        else if (d >= maxDelay)
        {
            d = maxDelay;
            centre = maxDelay - 0.5f;
        }
        const int i = FXMath::nearestInt(centre);
        const float t = d - static_cast<float>(i);
        const float y1 = at(writeIndex, i);
        const float y2 = at(writeIndex, i + 1);
        const float y3 = at(writeIndex, i + 2);
        const float y0 = at(writeIndex, i > 1 ? i - 1 : 0);
        const float m1 = (y2 - y0) * 0.5f;
        const float m2 = (y3 - y1) * 0.5f;
        return y1 + t * m1 + t * t * (3.0f * (y2 - y1) - 2.0f * m1 - m2) +
               t * t * t * (2.0f * (y1 - y2) + m1 + m2);
    }
};

} // namespace engine::fx
