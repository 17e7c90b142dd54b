/*
 * Keeps a list of owned controls sorted by layer, bottom first, and passes events down it from the
 * top. A form is built by create, which reads the record and then runs init; init introduces the
 * controls and is run again whenever the background changes. Four pointers name the controls that
 * hold the capture, the hover, the hover candidate and the cursor, and they must be cleared before
 * a control leaves the list. Handlers may add or remove controls while they are called, so loops
 * walk a copy of the list or watch the list generation. Capture, cursor, selection and coordinates
 * go on to the container, if there is one.
 */
#include "kgl/src/Forms/Form_KGL.h"

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "uia/src/DragDropData.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL
{

Form::eORBMode Form::s_eDefaultORBMode = Form::eORBNone;

std::vector<Form::FormClassEntry>& Form::registry()
{
    // A static inside the function is built on first use, so classes can be registered during the
    // start-up of other source files, whatever order they run in.
    static std::vector<FormClassEntry> s_collFormClasses;
    return s_collFormClasses;
}

void Form::addFormClass(const char* name, Factory factory)
{
    registry().push_back({name != nullptr ? name : "", factory});
}

Form* Form::createObject(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The first entry of a name wins; a later one registered under the same name is not reached.
    for (const FormClassEntry& entry : registry())
        if (entry.m_strName == name)
            return entry.m_factory();
    return nullptr;
}

void Form::unregisterAllFormClasses()
{
    registry().clear();
}

Form::Form()
{
    // The mode is set on the item directly, because setBackgroundDrawMode would run init on a form
    // that is still being constructed.
    m_background.setDrawMode(eDrawModeColor);
}

Form::~Form()
{
    // Cleared first, so that the deselections in deInit and the calls made by dying controls end
    // at this form and do not reach the container.
    m_pFormContainer = nullptr;
    deInit();
    while (!m_controls.empty())
    {
        Control* control = m_controls.back();
        // The control leaves the list before it is told and deleted, so a search made from its
        // onDestroy no longer finds it.
        m_controls.pop_back();
        control->onDestroy();
        delete control;
    }
}

PictureManager* Form::getPictureManager() const
{
    return m_pResourceManager != nullptr ? m_pResourceManager->getPictureManager() : nullptr;
}

FontManager* Form::getFontManager() const
{
    return m_pResourceManager != nullptr ? m_pResourceManager->getFontManager() : nullptr;
}

bool Form::create(uint32_t resourceID)
{
    // The id stays kNoID until the record has been read, so a failed create leaves an empty form
    // without an id. The old controls go even when there is no resource manager to load from.
    m_uFormID = kNoID;
    removeAllControls();
    deInit();
    if (m_pResourceManager == nullptr)
        return false;
    std::unique_ptr<QV::GP::Stream> stream =
        m_pResourceManager->getResource(resourceID, m_pResourceManager->getFormType());
    if (stream == nullptr)
        return false;
    if (!read(*stream))
    {
        // A damaged record builds nothing: no half-built form is reported as made.
        removeAllControls();
        deInit();
        return false;
    }
    m_uFormID = resourceID;
    init();
    return true;
}

void Form::init()
{
    // init runs again on each background change, but the controls are introduced only on the first
    // run after construction or deInit.
    const bool wasInitialized = m_bInitialized;
    m_background.init(getPictureManager(), m_bSkinBypass);
    switch (m_background.getDrawMode())
    {
    case eDrawModeNone:
        m_bTransparent = true;
        break;
    case eDrawModeColor:
        // The top byte is the alpha: 0xFF202020 is opaque, while 0x80202020 lets what lies behind
        // the form show through.
        m_bTransparent = (m_background.getColor() >> 24) != 0xFF;
        break;
    case eDrawModePicture:
    case eDrawModeStretched:
        m_bTransparent = m_background.getPicture() != nullptr && m_background.getPicture()->hasAlphaChannel();
        break;
    default:
        m_bTransparent = false;
        break;
    }
    // The background may change the size here, for which reason the minimum and optimal size of a
    // fixed form are taken only afterwards.
    QV::GP::Rect rect(0, 0, m_size.x, m_size.y);
    m_background.adjustSize(rect);
    m_size = QV::GP::Point(rect.width(), rect.height());
    if (!m_bResizable)
    {
        m_optimalSize = m_size;
        m_minimumSize = m_size;
    }
    if (m_pFormContainer != nullptr)
        m_pFormContainer->onFormChanged(*this);
    // Set before the controls are introduced, since addControl calls onInit only on an initialized
    // form. A control added from within another's onInit is not in the copied list and would
    // otherwise be missed.
    m_bInitialized = true;
    if (!wasInitialized)
    {
        // A control may add or remove controls as it is introduced (a list adds its in-place
        // editor): those it adds are introduced by addControl, those it removes are passed over,
        // and every other control of the list as it stood is introduced once.
        const std::vector<Control*> controls = m_controls;
        for (Control* control : controls)
            if (controlIsIn(control))
                control->onInit(this);
    }
    setOptDataDirty();
}

void Form::deInit()
{
    // The controls stay in the list; only what points at them is dropped. Clearing the initialized
    // flag at the end lets the next init introduce them again.
    m_pMouseCapture = nullptr;
    m_pMouseOver = nullptr;
    m_pMouseOverCandidate = nullptr;
    m_pCursorControl = nullptr;
    // Deselecting calls out to the container, which may change the list, so a copy is walked and
    // each control is looked up before it is touched.
    for (Control* control : std::vector<Control*>(m_controls))
        if (controlIsIn(control) && control->isSelected())
            onControlSelected(*control, false);
    m_background.deInit(getPictureManager());
    m_bInitialized = false;
}

// Gives the size of the list when the control is not in it; callers must test for that before they
// use the index.
size_t Form::indexOf(const Control* control) const
{
    return static_cast<size_t>(std::find(m_controls.begin(), m_controls.end(), control) - m_controls.begin());
}

void Form::insertByLayer(Control* control)
{
    // The place is in front of the first control of a higher layer, so a new control lands on top
    // of its own layer. With layers 0, 0, 5 a control of layer 0 goes to index 2. Drawing order,
    // hit tests and frontControl rely on this sorting.
    auto it = std::find_if(m_controls.begin(), m_controls.end(),
                           [&](const Control* c) { return c->getFormLayer() > control->getFormLayer(); });
    m_controls.insert(it, control);
    ++m_uListGeneration;
}

// The form takes ownership. A control joins enabled and visible, whatever state it came with, and
// is introduced at once on an initialized form or otherwise by the first init.
void Form::addControl(Control* control)
{
    if (control == nullptr)
        return;
    control->setEnable(true);
    control->setVisible(true);
    insertByLayer(control);
    if (m_bInitialized)
        control->onInit(this);
    control->invalidate(0);
    setOptDataDirty();
}

Control* Form::getControl(uint32_t id) const
{
    // The search starts at the top, so of several controls with the same id the topmost answers.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if ((*it)->getID() == id)
            return *it;
    return nullptr;
}

// An unknown id leaves the rectangle as the caller set it.
void Form::getControlPosition(uint32_t id, QV::GP::Rect& rect) const
{
    if (const Control* control = getControl(id))
        rect = control->getRect();
}

void Form::setControlPosition(uint32_t id, const QV::GP::Rect& rect)
{
    if (Control* control = getControl(id))
    {
        control->setPosition(rect);
        setOptDataDirty();
    }
}

bool Form::getControlEnable(uint32_t id) const
{
    const Control* control = getControl(id);
    return control != nullptr && control->isEnabled();
}

bool Form::getControlVisible(uint32_t id) const
{
    const Control* control = getControl(id);
    return control != nullptr && control->isVisible();
}

void Form::setControlEnable(uint32_t id, bool enabled)
{
    Control* control = getControl(id);
    if (control != nullptr && control->isEnabled() != enabled)
        control->setEnable(enabled);
}

void Form::setControlVisible(uint32_t id, bool visible)
{
    if (Control* control = getControl(id))
    {
        control->setVisible(visible);
        control->invalidate(0);
        setOptDataDirty();
    }
}

void Form::invalidateControl(uint32_t id)
{
    if (Control* control = getControl(id))
        control->invalidate(0);
}

void Form::setAllControlsEnable(bool enabled)
{
    // A change of the enabled state is reported outward and may remove controls, hence the copy
    // and the lookup before each call.
    for (Control* control : std::vector<Control*>(m_controls))
        if (controlIsIn(control) && control->isEnabled() != enabled)
            control->setEnable(enabled);
}

void Form::moveAllControlsBy(QV::GP::Point offset, bool)
{
    if (offset.x == 0 && offset.y == 0)
        return;
    for (Control* control : std::vector<Control*>(m_controls))
    {
        const QV::GP::Rect r = control->getRect();
        control->setPosition(QV::GP::Rect(r.left() + offset.x, r.top() + offset.y, r.right() + offset.x,
                                          r.bottom() + offset.y));
    }
    setOptDataDirty();
}

// Cuts every tie between the form and the control, then returns it without deleting it:
// detachControl hands it to the caller, and removeControl deletes it. Of several controls with the
// same id the lowest in the list is taken.
Control* Form::takeOut(uint32_t id)
{
    auto it = std::find_if(m_controls.begin(), m_controls.end(),
                           [&](const Control* c) { return c->getID() == id; });
    if (it == m_controls.end())
        return nullptr;
    Control* control = *it;
    if (m_pMouseOver == control)
        m_pMouseOver = nullptr;
    if (m_pMouseOverCandidate == control)
        m_pMouseOverCandidate = nullptr;
    if (m_pMouseCapture == control)
    {
        // The pointer is cleared before the container is told, so a call back into this form finds
        // no capture left.
        m_pMouseCapture = nullptr;
        if (m_pFormContainer != nullptr)
            m_pFormContainer->releaseMouseCapture();
    }
    if (m_pCursorControl == control)
        resetCursor();
    if (control->isSelected())
        onControlSelected(*control, false);
    // The rectangle is taken before onDestroy, as the area must still be redrawn once the control
    // is gone.
    const QV::GP::Rect rect = control->getRect();
    control->onDestroy();
    // The position is looked up again because the callbacks above may have changed the list, which
    // makes the first iterator invalid.
    m_controls.erase(std::find(m_controls.begin(), m_controls.end(), control));
    ++m_uListGeneration;
    invalidateRect(rect);
    setOptDataDirty();
    return control;
}

Control* Form::detachControl(uint32_t id)
{
    return takeOut(id);
}

void Form::removeControl(uint32_t id)
{
    // For an unknown id takeOut gives null, and deleting null does nothing.
    delete takeOut(id);
}

void Form::removeAllControls()
{
    invalidate(0);
    m_pMouseCapture = nullptr;
    m_pMouseOver = nullptr;
    m_pMouseOverCandidate = nullptr;
    m_pCursorControl = nullptr;
    // The loop asks for the last control afresh each time, so controls added by a callback are
    // removed as well. Each one is out of the list before it is deselected and destroyed.
    while (!m_controls.empty())
    {
        Control* control = m_controls.back();
        m_controls.pop_back();
        ++m_uListGeneration;
        if (control->isSelected())
            onControlSelected(*control, false);
        control->onDestroy();
        delete control;
    }
    setOptDataDirty();
}

// Raises a control to the top of its own layer, never above a higher one.
void Form::frontControl(Control* control)
{
    const size_t index = indexOf(control);
    if (index == m_controls.size())
        return;
    size_t last = index;
    while (last + 1 < m_controls.size() && m_controls[last + 1]->getFormLayer() == control->getFormLayer())
        ++last;
    if (last == index)
        return;
    m_controls.erase(m_controls.begin() + static_cast<long>(index));
    // The erase has moved the controls above down by one, so the old index of the last one is now
    // the place just after it. With layers 0, 0, 0, 5 and the control at index 0, last is 2: it
    // lands above its two equals and below layer 5.
    m_controls.insert(m_controls.begin() + static_cast<long>(last), control);
    ++m_uListGeneration;
    control->invalidate(0);
}

void Form::onControlLayerChanged(const Control& control)
{
    const size_t index = indexOf(&control);
    if (index == m_controls.size())
        return;
    // The list supplies the non-const pointer for the const reference. The control is taken out
    // first and inserted by its new layer, on top of its equals there; insertByLayer also raises
    // the list generation.
    Control* moving = m_controls[index];
    m_controls.erase(m_controls.begin() + static_cast<long>(index));
    insertByLayer(moving);
    setOptDataDirty();
}

// Lets go of a control that has just been disabled or hidden but stays in the list. Otherwise the
// capture would go on sending it mouse events, and its cursor would remain.
void Form::updateControlVars(const Control& control)
{
    if (m_pMouseCapture == &control)
    {
        m_pMouseCapture = nullptr;
        if (m_pFormContainer != nullptr)
            m_pFormContainer->releaseMouseCapture();
    }
    if (m_pMouseOver == &control)
        m_pMouseOver = nullptr;
    if (m_pMouseOverCandidate == &control)
        m_pMouseOverCandidate = nullptr;
    if (m_pCursorControl == &control)
        resetCursor();
}

void Form::onControlEnableChanged(const Control& control)
{
    if (!control.isEnabled() || !control.isVisible())
        updateControlVars(control);
    if (m_pFormContainer != nullptr)
        m_pFormContainer->onControlEnableChanged(control);
}

void Form::onControlVisibleChanged(const Control& control)
{
    if (!control.isEnabled() || !control.isVisible())
        updateControlVars(control);
    setOptDataDirty();
    // A hidden control leaves its old area behind, which must be redrawn with what lies beneath
    // it.
    if (!control.isVisible())
        invalidateRect(control.getRect());
    if (m_pFormContainer != nullptr)
        m_pFormContainer->onControlVisibleChanged(control);
}

void Form::onControlSelected(const Control& control, bool selected)
{
    if (m_pFormContainer != nullptr)
        m_pFormContainer->onControlSelected(*this, control, selected);
}

void Form::onControlKeyFocusChanged(const Control& control, bool focus)
{
    if (m_pFormContainer != nullptr)
        m_pFormContainer->onControlKeyFocusChanged(control, focus);
}

Control* Form::pointOverControl(QV::GP::Point point, bool requireEnabled) const
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if ((*it)->isVisible() && (!requireEnabled || (*it)->isEnabled()) && pointOverControl(**it, point))
            return *it;
    return nullptr;
}

