/*
 * Keeps a control's rectangle and repainting in step with the text panel it draws. The property
 * setters change m_panel and pass on to refit, which fits the rectangle through adjustSize and
 * then invalidates. The panel is bound to the form in onInit and let go in onDestroy, and drawing
 * puts the text over the chosen picture frame.
 */
#include "kgl/src/Controls/LabelControl_KGL.h"

#include "kgl/src/Lib_KGL.h"
#include "kgl/src/RecordIO_KGL.h"

namespace QV::KGL
{

LabelControl::LabelControl()
{
    setFormLayer(0);
    setDrawMode(eDrawModeColor);
    setColor(0xFFB0B0B0);
}

void LabelControl::doRegister()
{
    addControlClass(&LabelControl::getClassID, &LabelControl::createControl);
}

void LabelControl::adjustSize()
{
    QV::GP::Rect rect = getRect();
    m_panel.adjustSize(rect);
    setPosition(rect);
}

void LabelControl::refit(bool changed)
{
    if (!changed)
        return;
    adjustSize();
    invalidate(0);
}

void LabelControl::setExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
{
    m_panel.setExternalPicture(picture, manager);
    refit(true);
}

void LabelControl::setTextBorderTop(int32_t value)
{
    m_panel.setTextBorderTop(value);
    refit(true);
}

void LabelControl::setTextBorderBottom(int32_t value)
{
    m_panel.setTextBorderBottom(value);
    refit(true);
}

void LabelControl::setTextBorderLeft(int32_t value)
{
    m_panel.setTextBorderLeft(value);
    refit(true);
}

void LabelControl::setTextBorderRight(int32_t value)
{
    m_panel.setTextBorderRight(value);
    refit(true);
}

void LabelControl::setTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item)
{
    m_panel.setTextPanelPropertiesFrom(item);
    refit(true);
}

void LabelControl::setPictureIndex(uint32_t index)
{
    if (index == m_uPictureIndex)
        return;
    m_uPictureIndex = index;
    invalidate(0);
}

void LabelControl::onInit(Form* form)
{
    // The base stores the form first, because initTextPanelItem reaches pictures and fonts through
    // it.
    Control::onInit(form);
    initTextPanelItem(m_panel);
    adjustSize();
}

void LabelControl::onDestroy()
{
    // Must precede the base call, which clears the form the panel is released through.
    deInitTextPanelItem(m_panel);
    Control::onDestroy();
}

void LabelControl::onDraw(QV::UIA::Picture& picture)
{
    const QV::GP::Rect& r = getRect();
    // The qualified call draws the background part alone, with the frame chosen here; the text
    // follows on top.
    m_panel.DETAIL::PanelItem::draw(picture, r, m_uPictureIndex, r);
    m_panel.drawText(picture, r, r, nullptr, m_bTextSelected, 0);
}

bool LabelControl::read(QV::GP::Stream& stream)
{
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    // A failed stream is not reported as a bad version; the checks below return false for it.
    if (version > 2 && DETAIL::isStreamGood(stream))
        return DETAIL::rejectRecordVersion("kgl/src/Controls/LabelControl_KGL",
                                           "Invalid Label control resource version!", version);
    if (!m_panel.read(stream))
        return false;
    m_uPictureIndex = version >= 2 ? stream.readU32() : 0;
    return DETAIL::isStreamGood(stream);
}

bool LabelControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    // The old layout has no picture index, so an index of 3 written that way reads back as 0.
    const bool old = Lib::getWriteVersion() == 0x3000000;
    stream.writeU32(old ? 1 : 2);
    m_panel.write(stream);
    if (!old)
        stream.writeU32(m_uPictureIndex);
    return DETAIL::isStreamGood(stream);
}

} // namespace QV::KGL
