// The platform half of a framework window, to which WindowBase forwards every operation.
// Main thread only.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"
#include "uia/src/events/EventData.h"
#include "uia/src/WindowState.h"

#include <cstdint>

namespace QV::GP
{
class FileName;
class Region;
} // namespace QV::GP

namespace QV::UIA
{
class AppModule;
class DeviceContext;
class HMenuBar;
class WindowBase;
} // namespace QV::UIA

namespace QV::UIA::DETAIL
{

class WindowImpl
{
public:
    explicit WindowImpl(WindowBase& window) : m_pWindowObject(&window) {}
    virtual ~WindowImpl() = default;
    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;

    virtual bool isVisible() const = 0;
    virtual DeviceContext* getDC() = 0;
    virtual void releaseDC(DeviceContext* dc) = 0;
    virtual void setTitle(const char* title) = 0;
    virtual void setMenu(const HMenuBar& menu) = 0;
    virtual void setWindowIcon(AppModule* module, int id) = 0;
    virtual void setCursor(void* cursor) = 0;
    virtual void resetCursor() = 0;
    virtual void show(bool show) = 0;
    virtual void activate() = 0;
    virtual void destroy() = 0;
    virtual void maximize() {}
    virtual void minimize() {}
    virtual void normalSize() {}
    virtual void idealSize();
    virtual bool isMaximized() const { return false; }
    virtual bool isMinimized() const { return false; }
    virtual GP::Point setFullScreen(bool, const GP::Point&) { return GP::Point(0, 0); }
    // Asks the window for its size limits again (1000009) and hands them to the platform.
    virtual void applySizeLimits() {}
    virtual bool isNormalSize() const { return !isMinimized() && !isMaximized(); }
    virtual bool isIdealSize() const;
    virtual void invalidate() = 0;
    virtual void invalidateRect(const GP::Rect& rect) = 0;
    virtual void update() = 0;
    virtual bool getUpdateRect(GP::Rect& rect) const = 0;
    virtual void getRect(GP::Rect& rect, bool client) const = 0;
    virtual void setRect(const GP::Rect& rect, bool client) = 0;
    virtual GP::Point getPosition(bool client) const;
    virtual void setPosition(const GP::Point& position, bool client);
    virtual GP::Point getSize(bool client) const;
    virtual void setSize(const GP::Point& size, bool client);
    virtual void getNormalSizeRect(GP::Rect& rect, bool client) const { getRect(rect, client); }
    virtual void setNormalSizeRect(const GP::Rect& rect, bool client) { setRect(rect, client); }
    virtual void getState(WindowState& state) = 0;
    virtual void restoreState(const WindowState& state) = 0;
    virtual void toScreen(GP::Point& point) const = 0;
    virtual void toScreen(GP::Rect& rect) const = 0;
    virtual void setMouseCapture() = 0;
    virtual bool releaseMouseCapture() = 0;
    virtual void setKeyFocus() = 0;
    virtual bool releaseKeyFocus() = 0;
    virtual void setFileProxy(const GP::FileName& name) = 0;
    virtual void setModified(bool modified) = 0;
    virtual void acceptDropFormat(uint32_t format) {}
    // The window object is being destroyed: no event may reach it any more and the platform
    // window goes with it (this object too, once no callback of it runs).
    virtual void windowObjectGone() = 0;
    // The platform's own window (an opaque handle); null when there is none.
    virtual void* getOSHandle() const { return nullptr; }
    // Passes an event to the window object and, when it does not take it and toApplication is
    // set, on to the application.
    virtual bool sendEvent(uint32_t id, EventData* data, bool toApplication);

    void invalidateRegion(const GP::Region& region);

    WindowBase* getWindowObject() const { return m_pWindowObject; }
    void setDeleteWindowObject(bool remove) { m_bDeleteWindowObject = remove; }
    bool getDeleteWindowObject() const { return m_bDeleteWindowObject; }
    // Platform callbacks of this object now running; the object is never deleted under one.
    void raiseUseCount() { ++m_iUseCount; }
    void lowerUseCount() { --m_iUseCount; }
    int getUseCount() const { return m_iUseCount; }

protected:
    // Cuts the window object's link to this platform window.
    void disconnectWindowObject();

    WindowBase* m_pWindowObject;
    bool m_bDeleteWindowObject = false;
    int m_iUseCount = 0;
};

} // namespace QV::UIA::DETAIL