bool Form::pointOverControl(const Control& control, QV::GP::Point point)
{
    const QV::GP::Rect& r = control.getRect();
    // The right and bottom edges are outside: a control from 10 to 20 is hit at 10 and 19 but not
    // at 20, so two controls sharing an edge never both claim a point. An empty rectangle is never
    // hit.
    return !r.isEmpty() && point.x >= r.left() && point.x < r.right() && point.y >= r.top() &&
           point.y < r.bottom();
}

QV::GP::Rect Form::getControlArea() const
{
    if (m_controls.empty())
        return QV::GP::Rect();
    // The union starts with a real control and not with an empty rectangle, which would pull the
    // corner 0,0 into the area. Hidden controls count too.
    QV::GP::Rect area = m_controls.front()->getRect();
    for (const Control* control : m_controls)
    {
        const QV::GP::Rect& r = control->getRect();
        area = QV::GP::Rect(std::min(area.left(), r.left()), std::min(area.top(), r.top()),
                            std::max(area.right(), r.right()), std::max(area.bottom(), r.bottom()));
    }
    return area;
}

// Calls each control that takes part, from the top down, and survives changes of the list made by
// the call. The result is true if some control handled the event. The called control is not
// touched after its call, since it may have been deleted.
template <class Takes, class Call> bool Form::walkTopDown(Takes&& takesPart, Call&& call, bool stopAtHandled)
{
    bool handled = false;
    size_t i = m_controls.size();
    while (i > 0 && i <= m_controls.size())
    {
        Control* control = m_controls[i - 1];
        if (!takesPart(*control))
        {
            --i;
            continue;
        }
        // The control beneath is remembered before the call as the place to go on from. Take A, B,
        // C with C on top: if C removes itself, B is found at index 1, i becomes 2 and B is called
        // next.
        Control* next = i >= 2 ? m_controls[i - 2] : nullptr;
        const uint64_t generation = m_uListGeneration;
        if (call(*control))
        {
            handled = true;
            if (stopAtHandled)
                break;
        }
        if (generation == m_uListGeneration)
        {
            --i;
            continue;
        }
        if (next == nullptr)
            break;
        // The remembered pointer is only compared and not followed until it is found in the list,
        // since the call may have deleted that control. If it is gone the walk ends, and the
        // controls further down are not called.
        const size_t at = indexOf(next);
        if (at == m_controls.size())
            break;
        i = at + 1;
    }
    return handled;
}

