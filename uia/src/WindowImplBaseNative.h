// The realisation of a framework window over the platform's native window: a window whose port
// is an off-screen 32-bit picture of the content's size. The window paints into the port (event
// 1000002 through the window's device context) and the port is shown through the native window.
// Events of the native window arrive through dispatchEvent and are translated into framework
// events.
// Main thread only.
#pragma once

#include "platform/events/InputEvent.h"
#include "platform/window/NativeWindow.h"
#include "uia/src/MenuTracker.h"
#include "uia/src/WindowImpl.h"
#include "uia/src/draw/Picture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QV::UIA::DETAIL
{

// It is also the host of the menus it shows: the menu bar's strip once setMenu gave it a bar, and
// pop-ups run over it. The strip takes the native window's top rows, above the content: the
// framework's client area (sizes, positions, mouse coordinates, the port) begins below it.
class WindowImplBaseNative : public WindowImpl, public MenuHost
{
public:
    explicit WindowImplBaseNative(WindowBase& window);
    ~WindowImplBaseNative() override;

    bool isVisible() const override;
    // The window's device context attached to the port, clipped to the content area.
    DeviceContext* getDC() override;
    void releaseDC(DeviceContext* dc) override;
    void setTitle(const char* title) override;
    void setMenu(const HMenuBar& menu) override;
    void menusChanged() override { invalidate(); }
    int getContentTop() const override { return m_bShowsMenuBar ? MenuTracker::kBarHeight : 0; }
    void setWindowIcon(AppModule* module, int id) override {}
    void setCursor(void* cursor) override;
    void resetCursor() override;
    void updateCursor();
    void show(bool show) override;
    void activate() override;
    // Hides the window and disposes of it.
    void destroy() override;
    void minimize() override;
    void normalSize() override;
    bool isMinimized() const override;
    GP::Point setFullScreen(bool on, const GP::Point& mode) override
    {
        const plat::NativeWindow::Size size = m_native.setFullScreen(on, mode.x, mode.y);
        return GP::Point(size.w, size.h);
    }
    void invalidate() override;
    void invalidateRect(const GP::Rect& rect) override;
    // Paints what is invalid now instead of at the next turn of the loop.
    void update() override;
    bool getUpdateRect(GP::Rect& rect) const override;
    void getRect(GP::Rect& rect, bool client) const override;
    void setRect(const GP::Rect& rect, bool client) override;
    GP::Point getPosition(bool client) const override;
    void setPosition(const GP::Point& position, bool client) override;
    GP::Point getSize(bool client) const override;
    void setSize(const GP::Point& size, bool client) override;
    void toScreen(GP::Point& point) const override;
    void toScreen(GP::Rect& rect) const override;
    void setMouseCapture() override;
    bool releaseMouseCapture() override;
    void setKeyFocus() override;
    bool releaseKeyFocus() override;
    void setFileProxy(const GP::FileName& name) override {}
    void setModified(bool modified) override { m_bModified = modified; }

    void windowObjectGone() override;
    // Disposes of the native window: the window object gets 1000001, then platformWindowDisposed.
    virtual void dispose();
    // Translation of one platform event meant for this window; true when it was taken.
    virtual bool handleEvent(const plat::InputEvent& event);
    virtual bool handleWindowEvent(const plat::InputEvent& event);
    virtual bool handleMouseEvent(const plat::InputEvent& event);
    virtual bool handleKeyboardEvent(const plat::InputEvent& event);
    virtual bool handleTextInputEvent(const plat::InputEvent& event);
    // The native window is gone: forget it, disconnect the window object, mark this object disposed.
    virtual void platformWindowDisposed();

    // The drawable area in port coordinates: the content size at (0, 0).
    void getDrawRect(GP::Rect& rect) const;
    // The off-screen picture the window shows.
    Picture& getPort() { return m_port; }
    const Picture& getPort() const { return m_port; }
    // What was last shown while menus showed (strip, content, open menus).
    const Picture& getFrame() const { return m_frame; }
    // Shows the port's pixels in the window now, below the menu bar's strip and under the open menus.
    // Shows the port; with `areas`, only they changed since the last showing.
    bool presentPort(const std::vector<GP::Rect>* areas = nullptr);
    void addInvalidArea(const GP::Rect& rect);
    // The paint cycle: 1000002 with the device context, then the port is shown.
    void paint();

    bool isDisposed() const { return m_bDisposed; }
    bool isModified() const { return m_bModified; }
    void* getCursor() const { return m_pCursor; }
    plat::NativeWindow& getNativeWindow() { return m_native; }
    const plat::NativeWindow& getNativeWindow() const { return m_native; }

    // Routes an event of the loop to the window it names (window, mouse, key and text events, and the
    // window layer's own posted paint requests). Other events are left alone.
    static void dispatchEvent(const plat::InputEvent& event);
    // Files dropped by other programs: a drag of file names to the window (FileDrop).
    static void dispatchDropEvent(const plat::InputEvent& event);
    static WindowImplBaseNative* fromWindowId(uint32_t id);
    // Frees the native cursors made so far, before the video subsystem stops.
    static void releaseCursors();
    // While a modal dialog runs, user input reaches only the innermost modal window. The mouse
    // capture of every other window is cancelled when it opens: the button's release goes to the
    // dialog, and a control that opened it from its press would otherwise hold the mouse after.
    static void pushModal(WindowImplBaseNative* window);
    // Cancels the mouse capture of every window but except (none: all), as a modal run that is not
    // a window of ours (the desktop's file dialog) begins.
    static void cancelMouseCaptures(const WindowImplBaseNative* except);
    static void popModal(WindowImplBaseNative* window);
    // Deletes a disposed object once no callback of it runs, with its window object when asked.
    static void deleteObjectIfRequested(WindowImplBaseNative* object);

    // The loop's modifier bits (plat::eMod...) to the framework's.
    static uint32_t getKeyModifiers(uint16_t modifiers);
    // The loop's button (plat::eButton...) to the framework's: Super held turns the left button
    // into the right one.
    static uint32_t getMouseButton(uint8_t button, uint32_t modifiers);
    // Framework key value (key code with modifier bits) and the position's key code, or
    // 0xFFFFFFFF when the key has none.
    static uint32_t getKeyValues(const plat::InputEvent& key, uint32_t& scanCode);

protected:
    // Binds the freshly created native window: registers it for its events and sizes the port.
    void setWindowRef();
    void requestPaint();
    // Keeps the title bar on the display after a move.
    void constrainToScreen();
    // The native window's whole drawing area (strip and content) in menu coordinates.
    GP::Rect getMenuArea() const;

    plat::NativeWindow m_native;
    Picture m_port;
    // The whole native window's pixels while menus show: the strip, the port below it, open menus.
    Picture m_frame;
    std::unique_ptr<DeviceContext> m_pDC;
    void* m_pCursor = nullptr;
    // The content's areas to paint and show at the next paint request.
    static constexpr size_t kMaxInvalidAreas = 16;
    std::vector<GP::Rect> m_invalid;
    bool m_bPaintRequested = false;
    bool m_bDisposed = false;
    bool m_bModified = false;
    bool m_bMenuOpeningHandled = false;
    bool m_bShowsMenuBar = false;
    // A key press that a handler or an accelerator took produces no character event.
    bool m_bSuppressText = false;
};

} // namespace QV::UIA::DETAIL
