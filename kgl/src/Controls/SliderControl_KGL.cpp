/*
 * Runs a slider around one normalised position, m_fPosition. Events enter through onEvent(), which
 * hands nearly all of them to the base class first and then to a handler for buttons, moves,
 * wheel, keys or timers. Handlers change the position, start the value display and report through
 * notify(); delegated actions are offered to listeners first and done here if nobody claims them.
 * What a movement means depends on m_eState, which setState() changes together with cursor and
 * mouse capture. display() converts between the position and its drawn counterpart, and the ghost,
 * a second position, is kept in drawn terms.
 */
#include "kgl/src/Controls/SliderControl_KGL.h"

#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/CursorManager.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace QV::KGL
{

bool SliderControl::s_bAllowValueDisplay = true;
bool SliderControl::s_bAlwaysDisplayValue = false;

namespace
{

constexpr uint32_t kKeyEscape = 1;
// Side of the square spin zones in the two bottom corners. Hit testing uses this fixed size
// whatever the button pictures measure.
constexpr int32_t kSpinButton = 12;

float clamp01(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

// The speed factor of a drag direction: full speed along the slider, a tenth across it, blends
// between and nothing on the diagonals that point against both.
double sectorFactor(double a)
{
    constexpr double pi = std::numbers::pi;
    if (a < pi / 4)
        return 0.1;
    // Blends from 0.1 at pi/4 up to 1.0 at pi/2. The slope is 0.9 / (pi/4) = 1.1459, so the speed
    // meets both neighbouring sectors without a jump; halfway, at 3*pi/8, it is 0.55. The branch
    // from 5*pi/4 mirrors this with negative sign.
    if (a < pi / 2)
        return (a - pi / 4) * 1.1459155599 + 0.1;
    if (a < 3 * pi / 4)
        return 1.0;
    if (a < pi)
        return 0.0;
    if (a < 5 * pi / 4)
        return -0.1;
    if (a < 3 * pi / 2)
        return (a - 5 * pi / 4) * -1.1459155599 - 0.1;
    if (a < 7 * pi / 4)
        return -1.0;
    return 0.0;
}

bool inside(const QV::GP::Rect& r, QV::GP::Point p)
{
    // Left and top edges count as inside, right and bottom do not, so two rectangles that share an
    // edge cannot both claim a point.
    return !r.isEmpty() && p.x >= r.left() && p.x < r.right() && p.y >= r.top() && p.y < r.bottom();
}

} // namespace

// The sliders now alive, kept so that the static display functions can reach them. Constructor and
// destructor keep the set exact, so a loop over it meets no dead object. As a local static it is
// built on first use, whatever the order in which other static objects are set up.
std::set<SliderControl*>& SliderControl::instances()
{
    static std::set<SliderControl*> s_setInstances;
    return s_setInstances;
}

SliderControl::SliderControl()
{
    instances().insert(this);
}

SliderControl::~SliderControl()
{
    instances().erase(this);
}

void SliderControl::doRegister()
{
    addControlClass(&SliderControl::getClassID, &SliderControl::createControl);
}

void SliderControl::setAlwaysDisplayValue(bool on)
{
    if (on == s_bAlwaysDisplayValue)
        return;
    s_bAlwaysDisplayValue = on;
    // Sliders with their own value display turned off are skipped: isValueDisplayed() is false for
    // them whatever this switch says.
    for (SliderControl* slider : instances())
        if (slider->m_bValueDisplay)
            slider->invalidate(0);
}

void SliderControl::endValueDisplays()
{
    for (SliderControl* slider : instances())
        if (slider->m_iValueDisplayCountdown > 0 || slider->m_hDisplayTimer != nullptr)
        {
            // Count and timer are cleared together. showValue() starts a timer only when the
            // handle is null, so a handle left behind would keep the next display from getting its
            // own.
            slider->m_iValueDisplayCountdown = 0;
            slider->killTimer(slider->m_hDisplayTimer);
            slider->invalidate(0);
        }
}

// Value model.

float SliderControl::getResolutionStep() const
{
    // Slightly more than one step, so that a spin move gets clear of the current step: with 10
    // steps it is 1 / 9.5 = 0.105 against a spacing of 0.1. Resolutions 0 to 4 take a table entry
    // if that is larger; higher numbers skip the table and use this minimum.
    const float minimum = 1.0f / (static_cast<float>(m_range.steps()) - 0.5f);
    if (m_uResolution > 4)
        return minimum;
    return std::max(minimum, s_resolutionTable[m_uResolution]);
}

float SliderControl::processSpin(bool up) const
{
    return clamp01(m_fPosition + (up ? getResolutionStep() : -getResolutionStep()));
}

void SliderControl::showValue()
{
    // Shows the value until the next tick of the display timer. A timer already running is not
    // restarted, so repeated changes keep the display on without piling up timers.
    m_iValueDisplayCountdown = 1;
    if (m_hDisplayTimer == nullptr)
        m_hDisplayTimer = setEventTimer(1000, 1);
}

void SliderControl::setValue(float value)
{
    if (std::isnan(value))
        return;
    const float p = m_range.positionOf(value);
    // Differences below 0.0001 of the travel count as no change, which keeps repeated updates with
    // the same value from repainting and from bringing the value display up again.
    if (std::fabs(static_cast<double>(p) - static_cast<double>(m_fPosition)) < 0.0001)
        return;
    m_fPosition = p;
    showValue();
    invalidate(0);
}

void SliderControl::setIndex(uint32_t index)
{
    // The index becomes a fraction of the travel and then a value: with 4 steps and a range of 0
    // to 200, index 3 gives 0.75 and so 150. An index beyond the step count is held at the upper
    // end.
    const float p = clamp01(static_cast<float>(index) / static_cast<float>(m_range.steps()));
    setValue(m_range.getMin() + p * m_range.range());
    // In an empty range every index yields the same value, so setValue() cannot tell them apart.
    // The position is then set directly, which still lets the slider move.
    if (m_range.range() == 0.0f && p != m_fPosition)
    {
        m_fPosition = p;
        showValue();
        invalidate(0);
    }
}

void SliderControl::setNormValue(float position)
{
    if (std::isnan(position))
        return;
    // Stored as given, without clamping, snapping or a repaint. The caller passes a position
    // within the travel and sees to the redraw.
    m_fPosition = position;
    showValue();
}

void SliderControl::setValueFromSliderNormPosition(float displayPosition)
{
    // display() serves in both directions: the same call that turns a position into its drawn form
    // turns the drawn form back.
    setNormValue(display(displayPosition));
}

float SliderControl::getSliderNormPosition(float position) const
{
    // -1 stands for the current position, so a caller can ask for the drawn form without fetching
    // the position first.
    return display(position == -1.0f ? m_fPosition : position);
}

float SliderControl::getDefaultValueNorm() const
{
    return m_range.positionOf(m_range.getDefault());
}

void SliderControl::setResolution(uint32_t resolution)
{
    if (resolution == m_uResolution)
        return;
    m_uResolution = resolution;
    notify(kEventResolution, 0, nullptr);
}

// Appearance.

void SliderControl::setAnimation(bool on)
{
    if (on != m_bAnimation)
    {
        m_bAnimation = on;
        invalidate(0);
    }
}

void SliderControl::setVertical(bool on)
{
    if (on != m_bVertical)
    {
        m_bVertical = on;
        invalidate(0);
    }
}

void SliderControl::setDisabledPicture(bool on)
{
    if (on != m_bDisabledPicture)
    {
        m_bDisabledPicture = on;
        invalidate(0);
    }
}

void SliderControl::setHandleBorder(uint32_t border)
{
    if (border != m_uHandleBorder)
    {
        m_uHandleBorder = border;
        invalidate(0);
    }
}

void SliderControl::setAnimationOffset(const QV::GP::Point& offset)
{
    if (!(offset == m_animationOffset))
    {
        m_animationOffset = offset;
        invalidate(0);
    }
}

void SliderControl::setHandleOffset(const QV::GP::Point& offset)
{
    if (!(offset == m_handleOffset))
    {
        m_handleOffset = offset;
        invalidate(0);
    }
}

void SliderControl::setIndicatorRect(const QV::GP::Rect& rect)
{
    if (!(rect == m_indicatorRect))
    {
        m_indicatorRect = rect;
        invalidate(0);
    }
}

void SliderControl::setPicture(PictureRef& ref, uint32_t id)
{
    Form* form = getForm();
    PictureManager* manager = form != nullptr ? form->getPictureManager() : nullptr;
    // Without a form or picture manager nothing can be loaded yet, so just the ID is kept and
    // onInit() loads the picture later.
    if (manager == nullptr)
    {
        ref.setID(id);
        return;
    }
    // The old picture is given back while the reference still carries the old ID. After that, a
    // reference still loaded means the ID did not change, and nothing more is needed.
    if (id != ref.getID() && ref.isHeld())
        ref.release(*manager);
    ref.setID(id);
    if (ref.isLoaded())
        return;
    if (id != 0)
    {
        ref.load(*manager, form->getForceOriginalSkin());
        invalidate(0);
    }
}

void SliderControl::setLabelFontID(uint32_t id)
{
    if (setTextItemFontID(m_label, id))
        invalidate(0);
}

void SliderControl::setLabelHorzAlignment(eAlignment alignment)
{
    if (m_label.setHorzAlignment(alignment))
        invalidate(0);
}

void SliderControl::setLabelVertAlignment(eAlignment alignment)
{
    if (m_label.setVertAlignment(alignment))
        invalidate(0);
}

void SliderControl::setLabelTextPropertiesFrom(const DETAIL::TextItem& item)
{
    if (m_label.setTextPropertiesFrom(item))
        invalidate(0);
}

void SliderControl::setValueText(const char* text)
{
    // The slider draws this text as it is and takes null as empty. A listener that wants the shown
    // text to follow the value sets it anew on each change.
    m_strValueText = text != nullptr ? text : "";
    if (isValueDisplayed())
        invalidate(0);
}

// Selects which actions are offered to listeners before the slider does them. A listener that
// claims the event takes the action over and the slider leaves its position alone; if none does,
// the slider acts as usual.
void SliderControl::setDelegation(eDelegation action, bool delegated)
{
    switch (action)
    {
    case eDelegateReset:
        m_bNotifyDefaultReset = delegated;
        break;
    case eDelegateIncrement:
        m_bNotifyIncrement = delegated;
        break;
    case eDelegateDecrement:
        m_bNotifyDecrement = delegated;
        break;
    case eDelegateWheel:
        m_bNotifyWheel = delegated;
        break;
    }
}

void SliderControl::setLabelText(const char* text)
{
    if (m_label.setText(text != nullptr ? text : ""))
        invalidate(0);
}

// Interaction.

bool SliderControl::notify(uint32_t eventID, uint32_t uiEvent, QV::UIA::EventData* data, float delta)
{
    // Index and value are taken at this moment. Handlers that report a change therefore store the
    // new position first, while offers of a delegated action carry the state before it. The event
    // lives on the stack, so a listener must not keep its address.
    SliderControlEventData event(uiEvent, data, getIndex(), getValue(), delta);
    return notifyListeners(eventID, &event, false);
}

// The single place where the interaction state changes, together with cursor, capture and hover
// flag. The cursor part runs even if the state stays the same; the rest stops there. Going from
// dragging the value to dragging the ghost, or back, keeps capture and anchor.
void SliderControl::setState(eState state)
{
    const bool dragging = state == eStateDragValue || state == eStateDragGhost;
    if (dragging)
    {
        setCursor(QV::UIA::CursorManager::s_hStdCursors[QV::UIA::CursorManager::eSC_EMPTY]);
    }
    else
    {
        // However a drag ends, the pointer comes back where it was hidden and shows again.
        if (m_eState == eStateDragValue || m_eState == eStateDragGhost)
            QV::UIA::CursorManager::setCursorPos(m_dragAnchor);
        resetCursor();
    }
    if (state == m_eState)
        return;
    m_bMouseOver = state != eStateIdle;
    // Stored before the capture changes, so that a capture-lost event arriving during that call
    // finds the drag already over and does not end it a second time.
    m_eState = state;
    // Acts just when the wanted capture differs from the actual one, so a capture already lost is
    // not released again.
    if (dragging != hasMouseCapture())
    {
        if (dragging)
            setMouseCapture();
        else
            releaseMouseCapture();
    }
    invalidate(0);
}

// Turns a pointer movement into a new drawn position. The starting call records the anchor, in
// screen coordinates, and returns the position unchanged. Later calls measure from the anchor,
// weigh the distance by direction and put the pointer back, so a drag is not limited by the screen
// edges. delta, if given, receives the weighted movement with the carried remainder included; a
// positive one lowers the position.
float SliderControl::calculateMouseDragPos(QV::GP::Point point, bool start, float scale, float position,
                                           float* delta)
{
    translatePointToScreen(point);
    if (start)
    {
        m_dragAnchor = point;
        return position;
    }
    const int32_t dx = point.x - m_dragAnchor.x;
    const int32_t dy = point.y - m_dragAnchor.y;
    // The pointer may be reported at the anchor itself, for instance after being put back there.
    // Such a move has no direction, and delta keeps what the caller put in it.
    if (dx == 0 && dy == 0)
        return position;
    // Turns the axes so that one sector table serves both orientations: dragging down a vertical
    // slider and dragging left on a horizontal one both give an angle of pi/2 and lower the
    // position.
    const double y = m_bVertical ? dy : -dx;
    const double x = m_bVertical ? -dx : dy;
    // Two hundredths of the travel per pixel: at scale 1 and full speed, 50 pixels cross the whole
    // slider.
    const auto distance =
        static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) * 0.02);
    constexpr double twoPi = 2 * std::numbers::pi;
    double theta = std::atan2(y, x);
    if (theta < 0)
        theta += twoPi;
    // Turns the sectors by an eighth of pi so that they are centred on the axes. Straight down on
    // a vertical slider gives pi/2, which becomes 5*pi/8, the middle of the full-speed sector;
    // without the turn it would lie on a sector edge.
    double a = theta + std::numbers::pi / 8;
    if (a >= twoPi)
        a -= twoPi;
    const float h = distance * static_cast<float>(scale * sectorFactor(a)) + m_fDragRemainder;
    if (delta != nullptr)
        *delta = h;
    float result = position;
    // Movement below half a step is saved instead of applied. With 10 steps, 2 pixels at full
    // speed give 0.04, and 0.04 * 10 is under 0.5, so it is carried; one more pixel makes 0.06,
    // which passes and is applied whole. Slow drags would otherwise be lost.
    if (std::fabs(static_cast<double>(h)) * m_range.steps() >= 0.5)
    {
        m_fDragRemainder = 0.0f;
        result = position - h;
    }
    else
    {
        m_fDragRemainder = h;
    }
    result = clamp01(result);
    // Where the desktop refuses to move the pointer back, the anchor follows it instead, so that
    // every movement still counts once.
    if (!QV::UIA::CursorManager::setCursorPos(m_dragAnchor))
        m_dragAnchor = point;
    return result;
}