bool Form::notifyControls(uint32_t id, QV::UIA::EventData* data, bool stopAtHandled, bool includeDisabled)
{
    return walkTopDown([&](const Control& c) { return c.isVisible() && (includeDisabled || c.isEnabled()); },
                       [&](Control& c) { return c.sendEvent(id, data); }, stopAtHandled);
}

// A control that does not handle the event lets it through to the next one beneath it at the same
// point.
bool Form::routeByPosition(uint32_t id, QV::UIA::EventData* data, QV::GP::Point point)
{
    return walkTopDown([&](const Control& c)
                       { return c.isVisible() && c.isEnabled() && pointOverControl(c, point); },
                       [&](Control& c) { return c.sendEvent(id, data); }, true);
}

bool Form::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // The timer tick goes to the registered listeners, not to the controls, and always counts as
    // handled.
    if (id == 2)
    {
        notifyTimerListeners(data);
        return true;
    }
    if (id >= 1000 && id <= 1099)
        return onMouseEvent(id, static_cast<QV::UIA::MouseEventData*>(data));
    if (id >= 1100 && id <= 1199)
        return notifyControls(id, data, true, false);
    if (id == kEventDragDropRequest)
    {
        const auto* request = static_cast<const QV::UIA::DragDropRequestEventData*>(data);
        return request != nullptr && routeByPosition(id, data, QV::GP::Point(request->m_iX, request->m_iY));
    }
    if (id == kEventDragDrop)
        return false;
    if (id == kEventCaptureLost)
    {
        if (Control* capture = m_pMouseCapture)
        {
            // The control is told while it still holds the capture. Its handler may release the
            // capture or pass it to another control, so the form drops it only if it is still with
            // the same one.
            capture->sendEvent(id, data);
            if (m_pMouseCapture == capture)
            {
                m_pMouseCapture = nullptr;
                if (m_pFormContainer != nullptr)
                    m_pFormContainer->releaseMouseCapture();
            }
        }
        return true;
    }
    if (id == kEventHintRequest)
    {
        const auto* hint = static_cast<const HintRequestEventData*>(data);
        return hint != nullptr && routeByPosition(id, data, QV::GP::Point(hint->m_iX, hint->m_iY));
    }
    // Other events go to all visible controls, disabled ones included, and do not stop at the
    // first that handles them.
    return notifyControls(id, data, false, true);
}

