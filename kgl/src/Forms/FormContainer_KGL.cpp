/*
 * Keeps the forms in a fixed array whose first m_uFormCount slots are in use, and turns calls on
 * the container into calls on those forms. Adding, showing and resizing go through onFormChanged,
 * which brings the stored rectangle to the form's own size, and end in doLayout. Events enter at
 * onEvent, which either picks one form and shifts the event's point into that form's coordinates,
 * or broadcasts through forVisibleForms. The capture, mouse-over and cursor pointers refer into
 * the same table, so removeForm has to clear them together with the slot.
 */
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/CounterScope.h"

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "uia/src/DragDropData.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <vector>

namespace QV::KGL
{

namespace
{

// Moves an event's point into a form's coordinates for a scope and back afterwards.
class PointScope
{
public:
    // The old values are copied in the initializer list, before the body overwrites the event's
    // fields. The scope holds references into the event, so the event must outlive it.
    PointScope(int32_t& x, int32_t& y, QV::GP::Point moved) : m_x(x), m_y(y), m_saved(x, y)
    {
        m_x = moved.x;
        m_y = moved.y;
    }
    // Callers read the event again after routing: FormManager::onEvent takes the mouse point from
    // it once the base has returned and needs it in container coordinates.
    ~PointScope()
    {
        m_x = m_saved.x;
        m_y = m_saved.y;
    }
    PointScope(const PointScope&) = delete;
    PointScope& operator=(const PointScope&) = delete;

private:
    int32_t& m_x;
    int32_t& m_y;
    QV::GP::Point m_saved;
};

// The right and bottom edges lie outside. With forms at y 0 to 20 and 20 to 50, a point at y 20
// belongs to the second alone.
bool rectHolds(const QV::GP::Rect& r, QV::GP::Point p)
{
    return !r.isEmpty() && p.x >= r.left() && p.x < r.right() && p.y >= r.top() && p.y < r.bottom();
}

} // namespace

FormContainer::~FormContainer()
{
    // resetForms is virtual; a derived part is gone by now, so the base's own runs.
    FormContainer::resetForms();
}

FormContainer::FormLayout* FormContainer::findLayout(const Form* form)
{
    // Searches the used slots only, so a null form is not found although the free slots hold null.
    for (uint32_t i = 0; i < m_uFormCount; ++i)
        if (m_forms[i].m_pForm == form)
            return &m_forms[i];
    return nullptr;
}

const FormContainer::FormLayout* FormContainer::getFormLayout(const Form* form) const
{
    return const_cast<FormContainer*>(this)->findLayout(form);
}

template <class Fn> bool FormContainer::forVisibleForms(Fn&& fn, bool stopAtTrue)
{
    // A form that fn adds during the walk is not visited, since the pointers were copied
    // beforehand.
    std::vector<Form*> snapshot;
    snapshot.reserve(m_uFormCount);
    for (uint32_t i = 0; i < m_uFormCount; ++i)
        snapshot.push_back(m_forms[i].m_pForm);
    bool any = false;
    for (Form* form : snapshot)
    {
        // The table is asked first because it only compares addresses; isVisible on a form deleted
        // by an earlier fn call would read freed memory.
        if (!containsForm(form) || !form->isVisible())
            continue;
        if (fn(*form))
        {
            any = true;
            if (stopAtTrue)
                break;
        }
    }
    return any;
}

void FormContainer::setFormResourceManager(Form& form)
{
    if (form.getResourceManager() != nullptr)
        return;
    // Without a manager container up the parent chain the form stays without a resource manager.
    if (ManagerContainer* manager = getManagerContainer())
        form.setResourceManager(manager->getResourceManager());
}

uint32_t FormContainer::addForm(Form* form, const QV::GP::Rect& rect, bool visible)
{
    // A null form, a full table and a form already held are all refused alike; the caller sees
    // this only as an unchanged count.
    if (form == nullptr || m_uFormCount >= kMaxForms || containsForm(form))
        return m_uFormCount;
    setFormResourceManager(*form);
    // The slot is filled before the calls on the form below, because onFormChanged has to find the
    // rectangle in the table.
    m_forms[m_uFormCount] = {form, rect};
    ++m_uFormCount;
    form->setFormContainer(this);
    form->setVisibleSize(QV::GP::Point(rect.width(), rect.height()));
    form->setVisible(visible);
    // Reads the size back from the form. If a form given 100 x 50 settles on 100 x 60, its bottom
    // edge moves down by 10 here.
    onFormChanged(*form);
    doLayout(form);
    return m_uFormCount;
}

uint32_t FormContainer::addForm(Form* form, bool visible)
{
    if (form == nullptr)
        return m_uFormCount;
    // Hidden forms take no room. If the visible ones end at y 40 and 70, a form of 200 x 30 gets
    // the rectangle (0, 70, 200, 100).
    uint32_t top = 0;
    for (uint32_t i = 0; i < m_uFormCount; ++i)
        if (m_forms[i].m_pForm->isVisible())
            top = std::max(top, static_cast<uint32_t>(m_forms[i].m_rect.bottom()));
    const QV::GP::Point size = form->getVisibleSize();
    const auto y = static_cast<int32_t>(top);
    return addForm(form, QV::GP::Rect(0, y, size.x, y + size.y), visible);
}

uint32_t FormContainer::createAndAddForm(Form* form, uint32_t resourceID, bool visible)
{
    if (form == nullptr)
        return m_uFormCount;
    // The resource manager has to be there before create, which is handed a resource ID. Adding
    // comes last, because addForm reads the form's size to stack it.
    setFormResourceManager(*form);
    form->create(resourceID);
    return addForm(form, visible);
}

uint32_t FormContainer::createAndAddForm(Form* form, uint32_t resourceID, const QV::GP::Rect& rect,
                                         bool visible)
{
    if (form == nullptr)
        return m_uFormCount;
    setFormResourceManager(*form);
    form->create(resourceID);
    return addForm(form, rect, visible);
}

void FormContainer::removeForm(Form* form)
{
    if (form == nullptr)
        return;
    // Hiding comes first, while the form is still in the table, so that layout and derived
    // containers see it go; FormManager::doLayout drops a selection on it here.
    if (form->isVisible())
        setVisible(form, false);
    if (m_pMouseOverForm == form)
        m_pMouseOverForm = nullptr;
    // Looked up only after setVisible, whose callbacks may have shifted the slots and would leave
    // an earlier pointer on the wrong one.
    FormLayout* layout = findLayout(form);
    if (layout == nullptr)
        return;
    // The form leaves: nothing may reach it through the container's references afterwards.
    if (m_pMouseCaptureForm == form)
        m_pMouseCaptureForm = nullptr;
    if (m_pCursorForm == form)
        m_pCursorForm = nullptr;
    // Closing the gap keeps the table order, which is also the stacking and broadcast order.
    // Removing index 1 of 4 moves slots 2 and 3 to 1 and 2 and then blanks slot 3.
    const auto index = static_cast<uint32_t>(layout - m_forms.data());
    for (uint32_t i = index; i + 1 < m_uFormCount; ++i)
        m_forms[i] = m_forms[i + 1];
    --m_uFormCount;
    m_forms[m_uFormCount] = FormLayout();
    // deInit runs while the form still has its container pointer, but the table no longer lists
    // it, so containsForm already answers false.
    form->deInit();
    form->setFormContainer(nullptr);
    if (m_bOwnsForms)
        delete form;
}

void FormContainer::resetForms()
{
    const uint32_t count = m_uFormCount;
    // The count drops to zero before the first delete, so a destructor that calls back finds an
    // empty table instead of half-deleted forms.
    m_uFormCount = 0;
    m_pMouseOverForm = nullptr;
    // Deleted forms are not reached through the capture or cursor reference afterwards; forms
    // that live on keep them as they are.
    for (uint32_t i = 0; i < count; ++i)
    {
        Form* form = m_forms[i].m_pForm;
        m_forms[i] = FormLayout();
        if (!m_bOwnsForms)
            continue;
        if (m_pMouseCaptureForm == form)
            m_pMouseCaptureForm = nullptr;
        if (m_pCursorForm == form)
            m_pCursorForm = nullptr;
        delete form;
    }
}

void FormContainer::doLayout(Form* form)
{
    // doLayout is the entry and onLayout the placing step: FormManager wraps the first with its
    // re-entry check and redraw guard and replaces the second with its stacking.
    onLayout(form);
}

void FormContainer::onLayout(Form*)
{
    for (uint32_t i = 0; i < m_uFormCount; ++i)
        m_forms[i].m_pForm->invalidate(0);
}

void FormContainer::setVisible(Form* form, bool visible)
{
    if (form == nullptr)
        return;
    {
        // Holds back drawing between the change and its notices. The guard must be down again
        // before doLayout, or the redraw at the end of FormManager::doLayout would be refused.
        CounterScope guard(m_iRedrawGuard);
        form->setVisible(visible);
        onFormChanged(*form);
    }
    doLayout(form);
}

void FormContainer::swapVisibility(Form* hide, Form* show)
{
    {
        // Both forms change under one guard, so the state in which both or neither are visible is
        // not drawn.
        CounterScope guard(m_iRedrawGuard);
        for (uint32_t i = 0; i < m_uFormCount; ++i)
        {
            // A null argument matches no used slot. If both arguments name the same form, the
            // first test wins and it ends up hidden.
            if (m_forms[i].m_pForm == hide)
                m_forms[i].m_pForm->setVisible(false);
            else if (m_forms[i].m_pForm == show)
                m_forms[i].m_pForm->setVisible(true);
        }
        if (hide != nullptr)
            onFormChanged(*hide);
        if (show != nullptr)
            onFormChanged(*show);
    }
    // A null form asks FormManager::onLayout to place all visible forms anew, as two of them may
    // have changed.
    doLayout(nullptr);
}

void FormContainer::resizeForm(Form* form, int32_t width, int32_t height)
{
    FormLayout* layout = findLayout(form);
    if (layout == nullptr)
        return;
    // The rectangle is set before the form, so onFormChanged finds both equal and starts no extra
    // layout. A form at (0, 40) resized to 120 x 50 gets its right bottom corner at (120, 90).
    layout->m_rect.rb = QV::GP::Point(layout->m_rect.left() + width, layout->m_rect.top() + height);
    {
        CounterScope guard(m_iRedrawGuard);
        form->setVisibleSize(QV::GP::Point(width, height));
        onFormChanged(*form);
    }
    doLayout(form);
}

void FormContainer::setFormPosition(Form* form, QV::GP::Point point)
{
    // Moves the rectangle and keeps its size. Nothing is invalidated here; that is left to the
    // caller, as FormManager::onLayout does.
    if (FormLayout* layout = findLayout(form))
    {
        const int32_t w = layout->m_rect.width();
        const int32_t h = layout->m_rect.height();
        layout->m_rect = QV::GP::Rect(point.x, point.y, point.x + w, point.y + h);
    }
}

void FormContainer::onFormChanged(Form& form)
{
    if (FormLayout* layout = findLayout(&form))
    {
        const QV::GP::Point size = form.getVisibleSize();
        // The form's own size wins over the stored one, and the left top corner stays. The
        // rectangle is corrected before doLayout, so a nested notice with the same size does not
        // start another layout.
        if (size.x != layout->m_rect.width() || size.y != layout->m_rect.height())
        {
            layout->m_rect.rb = QV::GP::Point(layout->m_rect.left() + size.x, layout->m_rect.top() + size.y);
            doLayout(&form);
        }
    }
    form.onFormChanged();
}

QV::GP::Point FormContainer::getSize() const
{
    // Visible forms that end at (200, 40) and (150, 90) give (200, 90).
    QV::GP::Point size;
    for (uint32_t i = 0; i < m_uFormCount; ++i)
    {
        if (!m_forms[i].m_pForm->isVisible())
            continue;
        size.x = std::max(size.x, m_forms[i].m_rect.right());
        size.y = std::max(size.y, m_forms[i].m_rect.bottom());
    }
    return size;
}

ManagerContainer* FormContainer::getManagerContainer()
{
    // The question climbs from parent to parent; a container without one answers null unless it
    // overrides this.
    return m_pParent != nullptr ? m_pParent->getManagerContainer() : nullptr;
}

void FormContainer::resetKeyFocusControl()
{
    if (m_pParent != nullptr)
        m_pParent->resetKeyFocusControl();
}

void FormContainer::translatePointFormToContainer(const Form& form, QV::GP::Point& point)
{
    // For a form at (0, 40), its point (5, 10) becomes (5, 50). A form not in the table leaves the
    // point as it is, which FormManager's overlay form relies on.
    if (const FormLayout* layout = getFormLayout(&form))
    {
        point.x += layout->m_rect.left();
        point.y += layout->m_rect.top();
    }
}

void FormContainer::translateRectFormToContainer(const Form& form, QV::GP::Rect& rect)
{
    if (const FormLayout* layout = getFormLayout(&form))
    {
        const int32_t dx = layout->m_rect.left();
        const int32_t dy = layout->m_rect.top();
        rect = QV::GP::Rect(rect.left() + dx, rect.top() + dy, rect.right() + dx, rect.bottom() + dy);
    }
}

void FormContainer::translatePointContainerToForm(const Form& form, QV::GP::Point& point)
{
    if (const FormLayout* layout = getFormLayout(&form))
    {
        point.x -= layout->m_rect.left();
        point.y -= layout->m_rect.top();
    }
}

Form* FormContainer::getFormFromPoint(QV::GP::Point point) const
{
    // Where rectangles overlap, the form earlier in the table wins.
    for (uint32_t i = 0; i < m_uFormCount; ++i)
        if (m_forms[i].m_pForm->isVisible() && rectHolds(m_forms[i].m_rect, point))
            return m_forms[i].m_pForm;
    return nullptr;
}

bool FormContainer::setMouseCapture(Form& form)
{
    if (m_pMouseCaptureForm == &form)
        return false;
    // A virtual call: in FormManager it also gives back the window's capture before the new form
    // is recorded.
    releaseMouseCapture();
    m_pMouseCaptureForm = &form;
    return true;
}

bool FormContainer::releaseMouseCapture()
{
    Form* form = m_pMouseCaptureForm;
    if (form == nullptr)
        return false;
    // Cleared before the form is told, so a handler that releases the capture again finds none and
    // returns at once.
    m_pMouseCaptureForm = nullptr;
    // A form that still holds its capture is having it taken (another form captures): its control
    // is told, as at a cancelled window capture, and a sub form passes that on to the control
    // inside it that captured. Otherwise a control in a nested form would keep the capture and
    // take the next click, wherever it lands.
    if (form->getMouseCaptureControl() != nullptr)
        form->sendEvent(kEventCaptureLost, nullptr);
    form->releaseMouseCapture();
    return true;
}

void FormContainer::setCursor(Form& form, QV::UIA::HCursor)
{
    // Only the form is remembered here; FormManager::setCursor passes the cursor itself to the
    // window.
    m_pCursorForm = &form;
}

Control* FormContainer::getControlWithAutomationID(int id)
{
    Control* found = nullptr;
    forVisibleForms(
        [&](Form& form)
        {
            found = form.getControlWithAutomationID(id);
            return found != nullptr;
        },
        true);
    return found;
}

Control* FormContainer::getAutomationControlUnderPoint(QV::GP::Point point, int& automationID)
{
    Form* form = getFormFromPoint(point);
    if (form == nullptr)
        return nullptr;
    translatePointContainerToForm(*form, point);
    return form->getAutomationControlUnderPoint(point, automationID);
}

bool FormContainer::notifyForms(uint32_t id, QV::UIA::EventData* data, bool stopAtFirst)
{
    return forVisibleForms([&](Form& form) { return form.sendEvent(id, data); }, stopAtFirst);
}

void FormContainer::onFrameTimer(QV::UIA::EventData* data)
{
    // A tick that arrives while handlers of an earlier one still run is dropped, not queued.
    if (m_iFrameTimerGuard > 0)
        return;
    CounterScope guard(m_iFrameTimerGuard);
    notifyForms(2, data, false);
}

bool FormContainer::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == 2)
    {
        onFrameTimer(data);
        return true;
    }
    // Events with these ids must carry MouseEventData or a type derived from it, as the cast is
    // unchecked; null is turned away in onMouseEvent.
    if (id >= 1000 && id <= 1099)
        return onMouseEvent(id, static_cast<QV::UIA::MouseEventData*>(data));
    // These stop at the first form that handles them, whereas the ids that reach the end of this
    // method go to all visible forms.
    if (id >= 1100 && id <= 1299)
        return notifyForms(id, data, true);
    if (id == kEventDragDropRequest)
    {
        auto* request = static_cast<QV::UIA::DragDropRequestEventData*>(data);
        if (request == nullptr)
            return false;
        Form* form = getFormFromPoint(QV::GP::Point(request->m_iX, request->m_iY));
        if (form == nullptr)
            return false;
        QV::GP::Point point(request->m_iX, request->m_iY);
        translatePointContainerToForm(*form, point);
        // The form is found with the container's point; only then do the request's fields change,
        // and they change back when sendEvent returns.
        PointScope scope(request->m_iX, request->m_iY, point);
        return form->sendEvent(id, data);
    }
    if (id == kEventDragDrop)
        return false;
    if (id == kEventCaptureLost)
    {
        // The broadcast comes first. releaseMouseCapture then tells the capture form again only if
        // one of its controls still holds the capture.
        notifyForms(id, nullptr, false);
        releaseMouseCapture();
        return true;
    }
    if (id == kEventHintRequest)
    {
        auto* hint = static_cast<HintRequestEventData*>(data);
        // The hint goes to the form recorded by the last mouse move; the request's own point is
        // not used to choose it.
        Form* form = m_pMouseOverForm;
        if (hint == nullptr || form == nullptr || !containsForm(form))
            return false;
        QV::GP::Point point(hint->m_iX, hint->m_iY);
        translatePointContainerToForm(*form, point);
        PointScope scope(hint->m_iX, hint->m_iY, point);
        return form->sendEvent(id, data);
    }
    return notifyForms(id, data, false);
}

