/*
 * Turns one number per pixel column into a trace, bars or both. onInit sizes the column vector
 * from the control's width and opens it to setData, which copies the owner's values into it; each
 * draw then reads that copy. onDraw paints the background and picks the drawing by behaviour.
 * Values count pixels up from the bottom row, so the drawing methods subtract them from the last
 * row.
 */
#include "kgl/src/Controls/ScopeControl_KGL.h"

#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL
{

void ScopeControl::doRegister()
{
    addControlClass(&ScopeControl::getClassID, &ScopeControl::createControl);
    addControlClass("scope.dll", &ScopeControl::createControl);
}

void ScopeControl::onInit(Form* form)
{
    Control::onInit(form);
    initPanelItem(m_background);
    const QV::GP::Rect& r = getRect();
    // The flat line at half height shows until the first setData. The length is fixed here, so the
    // drawing loops also stop at the end of the vector in case the control has since grown wider.
    m_data.assign(static_cast<size_t>(std::max(r.width(), 0)), r.height() / 2);
    m_bHasData = true;
}

void ScopeControl::onDestroy()
{
    deInitPanelItem(m_background);
    Control::onDestroy();
}

void ScopeControl::setData(const uint32_t* data)
{
    if (!m_bHasData || data == nullptr)
        return;
    // The caller's array must hold at least as many entries as the vector. 0xFFFFFFFF converts to
    // -1, which is how an unsigned source passes kGap.
    for (size_t i = 0; i < m_data.size(); ++i)
        m_data[i] = static_cast<int32_t>(data[i]);
    invalidate(0);
}

void ScopeControl::setColor(uint32_t colour)
{
    if (colour == m_uColor)
        return;
    m_uColor = colour;
    invalidate(0);
}

void ScopeControl::setLineColor(uint32_t colour)
{
    if (colour == m_uLineColor)
        return;
    m_uLineColor = colour;
    invalidate(0);
}

void ScopeControl::setBehaviour(eBehaviour behaviour)
{
    if (behaviour == m_eBehaviour)
        return;
    m_eBehaviour = behaviour;
    invalidate(0);
}

int32_t ScopeControl::barValue(size_t column, int32_t height) const
{
    // Only the upper end is limited, so a bar stops at the top row; a gap stays -1 and the callers
    // draw no bar for it.
    return std::min(m_data[column], height - 1);
}

void ScopeControl::drawOsc(QV::UIA::Picture& picture, uint32_t colour) const
{
    const QV::GP::Rect& r = getRect();
    const int32_t b1 = r.bottom() - 1;
    auto heightOf = [&](int32_t v) { return std::clamp(b1 - v, r.top(), b1); };
    // Each step joins a column to the next, so the last column is reached only as an end point.
    // The values 10, 12, gap give a line from 10 to 12 and then a single pixel at 12.
    for (int32_t x = r.left(); x <= r.right() - 2; ++x)
    {
        const auto i = static_cast<size_t>(x - r.left());
        if (i + 1 >= m_data.size())
            break;
        const int32_t v = m_data[i];
        const int32_t w = m_data[i + 1];
        if (v == kGap)
            continue;
        if (w == kGap)
        {
            // A one-pixel line is the clipped, blending pixel.
            picture.drawLineV(x, heightOf(v), 1, colour);
            continue;
        }
        picture.drawLine(x, heightOf(v), x + 1, heightOf(w), colour);
    }
}

void ScopeControl::drawSpectrum(QV::UIA::Picture& picture, uint32_t colour) const
{
    const QV::GP::Rect& r = getRect();
    const int32_t b1 = r.bottom() - 1;
    for (int32_t x = r.left(); x < r.right(); ++x)
    {
        const auto i = static_cast<size_t>(x - r.left());
        if (i >= m_data.size())
            break;
        const int32_t v = barValue(i, r.height());
        if (v >= 1)
            picture.drawLineV(x, b1 - v, v + 1, colour);
    }
}

void ScopeControl::drawSpectrumMiddle(QV::UIA::Picture& picture) const
{
    const QV::GP::Rect& r = getRect();
    const int32_t b1 = r.bottom() - 1;
    const int32_t half = r.height() / 2;
    const int32_t middle = r.top() + half;
    for (int32_t x = r.left(); x < r.right(); ++x)
    {
        const auto i = static_cast<size_t>(x - r.left());
        if (i >= m_data.size())
            break;
        const int32_t v = barValue(i, r.height());
        // In a control 100 high with its top at 0, half is 50 and the last row 99: a value of 60
        // fills rows 39 to 49, one of 40 fills rows 50 to 59, and 50 draws nothing.
        if (v > half)
            picture.drawLineV(x, b1 - v, v + middle - b1, m_uColor);
        else if (v < half && v >= 0)
            picture.drawLineV(x, middle, half - v, m_uColor);
    }
    drawOsc(picture, m_uLineColor);
}

void ScopeControl::onDraw(QV::UIA::Picture& picture)
{
    const QV::GP::Rect& r = getRect();
    m_background.draw(picture, r, 0, r);
    if (!m_bHasData || r.right() <= r.left())
        return;
    switch (m_eBehaviour)
    {
    case eBehaviourScope:
        drawOsc(picture, m_uColor);
        break;
    case eBehaviourSpectrum:
        drawSpectrum(picture, m_uColor);
        break;
    case eBehaviourSpectrumTrace:
        drawSpectrum(picture, m_uColor);
        drawOsc(picture, m_uLineColor);
        break;
    case eBehaviourMiddle:
        drawSpectrumMiddle(picture);
        break;
    // A number from a record that is outside the enum ends up here and shows just the background.
    default:
        break;
    }
}

bool ScopeControl::read(QV::GP::Stream& stream)
{
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    if (version > 4 && DETAIL::isStreamGood(stream))
        return DETAIL::rejectRecordVersion("kgl/src/Controls/ScopeControl_KGL", "Invalid Scope control resource version!",
                                           version);
    if (version == 0)
        return false;
    if (version >= 2)
        m_uColor = stream.readU32();
    if (version <= 2)
    {
        // These records hold no separate line colour and no background; version 1 holds no colour
        // either, so the line takes the current one.
        m_uLineColor = m_uColor;
        m_background.setDrawMode(eDrawModeNone);
    }
    else if (version == 3)
    {
        m_eBehaviour = stream.readBoolean() ? eBehaviourSpectrum : eBehaviourScope;
        if (!m_background.read(stream))
            return false;
    }
    else
    {
        m_uLineColor = stream.readU32();
        m_eBehaviour = static_cast<eBehaviour>(stream.readU32());
        if (!m_background.read(stream))
            return false;
    }
    return DETAIL::isStreamGood(stream);
}

bool ScopeControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    stream.writeU32(4);
    stream.writeU32(m_uColor);
    stream.writeU32(m_uLineColor);
    stream.writeU32(m_eBehaviour);
    m_background.write(stream);
    return DETAIL::isStreamGood(stream);
}

} // namespace QV::KGL