bool Form::onMouseEvent(uint32_t id, QV::UIA::MouseEventData* data)
{
    if (id >= QV::UIA::kEventMouseButton && id <= QV::UIA::kEventMouseWheel)
    {
        if (data == nullptr)
            return false;
        // While a control holds the capture it gets these events wherever the mouse is, and the
        // hover state stays as it was.
        if (m_pMouseCapture != nullptr)
            return m_pMouseCapture->sendEvent(id, data);
        // The candidate is a member and not a local variable, so that takeOut and
        // updateControlVars can clear it when a handler removes, disables or hides that control.
        m_pMouseOverCandidate = nullptr;
        const QV::GP::Point point(data->m_iX, data->m_iY);
        // Hidden controls take no part: what is not shown cannot be clicked.
        const bool handled = walkTopDown(
            [&](const Control& c) { return c.isEnabled() && c.isVisible() && pointOverControl(c, point); },
            [&](Control& c)
            {
                // The topmost control under the point becomes the hover candidate even if it
                // leaves the event to one beneath it.
                if (m_pMouseOverCandidate == nullptr)
                    m_pMouseOverCandidate = &c;
                return c.sendEvent(id, data);
            },
            true);
        // The hover changes only after the event itself was delivered. When the mouse goes from A
        // to B, B gets the event, then A the leave and B the enter.
        if (m_pMouseOverCandidate != m_pMouseOver)
        {
            if (Control* previous = m_pMouseOver)
            {
                previous->sendEvent(kEventMouseLeave, data);
                if (m_pCursorControl != nullptr)
                    resetCursor();
            }
            // Read again after the leave event, whose handler may have removed the candidate. The
            // same holds for the assignment below, which follows the enter event.
            if (Control* candidate = m_pMouseOverCandidate)
                candidate->sendEvent(kEventMouseEnter, data);
            m_pMouseOver = m_pMouseOverCandidate;
        }
        m_pMouseOverCandidate = nullptr;
        return handled;
    }
    if (id == kEventMouseLeave)
    {
        // The hover is cleared before the control is told, so its handler already sees the form
        // without one.
        Control* over = m_pMouseOver;
        m_pMouseOver = nullptr;
        m_pMouseOverCandidate = nullptr;
        if (over != nullptr)
            over->sendEvent(kEventMouseLeave, data);
        if (m_pCursorControl != nullptr)
            resetCursor();
    }
    return false;
}

