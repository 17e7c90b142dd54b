/*
 * Keeps a level within a range and turns the two into a bar rectangle, over which the label's
 * picture is stretched. The setters store values and ask for a redraw; the rectangle is worked out
 * afresh from them at each draw.
 */
#include "Base/GUI/Controls/LevelMeterClipControl.h"

#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cmath>

namespace Base::GUI::Controls
{

void LevelMeterClipControl::setRange(float range)
{
    if (std::isnan(range) || range == m_fRange)
        return;
    // The level is cut along with the range and not remembered: 80 of 100 becomes 50 at range 50
    // and stays 50 if the range returns to 100.
    m_fRange = std::max(range, 0.0f);
    if (m_fLevel > m_fRange)
        m_fLevel = m_fRange;
    invalidate(0);
}

void LevelMeterClipControl::setLevel(float level)
{
    if (std::isnan(level) || level == m_fLevel)
        return;
    m_fLevel = std::min(std::max(level, 0.0f), m_fRange);
    invalidate(0);
}

void LevelMeterClipControl::setVertical(bool vertical)
{
    m_bVertical = vertical;
    invalidate(0);
}

void LevelMeterClipControl::setLengthMask(uint32_t mask)
{
    m_uLengthMask = mask;
    invalidate(0);
}

QV::GP::Rect LevelMeterClipControl::getBarRect() const
{
    const QV::GP::Rect& r = getRect();
    uint32_t length = 0;
    if (m_fRange > 0.0f)
    {
        const float extent = float(m_bVertical ? r.bottom() - r.top() : r.right() - r.left());
        // Fractions are dropped before the mask: 50 pixels at level 35 of 100 give 17.5, so 17,
        // and 16 with mask 0xFFFFFFFE.
        length = uint32_t(std::max(extent * m_fLevel / m_fRange, 0.0f));
    }
    const int32_t shown = int32_t(length & m_uLengthMask);
    if (m_bVertical)
        return QV::GP::Rect(r.left(), r.bottom() - shown, r.right(), r.bottom());
    return QV::GP::Rect(r.left(), r.top(), r.left() + shown, r.bottom());
}

void LevelMeterClipControl::onDraw(QV::UIA::Picture& picture)
{
    const QV::UIA::Picture* bar = getPicture();
    if (bar == nullptr)
        return;
    const QV::GP::Rect rect = getBarRect();
    if (!rect.isEmpty())
        picture.putStretched(rect, *bar, 0, nullptr);
}

} // namespace Base::GUI::Controls