void SliderControl::swapGhostAndValue()
{
    // The ghost is held in drawn terms and the position is not, so both go through display() on
    // their way across. Swapping twice restores the original pair.
    const float old = display(m_fPosition);
    m_fPosition = display(m_fGhost);
    m_fGhost = old;
    showValue();
}

void SliderControl::hoverTest(QV::GP::Point point)
{
    // Without an increment picture there are no spin zones at all, and the whole control counts as
    // the slider. The decrement zone also needs its own picture.
    if (!m_incPicture.isLoaded())
    {
        setState(eStateHover);
        return;
    }
    const QV::GP::Rect& r = getRect();
    // The zones sit in the bottom corners: for a control from (0, 0) to (60, 100) this one covers
    // x 48 to 59 and y 88 to 99.
    const QV::GP::Rect inc(r.right() - kSpinButton, r.bottom() - kSpinButton, r.right(), r.bottom());
    const QV::GP::Rect dec(r.left(), r.bottom() - kSpinButton, r.left() + kSpinButton, r.bottom());
    if (inside(inc, point))
        setState(eStateOverIncrement);
    else if (m_decPicture.isLoaded() && inside(dec, point))
        setState(eStateOverDecrement);
    else
        setState(eStateHover);
}

// Handles presses and releases by the current state. Left drags the value and right drags the
// ghost; pressing the second button during a ghost drag swaps the two. Whatever the case did, the
// position is then snapped and the control repainted, and the event counts as handled.
bool SliderControl::onMouseButton(QV::UIA::MouseButtonEventData& data)
{
    bool handled = false;
    const QV::GP::Point point(data.m_iX, data.m_iY);
    const bool press = data.m_uAction == QV::UIA::kMousePress || data.m_uAction == QV::UIA::kMouseDoublePress;
    if (data.m_uButton == QV::UIA::kMouseLeft && press)
    {
        // The release of the first press has already returned the state to hover, so a double
        // press arrives here in that state. After the reset it goes on into the switch below and
        // starts a drag from the default position.
        if (data.m_uAction == QV::UIA::kMouseDoublePress && m_eState == eStateHover)
        {
            if (m_bNotifyDefaultReset && notify(kEventDefaultReset, QV::UIA::kEventMouseButton, &data))
                handled = true;
            else
            {
                m_fPosition = getDefaultValueNorm();
                showValue();
            }
        }
        m_bLeftButtonDown = true;
        switch (m_eState)
        {
        case eStateDragGhost:
            // Left pressed while right is held: the ghost's place becomes the value, the old value
            // becomes the ghost, and the drag goes on with the value.
            swapGhostAndValue();
            setState(eStateDragValue);
            break;
        case eStateHover:
        {
            // The starting call returns the position it was given, so d is the current drawn
            // position and storing display(d) below leaves the value where it was. The call is
            // made to set the drag anchor.
            const float d = calculateMouseDragPos(point, true, m_fDragScale, display(m_fPosition), nullptr);
            if (m_bNotifyDrag)
                handled = notify(kEventDrag, QV::UIA::kEventMouseButton, &data);
            if (!handled)
            {
                m_fPosition = display(d);
                showValue();
            }
            setState(eStateDragValue);
            break;
        }
        case eStateOverIncrement:
        case eStateOverDecrement:
        {
            const bool up = m_eState == eStateOverIncrement;
            // Worked out before listeners are asked, so an unclaimed click moves one step from
            // where the slider stood when pressed.
            const float target = processSpin(up);
            if (up ? m_bNotifyIncrement : m_bNotifyDecrement)
                handled = notify(up ? kEventIncrement : kEventDecrement, QV::UIA::kEventMouseButton, &data);
            if (!handled)
            {
                m_fPosition = target;
                showValue();
            }
            // The press itself makes the first move. The next four ticks just count this down and
            // repeating starts on the fifth, which leaves time for a single click.
            m_iSpinDelay = 4;
            killTimer(m_hSpinTimer);
            m_hSpinTimer = setEventTimer(120, 1);
            setState(up ? eStateIncrementHeld : eStateDecrementHeld);
            break;
        }
        default:
            break;
        }
    }
    else if (data.m_uButton == QV::UIA::kMouseLeft && data.m_uAction == QV::UIA::kMouseRelease)
    {
        m_bLeftButtonDown = false;
        if (m_eState == eStateDragValue)
        {
            if (m_bRightButtonDown)
            {
                // Right is still held, so the exchange made by the left press is undone and the
                // ghost drag continues.
                swapGhostAndValue();
                setState(eStateDragGhost);
            }
            else
            {
                setState(eStateHover);
            }
        }
        else if (m_eState == eStateIncrementHeld || m_eState == eStateDecrementHeld)
        {
            killTimer(m_hSpinTimer);
            setState(m_eState == eStateIncrementHeld ? eStateOverIncrement : eStateOverDecrement);
        }
    }
    else if (data.m_uButton == QV::UIA::kMouseRight && press)
    {
        if (m_eState == eStateHover)
        {
            m_fGhost = calculateMouseDragPos(point, true, m_fDragScale, display(m_fPosition), nullptr);
            setState(eStateDragGhost);
            m_bRightButtonDown = true;
        }
        else if (m_eState == eStateOverIncrement && m_bResolutionMenuEnabled && getForm() != nullptr)
        {
            // Entry positions in this menu are taken as resolution numbers, here and in the mark
            // loop below, so the order in which onInit() adds the entries matters.
            m_resolutionMenu.m_iSelected = static_cast<int32_t>(m_uResolution);
            // The current resolution carries the mark, as the current choice of every menu does.
            for (int i = 0; i < m_resolutionMenu.getEntryCount(); ++i)
                m_resolutionMenu.setState(i, static_cast<uint32_t>(i) == m_uResolution ? 1 : 2);
            PopupMenu::m_pLastHighLightedPopup = &m_resolutionMenu;
            const QV::GP::Rect& r = getRect();
            m_resolutionMenu.popup(QV::GP::Point(r.right() - 5, r.bottom() - 5), getForm(), true, false);
        }
    }
    else if (data.m_uButton == QV::UIA::kMouseRight && data.m_uAction == QV::UIA::kMouseRelease)
    {
        m_bRightButtonDown = false;
        // A negative ghost means there is none, and drawing skips it. If left is still held, its
        // drag carries on under the same capture.
        m_fGhost = -1.0f;
        if (m_eState == eStateDragGhost)
            setState(m_bLeftButtonDown ? eStateDragValue : eStateHover);
    }
    // Every button event ends on the step grid.
    const float snapped = m_range.positionOf(getValue());
    // Drags and spins may leave the position between two steps; the tolerance keeps rounding noise
    // from counting as a change.
    if (std::fabs(static_cast<double>(snapped) - m_fPosition) > 0.0001)
    {
        m_fPosition = snapped;
        showValue();
    }
    invalidate(0);
    // Sent for presses and releases alike, whether or not the value moved, unless a listener has
    // claimed the action. A listener interested in real changes compares values itself.
    if (!handled)
        notify(kControlEventValueChanged, QV::UIA::kEventMouseButton, &data);
    return true;
}

