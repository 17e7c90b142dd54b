// Joins a manager container to one of the framework's window classes: the platform window is
// sized to the forms, a frame timer drives the form manager's drawing, paint events copy its
// off-screen picture into the window, and every window event goes on to the form manager.
// Instantiated for StandaloneWindow (the main window), PopupWindow (modeless dialogs, splash)
// and Dialog (the base of the toolkit's dialog). User-interface thread only.
#pragma once

#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "uia/src/Dialog.h"
#include "uia/src/Window.h"
#include "uia/src/draw/DeviceContext.h"

#include <type_traits>

namespace QV::KGL
{

template <class T> class Window : public ManagerContainer, public T
{
public:
    Window(ManagerContainer* parent, FormManager* formManager, bool owns)
        : ManagerContainer(parent, formManager, owns)
    {
        getFormManager()->setManagerContainer(this);
    }
    ~Window() override = default;

    const QV::UIA::WindowBase* getWindowBase() const override { return this; }
    QV::UIA::WindowBase* getWindowBase() override { return this; }

    // Without a size the window opens as large as the visible forms; without a parent window the
    // parent container's window is the parent.
    bool create(const QV::UIA::WindowBase::CreateData& data) requires(!std::is_base_of_v<QV::UIA::Dialog, T>)
    {
        QV::UIA::WindowBase::CreateData copy = completeCreateData(data);
        return T::create(copy);
    }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        const bool own = T::onEvent(id, data);
        FormManager* manager = getFormManager();
        if (id == QV::UIA::kEventWindowClosed)
        {
            T::killEventTimer(m_hFrameTimer);
            m_hFrameTimer = nullptr;
        }
        else if (id == QV::UIA::kEventWindowPaint)
        {
            auto* paint = static_cast<QV::UIA::WindowBase::PaintEventData*>(data);
            if (paint != nullptr && paint->getDeviceContext() != nullptr)
            {
                ++manager->getRedrawGuard();
                paint->getDeviceContext()->updateFromPicture(manager->getDrawPicture());
                manager->postOnDraw(*paint->getDeviceContext());
                --manager->getRedrawGuard();
            }
            return true;
        }
        else if (id == QV::UIA::kEventWindowCreated)
        {
            T::invalidate();
            if (m_hFrameTimer == nullptr)
                m_hFrameTimer = T::setEventTimer(0, -10);
        }
        const bool managed = manager != nullptr && manager->sendEvent(id, data);
        return own || managed;
    }

protected:
    QV::UIA::WindowBase::CreateData completeCreateData(const QV::UIA::WindowBase::CreateData& data)
    {
        QV::UIA::WindowBase::CreateData copy = data;
        using CD = QV::UIA::WindowBase::CreateData;
        if ((copy.getFlags() & CD::eParentGiven) == 0 && ManagerContainer::getParent() != nullptr &&
            ManagerContainer::getParent()->getWindowBase() != nullptr)
        {
            copy.setParent(ManagerContainer::getParent()->getWindowBase());
            copy.setFlags(copy.getFlags() | CD::eParentGiven);
        }
        if ((copy.getFlags() & CD::eSizeGiven) == 0)
        {
            const QV::GP::Point size = getFormManager()->getSize();
            const QV::GP::Rect& r = copy.getRect();
            copy.setRect(QV::GP::Rect(r.left(), r.top(), r.left() + size.x, r.top() + size.y));
            copy.setFlags(copy.getFlags() | CD::eSizeGiven | CD::eContentSize);
        }
        return copy;
    }

    QV::UIA::HEventTimer m_hFrameTimer = nullptr;
};

// The toolkit's modal dialog on the framework's dialog window.
class Dialog : public Window<QV::UIA::Dialog>
{
public:
    Dialog(ManagerContainer* parent, FormManager* formManager, bool owns) : Window(parent, formManager, owns)
    {
    }
    ~Dialog() override = default;

    // A dialog of one resizable form follows its form's size and opens resizable, unless the
    // caller decided about resizing. Returns the framework's result.
    bool doDialog(const QV::UIA::WindowBase::CreateData& data, uint32_t argument);
};

} // namespace QV::KGL
