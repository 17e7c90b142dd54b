#include "uia/src/WindowImpl.h"

#include "gp/src/Region.h"
#include "uia/src/Application.h"
#include "uia/src/WindowBase.h"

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
    if (m_pWindowObject != nullptr && m_pWindowObject->sendEvent(id, data))
        return true;
    if (!toApplication)
        return false;
    Application* app = Application::getApplication();
    return app != nullptr && app->sendEvent(id, data);
}

void WindowImpl::disconnectWindowObject()
{
    if (m_pWindowObject != nullptr && m_pWindowObject->getImpl() == this)
        m_pWindowObject->setImpl(nullptr);
}

} // namespace QV::UIA::DETAIL