bool SliderControl::onMouseMove(QV::UIA::MouseEventData& data)
{
    const QV::GP::Point point(data.m_iX, data.m_iY);
    float scale = m_fDragScale;
    if ((data.m_uModifiers & QV::UIA::kModShift) != 0)
        scale *= m_fShiftFactor;
    switch (m_eState)
    {
    case eStateIdle:
    case eStateHover:
    case eStateOverIncrement:
    case eStateOverDecrement:
        // Returns false so that the base class's answer stands: hovering does not use up the
        // event.
        hoverTest(point);
        return false;
    case eStateDragValue:
    {
        float h = 0.0f;
        const float current = display(m_fPosition);
        const float r = calculateMouseDragPos(point, false, scale, current, &h);
        // Offered before the position changes. If a listener claims it, the slider stays put,
        // though the pointer has already gone back to the anchor.
        if (m_bNotifyDrag && notify(kEventDrag, QV::UIA::kEventMouseMove, &data, h))
            return true;
        // An exact comparison is enough: below half a step the calculation hands back the very
        // position it was given, and no event is sent for it.
        if (r == current)
            return true;
        m_fPosition = display(r);
        showValue();
        notify(kControlEventValueChanged, QV::UIA::kEventMouseMove, &data);
        invalidate(0);
        return true;
    }
    case eStateDragGhost:
        // The ghost is already in drawn terms, so no display() is needed. Moving it leaves the
        // value alone and sends no event.
        m_fGhost = calculateMouseDragPos(point, false, scale, m_fGhost, nullptr);
        invalidate(0);
        return true;
    default:
        return false;
    }
}

