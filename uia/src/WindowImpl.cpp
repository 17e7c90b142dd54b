/*
 * Supplies the platform-independent half of a window: geometry helpers built on getRect and
 * setRect, and the route that events take. sendEvent offers an event to a running drag first, then
 * to the window object and last, if asked, to the application, and stops at the first that takes
 * it. The window object is linked both ways, and its pointer may be null once it is gone.
 */
#include "uia/src/WindowImpl.h"

#include "gp/src/Region.h"
#include "uia/src/Application.h"
#include "uia/src/DragDropManager.h"
#include "uia/src/WindowBase.h"
#include "uia/src/WindowEventData.h"

namespace QV::UIA::DETAIL
{

void WindowImpl::idealSize()
{
    if (!isNormalSize())
        return;
    IdealSizeEventData ideal;
    if (sendEvent(kEventWindowIdealSize, &ideal, false))
        setSize(GP::Point(ideal.m_iWidth, ideal.m_iHeight), true);
}

bool WindowImpl::isIdealSize() const
{
    if (!isNormalSize())
        return false;
    IdealSizeEventData ideal;
    // A window that gives no ideal size counts as having it. The cast is needed because sendEvent
    // is not const.
    if (!const_cast<WindowImpl*>(this)->sendEvent(kEventWindowIdealSize, &ideal, false))
        return true;
    return getSize(true) == GP::Point(ideal.m_iWidth, ideal.m_iHeight);
}

GP::Point WindowImpl::getPosition(bool client) const
{
    GP::Rect rect;
    getRect(rect, client);
    return rect.lt;
}

void WindowImpl::setPosition(const GP::Point& position, bool client)
{
    GP::Rect rect;
    getRect(rect, client);
    rect.setLTWH(position.x, position.y, rect.width(), rect.height());
    setRect(rect, client);
}

GP::Point WindowImpl::getSize(bool client) const
{
    GP::Rect rect;
    getRect(rect, client);
    return GP::Point(rect.width(), rect.height());
}

void WindowImpl::setSize(const GP::Point& size, bool client)
{
    GP::Rect rect;
    getRect(rect, client);
    rect.setLTWH(rect.left(), rect.top(), size.x, size.y);
    setRect(rect, client);
}

void WindowImpl::invalidateRegion(const GP::Region& region)
{
    // A region without an item list is either empty or described by its bounds alone, so the
    // bounds are invalidated unless it is empty.
    if (region.getFirstItem() == nullptr)
    {
        if (!region.isEmpty())
            invalidateRect(region.getBounds());
        return;
    }
    for (const GP::Region::Item* item = region.getFirstItem(); item != nullptr; item = item->next)
        invalidateRect(item->value);
}

bool WindowImpl::sendEvent(uint32_t id, EventData* data, bool toApplication)
{
    // While a drag runs the mouse belongs to it, Escape ends it, and other input waits until the
    // drop is being processed.
    if (DragDropManager::s_bInProgress && m_pWindowObject != nullptr)
    {
        // Mouse events the drag does not take still go to the window object below.
        if (id >= 1000 && id <= 1099)
        {
            if (DragDropManager::handleDragEvent(m_pWindowObject, id, data))
                return true;
        }
        else if (id >= 1100 && id <= 1299)
        {
            if (id == kEventKeyDown && data != nullptr &&
                (static_cast<KeyDownEventData*>(data)->m_uKey & 0xFFFF) == 1)
            {
                DragDropManager::endDragProcess();
                return true;
            }
            if (!DragDropManager::s_bInDropProcessing)
                return true;
        }
    }
    if (m_pWindowObject != nullptr && m_pWindowObject->sendEvent(id, data))
        return true;
    if (!toApplication)
        return false;
    Application* app = Application::getApplication();
    return app != nullptr && app->sendEvent(id, data);
}

void WindowImpl::disconnectWindowObject()
{
    // The link is cut only while the window object still points here, so an implementation set on
    // it since then is left in place.
    if (m_pWindowObject != nullptr && m_pWindowObject->getImpl() == this)
        m_pWindowObject->setImpl(nullptr);
}

} // namespace QV::UIA::DETAIL
