/*
 * Nests one form in another by acting as a control towards the owning form and as a container
 * towards the embedded one. onInit builds the embedded form once the owning form has a resource
 * manager; onDestroy only de-initialises it, so the same form can be initialised again later.
 * Events, drawing and automation lookups go down with the control's top-left corner taken off,
 * while regions and translated coordinates come back with it added. Notices and capture requests
 * climb to the owning form, which may itself sit in another such control.
 */
#include "kgl/src/Controls/SubFormControl_KGL.h"

#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/DragDropData.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

namespace QV::KGL
{

SubFormControl::SubFormControl()
{
    setObjectClassID(getClassID());
    setTransparent(false);
}

// The member is cleared before the delete, so a callback the form makes while it is being
// destroyed finds no embedded form here.
SubFormControl::~SubFormControl()
{
    Form* form = m_pEmbeddedForm;
    m_pEmbeddedForm = nullptr;
    // The container part must not reach the form once it is gone.
    FormContainer::resetForms();
    delete form;
}

void SubFormControl::doRegister()
{
    addControlClass(&SubFormControl::getClassID, &SubFormControl::createControl);
}

Form* SubFormControl::onCreateEmbeddedForm()
{
    if (m_strFormClass.empty())
        return nullptr;
    Form* form = Form::createObject(m_strFormClass.c_str());
    return form != nullptr ? form : new Form();
}

// Before an embedded form exists the id is only stored, and onInit uses it later. Otherwise the
// old form goes at once, and the new one is built here only if the control has an owning form.
void SubFormControl::setFormResourceID(uint32_t id)
{
    if (id == m_uFormResourceID)
        return;
    m_uFormResourceID = id;
    if (m_pEmbeddedForm == nullptr)
        return;
    // The container lets go of the form and the member is cleared before deInit, so callbacks made
    // during deInit cannot reach the old form through this control. The cleared member is also
    // what makes onInit build a new form.
    FormContainer::resetForms();
    Form* old = m_pEmbeddedForm;
    m_pEmbeddedForm = nullptr;
    old->deInit();
    delete old;
    if (getForm() != nullptr)
        onInit(getForm());
}

// The parent is the container of the owning form, so it must be looked up again when the owner
// changes; onInit and onFormChanged both do so.
void SubFormControl::updateParent()
{
    Form* owner = getForm();
    setParent(owner != nullptr ? owner->getFormContainer() : nullptr);
}

// Without a resource manager this stops after setting the parent, and a later call can still build
// the form. A form that is already there, from an earlier init or from setEmbeddedForm, is kept
// and only initialised again.
void SubFormControl::onInit(Form* form)
{
    Control::onInit(form);
    updateParent();
    if (form == nullptr || form->getResourceManager() == nullptr)
        return;
    if (m_pEmbeddedForm == nullptr)
    {
        m_pEmbeddedForm = onCreateEmbeddedForm();
        // An empty class name yields no form, so a plain one takes its place and the steps below
        // can rely on the pointer.
        if (m_pEmbeddedForm == nullptr)
            m_pEmbeddedForm = new Form();
        m_pEmbeddedForm->setResourceManager(form->getResourceManager());
        const QV::GP::Rect rect = getRect();
        if (m_uFormResourceID != 0)
        {
            createAndAddForm(m_pEmbeddedForm, m_uFormResourceID, true);
            // A resizable form takes the control's size; a fixed one imposes its own. A control at
            // (10,20)-(110,70) with a fixed form of 80 by 40 becomes (10,20)-(90,60). The base
            // setPosition is called because the override would resize the form again.
            if (m_pEmbeddedForm->isResizable())
                m_pEmbeddedForm->resize(QV::GP::Point(rect.width(), rect.height()));
            else
            {
                const QV::GP::Point size = m_pEmbeddedForm->getSize();
                Control::setPosition(
                    QV::GP::Rect(rect.left(), rect.top(), rect.left() + size.x, rect.top() + size.y));
            }
        }
        else
        {
            m_pEmbeddedForm->resize(QV::GP::Point(rect.width(), rect.height()));
            addForm(m_pEmbeddedForm, true);
        }
    }
    m_pEmbeddedForm->init();
    form->setOptDataDirty();
    // The flag keeps a second onInit, such as the one from setFormResourceID, from starting the
    // timer again, and tells onDestroy whether there is one to delete.
    if (!m_bTimerStarted)
    {
        setTimer(0, 0);
        m_bTimerStarted = true;
    }
}

// The form is de-initialised but not deleted: m_pEmbeddedForm stays set, so a later onInit reuses
// the form and the destructor frees it.
void SubFormControl::onDestroy()
{
    if (m_bTimerStarted)
    {
        deleteTimer(0);
        m_bTimerStarted = false;
    }
    if (m_pEmbeddedForm != nullptr)
        m_pEmbeddedForm->deInit();
    Control::onDestroy();
}

void SubFormControl::onFormChanged()
{
    Control::onFormChanged();
    updateParent();
}

void SubFormControl::setPosition(const QV::GP::Rect& rect)
{
    QV::GP::Rect adjusted = rect;
    // An unchanged rectangle leaves the form alone and goes straight to the base. For a new one
    // the form is invalidated while it still has its old size, then resized.
    if (!(rect == getRect()) && m_pEmbeddedForm != nullptr)
    {
        m_pEmbeddedForm->invalidate(0);
        m_pEmbeddedForm->resize(QV::GP::Point(rect.width(), rect.height()));
        // The form may refuse sizes: the control takes the size the form took.
        const QV::GP::Point size = m_pEmbeddedForm->getSize();
        // The top-left corner is kept and only the far corner follows the form: asked for 200 by
        // 100 at (0,0), a form that stays 150 wide gives (0,0)-(150,100).
        adjusted.rb.set(adjusted.left() + size.x, adjusted.top() + size.y);
        m_pEmbeddedForm->setOptDataDirty();
    }
    Control::setPosition(adjusted);
}

// The embedded form decides, whatever was set with setTransparent; with no form there is nothing
// to cover the background.
bool SubFormControl::isTransparent() const
{
    return m_pEmbeddedForm == nullptr || m_pEmbeddedForm->isTransparent();
}

// A transparent form may still have opaque parts, which it reports in its own coordinates and
// which are moved to the control's place. An opaque form covers the whole control; an empty
// rectangle then gives an empty region and still returns true.
bool SubFormControl::getOpaqueRegion(QV::GP::Region& region) const
{
    if (isTransparent())
    {
        if (m_pEmbeddedForm == nullptr || !m_pEmbeddedForm->getOpaqueRegion(region))
            return false;
        region.moveBy(getRect().left(), getRect().top());
        return true;
    }
    region.clear();
    if (!getRect().isEmpty())
    {
        QV::GP::Region rect(getRect());
        rect.copyTo(region);
    }
    return true;
}

// Joins the control's own invalid area with that of the form, moved into the owning form's
// coordinates. It returns false only when neither has one.
bool SubFormControl::getInvalidRegion(QV::GP::Region& region, uint32_t aspects) const
{
    if (!Control::getInvalidRegion(region, aspects))
    {
        if (m_pEmbeddedForm == nullptr || !m_pEmbeddedForm->getInvalidRegion(region, 0))
            return false;
        region.moveBy(getRect().left(), getRect().top());
        return true;
    }
    if (m_pEmbeddedForm != nullptr)
    {
        QV::GP::Region formRegion;
        if (m_pEmbeddedForm->getInvalidRegion(formRegion, 0))
        {
            formRegion.moveBy(getRect().left(), getRect().top());
            QV::GP::Region::add(region, region, formRegion);
        }
    }
    return true;
}

void SubFormControl::resetInvalidAspects()
{
    Control::resetInvalidAspects();
    if (m_pEmbeddedForm != nullptr)
        m_pEmbeddedForm->resetInvalidRegion();
}

// x and y refer to fields inside data, so changing them changes what the form sees. With the
// control at (100,50), a point (130,70) reaches the form as (30,20). The old values are put back
// because the caller goes on using the same event. Needs an embedded form, which onEvent checks
// first.
bool SubFormControl::sendMoved(uint32_t id, QV::UIA::EventData* data, int32_t& x, int32_t& y)
{
    const int32_t savedX = x;
    const int32_t savedY = y;
    x -= getRect().left();
    y -= getRect().top();
    const bool result = m_pEmbeddedForm->sendEvent(id, data);
    x = savedX;
    y = savedY;
    return result;
}

bool SubFormControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (m_pEmbeddedForm == nullptr)
        return Control::onEvent(id, data);
    // This id range is taken to carry MouseEventData. An event with null data skips the cast and
    // is passed on unmoved at the end.
    if (id >= 1000 && id <= 1099 && data != nullptr)
    {
        auto* mouse = static_cast<QV::UIA::MouseEventData*>(data);
        return sendMoved(id, data, mouse->m_iX, mouse->m_iY);
    }
    if (id == kEventDragDropRequest && data != nullptr)
    {
        auto* request = static_cast<QV::UIA::DragDropRequestEventData*>(data);
        return sendMoved(id, data, request->m_iX, request->m_iY);
    }
    if (id == kEventDragDrop)
        return false;
    // The form hears of the loss first, then only the container part drops its capture. The
    // unqualified call would run the override, which also releases the control's capture.
    if (id == kEventCaptureLost)
    {
        m_pEmbeddedForm->sendEvent(id, data);
        FormContainer::releaseMouseCapture();
        return true;
    }
    if (id == kEventHintRequest && data != nullptr)
    {
        auto* hint = static_cast<HintRequestEventData*>(data);
        return sendMoved(id, data, hint->m_iX, hint->m_iY);
    }
    // This event goes to both sides, but the form's answer is the one returned. Other events that
    // get this far bypass Control::onEvent.
    if (id == kEventSelectionBroadcast)
        Control::onEvent(id, data);
    return m_pEmbeddedForm->sendEvent(id, data);
}