bool SliderControl::onMouseWheel(QV::UIA::MouseWheelEventData& data)
{
    // The sign is turned for an inverted slider before anyone sees it, so a listener that takes
    // over the wheel gets the corrected direction.
    float e = static_cast<float>(data.m_iDelta);
    if (m_bInverted)
        e = -e;
    if (m_bNotifyWheel && notify(kEventWheel, QV::UIA::kEventMouseWheel, &data, e))
        return true;
    // The sign alone counts: each event moves one resolution step however large the delta is. The
    // change event follows even if the slider already stood at its end.
    m_fPosition = processSpin(e > 0.0f);
    showValue();
    notify(kControlEventValueChanged, QV::UIA::kEventMouseWheel, &data);
    invalidate(0);
    return true;
}

bool SliderControl::onKey(QV::UIA::KeyEventData& data, bool base)
{
    const float u = getValue();
    // The key code is in the low 16 bits. A key without a target, or one whose target is the
    // present value, is left to the base class's result.
    const std::optional<float> target = m_range.keyTarget(data.m_uKey & 0xFFFF, u, m_eDefaultValueMode);
    if (!target || *target == u)
        return base;
    const float p = m_range.positionOf(*target);
    if (std::fabs(static_cast<double>(p) - m_fPosition) > 0.0001)
    {
        m_fPosition = p;
        showValue();
        invalidate(0);
    }
    notify(kControlEventValueChanged, QV::UIA::kEventKeyDown, &data);
    return true;
}

