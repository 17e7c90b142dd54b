// Turns a form class into a form that stacks several forms at its own place and size, of which
// one, the active form, is shown and receives events. It has no controls and no resource of its
// own: it is built in code and its sub-forms are selected by their form resource id. Removing the
// shown sub-form brings back the one selected before, else the first remaining one, else none.
// User-interface thread only.
#pragma once

#include "gp/src/Region.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cstdint>

namespace QV::KGL
{

// Joins a form, T, with a form container, so that it looks like one form from outside and holds a
// stack inside. Events, drawing and invalid regions go down to m_pActiveForm; callbacks from the
// stacked forms go up to the parent container, with the stack in place of the sub-form where a
// form is named. Forms added through addForm(form, visible) lie at (0, 0), so neither direction
// shifts coordinates. addForm, setVisible, selectForm and removeForm move m_pActiveForm, and the
// form it leaves is hidden before another is shown.
template <class T> class StackedFormTemplate : public T, public FormContainer
{
public:
    StackedFormTemplate() = default;
    ~StackedFormTemplate() override
    {
        // Cleared before the forms are released, so that a call arriving meanwhile finds no active
        // form instead of a dangling one.
        m_pActiveForm = nullptr;
        FormContainer::resetForms();
    }

    // Form side ---------------------------------------------------------------------------------
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        // T's own event handling is bypassed: the active form's answer counts, and without an
        // active form the event is unhandled.
        return m_pActiveForm != nullptr && m_pActiveForm->sendEvent(id, data);
    }
    bool create(uint32_t) override { return false; }
    bool read(QV::GP::Stream&) override { return false; }
    bool write(QV::GP::Stream&) override { return false; }
    void addControl(Control*) override {}
    void setCursor(Control&, QV::UIA::HCursor) override {}
    void resize(QV::GP::Point size) override
    {
        T::resize(size);
        // Hidden forms are sized too, so that a later selectForm shows them at the right size
        // without a resize of its own.
        for (uint32_t i = 0; i < getFormCount(); ++i)
            getFormAtIndex(i)->setVisibleSize(size);
    }
    void setVisible(bool visible) override
    {
        // Only the active form follows the stack. A form that activate merely noted while the
        // stack was hidden is shown here.
        T::setVisible(visible);
        if (m_pActiveForm != nullptr)
            m_pActiveForm->setVisible(visible);
    }
    bool isTransparent() const override { return m_pActiveForm != nullptr && m_pActiveForm->isTransparent(); }
    void setFormContainer(FormContainer* container) override
    {
        // Both bases keep a link to the container: the callbacks below use getParent, while
        // setCursor uses T's link. They must be set together, which is why setParent comes here as
        // well.
        FormContainer::setParent(container);
        T::setFormContainer(container);
    }
    void setParent(FormContainer* container) override { setFormContainer(container); }
    void onFormChanged() override
    {
        if (m_pActiveForm != nullptr)
            m_pActiveForm->onFormChanged();
    }
    void resetInvalidRegion() override
    {
        T::resetInvalidRegion();
        if (m_pActiveForm != nullptr)
            m_pActiveForm->resetInvalidRegion();
    }
    bool getInvalidRegion(QV::GP::Region& region, uint32_t aspects) override
    {
        // When the whole form is invalid, T's region is the answer; the active form is still
        // asked, but its region is dropped.
        if (T::isWholeFormInvalid())
        {
            T::getInvalidRegion(region, aspects);
            if (m_pActiveForm != nullptr)
            {
                QV::GP::Region scratch;
                m_pActiveForm->getInvalidRegion(scratch, aspects);
            }
            return !region.isEmpty();
        }
        QV::GP::Region own;
        T::getInvalidRegion(own, aspects);
        // The active form's region is joined with the stack's own. If the active form reports
        // nothing, own replaces whatever that call left in region; without an active form, own is
        // added to what the caller passed in.
        if (m_pActiveForm == nullptr || m_pActiveForm->getInvalidRegion(region, aspects))
            QV::GP::Region::add(region, region, own);
        else
            region.expropriate(own);
        return !region.isEmpty();
    }
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override
    {
        if (m_pActiveForm == nullptr)
            return T::onDraw(picture, region);
        // The active form may change origin and clip while it draws, so both are noted here and
        // put back afterwards.
        const QV::GP::Point origin = picture.getOrigin();
        const bool clipping = picture.isClipping();
        const QV::GP::Rect saved = picture.getClipRect();
        const QV::GP::Point size = T::getVisibleSize();
        // The sub-form may paint only inside the stack and inside the caller's clip: a visible
        // size of 200 x 100 and a caller's clip of (50, -10, 300, 80) give (50, 0, 200, 80).
        QV::GP::Rect clip(0, 0, std::max(0, size.x), std::max(0, size.y));
        if (clipping)
            clip = QV::GP::Rect(std::max(clip.left(), saved.left()), std::max(clip.top(), saved.top()),
                                std::min(clip.right(), saved.right()), std::min(clip.bottom(), saved.bottom()));
        // Rectangles that do not meet give an inverted result, such as left 250 and right 200,
        // which is replaced by a default rectangle.
        if (clip.isEmpty())
            clip = QV::GP::Rect();
        picture.setClipRect(clip);
        const bool result = m_pActiveForm->onDraw(picture, region);
        picture.setOrigin(origin);
        if (clipping)
            picture.setClipRect(saved);
        else
            picture.resetClipRect();
        return result;
    }
    Control* getAutomationControlUnderPoint(QV::GP::Point point, int& automationID) override
    {
        return m_pActiveForm != nullptr ? m_pActiveForm->getAutomationControlUnderPoint(point, automationID)
                                        : nullptr;
    }
    Control* getControlWithAutomationID(int id) override
    {
        return m_pActiveForm != nullptr ? m_pActiveForm->getControlWithAutomationID(id) : nullptr;
    }
    void resetCursor() override
    {
        T::resetCursor();
        FormContainer::resetCursor();
    }

