/*
 * Fills the control's rectangle with one colour while it is active and paints nothing otherwise.
 * Both setters ask for a repaint when their value really changes. The record holds the colour but
 * not the active flag, so reading one leaves that flag as it was.
 */
#include "kgl/src/Controls/ShadeAreaControl_KGL.h"

#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/draw/Picture.h"

namespace QV::KGL
{

void ShadeAreaControl::doRegister()
{
    addControlClass(&ShadeAreaControl::getClassID, &ShadeAreaControl::createControl);
    addControlClass("Shade Area", &ShadeAreaControl::createControl);
}

void ShadeAreaControl::setShadeColor(uint32_t colour)
{
    if (colour == m_uShadeColor)
        return;
    m_uShadeColor = colour;
    invalidate(0);
}

void ShadeAreaControl::setActive(bool active)
{
    if (active == m_bActive)
        return;
    m_bActive = active;
    invalidate(0);
}

void ShadeAreaControl::onDraw(QV::UIA::Picture& picture)
{
    if (!m_bActive)
        return;
    const QV::GP::Rect& r = getRect();
    picture.fillArea(r.left(), r.top(), r.width(), r.height(), m_uShadeColor);
}

bool ShadeAreaControl::read(QV::GP::Stream& stream)
{
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    // A version above 1 is reported when the stream is still good; after a failed read the number
    // means nothing and is not worth a message. Version 0 fails without one.
    if (version > 1 && DETAIL::isStreamGood(stream))
        return DETAIL::rejectRecordVersion("kgl/src/Controls/ShadeAreaControl_KGL",
                                           "Invalid ShadeArea control resource version!", version);
    if (version == 0)
        return false;
    m_uShadeColor = stream.readU32();
    return DETAIL::isStreamGood(stream);
}

bool ShadeAreaControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    stream.writeU32(1);
    stream.writeU32(m_uShadeColor);
    return DETAIL::isStreamGood(stream);
}

} // namespace QV::KGL