// Takes the handle by reference and clears it, so a null handle means no timer runs and a second
// call does nothing.
void SliderControl::killTimer(QV::UIA::HEventTimer& timer)
{
    if (timer != nullptr)
        killEventTimer(timer);
    timer = nullptr;
}

void SliderControl::onTimer(QV::UIA::EventData* data)
{
    const auto* tick = static_cast<const QV::UIA::TimerEventData*>(data);
    if (tick == nullptr)
        return;
    // Both timers arrive under the same event number and are told apart by handle. The null test
    // keeps a tick without a handle from matching a stopped timer.
    if (tick->m_hTimer == m_hDisplayTimer && m_hDisplayTimer != nullptr)
    {
        if (m_iValueDisplayCountdown > 0 && --m_iValueDisplayCountdown == 0)
        {
            killTimer(m_hDisplayTimer);
            invalidate(0);
        }
        return;
    }
    if (tick->m_hTimer != m_hSpinTimer || m_hSpinTimer == nullptr)
        return;
    // A tick that comes after the button was released or the pointer has left moves nothing.
    if (m_eState != eStateIncrementHeld && m_eState != eStateDecrementHeld)
        return;
    if (m_iSpinDelay > 0)
    {
        --m_iSpinDelay;
        return;
    }
    const bool up = m_eState == eStateIncrementHeld;
    const float target = processSpin(up);
    if ((up ? m_bNotifyIncrement : m_bNotifyDecrement) &&
        notify(up ? kEventIncrement : kEventDecrement, 2, data))
    {
        invalidate(0);
        return;
    }
    m_fPosition = target;
    showValue();
    notify(kControlEventValueChanged, 2, data);
    invalidate(0);
}