void Form::addTimerListener(QV::UIA::EventTarget* target, uint32_t timerID, uint32_t period)
{
    // The countdown starts at the full period and the listener is called on the tick that finds it
    // at 0. A period of 3 counts down on three ticks and calls on the fourth; a period of 0 calls
    // on each tick. A pair added twice gives two records.
    m_timerListeners.push_back({target, timerID, period, period});
}

// Removes one record per call, the first that matches, so a pair added twice must be removed
// twice.
void Form::removeTimerListener(QV::UIA::EventTarget* target, uint32_t timerID)
{
    auto it = std::find_if(m_timerListeners.begin(), m_timerListeners.end(),
                           [&](const TimerListener& t)
                           { return t.m_pTarget == target && t.m_uTimerID == timerID; });
    if (it != m_timerListeners.end())
        m_timerListeners.erase(it);
}

void Form::notifyTimerListeners(QV::UIA::EventData* data)
{
    // Targets may remove records (theirs or others) while they are called: each record of the
    // tick's start is looked up again before it is touched.
    std::vector<std::pair<QV::UIA::EventTarget*, uint32_t>> records;
    records.reserve(m_timerListeners.size());
    for (const TimerListener& t : m_timerListeners)
        records.emplace_back(t.m_pTarget, t.m_uTimerID);
    for (size_t n = 0; n < records.size(); ++n)
    {
        // The n-th record of a (target, id) pair that occurs several times is its n-th occurrence.
        size_t occurrence = 0;
        // For records (A,1), (B,1), (A,1) the third has occurrence 1, so the search below passes
        // over the first match and takes the second. Without this the first record would be
        // counted down twice and the second never.
        for (size_t k = 0; k < n; ++k)
            occurrence += records[k] == records[n] ? 1 : 0;
        TimerListener* record = nullptr;
        for (TimerListener& t : m_timerListeners)
            if (t.m_pTarget == records[n].first && t.m_uTimerID == records[n].second && occurrence-- == 0)
            {
                record = &t;
                break;
            }
        if (record == nullptr)
            continue;
        if (record->m_uCountdown > 0)
        {
            --record->m_uCountdown;
            continue;
        }
        // The countdown is reset before the call, because the handler may add or remove listeners
        // and so leave this pointer dangling. The target comes from the copied list for the same
        // reason.
        record->m_uCountdown = record->m_uPeriod;
        records[n].first->sendEvent(2, data);
    }
}