bool SubFormControl::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    if (m_pEmbeddedForm != nullptr)
    {
        // The picture's origin and clipping are saved because the form draws on the same picture
        // and may change them. The origin is put back before the clip, so the clip is set under
        // the same origin it was read with.
        const QV::GP::Point origin = picture.getOrigin();
        const bool clipping = picture.isClipping();
        const QV::GP::Rect clip = picture.getClipRect();
        picture.setOrigin(QV::GP::Point(origin.x + getRect().left(), origin.y + getRect().top()));
        QV::GP::Region moved;
        // The region comes in the owning form's coordinates and is const, so a copy is moved by
        // the negative offset to match the shifted origin.
        region.copyTo(moved);
        moved.moveBy(-getRect().left(), -getRect().top());
        m_pEmbeddedForm->onDraw(picture, moved);
        picture.setOrigin(origin);
        if (clipping)
            picture.setClipRect(clip);
        else
            picture.resetClipRect();
    }
    Control::onDraw(picture, region);
    return true;
}

// Reads the base record, a version that must be 1, the class name and the resource id, in the
// order write uses. The id is stored directly, not through setFormResourceID, so reading neither
// builds nor replaces a form.
bool SubFormControl::read(QV::GP::Stream& stream)
{
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    if (!DETAIL::isStreamGood(stream) || version == 0)
        return false;
    if (version > 1)
        return DETAIL::rejectRecordVersion("kgl/src/Controls/SubFormControl_KGL",
                                           "Invalid SubForm control resource version!", version);
    if (!DETAIL::readBoundedString(stream, m_strFormClass))
        return false;
    m_uFormResourceID = stream.readU32();
    return DETAIL::isStreamGood(stream);
}