bool SliderControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // Taken before the base class sees it. The capture is given up first, so setState() finds none
    // to release and just restores pointer, cursor and state.
    if (id == kEventCaptureLost)
    {
        releaseMouseCapture();
        if (m_eState == eStateDragValue || m_eState == eStateDragGhost)
            setState(eStateHover);
        return true;
    }
    const bool base = Control::onEvent(id, data);
    switch (id)
    {
    case 2:
        onTimer(data);
        return true;
    case QV::UIA::kEventMouseButton:
        if (data == nullptr)
            return base;
        if (m_bReflectMouseButtons && reflectEvent(id, data))
            return true;
        return onMouseButton(*static_cast<QV::UIA::MouseButtonEventData*>(data));
    case QV::UIA::kEventMouseMove:
        // While the resolution menu is open, pointer movement belongs to it: capture is set to it
        // again and the event passed on, so the slider does not follow the pointer underneath.
        if (m_resolutionMenu.isOpen())
        {
            m_resolutionMenu.setMouseCapture();
            m_resolutionMenu.sendEvent(id, data);
            return true;
        }
        if (data == nullptr)
            return base;
        return onMouseMove(*static_cast<QV::UIA::MouseEventData*>(data)) || base;
    case QV::UIA::kEventMouseWheel:
        if (data == nullptr)
            return base;
        return onMouseWheel(*static_cast<QV::UIA::MouseWheelEventData*>(data));
    case kEventMouseEnter:
        return true;
    case kEventMouseLeave:
        // Ends whatever was going on, a drag included, since idle is not a dragging state.
        setState(eStateIdle);
        return true;
    case QV::UIA::kEventKeyDown:
    {
        auto* key = static_cast<QV::UIA::KeyEventData*>(data);
        if (key == nullptr)
            return base;
        // Escape ends a drag at once, pointer shown again.
        if ((key->m_uKey & 0xFFFF) == kKeyEscape &&
            (m_eState == eStateDragValue || m_eState == eStateDragGhost))
        {
            // The ghost goes and both buttons count as up, so a later release cannot resume the
            // drag. The value keeps the position it has reached. This works without keyboard
            // control being enabled, which the keys further down require.
            m_fGhost = -1.0f;
            m_bLeftButtonDown = m_bRightButtonDown = false;
            setState(eStateHover);
            return true;
        }
        if (m_bKeyboard && isSelected())
            return onKey(*key, base);
        return base;
    }
    default:
        return base;
    }
}

bool SliderControl::onControlEvent(uint32_t controlID, uint32_t eventID, ControlEventData* data)
{
    // The menu was given this control's ID in onInit(), so its events come in under the slider's
    // own number; others are not for this handler.
    if (controlID != getID())
        return false;
    if (eventID != kControlEventValueChanged)
        return true;
    const auto* chosen = static_cast<PopupMenuEventData*>(data);
    // A negative index means no entry was chosen and leaves the resolution alone. Listeners hear
    // of it only if the resolution really changed.
    if (chosen != nullptr && chosen->index >= 0)
    {
        if (static_cast<uint32_t>(chosen->index) != m_uResolution)
        {
            m_uResolution = static_cast<uint32_t>(chosen->index);
            notify(kEventResolution, 0, nullptr);
        }
        invalidate(0);
    }
    if (hasMouseCapture())
        releaseMouseCapture();
    return true;
}

// Lifecycle.

void SliderControl::onInit(Form* form)
{
    Control::onInit(form);
    m_resolutionMenu.setID(getID());
    // Init may run more than once for the same control, and the entries and the listener must be
    // added just once.
    if (!m_bMenuBuilt)
    {
        m_bMenuBuilt = true;
        m_resolutionMenu.addEntry("Min", nullptr, 0);
        m_resolutionMenu.addEntry("Fine", nullptr, 1);
        m_resolutionMenu.addEntry("Default", nullptr, 3);
        m_resolutionMenu.addEntry("Coarse", nullptr, 4);
        m_resolutionMenu.addEntry("Switch", nullptr, 5);
        m_resolutionMenu.addEventListener(this);
    }
    if (form != nullptr && form->getPictureManager() != nullptr)
        for (PictureRef* ref : {&m_picture, &m_incPicture, &m_decPicture, &m_ghostPicture,
                                &m_resolutionPicture, &m_indicatorPicture})
            if (ref->getID() != 0 && !ref->isLoaded())
                ref->load(*form->getPictureManager(), form->getForceOriginalSkin());
    initPanelItem(m_background);
    initTextItem(m_label);
    // Set on each init after the text item is prepared, so alignments chosen before that do not
    // last.
    m_label.setHorzAlignment(eAlignCenter);
    m_label.setVertAlignment(eAlignLeft);
}

void SliderControl::onDestroy()
{
    // Ending the drag first brings the pointer back and releases the capture while the control is
    // still attached to its form.
    if (m_eState == eStateDragValue || m_eState == eStateDragGhost)
        setState(eStateIdle);
    if (m_resolutionMenu.isOpen())
        m_resolutionMenu.close(PopupMenu::m_pMasterPopup == &m_resolutionMenu);
    killTimer(m_hDisplayTimer);
    killTimer(m_hSpinTimer);
    deInitPanelItem(m_background);
    deInitTextItem(m_label);
    if (getForm() != nullptr && getForm()->getPictureManager() != nullptr)
        for (PictureRef* ref : {&m_picture, &m_incPicture, &m_decPicture, &m_ghostPicture,
                                &m_resolutionPicture, &m_indicatorPicture})
            ref->release(*getForm()->getPictureManager());
    // Comes last because the steps above still need the form and its picture manager.
    Control::onDestroy();
}

// Drawing.

bool SliderControl::isValueDisplayed() const
{
    // The class-wide permission and the slider's own switch must both be on. After that any one
    // reason is enough: a recent change, the pointer over the control, or the setting that shows
    // values permanently.
    if (!s_bAllowValueDisplay || !m_bValueDisplay)
        return false;
    return m_iValueDisplayCountdown > 0 || m_bMouseOver || s_bAlwaysDisplayValue;
}

void SliderControl::getSliderPosition(int32_t& x, int32_t& y) const
{
    const QV::GP::Rect& r = getRect();
    x = r.left();
    y = r.top();
    const QV::UIA::Picture* picture = m_picture.get();
    if (m_bAnimation || picture == nullptr)
        return;
    const float d = display(m_fPosition);
    if (m_bVertical)
    {
        // The free travel, with the top end for a full slider. With a height of 100 and a handle
        // of 20 it is 80, so the offset is 80 at 0, 40 at one half and 1 at the top.
        const int32_t h = r.height() - picture->getAnimationHeight();
        y += static_cast<int32_t>(h - d * (h - 1));
    }
    else
    {
        x += static_cast<int32_t>(d * (r.width() - picture->getAnimationWidth() - 1));
    }
}