void Form::setMouseCapture(Control& control)
{
    if (m_pMouseCapture == &control)
        return;
    // When the capture moves from one control to another, the container releases it first and then
    // takes it anew for this form.
    if (m_pMouseCapture != nullptr && m_pFormContainer != nullptr)
        m_pFormContainer->releaseMouseCapture();
    m_pMouseCapture = &control;
    if (m_pFormContainer != nullptr)
        m_pFormContainer->setMouseCapture(*this);
}

void Form::releaseMouseCapture()
{
    if (m_pMouseCapture == nullptr)
        return;
    m_pMouseCapture = nullptr;
    if (m_pFormContainer != nullptr)
        m_pFormContainer->releaseMouseCapture();
}

void Form::setCursor(Control& control, QV::UIA::HCursor cursor)
{
    // Remembered so that the cursor can be taken back when this control is removed, disabled or
    // hidden.
    m_pCursorControl = &control;
    if (m_pFormContainer != nullptr)
        m_pFormContainer->setCursor(*this, cursor);
}

void Form::resetCursor()
{
    // Without a control of this form behind the cursor nothing is reset, so a cursor set by
    // another form stays.
    if (m_pCursorControl == nullptr)
        return;
    m_pCursorControl = nullptr;
    if (m_pFormContainer != nullptr)
        m_pFormContainer->resetCursor();
}

