/*
 * Runs the forms of one window: stacks them, draws them into a picture, tells the window which
 * rectangles changed, and looks after selection, key focus, an overlay control and hints. Events
 * come in at sendEvent, which offers mouse and key ids to a visible overlay first, and go on to
 * onEvent, which wraps the base routing with key focus, window events and hint timing. Changes to
 * forms end in doLayout; drawing ends in onDrawImpl, mostly once per frame tick. A raised
 * m_iRedrawGuard refuses drawing, and remembered key focus pointers are checked with isLive before
 * use, since handlers may remove controls.
 */
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Forms/CounterScope.h"

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "uia/src/DragDropManager.h"
#include "uia/src/WindowBase.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL
{

// Counted in frame ticks: with 12, the hint is due on the twelfth tick after the last move that
// found a text.
int32_t FormManager::s_iHintShowTimeoutReset = 12;
// Also in ticks. The count reaches 0 on the twelfth tick, and the thirteenth asks for the text
// again.
int32_t FormManager::s_iHintUpdateTimeoutReset = 12;
// Added to the mouse point: with the mouse at (100, 50) the hint point is (110, 40).
QV::GP::Point FormManager::s_ptHintCtrlOfs(10, -10);

namespace
{

// Puts a picture's origin and clip rectangle back, also when an exception passes.
class PictureStateScope
{
public:
    explicit PictureStateScope(QV::UIA::Picture& picture)
        : m_picture(picture), m_origin(picture.getOrigin()), m_bClipping(picture.isClipping()),
          m_clip(picture.getClipRect())
    {
    }
    ~PictureStateScope()
    {
        // The origin goes back before the clip, because the saved clip was read under that origin
        // and is relative to it.
        m_picture.resetClipRect();
        m_picture.setOrigin(m_origin);
        if (m_bClipping)
            m_picture.setClipRect(m_clip);
    }
    PictureStateScope(const PictureStateScope&) = delete;
    PictureStateScope& operator=(const PictureStateScope&) = delete;

private:
    QV::UIA::Picture& m_picture;
    QV::GP::Point m_origin;
    bool m_bClipping;
    QV::GP::Rect m_clip;
};

// Whether the control is on the form or on a form nested in one of its controls (a sub form,
// the forms of a container control) at any depth.
bool formManagerFormHolds(const Form& form, const Control* control)
{
    // Only addresses are compared and the wanted control is not dereferenced, so the pointer may
    // belong to a control that is already gone.
    for (Control* c : form.getControls())
    {
        if (c == control)
            return true;
        if (auto* sub = dynamic_cast<SubFormControl*>(c); sub != nullptr && sub->getEmbeddedForm() != nullptr &&
                                                          formManagerFormHolds(*sub->getEmbeddedForm(), control))
            return true;
        if (const FormContainer* container = c->castToFormContainer())
            for (uint32_t i = 0; i < container->getFormCount(); ++i)
            {
                const Form* inner = container->getFormAtIndex(i);
                if (inner != nullptr && formManagerFormHolds(*inner, control))
                    return true;
            }
    }
    return false;
}

} // namespace

FormManager::FormManager() : m_pDrawPicture(std::make_unique<QV::UIA::Picture>())
{
    // Hidden until showOverlayControl. Without a background of its own, it lets the forms show
    // around the overlay control.
    m_overlayForm.setVisible(false);
    m_overlayForm.setBackgroundDrawMode(eDrawModeNone);
    m_overlayForm.setORBMode(Form::eORBNone);
}

FormManager::~FormManager()
{
    m_pDrawPicture.reset();
    // The overlay control belongs to its owner, never to the overlay form.
    if (m_overlayForm.getControl(m_uOverlayControlID) != nullptr)
        m_overlayForm.detachControl(m_uOverlayControlID);
    m_overlayForm.setFormContainer(nullptr);
    // The forms go (when owned) before the embedded overlay form and the pointers into them.
    FormContainer::resetForms();
}

QV::UIA::WindowBase* FormManager::getWindowBase() const
{
    return m_pManagerContainer != nullptr ? m_pManagerContainer->getWindowBase() : nullptr;
}

QV::UIA::Picture& FormManager::getDrawPicture()
{
    // A layout may have left the new size pending; without this step the caller would draw into a
    // picture of the old size.
    applyPictureSize();
    return *m_pDrawPicture;
}

void FormManager::applyPictureSize()
{
    if (!m_bPictureSizeDue)
        return;
    m_bPictureSizeDue = false;
    const QV::GP::Point size = getSize();
    // A failed resize leaves the layout going on; drawing stays inside whatever picture there is.
    m_pDrawPicture->setSize(size.x, size.y, !m_bAvoidPictureShrink);
}

bool FormManager::setAvoidPictureShrink(bool avoid, const QV::GP::Point* size)
{
    // A pending size is applied first, still under the old setting.
    applyPictureSize();
    m_bAvoidPictureShrink = avoid;
    if (avoid && size != nullptr)
    {
        const QV::GP::Point forms = getSize();
        // The given size is used only if it holds all visible forms. For forms of 300 x 200, a
        // size of 400 x 200 is taken, while 280 x 300 is passed over and true is returned.
        if (size->x >= forms.x && size->y >= forms.y)
            return m_pDrawPicture->setSize(size->x, size->y, true);
    }
    return true;
}

void FormManager::setHintsEnabled(bool enabled)
{
    m_bHintsEnabled = enabled;
    if (!enabled)
        hideHint();
}

bool FormManager::isLive(const Control* control) const
{
    if (control == nullptr)
        return false;
    // The overlay form is not in the table and has to be searched separately. Hidden forms count
    // too.
    if (formManagerFormHolds(m_overlayForm, control))
        return true;
    for (uint32_t i = 0; i < m_uFormCount; ++i)
        if (formManagerFormHolds(*m_forms[i].m_pForm, control))
            return true;
    return false;
}

// Selection and key focus.

void FormManager::clearSelection()
{
    if (m_pSelectedControl != nullptr)
    {
        SelectionEventData none;
        sendEvent(kEventSelectionBroadcast, &none);
    }
    // Key focus goes with the selection, also when no control was selected.
    resetKeyFocusControl();
    m_pSelectedControl = nullptr;
    m_pSelectedForm = nullptr;
}

void FormManager::setSelectedControl(Control* control, Form* form)
{
    // Selecting the same control again only marks it; there is no broadcast and the key focus
    // stays.
    if (control == m_pSelectedControl)
    {
        if (control != nullptr)
            control->setSelected(true);
        return;
    }
    SelectionEventData none;
    // The broadcast goes out before the new control is marked, or it would reach that control's
    // fresh selection as well.
    sendEvent(kEventSelectionBroadcast, &none);
    resetKeyFocusControl();
    if (QV::UIA::WindowBase* window = getWindowBase())
        window->setKeyFocus();
    // Recorded before setSelected, so a notice that comes back through onControlSelected meets the
    // equal case above instead of starting another broadcast.
    m_pSelectedControl = control;
    m_pSelectedForm = form;
    if (control != nullptr)
        control->setSelected(true);
}

void FormManager::onControlSelected(Form& form, const Control& control, bool selected)
{
    if (selected)
        setSelectedControl(const_cast<Control*>(&control), &form);
    else
        clearSelection();
}

void FormManager::updateSelectedControl(const Control& control)
{
    // The selection may not stay on a hidden or disabled control; changes to other controls do not
    // touch it.
    if ((!control.isVisible() || !control.isEnabled()) && &control == m_pSelectedControl)
        clearSelection();
}

void FormManager::onControlVisibleChanged(const Control& control)
{
    updateSelectedControl(control);
}

void FormManager::onControlEnableChanged(const Control& control)
{
    updateSelectedControl(control);
}

void FormManager::onControlKeyFocusChanged(const Control& control, bool focus)
{
    QV::UIA::WindowBase* window = getWindowBase();
    if (focus)
    {
        // The pointer is borrowed and nothing clears it when the control is deleted, so its users
        // ask isLive before calling it.
        m_pKeyFocusControl = const_cast<Control*>(&control);
        if (window != nullptr)
            window->setKeyFocus();
    }
    else
    {
        m_pKeyFocusControl = nullptr;
        if (window != nullptr)
            window->releaseKeyFocus();
    }
}

void FormManager::resetKeyFocusControl()
{
    Control* control = m_pKeyFocusControl;
    if (control == nullptr)
        return;
    // Cleared before the control is told, so a handler that calls back here finds nothing left to
    // do.
    m_pKeyFocusControl = nullptr;
    if (isLive(control))
        control->onReleaseKeyFocus();
}

// Capture, cursor and coordinates.

bool FormManager::setMouseCapture(Form& form)
{
    // The window is asked only when the capture changes hands. On a change from one form to
    // another, the base first calls releaseMouseCapture below, so the window lets go and captures
    // anew.
    if (!FormContainer::setMouseCapture(form))
        return false;
    if (QV::UIA::WindowBase* window = getWindowBase())
        window->setMouseCapture();
    return true;
}

bool FormManager::releaseMouseCapture()
{
    if (!FormContainer::releaseMouseCapture())
        return false;
    if (QV::UIA::WindowBase* window = getWindowBase())
        window->releaseMouseCapture();
    return true;
}

void FormManager::setCursor(Form& form, QV::UIA::HCursor cursor)
{
    FormContainer::setCursor(form, cursor);
    if (QV::UIA::WindowBase* window = getWindowBase())
        window->setCursor(cursor);
}

void FormManager::resetCursor()
{
    FormContainer::resetCursor();
    QV::UIA::WindowBase* window = getWindowBase();
    if (window != nullptr && !window->isNull())
        window->resetCursor();
}

void FormManager::translatePointFormToWindow(const Form& form, QV::GP::Point& point)
{
    // The manager's own coordinates are the window's, so the container step is all that is needed.
    translatePointFormToContainer(form, point);
}

void FormManager::translateRectFormToWindow(const Form& form, QV::GP::Rect& rect)
{
    translateRectFormToContainer(form, rect);
}

void FormManager::translatePointFormToScreen(const Form& form, QV::GP::Point& point)
{
    translatePointFormToContainer(form, point);
    if (QV::UIA::WindowBase* window = getWindowBase())
        window->toScreen(point);
}

void FormManager::translateRectFormToScreen(const Form& form, QV::GP::Rect& rect)
{
    translateRectFormToContainer(form, rect);
    if (QV::UIA::WindowBase* window = getWindowBase())
        window->toScreen(rect);
}

// Overlay.

bool FormManager::showOverlayControl(Control& control)
{
    // One ID is remembered, so the previous control has to be detached before another is shown.
    hideOverlayControl();
    if (m_pManagerContainer != nullptr)
        m_overlayForm.setResourceManager(m_pManagerContainer->getResourceManager());
    m_overlayForm.setFormContainer(this);
    if (!m_overlayForm.isInitialized())
        m_overlayForm.init();
    // Covers the area of all visible forms, so the control can lie over any of them. The overlay
    // form sits at the origin, which makes its coordinates the window's.
    m_overlayForm.resize(getSize());
    m_overlayForm.setVisible(true);
    m_overlayForm.addControl(&control);
    m_uOverlayControlID = control.getID();
    return true;
}

bool FormManager::hideOverlayControl()
{
    // Visibility doubles as the sign that a control is attached, so calling this with nothing
    // shown does nothing.
    if (m_overlayForm.isVisible())
    {
        m_overlayForm.detachControl(m_uOverlayControlID);
        m_overlayForm.setVisible(false);
    }
    return true;
}

// Layout.

void FormManager::doLayout(Form* form)
{
    // Resizing the window or a form inside a layout can lead back here; the nested call is
    // dropped.
    if (m_bInLayout)
        return;
    m_bInLayout = true;
    {
        // Read before this method raises the guard itself. Under a caller's guard, as in the
        // notice inside setVisible, more changes may follow, so the picture is only marked as due
        // and resized by a later layout or by getDrawPicture.
        const bool callerGuard = m_iRedrawGuard > 0;
        CounterScope guard(m_iRedrawGuard);
        FormContainer::doLayout(form);
        // A hidden form may not keep the selection.
        if (form != nullptr && form == m_pSelectedForm && !form->isVisible())
            clearSelection();
        m_bPictureSizeDue = true;
        if (!callerGuard)
            applyPictureSize();
    }
    QV::UIA::WindowBase* window = getWindowBase();
    if (window != nullptr && !window->isNull())
    {
        if (m_bAutoSizeWindow)
        {
            // Lowered for the duration of setSize, so the resize event that comes back does not
            // resize the forms in turn.
            m_bAutoSizeWindow = false;
            const QV::GP::Point size = getSize();
            if (!(window->getSize(true) == size))
            {
                // Draws before the window changes size, so the picture already has the new
                // content. The guard scope above has to be closed by then, or onDrawImpl would
                // refuse.
                onInvalidate(false);
                window->setSize(size, true);
            }
            m_bAutoSizeWindow = true;
        }
        else
        {
            window->invalidate();
        }
    }
    m_bInLayout = false;
}

void FormManager::onLayout(Form* form)
{
    int32_t y = 0;
    bool moving = form == nullptr;
    for (uint32_t i = 0; i < m_uFormCount; ++i)
    {
        Form* current = m_forms[i].m_pForm;
        if (!current->isVisible())
            continue;
        if (current == form)
            moving = true;
        if (moving)
        {
            // The forms above the changed one keep their place. With visible forms of heights 30,
            // 50 and 20 and the second one changed, the second goes to y 30 and the third to y 80.
            setFormPosition(current, QV::GP::Point(0, y));
            current->invalidate(0);
        }
        y += current->getVisibleSize().y;
    }
}

void FormManager::onWindowSizeChanged(QV::GP::Point size, bool)
{
    // Only a single form follows the window; with several, the window's size is not shared out
    // among them.
    if (m_uFormCount != 1)
        return;
    Form* form = m_forms[0].m_pForm;
    if (form->isResizable() && !(form->getVisibleSize() == size))
        resizeForm(form, size.x, size.y);
}

// Drawing.

bool FormManager::onDraw(QV::UIA::Picture& picture, bool onlyInvalid)
{
    return onDrawImpl({&picture, getWindowBase()}, onlyInvalid);
}

bool FormManager::onInvalidate(bool onlyInvalid)
{
    return onDrawImpl({&getDrawPicture(), getWindowBase()}, onlyInvalid);
}

bool FormManager::onDrawImpl(const tDrawRgn& target, bool onlyInvalid)
{
    // Refused during a layout, a guarded change or another draw. The invalid regions have not been
    // asked for yet, so they stay pending for the next call.
    if (m_iRedrawGuard > 0 || target.m_pPicture == nullptr)
        return false;
    CounterScope guard(m_iRedrawGuard);
    QV::UIA::Picture& picture = *target.m_pPicture;
    QV::UIA::WindowBase* window = target.m_pWindow;
    // A minimised or empty window has nothing to draw into; the invalid regions wait.
    const bool hasPixels = picture.getWidth() > 0 && picture.getHeight() > 0;

    QV::GP::Region overlayRegion;
    m_overlayForm.getInvalidRegion(overlayRegion, 0);
    QV::GP::Region windowRegion;
    overlayRegion.copyTo(windowRegion);

    for (uint32_t i = 0; i < m_uFormCount; ++i)
    {
        Form* form = m_forms[i].m_pForm;
        if (!form->isVisible())
            continue;
        if (form->getORBMode() == Form::eORBCached)
            form->recalcOptData();
        QV::GP::Point offset;
        translatePointFormToContainer(*form, offset);
        // The form's rectangle in its own coordinates, since formRegion is kept in those until it
        // is moved below.
        const QV::GP::Rect slot(0, 0, m_forms[i].m_rect.width(), m_forms[i].m_rect.height());

        QV::GP::Region formRegion;
        if (onlyInvalid)
        {
            form->getInvalidRegion(formRegion, 0);
            if (!overlayRegion.isEmpty())
            {
                QV::GP::Region under;
                overlayRegion.copyTo(under);
                // What changed in the overlay must also be redrawn beneath it. For a form at (0,
                // 40), the overlay rectangle (10, 50, 60, 70) becomes (10, 10, 60, 30) and is then
                // cut to the form.
                under.moveBy(-offset.x, -offset.y);
                QV::GP::Region::add(formRegion, formRegion, under);
                QV::GP::Region::intersect(formRegion, formRegion, QV::GP::Region(slot));
            }
            if (formRegion.isEmpty())
                continue;
            // Too many small rectangles are replaced by their bounds: more pixels are painted, in
            // fewer pieces.
            if (static_cast<uint32_t>(formRegion.getItemCount()) > m_uMaxDrawRects)
            {
                QV::GP::Region bounds(formRegion.getBounds());
                formRegion.expropriate(bounds);
            }
        }
        else
        {
            // The whole form is drawn below, so what was pending would only be drawn twice.
            form->resetInvalidRegion();
            if (slot.isEmpty())
                continue;
            QV::GP::Region whole(slot);
            formRegion.expropriate(whole);
        }
        if (!hasPixels)
            continue;
        {
            PictureStateScope state(picture);
            const QV::GP::Point origin = picture.getOrigin();
            // The form draws from its own (0, 0); the scope puts the origin back before the next
            // form adds its offset.
            picture.setOrigin(QV::GP::Point(origin.x + offset.x, origin.y + offset.y));
            form->onDraw(picture, formRegion);
        }
        // Back to window coordinates, for the window's invalid rectangles and for the region the
        // overlay repaints.
        formRegion.moveBy(offset.x, offset.y);
        if (window != nullptr)
            formRegion.forEachRect([&](const QV::GP::Rect& r) { window->invalidateRect(r); });
        QV::GP::Region::add(windowRegion, windowRegion, formRegion);
    }
    // Comes last and covers all that was redrawn, even if the overlay itself did not change,
    // because the forms have just painted over it.
    if (hasPixels && m_overlayForm.isVisible() && !windowRegion.isEmpty())
    {
        m_overlayForm.onDraw(picture, windowRegion);
        if (window != nullptr)
            windowRegion.forEachRect([&](const QV::GP::Rect& r) { window->invalidateRect(r); });
    }
    return true;
}

// Hints.

std::string FormManager::queryHint()
{
    HintRequestEventData query;
    query.m_iX = m_mousePoint.x;
    query.m_iY = m_mousePoint.y;
    // The base routes this to the form under the mouse; if nobody handles it, there is no hint
    // text.
    if (!sendEvent(kEventHintRequest, &query))
        return std::string();
    return query.m_strText;
}

void FormManager::stopHint()
{
    hideHint();
    // Both counters rest at -1, since onFrameTimer acts on values above 0 and, for the update
    // counter, on 0 itself.
    m_iHintShowCountdown = -1;
    m_iHintUpdateCountdown = -1;
}

void FormManager::onFrameTimer(QV::UIA::EventData* data)
{
    if (m_iFrameTimerGuard > 0)
        return;
    // The overlay form is outside the table, so the base's broadcast does not reach it.
    if (m_overlayForm.isVisible())
        m_overlayForm.sendEvent(2, data);
    FormContainer::onFrameTimer(data);
    if (m_bHintsEnabled)
    {
        if (m_iHintShowCountdown > 0)
        {
            --m_iHintShowCountdown;
            if (m_iHintShowCountdown == 0)
            {
                // An overlay that is not a hint, such as a menu, must not be replaced by one.
                if (m_overlayForm.isVisible() && !isHintVisible())
                {
                    m_iHintShowCountdown = -1;
                    m_iHintUpdateCountdown = -1;
                }
                else
                {
                    // Asked again when the hint is due, since the text may have changed during the
                    // wait.
                    const std::string text = queryHint();
                    if (!text.empty())
                        showHint(m_hintPoint, text, true);
                    else
                    {
                        m_iHintShowCountdown = -1;
                        m_iHintUpdateCountdown = -1;
                    }
                }
            }
        }
        else if (m_iHintUpdateCountdown > 0)
        {
            --m_iHintUpdateCountdown;
        }
        else if (m_iHintUpdateCountdown == 0)
        {
            const std::string text = queryHint();
            if (!text.empty())
            {
                showHint(m_hintPoint, text, false);
                m_iHintUpdateCountdown = s_iHintUpdateTimeoutReset;
            }
            else
            {
                stopHint();
            }
        }
    }
    // One draw after all handlers gathers what they invalidated during the tick. The raised guard
    // drops ticks that arrive while it runs.
    if (m_iFrameTimerGuard <= 0)
    {
        CounterScope guard(m_iFrameTimerGuard);
        onInvalidate(true);
    }
}

// Events.

bool FormManager::sendEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (m_overlayForm.isVisible())
    {
        // Mouse and key events go to the overlay first and end there if handled.
        if (id >= 1000 && id <= 1199 && m_overlayForm.sendEvent(id, data))
            return true;
        // Both sides are told: the overlay here, then the forms through onEvent.
        if (id == QV::UIA::kEventWindowCaptureCancelled)
            m_overlayForm.sendEvent(kEventCaptureLost, nullptr);
    }
    return onEvent(id, data);
}

