// Forms and containers for the container and form manager tests: a form that logs the events it
// receives with their points and the regions it draws, and a container with plain translations.
#pragma once

#include "gp/src/Region.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "uia/src/DragDropData.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kgltest
{

// The log is borrowed and must outlive the form. Several forms can share one log, which then shows
// the order in which events reached them.
class LogForm : public QV::KGL::Form
{
public:
    LogForm(std::string name, std::vector<std::string>* log, QV::GP::Point size = QV::GP::Point(40, 30))
        : m_strName(std::move(name)), m_pLog(log)
    {
        resize(size);
    }
    // Logs first, then runs the test's hook, then the base class, so an event is on record even if
    // the hook deletes the form. An entry reads "b:1003@10,5": name, event id and the point in the
    // form's own coordinates.
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        std::string entry = m_strName + ":" + std::to_string(id);
        // Only ids in this range are taken to carry mouse data. Other events have no such point,
        // and some arrive with null data.
        if (id >= 1000 && id <= 1099 && data != nullptr)
        {
            const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
            entry += "@" + std::to_string(mouse->m_iX) + "," + std::to_string(mouse->m_iY);
        }
        // The casts are unchecked, so the sender must pass the data type that belongs to each of
        // these two events.
        if (id == QV::KGL::kEventDragDropRequest || id == QV::KGL::kEventHintRequest)
        {
            const auto* point = static_cast<const QV::UIA::DragDropRequestEventData*>(data);
            if (id == QV::KGL::kEventHintRequest)
            {
                auto* hint = static_cast<QV::KGL::HintRequestEventData*>(data);
                entry += "@" + std::to_string(hint->m_iX) + "," + std::to_string(hint->m_iY);
                hint->m_strText = m_strHint;
            }
            else
                entry += "@" + std::to_string(point->m_iX) + "," + std::to_string(point->m_iY);
        }
        // Id 2 is the frame tick; it is left out unless asked for, so that tests can compare whole
        // logs.
        if (id != 2 || m_bLogTicks)
            m_pLog->push_back(entry);
        // A handler that deletes this form answers true: nothing of it may be touched afterwards.
        if (m_onEvent && m_onEvent(id))
            return false;
        // Called before the result is put together, so the base class sees the event even when
        // m_bHandles already decides the answer.
        const bool formResult = QV::KGL::Form::onEvent(id, data);
        return m_bHandles || (id == QV::KGL::kEventHintRequest && !m_strHint.empty()) || formResult;
    }
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override
    {
        // Both lists grow by one per draw, so equal indexes describe the same call: the region's
        // bounds and its number of items.
        m_drawn.push_back(region.getBounds());
        m_drawnRects.push_back(region.getItemCount());
        return QV::KGL::Form::onDraw(picture, region);
    }

    std::string m_strName;
    std::vector<std::string>* m_pLog;
    // Makes the form answer true to events, unless m_onEvent has ended the call first.
    bool m_bHandles = false;
    bool m_bLogTicks = false;
    std::string m_strHint;
    // Gets the event id after logging. Returning true ends onEvent at once with false, skipping
    // the base class.
    std::function<bool(uint32_t)> m_onEvent;
    std::vector<QV::GP::Rect> m_drawn;
    std::vector<int32_t> m_drawnRects;
};

// A container whose window and screen are its own coordinates.
class PlainContainer : public QV::KGL::FormContainer
{
public:
    // With owns set, the container deletes the forms it removes, so they must come from new;
    // otherwise the test keeps them.
    explicit PlainContainer(bool owns = false) { m_bOwnsForms = owns; }
    void onControlEnableChanged(const QV::KGL::Control&) override {}
    void onControlVisibleChanged(const QV::KGL::Control&) override {}
    void onControlSelected(QV::KGL::Form&, const QV::KGL::Control&, bool) override {}
    void onControlKeyFocusChanged(const QV::KGL::Control&, bool) override {}
    void translateRectFormToScreen(const QV::KGL::Form& f, QV::GP::Rect& r) override
    {
        translateRectFormToContainer(f, r);
    }
    void translateRectFormToWindow(const QV::KGL::Form& f, QV::GP::Rect& r) override
    {
        translateRectFormToContainer(f, r);
    }
    void translatePointFormToScreen(const QV::KGL::Form& f, QV::GP::Point& p) override
    {
        translatePointFormToContainer(f, p);
    }
    void translatePointFormToWindow(const QV::KGL::Form& f, QV::GP::Point& p) override
    {
        translatePointFormToContainer(f, p);
    }
};

// The window side of a form manager without a platform window: what needs the window does nothing.
class HeadlessWindow : public QV::KGL::ManagerContainer
{
public:
    // The two null arguments stand where a real window would supply its objects. The link back is
    // made in the constructor body, when the base is complete and virtual calls already reach this
    // class.
    HeadlessWindow() : ManagerContainer(nullptr, nullptr, true)
    {
        getFormManager()->setManagerContainer(this);
    }
    const QV::UIA::WindowBase* getWindowBase() const override { return nullptr; }
    QV::UIA::WindowBase* getWindowBase() override { return nullptr; }
};

// Returns by value; tests keep the result in a variable because sendEvent takes its address.
inline QV::UIA::MouseMoveEventData moveAt(int32_t x, int32_t y, uint32_t modifiers = 0)
{
    QV::UIA::MouseMoveEventData move;
    move.m_iX = x;
    move.m_iY = y;
    move.m_uModifiers = modifiers;
    return move;
}

inline QV::UIA::MouseButtonEventData buttonAt(int32_t x, int32_t y, uint32_t action, uint32_t button = 1,
                                              uint32_t modifiers = 0)
{
    QV::UIA::MouseButtonEventData press;
    press.m_iX = x;
    press.m_iY = y;
    press.m_uAction = action;
    press.m_uButton = button;
    press.m_uModifiers = modifiers;
    return press;
}

// A 200 by 150 form in a headless window, for tests that send their events through the window's
// form manager as the event loop does.
class WindowFormTest : public ::testing::Test
{
protected:
    // Regions are initialised before anything that uses them. The manager gets a plain pointer, so
    // m_pForm remains the owner of the form.
    void SetUp() override
    {
        QV::GP::Region::init();
        m_pWindow = std::make_unique<HeadlessWindow>();
        m_pForm = std::make_unique<LogForm>("a", &m_log, QV::GP::Point(200, 150));
        m_pForm->init();
        m_pWindow->getFormManager()->addForm(m_pForm.get(), true);
    }
    // The window goes first because its form manager still points to the form, and the regions are
    // shut down last, once both are gone.
    void TearDown() override
    {
        m_pWindow.reset();
        m_pForm.reset();
        QV::GP::Region::deInit();
    }
    // Declared before the form that writes to it, so it is destroyed after that form. SetUp does
    // not clear it.
    std::vector<std::string> m_log;
    std::unique_ptr<HeadlessWindow> m_pWindow;
    std::unique_ptr<LogForm> m_pForm;
};

} // namespace kgltest