void Form::translatePointToScreen(QV::GP::Point& point) const
{
    // Without a container there is nothing to convert against, and the point stays in form
    // coordinates; the three methods below do the same.
    if (m_pFormContainer != nullptr)
        m_pFormContainer->translatePointFormToScreen(*this, point);
}

void Form::translatePointToWindow(QV::GP::Point& point) const
{
    if (m_pFormContainer != nullptr)
        m_pFormContainer->translatePointFormToWindow(*this, point);
}

void Form::translateRectToScreen(QV::GP::Rect& rect) const
{
    if (m_pFormContainer != nullptr)
        m_pFormContainer->translateRectFormToScreen(*this, rect);
}

void Form::translateRectToWindow(QV::GP::Rect& rect) const
{
    if (m_pFormContainer != nullptr)
        m_pFormContainer->translateRectFormToWindow(*this, rect);
}

Control* Form::getAutomationControlUnderPoint(QV::GP::Point point, int& automationID)
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
    {
        Control* control = *it;
        if (!control->isEnabled() || !pointOverControl(*control, point))
            continue;
        if (control->getAutomatable())
        {
            const int id = control->getAutomationID(point);
            // A negative id means the control has nothing at this point, and the search goes on
            // with the controls beneath it.
            if (id >= 0)
            {
                automationID = id;
                return control;
            }
        }
        else if (FormContainer* container = control->castToFormContainer())
        {
            if (Control* found = container->getAutomationControlUnderPoint(point, automationID))
                return found;
        }
    }
    return nullptr;
}

Control* Form::getControlWithAutomationID(int id)
{
    // -1 stands for no automation id and must not be matched against a control.
    if (id == -1)
        return nullptr;
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
    {
        Control* control = *it;
        if (control->getAutomatable() && control->getSupportsAutomationID(id))
            return control;
        // Unlike the search by point, this one also looks inside an automatable container that
        // does not know the id itself.
        if (FormContainer* container = control->castToFormContainer())
            if (Control* found = container->getControlWithAutomationID(id))
                return found;
    }
    return nullptr;
}

void Form::onFormChanged()
{
    for (Control* control : std::vector<Control*>(m_controls))
        if (controlIsIn(control))
            control->onFormChanged();
}

void Form::resize(QV::GP::Point size)
{
    if (size == m_size)
        return;
    const QV::GP::Point old = m_size;
    if (m_bResizable)
    {
        size.x = std::max(size.x, m_minimumSize.x);
        size.y = std::max(size.y, m_minimumSize.y);
        // Tested again after the minimum was applied: a form already at its minimum of 100 by 80
        // that is asked for 50 by 50 ends up unchanged and needs no layout.
        if (size == m_size)
            return;
        // The new size must be in place before the layout, which compares it with the old size
        // passed in.
        m_size = size;
        onLayoutControls(old);
    }
    else
    {
        // A form that is not resizable takes the size as given, and its controls stay where they
        // are.
        m_size = size;
    }
    invalidate(0);
    setOptDataDirty();
}

void Form::setResizable(bool resizable, QV::GP::Point minimum)
{
    m_bResizable = resizable;
    // The current size is not raised to the minimum here; the next resize applies it.
    m_minimumSize = resizable ? minimum : m_size;
}

void Form::setVisible(bool visible)
{
    m_bVisible = visible;
    if (visible)
        return;
    // A hidden form must not keep the capture, cursor or hover. The hovered control gets no leave
    // event for this.
    releaseMouseCapture();
    resetCursor();
    m_pMouseOver = nullptr;
    m_pMouseOverCandidate = nullptr;
}

