/*
 * Lets a text field refuse wheel events and paint its own background, leaving all other events and
 * the text to the base class.
 */
#include "Base/GUI/Panels/TooltipControl.h"

#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

namespace Base::GUI::Panels
{

bool TooltipControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // The wheel scrolls what lies under the bubble, never the bubble.
    if (id == QV::UIA::kEventMouseWheel)
        return false;
    return QV::KGL::TextEditControl::onEvent(id, data);
}

void TooltipControl::onDraw(QV::UIA::Picture& picture)
{
    const QV::GP::Rect& r = getRect();
    // The fill covers the whole rectangle, so the outline and then the text must be drawn after
    // it.
    picture.fillArea(r.left(), r.top(), r.width(), r.height(), m_uFace);
    picture.drawRectangle(r.left(), r.top(), r.width(), r.height(), m_uOutline);
    QV::KGL::TextEditControl::onDraw(picture);
}

} // namespace Base::GUI::Panels