    // Container side: the stacked forms call back here; the stacked form answers for them -------
    void onControlEnableChanged(const Control& control) override
    {
        if (getParent() != nullptr)
            getParent()->onControlEnableChanged(control);
    }
    void onControlVisibleChanged(const Control& control) override
    {
        if (getParent() != nullptr)
            getParent()->onControlVisibleChanged(control);
    }
    void onControlKeyFocusChanged(const Control& control, bool focus) override
    {
        if (getParent() != nullptr)
            getParent()->onControlKeyFocusChanged(control, focus);
    }
    void onControlSelected(Form&, const Control& control, bool selected) override
    {
        // The outer container holds the stack and not its sub-forms, so the stack reports itself
        // as the form.
        if (getParent() != nullptr)
            getParent()->onControlSelected(*this, control, selected);
    }
    using T::onControlSelected;
    bool setMouseCapture(Form& form) override
    {
        // Capture has two levels: the sub-form is noted as holder here, then the parent captures
        // for the whole stack. Without a parent the answer is false.
        if (!FormContainer::setMouseCapture(form))
            return false;
        return getParent() != nullptr && getParent()->setMouseCapture(*this);
    }
    using T::setMouseCapture;
    bool releaseMouseCapture() override
    {
        // Mirrors setMouseCapture: the parent is asked only after the release at this level
        // succeeded.
        if (!FormContainer::releaseMouseCapture())
            return false;
        return getParent() != nullptr && getParent()->releaseMouseCapture();
    }
    void setCursor(Form&, QV::UIA::HCursor cursor) override
    {
        if (T::getFormContainer() != nullptr)
            T::getFormContainer()->setCursor(*this, cursor);
    }
    void onFormChanged(Form& form) override
    {
        FormContainer::onFormChanged(form);
        if (getParent() != nullptr)
            getParent()->onFormChanged(*this);
    }
    void translateRectFormToScreen(const Form&, QV::GP::Rect& rect) override
    {
        // No offset is added, since the sub-form shares the stack's top-left corner; without a
        // parent the rectangle stays as it is.
        if (getParent() != nullptr)
            getParent()->translateRectFormToScreen(*this, rect);
    }
    void translateRectFormToWindow(const Form&, QV::GP::Rect& rect) override
    {
        if (getParent() != nullptr)
            getParent()->translateRectFormToWindow(*this, rect);
    }
    void translatePointFormToScreen(const Form&, QV::GP::Point& point) override
    {
        if (getParent() != nullptr)
            getParent()->translatePointFormToScreen(*this, point);
    }
    void translatePointFormToWindow(const Form&, QV::GP::Point& point) override
    {
        if (getParent() != nullptr)
            getParent()->translatePointFormToWindow(*this, point);
    }