// Moves or stretches the controls by their anchors after a change of size. The low four bits of
// the anchors rule the horizontal axis, the bits above them the vertical one; a value other than
// 1, 2 or 3 leaves that axis alone.
void Form::onLayoutControls(QV::GP::Point oldSize)
{
    // The differences are old minus new and are subtracted below, so growth moves edges outward.
    // From width 200 to 260 dx is -60 and cx is -30: anchor 1 moves only the right edge by 60,
    // anchor 2 both edges by 60, anchor 3 both by 30.
    const int32_t dx = oldSize.x - m_size.x;
    const int32_t dy = oldSize.y - m_size.y;
    // Each size is halved on its own so that small steps add up. From 200 to 201 and then 202 the
    // steps give 0 and -1, the same as one step from 200 to 202; half of each difference would
    // give 0 twice.
    const int32_t cx = oldSize.x / 2 - m_size.x / 2;
    const int32_t cy = oldSize.y / 2 - m_size.y / 2;
    for (Control* control : std::vector<Control*>(m_controls))
    {
        const uint32_t horizontal = control->getAnchors() & 0xF;
        const uint32_t vertical = control->getAnchors() >> 4;
        QV::GP::Rect r = control->getRect();
        bool moved = false;
        switch (horizontal)
        {
        case 1:
            r.rb.x -= dx;
            moved = true;
            break;
        case 2:
            r.lt.x -= dx;
            r.rb.x -= dx;
            moved = true;
            break;
        case 3:
            r.lt.x -= cx;
            r.rb.x -= cx;
            moved = true;
            break;
        default:
            break;
        }
        switch (vertical)
        {
        case 1:
            r.rb.y -= dy;
            moved = true;
            break;
        case 2:
            r.lt.y -= dy;
            r.rb.y -= dy;
            moved = true;
            break;
        case 3:
            r.lt.y -= cy;
            r.rb.y -= cy;
            moved = true;
            break;
        default:
            break;
        }
        if (moved)
            control->setPosition(r);
    }
}

void Form::applyBackgroundChange(bool changed)
{
    if (!changed)
        return;
    // A changed background can bring another picture, transparency or size, and init works all of
    // these out again. It also marks a form initialized that was not so before.
    init();
    invalidate(0);
}

void Form::setBackgroundDrawMode(eDrawMode mode)
{
    applyBackgroundChange(m_background.setDrawMode(mode));
}

void Form::setBackgroundColor(uint32_t colour)
{
    applyBackgroundChange(m_background.setColor(colour));
}

void Form::setBackgroundPictureID(uint32_t id)
{
    applyBackgroundChange(m_background.setPictureID(id, getPictureManager(), m_bSkinBypass));
}

void Form::setBackgroundPanelPropertiesFrom(const DETAIL::PanelItem& item)
{
    // A new picture id alone is not reported by the item, yet must be loaded.
    const bool newPicture = item.getPictureID() != m_background.getPictureID();
    // The ids had to be compared before this call, which takes over the other item's properties.
    applyBackgroundChange(m_background.setPanelPropertiesFrom(item) || newPicture);
}

void Form::setBackgroundExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
{
    m_background.setExternalPicture(picture, manager);
    // Applied without a test, as the item does not report whether the picture differs from the one
    // before.
    applyBackgroundChange(true);
}

QV::GP::Rect Form::getBackgroundRect() const
{
    const QV::GP::Point visible = getVisibleSize();
    // The larger value is taken on each axis: a form of 300 by 200 with a visible size of 400 by
    // 150 gets a background of 400 by 200.
    return QV::GP::Rect(0, 0, std::max(visible.x, m_size.x), std::max(visible.y, m_size.y));
}

void Form::drawBackgroundPanel(QV::UIA::Picture& picture, const QV::GP::Rect& rect, uint32_t frame,
                               const QV::GP::Rect& clip)
{
    m_background.draw(picture, rect, frame, clip);
}

// Sets the picture of an item other than the form's background, with this form's picture manager
// and skin setting. init is not run, and the caller gets the item's answer.
bool Form::setPanelItemPictureID(DETAIL::PanelItem& item, uint32_t id)
{
    return item.setPictureID(id, getPictureManager(), m_bSkinBypass);
}

} // namespace QV::KGL
