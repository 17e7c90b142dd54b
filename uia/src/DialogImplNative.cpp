#include "uia/src/DialogImplNative.h"

#include "foundation/Log.h"
#include "platform/events/EventLoop.h"
#include "uia/src/Dialog.h"
#include "uia/src/WindowImplNative.h"

namespace QV::UIA::DETAIL
{

DialogImplNative::DialogImplNative(Dialog& dialog) : WindowImplNativeStandAlone(dialog) {}

bool DialogImplNative::isModeless() const
{
    return (m_uMode & Dialog::eModeless) != 0;
}

uint32_t DialogImplNative::nativeFlags(uint32_t style)
{
    using plat::NativeWindow;
    uint32_t flags = 0;
    // 0x08 without title bar, 0x80 borderless without shadow; 0x02 resizable.
    if (style & (0x08 | 0x80))
        flags |= NativeWindow::eBorderless;
    if ((style & 0x02) && !(style & 0x80))
        flags |= NativeWindow::eResizable;
    return flags;
}

bool DialogImplNative::doDialog(uint32_t mode, const WindowBase::CreateData& data)
{
    using CD = WindowBase::CreateData;
    m_uMode = mode;
    if (m_pWindowObject->getAutoDelete())
        setDeleteWindowObject(true);
    m_pWindowObject->setParent(data.getParent());

    if (data.getFlags() & CD::eFromTemplate)
    {
        Log::logf(Log::eError, "Dialog: no dialog template %u on this platform",
                  unsigned(data.getTemplateId() & 0xFFFF));
        return false;
    }

    GP::Rect content = WindowImplNative::contentRect(data);
    const char* title = (data.getFlags() & CD::eTitleGiven) ? data.getTitle() : "";
    if (!m_native.create(title, content.left(), content.top(), content.width(), content.height(),
                         nativeFlags(data.getStyle())))
        return false;
    setWindowRef();
    WindowBase* parent = data.getParent();
    if (auto* parentImpl = parent ? dynamic_cast<WindowImplBaseNative*>(parent->getImpl()) : nullptr)
    {
        m_native.setModalFor(parentImpl->getNativeWindow());
        m_uParentId = parentImpl->getNativeWindow().getId();
    }
    // Only the modern form takes the size and origin as the frame's.
    if (data.getStyle() & 0x10)
    {
        if (!(data.getFlags() & CD::eContentSize))
            setSize(getSize(true), false);
        if (!(data.getFlags() & CD::eContentPosition))
            setPosition(getPosition(true), false);
    }

    // Kept alive until the loop is over, whatever the handlers do to the dialog meanwhile.
    raiseUseCount();
    int32_t created = -1;
    sendEvent(kEventWindowCreated, reinterpret_cast<EventData*>(&created), false);
    if (!m_bDisposed)
        applySizeLimits();
    show(true);
    if (!(mode & Dialog::eModeless) && !m_bDisposed)
    {
        pushModal(this);
        while (!m_bModalEnded && !m_bDisposed && !plat::EventLoop::quitRequested())
            plat::EventLoop::runOnce(50);
        popModal(this);
        // The application is quitting: a modal dialog does not outlive the loop.
        if (!m_bDisposed)
            WindowImplNativeStandAlone::destroy();
    }
    lowerUseCount();
    deleteObjectIfRequested(this);
    return true;
}

void DialogImplNative::endDialog()
{
    if (!isModeless())
        quitModalLoop();
    WindowImplNativeStandAlone::destroy();
}

void DialogImplNative::windowObjectGone()
{
    quitModalLoop();
    WindowImplNativeStandAlone::windowObjectGone();
}

void DialogImplNative::destroy()
{
    if (isModeless())
        WindowImplNativeStandAlone::destroy();
}

void DialogImplNative::platformWindowDisposed()
{
    // The dialog took the keyboard focus from the window under it. Without a window manager to
    // pass it on, the focus would go nowhere with the dialog, and the user's keys (a mapped key,
    // a menu's shortcut) would do nothing until a click. The parent is looked up by its id: it
    // may have gone meanwhile.
    const bool hadFocus = m_native.hasKeyFocus();
    WindowImplNativeStandAlone::platformWindowDisposed();
    if (WindowImplBaseNative* parent = hadFocus ? fromWindowId(m_uParentId) : nullptr)
        parent->setKeyFocus();
}

bool DialogImplNative::askCancel(bool unanswered)
{
    bool mayCancel = true;
    if (!sendEvent(kEventWindowCancelQuery, reinterpret_cast<EventData*>(&mayCancel), false))
        return unanswered;
    return mayCancel;
}

bool DialogImplNative::handleWindowEvent(const plat::InputEvent& event)
{
    if (event.change != plat::InputEvent::Change::Close || isModeless())
        return WindowImplNativeStandAlone::handleWindowEvent(event);
    // The close box of a modal dialog: closes unless a handler answers no.
    if (askCancel(true) && !m_bDisposed)
    {
        quitModalLoop();
        WindowImplNativeStandAlone::destroy();
    }
    return true;
}

bool DialogImplNative::handleKeyboardEvent(const plat::InputEvent& event)
{
    bool handled = WindowImplNativeStandAlone::handleKeyboardEvent(event);
    if (isModeless() || handled || m_bDisposed || event.kind != plat::InputEvent::Kind::KeyDown)
        return handled;
    uint32_t scanCode;
    if (getKeyValues(event, scanCode) != 1)
        return handled;
    // Escape without modifiers: closes only when a handler answers yes.
    if (askCancel(false) && !m_bDisposed)
    {
        quitModalLoop();
        WindowImplNativeStandAlone::destroy();
    }
    return handled;
}

} // namespace QV::UIA::DETAIL