    // Stacked forms -----------------------------------------------------------------------------
    uint32_t addForm(Form* form, bool visible) override
    {
        if (form == nullptr)
            return getFormCount();
        // The form shown so far is hidden before the new one comes in, so that two stacked forms
        // are not visible together.
        if (visible && m_pActiveForm != nullptr)
            FormContainer::setVisible(m_pActiveForm, false);
        setFormResourceManager(*form);
        const bool first = getFormCount() == 0;
        // A resizable form takes the stack's size, and a fixed form gives the stack its size only
        // when it is the first. After a first fixed form of 300 x 200, a fixed form of 100 x 80
        // keeps 100 x 80 and leaves the stack alone.
        if (form->isResizable())
            form->setVisibleSize(T::getVisibleSize());
        else if (first)
            T::resize(form->getVisibleSize());
        const QV::GP::Point size = form->getVisibleSize();
        const uint32_t count = FormContainer::addForm(form, QV::GP::Rect(0, 0, size.x, size.y), visible);
        // The base container is asked whether it holds the form, so that m_pActiveForm does not
        // point to one it did not take.
        if (visible && containsForm(form))
        {
            m_pActiveForm = form;
            // Until now onDraw let T paint the empty stack, so the first form needs a redraw.
            if (T::isVisible() && getFormCount() == 1)
                T::invalidate(0);
        }
        return count;
    }
    using FormContainer::addForm;
    void removeForm(Form* form) override
    {
        if (form == nullptr || !containsForm(form))
            return;
        if (form == m_pActiveForm)
        {
            // The remembered id is used once and then cleared. With forms 10 and 20, selecting 20
            // while 10 is active stores 10, and removing 20 activates 10 again. An id equal to
            // that of the leaving form is ignored, since the search could return the very form
            // being removed.
            const int32_t previous = m_iPreviousFormID;
            m_iPreviousFormID = -1;
            Form* back = previous != -1 && previous != idOf(form) ? findByID(previous) : nullptr;
            if (back == nullptr)
            {
                // The remembered form may be gone: fall back to the first other stacked form.
                for (uint32_t i = 0; i < getFormCount() && back == nullptr; ++i)
                    if (getFormAtIndex(i) != form)
                        back = getFormAtIndex(i);
            }
            if (back == nullptr)
            {
                m_pActiveForm = nullptr;
                T::invalidate(0);
            }
            else
                activate(back);
        }
        // By now m_pActiveForm has moved on, so it does not dangle after the removal. The hide
        // here also covers forms that activate did not hide: inactive ones, the last one, and
        // those of a hidden stack.
        FormContainer::setVisible(form, false);
        FormContainer::removeForm(form);
    }
    void resetForms() override
    {
        m_pActiveForm = nullptr;
        m_iPreviousFormID = -1;
        FormContainer::resetForms();
    }
    void setVisible(Form* form, bool visible) override
    {
        if (form == nullptr)
            return;
        if (visible && m_pActiveForm != nullptr && m_pActiveForm != form)
            FormContainer::setVisible(m_pActiveForm, false);
        // Hiding the active form leaves it active, so showing the stack again brings it back.
        FormContainer::setVisible(form, visible);
        if (visible)
            m_pActiveForm = form;
    }
    // Requests by a sub-form for another size are ignored, because sizes are settled in addForm
    // and resize.
    void resizeForm(Form*, int32_t, int32_t) override {}
    // Makes the first stacked form with the resource id active; nothing when none has it.
    void selectForm(int32_t id)
    {
        Form* found = findByID(id);
        if (found == nullptr)
            return;
        // Only selectForm remembers a predecessor; addForm and setVisible leave the id alone.
        // Selecting the form that is already active stores its own id, which removeForm skips in
        // favour of the first other form.
        if (m_pActiveForm != nullptr)
            m_iPreviousFormID = idOf(m_pActiveForm);
        activate(found);
    }

    Form* getActiveForm() const { return m_pActiveForm; }
    int32_t getPreviousFormID() const { return m_iPreviousFormID; }

private:
    static int32_t idOf(const Form* form) { return static_cast<int32_t>(form->getID()); }
    Form* findByID(int32_t id) const
    {
        for (uint32_t i = 0; i < getFormCount(); ++i)
            if (idOf(getFormAtIndex(i)) == id)
                return getFormAtIndex(i);
        return nullptr;
    }
    void activate(Form* form)
    {
        // In a hidden stack only the pointer moves; showing the form now would make it visible
        // inside a hidden parent.
        if (T::isVisible())
            setVisible(form, true);
        else
            m_pActiveForm = form;
    }

    Form* m_pActiveForm = nullptr;
    // -1 means that no earlier selection is remembered.
    int32_t m_iPreviousFormID = -1;
};

} // namespace QV::KGL
