#include "uia/src/WindowImplNative.h"

#include "uia/src/AsyncEventTargetImpl.h"

namespace QV::UIA::DETAIL
{

uint32_t WindowImplNative::nativeFlags(uint32_t style, Kind kind)
{
    using plat::NativeWindow;
    uint32_t flags = 0;
    if (kind == Kind::eDocument)
    {
        // 0x80 plain, 0x08 thin frame: no title bar; 0x01 fixed size; otherwise resizable.
        if (style & (0x80 | 0x08))
            flags |= NativeWindow::eBorderless;
        else if (!(style & 0x01))
            flags |= NativeWindow::eResizable;
    }
    else
    {
        // 0x08 (title bar at the side) stays a utility window; 0x80 alone is frameless.
        flags |= NativeWindow::eUtility;
        if ((style & 0x80) && !(style & 0x08))
            flags |= NativeWindow::eBorderless;
        if (style & 0x02)
            flags |= NativeWindow::eResizable;
    }
    if (style & 0x100)
        flags |= NativeWindow::eAlwaysOnTop;
    if (style & 0x10000)
        flags |= NativeWindow::eFullScreen;
    return flags;
}

GP::Rect WindowImplNative::contentRect(const WindowBase::CreateData& data)
{
    GP::Rect rect(100, 100, 400, 300);
    const GP::Rect& given = data.getRect();
    if (data.getFlags() & WindowBase::CreateData::ePositionGiven)
        rect.setLTWH(given.left(), given.top(), rect.width(), rect.height());
    if (data.getFlags() & WindowBase::CreateData::eSizeGiven)
        rect.setLTWH(rect.left(), rect.top(), given.width(), given.height());
    return rect;
}

bool WindowImplNative::createWindow(const WindowBase::CreateData& data, Kind kind, WindowBase* parent)
{
    if (m_pWindowObject->getAutoDelete())
        setDeleteWindowObject(true);
    m_pWindowObject->setParent(parent);

    GP::Rect content = contentRect(data);
    uint32_t flags = data.getFlags();
    // Titles are UTF-8, the system's own text encoding.
    const char* title = (flags & WindowBase::CreateData::eTitleGiven) ? data.getTitle() : "";
    if (!m_native.create(title, content.left(), content.top(), content.width(), content.height(),
                         nativeFlags(data.getStyle(), kind)))
        return false;
    setWindowRef();

    // The data may name the frame's size and origin rather than the content's.
    if (!(flags & WindowBase::CreateData::eContentSize))
        setSize(getSize(true), false);
    if (!(flags & WindowBase::CreateData::eContentPosition))
        setPosition(getPosition(true), false);

    raiseUseCount();
    sendEvent(kEventWindowCreated, nullptr, false);
    if (!m_bDisposed)
        applySizeLimits();
    lowerUseCount();
    // Closed by its own creation event: the creator still holds the window object.
    if (m_bDisposed)
    {
        setDeleteWindowObject(false);
        deleteObjectIfRequested(this);
    }
    return true;
}

bool WindowImplNative::globalInit()
{
    if (!plat::NativeWindow::initVideo())
        return false;
    AsyncEventTargetImpl::setWindowHandler(&WindowImplBaseNative::dispatchEvent);
    return true;
}

void WindowImplNative::globalDeinit()
{
    AsyncEventTargetImpl::setWindowHandler(nullptr);
    releaseCursors();
    plat::NativeWindow::deInitVideo();
}

} // namespace QV::UIA::DETAIL