bool SubFormControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    stream.writeU32(1);
    stream.writeString(m_strFormClass);
    stream.writeU32(m_uFormResourceID);
    return DETAIL::isStreamGood(stream);
}

void SubFormControl::setCursor(Form&, QV::UIA::HCursor cursor)
{
    Control::setCursor(cursor);
}

void SubFormControl::resetCursor()
{
    Control::resetCursor();
    FormContainer::resetCursor();
}

// This and the next three notices are handed to the owning form, so it also hears of controls in
// nested forms; without an owner they are dropped.
void SubFormControl::onControlEnableChanged(const Control& control)
{
    if (getForm() != nullptr)
        getForm()->onControlEnableChanged(control);
}

void SubFormControl::onControlVisibleChanged(const Control& control)
{
    if (getForm() != nullptr)
        getForm()->onControlVisibleChanged(control);
}

void SubFormControl::onControlSelected(Form&, const Control& control, bool selected)
{
    if (getForm() != nullptr)
        getForm()->onControlSelected(control, selected);
}

void SubFormControl::onControlKeyFocusChanged(const Control& control, bool focus)
{
    if (getForm() != nullptr)
        getForm()->onControlKeyFocusChanged(control, focus);
}

// Marking the owning form dirty passes the change one level up, since this control's own content
// is part of what that form holds.
void SubFormControl::onChildOptDataDirty(Form&)
{
    if (getForm() != nullptr)
        getForm()->setOptDataDirty();
}

