/*
 * Plots the caller's byte pairs as single pixels around the centre, y upwards, and then the ring
 * over them. setData keeps just the pointers and asks for a repaint; a null array makes the count
 * zero, which keeps onDraw from reading either one.
 */
#include "kgl/src/Controls/ScopeXYControl_KGL.h"

#include "uia/src/draw/Picture.h"

#include <cmath>

namespace QV::KGL
{

void ScopeXYControl::setData(const signed char* x, const signed char* y, uint32_t count)
{
    m_pX = x;
    m_pY = y;
    m_uCount = x != nullptr && y != nullptr ? count : 0;
    invalidate(0);
}

void ScopeXYControl::onDraw(QV::UIA::Picture& picture)
{
    const QV::GP::Rect& r = getRect();
    const int32_t w = r.width();
    const int32_t h = r.height();
    const int32_t cx = r.left() + w / 2;
    const int32_t cy = r.top() + h / 2;
    // Dividing by 128 lets a byte of 64 reach the edge: at width 200 and scale 1 the factor is
    // 1.5625, and 64 times that is 100.
    const float sx = static_cast<float>(w) * m_fXScale / 128.0f;
    const float sy = static_cast<float>(h) * m_fYScale / 128.0f;
    // A one-pixel line is the clipped, blending pixel.
    for (uint32_t i = 0; i < m_uCount; ++i)
    {
        const auto px = static_cast<int32_t>(static_cast<float>(m_pX[i]) * sx + static_cast<float>(cx));
        const auto py = static_cast<int32_t>(static_cast<float>(cy) - static_cast<float>(m_pY[i]) * sy);
        picture.drawLineV(px, py, 1, m_uColor);
    }
    if (m_fRingScale == 0.0f)
        return;
    float a = 0.0f;
    // 158 steps of 0.02 span half a turn; the mirrored point draws the other half.
    for (int step = 0; step < kRingSteps; ++step, a += 0.02f)
    {
        const auto dx = static_cast<int32_t>(std::sin(a) * sx * m_fRingScale * 64.0f);
        const auto dy = static_cast<int32_t>(std::cos(a) * m_fRingScale * sy * 64.0f);
        picture.drawLineV(cx + dx, cy + dy, 1, m_uRingColor);
        picture.drawLineV(cx - dx, cy - dy, 1, m_uRingColor);
    }
}

} // namespace QV::KGL
