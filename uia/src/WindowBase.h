// The platform-neutral base of every window: the link to its platform window, to which every
// operation is forwarded, the creation data and the paint event's record. Hooks installed on a
// window see each of its events before the window does (a hosted plug-in's context takes its
// window's events so). Main thread only.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"
#include "uia/src/events/EventHook.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/WindowState.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QV::UIA
{

class AppModule;
class DeviceContext;

namespace DETAIL
{
class WindowImpl;
}

class WindowBase : public HookableEventTarget
{
public:
    class CreateData
    {
    public:
        enum : uint32_t
        {
            eSizeGiven = 0x01,
            ePositionGiven = 0x02,
            eContentSize = 0x04,
            eContentPosition = 0x08,
            eTitleGiven = 0x10,
            eDefault = 0x20,
            eParentGiven = 0x40,
            eFromTemplate = 0x80,
        };

        CreateData();
        virtual ~CreateData() = default;

        void initBase();
        CreateData& setParent(WindowBase* parent);
        CreateData& setStyle(uint32_t style)
        {
            m_uStyle = style;
            return *this;
        }
        // Copies the text with its terminating zero, growing the buffer when it is too small;
        // sets eTitleGiven.
        CreateData& setTitle(const char* title);
        CreateData& setFromWindowState(const WindowState& state);

        uint32_t getFlags() const { return m_uFlags; }
        void setFlags(uint32_t flags) { m_uFlags = flags; }
        uint32_t getStyle() const { return m_uStyle; }
        const GP::Rect& getRect() const { return m_rect; }
        void setRect(const GP::Rect& rect) { m_rect = rect; }
        const char* getTitle() const { return m_title.data(); }
        size_t getTitleCapacity() const { return m_title.size(); }
        WindowBase* getParent() const { return m_pParent; }
        uint32_t getTemplateId() const { return m_uTemplateId; }
        void setTemplateId(uint32_t id) { m_uTemplateId = id; }

    private:
        uint32_t m_uFlags = 0;
        uint32_t m_uStyle = 0;
        GP::Rect m_rect;
        std::vector<char> m_title;
        uint32_t m_uSpare = 0;
        WindowBase* m_pParent = nullptr;
        uint32_t m_uTemplateId = 0;
    };

    // Event 1000002.
    struct PaintEventData : EventData
    {
        explicit PaintEventData(DeviceContext* dc) : m_pDC(dc) {}
        DeviceContext* getDeviceContext() const { return m_pDC; }
        DeviceContext* m_pDC;
    };

    WindowBase() = default;
    // Asks the platform window to destroy itself.
    ~WindowBase() override;
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    virtual void setCursor(void* cursor);
    virtual void resetCursor();

    // Hides and releases the platform window; the window object stays and may be created anew.
    void destroy();
    void setAutoDelete(bool autoDelete);
    bool getAutoDelete() const { return m_bAutoDelete; }
    bool isNull() const { return m_pImpl == nullptr; }

    bool isVisible() const;
    DeviceContext* getDC();
    void releaseDC(DeviceContext* dc);
    void setTitle(const char* title);
    void setWindowIcon(AppModule* module, int id) {}
    void show(bool show);
    void activate();
    void invalidate();
    void invalidateRect(const GP::Rect& rect);
    void update();
    // Full screen on the window's display, or back to the desktop's mode. mode: the display mode
    // asked for (its nearest is taken), (0, 0) for the desktop's resolution. Returns the size the
    // window covers in full screen, (0, 0) when it could not go full screen.
    GP::Point setFullScreen(bool on, const GP::Point& mode = GP::Point(0, 0));
    // The window's size limits changed: it is asked for them again (event 1000009).
    void updateSizeLimits();
    // The usable area of every display, in screen coordinates; empty without video.
    static std::vector<GP::Rect> getScreenAreas();
    void setRect(const GP::Rect& rect, bool client);
    void setSize(const GP::Point& size, bool client);
    void setPosition(const GP::Point& position, bool client);
    void getRect(GP::Rect& rect, bool client) const;
    GP::Point getSize(bool client) const;
    GP::Point getPosition(bool client) const;
    void getState(WindowState& state);
    void restoreState(const WindowState& state);
    void toScreen(GP::Point& point) const;
    void toScreen(GP::Rect& rect) const;
    void setMouseCapture();
    bool releaseMouseCapture();
    static bool isMouseCaptured() { return s_bMouseCaptured; }
    void setKeyFocus();
    bool releaseKeyFocus();
    void acceptDropFormat(uint32_t format);
    bool getUpdateRect(GP::Rect& rect) const;
    // The platform window's handle (opaque), null without a platform window.
    void* getOSHandle() const;

    WindowBase* getParent() const { return m_pParent; }

    // For the platform layer.
    DETAIL::WindowImpl* getImpl() const { return m_pImpl; }
    void setImpl(DETAIL::WindowImpl* impl) { m_pImpl = impl; }
    void setParent(WindowBase* parent) { m_pParent = parent; }

protected:
    DETAIL::WindowImpl* m_pImpl = nullptr;
    WindowBase* m_pParent = nullptr;
    bool m_bAutoDelete = false;

    static bool s_bMouseCaptured;
};

} // namespace QV::UIA
