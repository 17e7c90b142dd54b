/*
 * Range and background setters request a repaint only when told something changed. The position
 * stays untouched, so its value is read afresh under the new limits. The two opacity queries judge
 * the same background and picture, but only the second counts an opaque handle.
 */
#include "kgl/src/Controls/SteppedControl_KGL.h"

#include "gp/src/Region.h"
#include "uia/src/draw/Picture.h"

#include <cmath>

namespace QV::KGL
{

SteppedControl::SteppedControl()
{
    setSelectable(true);
}

void SteppedControl::setMinValue(float value)
{
    if (m_range.setMin(value))
        invalidate(0);
}

void SteppedControl::setMaxValue(float value)
{
    if (m_range.setMax(value))
        invalidate(0);
}

void SteppedControl::setSteps(uint32_t steps)
{
    if (m_range.setSteps(steps))
        invalidate(0);
}

void SteppedControl::setDragScale(float scale)
{
    // NaN keeps the previous scale; zero, negative and infinite values are stored as given.
    if (!std::isnan(scale))
        m_fDragScale = scale;
}

void SteppedControl::setShiftFactor(float factor)
{
    if (!std::isnan(factor))
        m_fShiftFactor = factor;
}

void SteppedControl::backgroundChanged(bool changed)
{
    if (!changed)
        return;
    initPanelItem(m_background);
    invalidate(0);
}

bool SteppedControl::isTransparent() const
{
    if (!m_background.isTransparent())
        return false;
    // A handle need not cover the whole control, so without animation even an alpha-free picture
    // leaves the control transparent.
    if (m_bAnimation && m_picture.get() != nullptr)
        return m_picture.get()->hasAlphaChannel();
    return true;
}

bool SteppedControl::getOpaqueRegion(QV::GP::Region& region) const
{
    const QV::UIA::Picture* picture = m_picture.get();
    QV::GP::Rect opaque;
    if (!m_background.isTransparent())
        opaque = getRect();
    else if (picture == nullptr || picture->hasAlphaChannel())
        return false;
    else if (m_bAnimation)
        opaque = getRect();
    else
    {
        int32_t x = 0;
        int32_t y = 0;
        getSliderPosition(x, y);
        // A 16 by 32 frame at (10, 20) gives (10, 20, 26, 52).
        opaque = QV::GP::Rect(x, y, x + picture->getAnimationWidth(), y + picture->getAnimationHeight());
    }
    QV::GP::Region own(opaque.isEmpty() ? QV::GP::Rect() : opaque);
    region.expropriate(own);
    return true;
}

} // namespace QV::KGL
