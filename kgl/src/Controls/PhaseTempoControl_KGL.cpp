/*
 * Draws the fader as a horizontal bar meter: background, bar from base to value, value line,
 * default line, then markers, so later lines cover earlier ones. Value and default become pixel
 * distances from the right end and share one scale.
 */
#include "kgl/src/Controls/PhaseTempoControl_KGL.h"

#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL
{

void PhaseTempoControl::onDraw(QV::UIA::Picture& picture)
{
    drawBackground(picture);
    const QV::GP::Rect& rc = getRect();
    const int32_t l = rc.left();
    const int32_t t = rc.top();
    const int32_t r = rc.right();
    const int32_t b = rc.bottom();
    const float d = getSliderNormPosition(-1.0f);
    const float dd = getSliderNormPosition(getDefaultValueNorm());
    const int32_t x0 = r - 6;
    const int32_t y = t + 5;
    const int32_t length = b - t - 10;
    const int32_t extent = isVertical() ? b - t - 11 : r - l - 12;
    const auto p = static_cast<int32_t>((1.0f - d) * static_cast<float>(extent) + 0.5f);
    const auto def = static_cast<int32_t>(0.5f + (1.0f - dd) * static_cast<float>(extent));
    const int32_t base = isDefaultAsCenter() ? def : extent;
    for (int32_t i = std::min(p, base); i < std::max(p, base) + 1; ++i)
        if (i != base)
            picture.drawLineV(x0 - i, y, length, kBarColor);
    picture.drawLineV(x0 - p, y, length, kValueColor);
    picture.drawLineV(x0 - def, y, length, kDefaultColor);
    picture.drawLineV(x0 - def + 1, y, length, kDefaultColor);
    if (m_pMarkers == nullptr)
        return;
    for (const float u : *m_pMarkers)
    {
        // The negated test also drops NaN, for which both comparisons are false.
        if (!(u >= -1.0f && u <= 1.0f))
            continue;
        // With l = 0 and r = 111, -1 gives 5, 0 gives 55 and 1 gives 105.
        const auto x = static_cast<int32_t>((u + 1.0f) * static_cast<float>(r - l - 11) * 0.5f + static_cast<float>(l + 5));
        picture.drawLineV(x, y, length, kValueColor);
        picture.drawLineV(x + 1, y, length, kValueColor);
    }
}

} // namespace QV::KGL