bool FormContainer::onMouseEvent(uint32_t id, QV::UIA::MouseEventData* data)
{
    if (data == nullptr)
        return false;
    const QV::GP::Point point(data->m_iX, data->m_iY);
    // A capturing form gets the mouse wherever it is, and no enter or leave is sent meanwhile. Its
    // local point may lie outside it: for a form at (0, 40), the pointer at (5, 30) arrives as (5,
    // -10).
    Form* target = m_pMouseCaptureForm;
    if (target == nullptr)
    {
        target = getFormFromPoint(point);
        if (id == QV::UIA::kEventMouseMove && target != m_pMouseOverForm)
        {
            if (Form* old = m_pMouseOverForm; old != nullptr && containsForm(old))
            {
                // A separate event carries the old form's coordinates, so the event being routed
                // keeps the container's point for the steps below.
                QV::UIA::MouseMoveEventData left;
                QV::GP::Point local = point;
                translatePointContainerToForm(*old, local);
                left.m_iX = local.x;
                left.m_iY = local.y;
                left.m_uModifiers = data->m_uModifiers;
                old->sendEvent(kEventMouseLeave, &left);
                if (m_pCursorForm != nullptr)
                    resetCursor();
            }
            // The old form's handler may have removed the target.
            if (target != nullptr && !containsForm(target))
                target = nullptr;
            // Recorded before the enter event, so a hint request sent from its handler already
            // reaches the new form. Over no form it becomes null.
            m_pMouseOverForm = target;
            if (target != nullptr)
            {
                QV::UIA::MouseMoveEventData entered;
                QV::GP::Point local = point;
                translatePointContainerToForm(*target, local);
                entered.m_iX = local.x;
                entered.m_iY = local.y;
                entered.m_uModifiers = data->m_uModifiers;
                target->sendEvent(kEventMouseEnter, &entered);
                // The enter handler may have removed the form; the move is then reported as
                // unhandled.
                if (!containsForm(target))
                    target = nullptr;
            }
        }
    }
    if (target == nullptr)
        return false;
    QV::GP::Point local = point;
    translatePointContainerToForm(*target, local);
    PointScope scope(data->m_iX, data->m_iY, local);
    return target->sendEvent(id, data);
}

} // namespace QV::KGL