bool FormManager::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    const bool isKey = id >= 1100 && id <= 1199;
    // The focused control sees keys before the forms; what it leaves unhandled takes the usual
    // route. A control that is gone is forgotten instead of called.
    if (isKey && m_pKeyFocusControl != nullptr)
    {
        if (!isLive(m_pKeyFocusControl))
            m_pKeyFocusControl = nullptr;
        else if (m_pKeyFocusControl->sendEvent(id, data))
            return true;
    }
    if (id >= 1000000 && id <= 1000999)
    {
        QV::UIA::WindowBase* window = getWindowBase();
        switch (id)
        {
        case QV::UIA::kEventWindowCaptureCancelled:
            FormContainer::onEvent(kEventCaptureLost, nullptr);
            return true;
        case QV::UIA::kEventWindowClosed:
            // A drag that runs when the window goes ends like one whose capture was taken away.
            FormContainer::onEvent(kEventCaptureLost, nullptr);
            break;
        case QV::UIA::kEventWindowMouseExited:
            // The pointer is over another window now: what lay under its last point here, which the
            // move that came with the leave asked for, shows no hint.
            if (m_bHintsEnabled)
                stopHint();
            break;
        case QV::UIA::kEventWindowFocusLost:
            if (Control* control = m_pKeyFocusControl)
            {
                // The handler may remove the control, which is why resetKeyFocusControl checks it
                // once more.
                if (isLive(control))
                    control->sendEvent(kEventReleaseKeyFocus, nullptr);
                resetKeyFocusControl();
            }
            return true;
        case QV::UIA::kEventWindowSizeLimits:
        {
            auto* limits = static_cast<QV::UIA::SizeLimitsEventData*>(data);
            // Limits make sense here for a single resizable form only; otherwise the event counts
            // as unanswered.
            if (limits == nullptr || m_uFormCount != 1 || !m_forms[0].m_pForm->isResizable())
                return false;
            limits->m_uFlags |= QV::UIA::SizeLimitsEventData::eMinimumValid;
            limits->m_iMinWidth = m_forms[0].m_pForm->getMinimumSize().x;
            limits->m_iMinHeight = m_forms[0].m_pForm->getMinimumSize().y;
            return true;
        }
        case QV::UIA::kEventWindowIdealSize:
        {
            auto* ideal = static_cast<QV::UIA::IdealSizeEventData*>(data);
            if (ideal == nullptr || m_uFormCount != 1 || !m_forms[0].m_pForm->isResizable())
                return false;
            ideal->m_iWidth = m_forms[0].m_pForm->getOptimalSize().x;
            ideal->m_iHeight = m_forms[0].m_pForm->getOptimalSize().y;
            return true;
        }
        case QV::UIA::kEventWindowCreated:
        case QV::UIA::kEventWindowResized:
            if (m_bAutoSizeWindow && window != nullptr)
            {
                QV::GP::Point size = window->getSize(true);
                // A size of 0 x 0 is raised to 1 x 1, so the form is not resized to nothing.
                size.x = std::max(size.x, 1);
                size.y = std::max(size.y, 1);
                if (!(size == getSize()))
                {
                    // With the flag down, the layout that follows only invalidates the window
                    // instead of setting its size back.
                    m_bAutoSizeWindow = false;
                    onWindowSizeChanged(size, id == QV::UIA::kEventWindowCreated);
                    onInvalidate(false);
                    m_bAutoSizeWindow = true;
                }
            }
            break;
        default:
            break;
        }
        // Events that left the switch with break go on to a single form; its answer is ignored.
        if (m_uFormCount == 1)
            m_forms[0].m_pForm->sendEvent(id, data);
        return false;
    }
    if (m_bHintsEnabled && id == QV::UIA::kEventMouseButton)
        stopHint();
    // The wheel goes to the overlay control wherever the pointer is, before the forms can scroll.
    if (m_overlayForm.isVisible() && id == QV::UIA::kEventMouseWheel)
        if (Control* overlay = m_overlayForm.getControl(m_uOverlayControlID))
            if (overlay->sendEvent(id, data))
                return true;
    // A menu shown over the window without the mouse (a knob's resolution menu, left in one jump
    // of the pointer) still hears a press anywhere outside it: it closes, and the press goes on
    // to what lies there, as a press outside a menu does on the desktop.
    if (m_overlayForm.isVisible() && id == QV::UIA::kEventMouseButton && data != nullptr)
        if (Control* overlay = m_overlayForm.getControl(m_uOverlayControlID); overlay != nullptr && !overlay->hasMouseCapture())
        {
            const auto* button = static_cast<const QV::UIA::MouseButtonEventData*>(data);
            const QV::GP::Rect& r = overlay->getRect();
            // Edges count as in rectHolds: for a rectangle from x 10 to 60, x 59 is inside and x
            // 60 outside.
            const bool outside = button->m_iX < r.left() || button->m_iX >= r.right() || button->m_iY < r.top() ||
                                 button->m_iY >= r.bottom();
            if (button->m_uAction != QV::UIA::kMouseRelease && outside && overlay->sendEvent(id, data))
                return true;
        }

    const bool handled = FormContainer::onEvent(id, data);

    // A press that nothing handled takes the key focus away; a release does not, and neither does
    // a handled press.
    if (!handled && id == QV::UIA::kEventMouseButton && m_pKeyFocusControl != nullptr)
    {
        const auto* button = static_cast<const QV::UIA::MouseButtonEventData*>(data);
        if (button != nullptr && button->m_uAction != QV::UIA::kMouseRelease)
        {
            if (isLive(m_pKeyFocusControl))
                m_pKeyFocusControl->sendEvent(kEventReleaseKeyFocus, nullptr);
            resetKeyFocusControl();
        }
    }
    if (m_bHintsEnabled && id == QV::UIA::kEventMouseMove && !handled)
    {
        const auto* move = static_cast<const QV::UIA::MouseEventData*>(data);
        if (move != nullptr)
            m_mousePoint = QV::GP::Point(move->m_iX, move->m_iY);
        // No hint is looked up during a drag; the empty text leads to stopHint below.
        const std::string text = QV::UIA::DragDropManager::s_bInProgress ? std::string() : queryHint();
        if (!text.empty())
        {
            m_hintPoint =
                QV::GP::Point(m_mousePoint.x + s_ptHintCtrlOfs.x, m_mousePoint.y + s_ptHintCtrlOfs.y);
            // Restarted by each unhandled move that finds a text, so the hint waits until the
            // mouse rests.
            m_iHintShowCountdown = s_iHintShowTimeoutReset;
            m_iHintUpdateCountdown = s_iHintUpdateTimeoutReset;
        }
        else
        {
            stopHint();
        }
    }
    return handled;
}

} // namespace QV::KGL