// Capture is taken at two levels: the container part handles the form that asked, and the control
// captures in the owning form so that mouse events keep coming here. Only the container's result
// is returned.
bool SubFormControl::setMouseCapture(Form& form)
{
    const bool result = FormContainer::setMouseCapture(form);
    Control::setMouseCapture();
    return result;
}

bool SubFormControl::releaseMouseCapture()
{
    const bool result = FormContainer::releaseMouseCapture();
    Control::releaseMouseCapture();
    return result;
}

// The point is passed by value, so moving it into the form's coordinates leaves the caller's copy
// as it was.
Control* SubFormControl::getAutomationControlUnderPoint(QV::GP::Point point, int& automationID)
{
    if (m_pEmbeddedForm == nullptr)
        return nullptr;
    point.x -= getRect().left();
    point.y -= getRect().top();
    return m_pEmbeddedForm->getAutomationControlUnderPoint(point, automationID);
}

Control* SubFormControl::getControlWithAutomationID(int id)
{
    return m_pEmbeddedForm != nullptr ? m_pEmbeddedForm->getControlWithAutomationID(id) : nullptr;
}

// Container coordinates are those of the owning form: with the control at (100,50), the form's
// (5,5) becomes (105,55). translatePointContainerToForm is the inverse.
void SubFormControl::translateRectFormToContainer(const Form&, QV::GP::Rect& rect)
{
    const QV::GP::Point o = offset();
    rect = QV::GP::Rect(rect.left() + o.x, rect.top() + o.y, rect.right() + o.x, rect.bottom() + o.y);
}

void SubFormControl::translatePointFormToContainer(const Form&, QV::GP::Point& point)
{
    point.x += offset().x;
    point.y += offset().y;
}

void SubFormControl::translatePointContainerToForm(const Form&, QV::GP::Point& point)
{
    point.x -= offset().x;
    point.y -= offset().y;
}

// Goes one level up and lets the owning form do the rest, so nested forms add their offsets one by
// one. Without an owner the result stays in container coordinates. The window and point versions
// work alike.
void SubFormControl::translateRectFormToScreen(const Form& form, QV::GP::Rect& rect)
{
    translateRectFormToContainer(form, rect);
    if (getForm() != nullptr)
        getForm()->translateRectToScreen(rect);
}

void SubFormControl::translateRectFormToWindow(const Form& form, QV::GP::Rect& rect)
{
    translateRectFormToContainer(form, rect);
    if (getForm() != nullptr)
        getForm()->translateRectToWindow(rect);
}

void SubFormControl::translatePointFormToScreen(const Form& form, QV::GP::Point& point)
{
    translatePointFormToContainer(form, point);
    if (getForm() != nullptr)
        getForm()->translatePointToScreen(point);
}

void SubFormControl::translatePointFormToWindow(const Form& form, QV::GP::Point& point)
{
    translatePointFormToContainer(form, point);
    if (getForm() != nullptr)
        getForm()->translatePointToWindow(point);
}

} // namespace QV::KGL