void SliderControl::drawBackground(QV::UIA::Picture& picture) const
{
    // Frame 0 is for idle, 2 for dragging the value and 1 for every other state, a ghost drag
    // among them.
    const uint32_t frame = m_eState == eStateIdle ? 0 : (m_eState == eStateDragValue ? 2 : 1);
    m_background.draw(picture, getRect(), frame, getRect());
}

void SliderControl::drawSlider(QV::UIA::Picture& picture)
{
    if (const QV::UIA::Picture* handle = m_picture.get())
    {
        int32_t x = 0;
        int32_t y = 0;
        getSliderPosition(x, y);
        picture.putPicture(x, y, *handle, !isEnabled() && m_bDisabledPicture ? 1 : 0, nullptr);
    }
}

void SliderControl::drawAnimation(QV::UIA::Picture& picture)
{
    const QV::UIA::Picture* strip = m_picture.get();
    if (strip == nullptr)
        return;
    const auto n = static_cast<int32_t>(std::max(strip->getNumAnimations(), 1u));
    const float d = display(m_fPosition);
    int32_t frame = 0;
    // With a disabled picture the last frame is reserved for it: of 10 frames, an enabled control
    // uses 0 to 8 and a disabled one shows 9. Adding one half rounds to the nearest frame.
    if (isEnabled())
        frame = static_cast<int32_t>(d * static_cast<float>(n - 1 - (m_bDisabledPicture ? 1 : 0)) + 0.5f);
    else if (m_bDisabledPicture)
        frame = n - 1;
    else
        frame = static_cast<int32_t>(d * static_cast<float>(n - 1) + 0.5f);
    picture.putPicture(getRect().left(), getRect().top(), *strip, static_cast<uint32_t>(std::max(frame, 0)),
                       nullptr);
}

void SliderControl::onDraw(QV::UIA::Picture& picture)
{
    const QV::GP::Rect& rc = getRect();
    const int32_t l = rc.left();
    const int32_t t = rc.top();
    const int32_t r = rc.right();
    const int32_t b = rc.bottom();
    const int32_t w = r - l;
    const int32_t h = b - t;
    const float d = display(m_fPosition);
    const float defaultPosition = getDefaultValueNorm();
    const float dd = display(defaultPosition == -1.0f ? m_fPosition : defaultPosition);
    // Compared in value units, not in positions. It switches the bar from its accent colours to
    // grey.
    const bool atDefault = std::fabs(getValue() - m_range.getDefault()) < 0.01f;
    drawBackground(picture);

    const QV::UIA::Picture* main = m_picture.get();
    if (m_bAnimation)
    {
        if (main != nullptr && isEnabled())
        {
            const auto n = static_cast<float>(std::max(main->getNumAnimations(), 1u));
            // Rounded to the nearest frame: with 64 frames, one half of the travel gives 0.5 * 63
            // + 0.5 = 32.
            picture.putPicture(l + m_animationOffset.x, t + m_animationOffset.y, *main,
                               static_cast<uint32_t>(d * (n - 1) + 0.5f), nullptr);
        }
        if (const QV::UIA::Picture* ghost = m_ghostPicture.get();
            ghost != nullptr && m_fGhost >= 0 && isEnabled())
        {
            const auto m = static_cast<float>(std::max(ghost->getNumAnimations(), 1u));
            picture.putPicture(l + m_animationOffset.x, t + m_animationOffset.y, *ghost,
                               static_cast<uint32_t>(m_fGhost * (m - 1) + 0.5f), nullptr);
        }
        if (const QV::UIA::Picture* res = m_resolutionPicture.get();
            res != nullptr && m_eState != eStateIdle && isEnabled())
            picture.putPicture(l + (w - res->getWidth()) / 2, b - 2, *res, m_uResolution, nullptr);
    }
    else if (main != nullptr)
    {
        if (isEnabled() && m_bVertical)
        {
            if (const QV::UIA::Picture* indicator = m_indicatorPicture.get())
            {
                const QV::GP::Rect& ir = m_indicatorRect;
                // The indicator is stretched between value and default, whichever is higher. In a
                // rectangle 100 high, a value at 0.8 and a default at 0.5 give g = 20 and k = 50,
                // so it starts at 20 and is 30 high. With both equal its height is 0.
                const auto g = static_cast<int32_t>((1 - d) * (ir.bottom() - ir.top()) + 0.5f);
                const auto k = static_cast<int32_t>((1 - dd) * (ir.bottom() - ir.top()) + 0.5f);
                const int32_t left = l + ir.left();
                const int32_t top = t + ir.top() + std::min(g, k);
                picture.putStretched(
                    QV::GP::Rect(left, top, left + (ir.right() - ir.left()), top + std::abs(k - g)),
                    *indicator, 0, nullptr);
            }
            // The handle runs over what is left of the height after its own size and the border:
            // 100 high, handle 20 and border 4 leave 76, so a quarter of the travel puts it 57
            // down.
            picture.putPicture(
                l + m_handleOffset.x,
                t + m_handleOffset.y +
                    static_cast<int32_t>(
                        (h - main->getAnimationHeight() - static_cast<int32_t>(m_uHandleBorder)) * (1 - d) +
                        0.5f),
                *main, 0, nullptr);
        }
    }
    else
    {
        // Without a picture the slider is drawn as a bar of single lines, numbered from the full
        // end: 0 is the top or the right edge and E the opposite one. With E = 100, a drawn
        // position of 0.75 gives P = 25.
        const int32_t E = m_bVertical ? h - 1 : w - 1;
        const auto P = static_cast<int32_t>((1 - d) * E + 0.5f);
        const auto D = static_cast<int32_t>((1 - dd) * E + 0.5f);
        const int32_t B = m_bDefaultAsCenter ? D : E;
        auto line = [&](int32_t i, uint32_t colour, int32_t length)
        {
            if (m_bVertical)
                picture.drawLineH(l, t + i, length, colour);
            else
                picture.drawLineV(r - 1 - i, t, length, colour);
        };
        const int32_t full = m_bVertical ? w : h;
        // During a ghost drag the body is left out and just the line at the value remains, so the
        // ghost stands out.
        if (m_eState != eStateDragGhost)
            for (int32_t i = P; i != B; i += P < B ? 1 : -1)
                line(i, atDefault ? 0xC4808080 : 0xFF9D8925, full);
        if (P != B)
            line(P, atDefault ? 0xD4808080 : 0xFFF3BA15, full);
        if (m_bDefaultAsCenter)
            line(B, 0x80FFFFFF, full);
        else if (D != 0 && D != B)
            line(D, 0x20FFFFFF, full);
        if (m_fGhost >= 0)
        {
            // The ghost is already in drawn terms and needs no display(). Its lines are 8 long and
            // start at the same edge, so it overlaps just part of a wider bar.
            const auto G = static_cast<int32_t>(E * (1 - m_fGhost) + 0.5f);
            for (int32_t i = G; i != B; i += G < B ? 1 : -1)
                line(i, 0x80FF4040, 8);
            line(G, 0x80FF4040, 8);
        }
    }
    if (isEnabled())
    {
        // Frame 1 shows the button under the pointer, 2 shows it held, and 0 serves every other
        // state.
        if (const QV::UIA::Picture* inc = m_incPicture.get())
            picture.putPicture(
                r - inc->getAnimationWidth(), b - inc->getAnimationHeight(), *inc,
                m_eState == eStateOverIncrement ? 1 : (m_eState == eStateIncrementHeld ? 2 : 0), nullptr);
        if (const QV::UIA::Picture* dec = m_decPicture.get())
            picture.putPicture(
                l, b - dec->getAnimationHeight(), *dec,
                m_eState == eStateOverDecrement ? 1 : (m_eState == eStateDecrementHeld ? 2 : 0), nullptr);
    }
    const QV::GP::Rect labelRect(l + m_iLabelBorderLeft, t + m_iLabelBorderTop, r - m_iLabelBorderRight,
                                 b - m_iLabelBorderBottom);
    // Drawn last, over everything else. The value text is handed over only while the value is
    // displayed.
    m_label.draw(picture, labelRect, isValueDisplayed() ? m_strValueText.c_str() : nullptr, false);
}

