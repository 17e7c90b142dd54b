/*
 * Takes the mouse capture on a left press and forwards button events, and moves during the
 * capture, to the listeners, so a drag goes on when the pointer leaves the handle.
 */
#include "kgl/src/Controls/ResizeAreaControl_KGL.h"

#include "uia/src/WindowEventData.h"

namespace QV::KGL
{

bool ResizeAreaControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    switch (id)
    {
    case QV::UIA::kEventMouseButton:
    {
        const auto* button = static_cast<const QV::UIA::MouseButtonEventData*>(data);
        if (button != nullptr && button->m_uButton == QV::UIA::kMouseLeft)
        {
            if (button->m_uAction == QV::UIA::kMouseRelease)
            {
                if (hasMouseCapture())
                    releaseMouseCapture();
            }
            else if (!hasMouseCapture())
                setMouseCapture();
        }
        // The capture has already changed here, so a listener that asks for it on release finds it
        // gone.
        reflectEvent(id, data);
        return true;
    }
    case QV::UIA::kEventMouseMove:
        if (hasMouseCapture())
            reflectEvent(id, data);
        return false;
    case kEventMouseEnter:
        setCursor(m_hHoverCursor);
        return true;
    case kEventMouseLeave:
        resetCursor();
        return true;
    default:
        return false;
    }
}

} // namespace QV::KGL