// Records.

bool SliderControl::read(QV::GP::Stream& stream)
{
    if (!Control::read(stream))
        return false;
    // Set before the version is known, so these three have their defaults even if the record is
    // then refused.
    m_eDefaultValueMode = eDefaultZeroInRange;
    m_eBehaviour = eBehaviourDefault;
    m_bVertical = true;
    const uint32_t version = stream.readU32();
    if (version > 13 && DETAIL::isStreamGood(stream))
        return DETAIL::rejectRecordVersion("kgl/src/Controls/SliderControl_KGL",
                                           "Invalid Slider control resource version!", version);
    // Versions 12 and 13 get past this point. The message above is kept for a good stream, since
    // after a failed read the number says nothing.
    if (version < 12)
        return false;
    if (!m_picture.read(stream) || !m_background.read(stream))
        return false;
    m_range.readRange(stream);
    m_bAnimation = stream.readBoolean();
    m_bVertical = stream.readBoolean();
    m_bKeyboard = stream.readBoolean();
    m_bDisabledPicture = stream.readBoolean();
    m_eBehaviour = static_cast<eBehaviour>(stream.readU32());
    setDragScale(stream.readF32());
    m_uClickOffset = stream.readU32();
    // Version 12 carries two integers and a boolean here that this class does not keep. They have
    // to be read all the same, or every later field would be taken from the wrong place.
    if (version == 12)
    {
        stream.readS32();
        stream.readS32();
        stream.readBoolean();
    }
    setShiftFactor(stream.readF32());
    m_range.readDefault(stream);
    m_eDefaultValueMode = static_cast<eDefaultValueMode>(stream.readU32());
    return DETAIL::isStreamGood(stream);
}

bool SliderControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    // Records are written as version 13 whatever was read. The order must match read() field by
    // field, because nothing in the stream marks where one ends. Label, ghost, spin button
    // pictures and delegation flags are not stored, so reading leaves them as they are.
    stream.writeU32(13);
    m_picture.write(stream);
    m_background.write(stream);
    m_range.writeRange(stream);
    stream.writeBoolean(m_bAnimation);
    stream.writeBoolean(m_bVertical);
    stream.writeBoolean(m_bKeyboard);
    stream.writeBoolean(m_bDisabledPicture);
    stream.writeU32(m_eBehaviour);
    stream.writeF32(m_fDragScale);
    stream.writeU32(m_uClickOffset);
    stream.writeF32(m_fShiftFactor);
    stream.writeF32(m_range.getDefault());
    stream.writeU32(m_eDefaultValueMode);
    return DETAIL::isStreamGood(stream);
}

} // namespace QV::KGL
