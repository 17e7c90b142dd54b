/*
 * Keeps one position from 0 to 1 and turns pointer, wheel and key input into changes of it, drawn
 * either as a frame of a picture strip or as a handle sliding over a background. Programmatic
 * changes go through moveTo, which repaints but tells no listener; user input also notifies,
 * inside an edit. A drag opens its edit on the press and closes it on release or when the capture
 * is lost, a wheel series when its countdown runs out. Records from version 7 on fill the same
 * fields.
 */
#include "kgl/src/Controls/SelectorControl_KGL.h"

#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace QV::KGL
{

namespace
{

// Counted down by event 2 after the last wheel event: 25 of them bring it to 0 and the next one
// ends the edit.
constexpr uint32_t kWheelCountdownTicks = 25;

// NaN passes through, as each comparison with it is false; the pointer handlers test for it
// themselves.
float selectorClamp01(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

bool differs(float a, float b)
{
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) > 0.0001;
}

} // namespace

SelectorControl::SelectorControl() = default;

void SelectorControl::doRegister()
{
    addControlClass(&SelectorControl::getClassID, &SelectorControl::createControl);
    addControlClass("selector.dll", &SelectorControl::createControl);
}

// Value model.

void SelectorControl::moveTo(float position)
{
    // Differences up to 0.0001 are dropped, which spares a repaint when nearly the same value is
    // set again. Pointer input assigns the position directly, so that slow drags keep their small
    // steps.
    if (!differs(position, m_fPosition))
        return;
    m_fPosition = position;
    invalidateMovedSlider();
}

void SelectorControl::setValue(float value)
{
    if (!std::isnan(value))
        moveTo(m_range.positionOf(value));
}

void SelectorControl::setIndex(uint32_t index)
{
    // Index 3 of 10 steps gives 0.3; an index beyond the steps ends at 1.
    moveTo(selectorClamp01(static_cast<float>(index) / static_cast<float>(m_range.steps())));
}

void SelectorControl::notifyValue(uint32_t uiEvent, QV::UIA::EventData* data)
{
    SelectorControlEventData event(uiEvent, data, getIndex(), getValue());
    notifyListeners(kControlEventValueChanged, &event, false);
}

void SelectorControl::setValueAndNotify(float value, uint32_t eventID, QV::UIA::EventData* data)
{
    startEdit(eventID, data);
    if (!std::isnan(value))
        moveTo(m_range.positionOf(value));
    // The value event goes out even when a NaN or unchanged value moves nothing; the edit calls
    // around it mark it as one complete change.
    notifyValue(eventID, data);
    endEdit(eventID, data);
}

// Appearance.

void SelectorControl::setAnimation(bool on)
{
    if (on == m_bAnimation)
        return;
    m_bAnimation = on;
    // The mode decides which sides of the rectangle follow the picture, so it must be fitted
    // again.
    initDependentVars();
    invalidate(0);
}

void SelectorControl::setVertical(bool on)
{
    if (on == m_bVertical)
        return;
    m_bVertical = on;
    initDependentVars();
    invalidate(0);
}

void SelectorControl::setDisabledPicture(bool on)
{
    if (on == m_bDisabledPicture)
        return;
    m_bDisabledPicture = on;
    initDependentVars();
    invalidate(0);
}

void SelectorControl::setPictureID(uint32_t id)
{
    Form* form = getForm();
    PictureManager* manager = form != nullptr ? form->getPictureManager() : nullptr;
    if (manager == nullptr)
    {
        // Without a manager the ID is merely noted; onInit loads the picture.
        m_picture.setID(id);
        return;
    }
    // The old picture goes back to the manager before the ID changes, while m_picture still names
    // what it holds.
    if (id != m_picture.getID() && m_picture.isHeld())
        m_picture.release(*manager);
    m_picture.setID(id);
    if (m_picture.isLoaded() || id == 0)
        return;
    m_picture.load(*manager, form->getForceOriginalSkin());
    initDependentVars();
    invalidate(0);
}

void SelectorControl::getSliderPositionFromNormValue(float position, int32_t& x, int32_t& y) const
{
    const QV::GP::Rect& r = getRect();
    x = r.left();
    y = r.top();
    const QV::UIA::Picture* picture = m_picture.get();
    if (m_bAnimation || picture == nullptr)
        return;
    if (m_bVertical)
    {
        // Position 0 is the bottom. With a control 100 high and a handle of 20, h is 80: position
        // 0 puts the handle's top 80 below the control's, 0.5 gives 41 and 1 gives 1.
        const int32_t h = r.height() - picture->getAnimationHeight();
        y += h - static_cast<int32_t>(static_cast<float>(h - 1) * position);
    }
    else
    {
        x += static_cast<int32_t>(static_cast<float>(r.width() - picture->getAnimationWidth() - 1) * position);
    }
}

void SelectorControl::invalidateMovedSlider()
{
    const QV::UIA::Picture* picture = m_picture.get();
    if (m_bAnimation || getForm() == nullptr || picture == nullptr)
    {
        invalidate(0);
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    getSliderPosition(x, y);
    // The previous corner is kept so that the strip covers both places: a 20 pixel handle going
    // from 41 to 20 repaints rows 20 to 60. A move within one pixel repaints nothing.
    const QV::GP::Point old = m_lastHandleCorner;
    m_lastHandleCorner = QV::GP::Point(x, y);
    const QV::GP::Rect& r = getRect();
    if (m_bVertical && y != old.y)
        getForm()->invalidateRect(
            QV::GP::Rect(r.left(), std::min(old.y, y), r.right(), std::max(old.y, y) + picture->getAnimationHeight()));
    else if (!m_bVertical && x != old.x)
        getForm()->invalidateRect(
            QV::GP::Rect(std::min(old.x, x), r.top(), std::max(old.x, x) + picture->getAnimationWidth(), r.bottom()));
}

void SelectorControl::initDependentVars()
{
    const QV::UIA::Picture* picture = m_picture.get();
    if (picture == nullptr)
        return;
    const QV::GP::Rect& r = getRect();
    const int32_t w = picture->getAnimationWidth();
    const int32_t h = picture->getAnimationHeight();
    QV::GP::Rect fitted = r;
    // An animation takes both sides from the picture; a slider takes only the side across its
    // travel and keeps its length.
    if (m_bAnimation)
        fitted = QV::GP::Rect(r.left(), r.top(), r.left() + w, r.top() + h);
    else if (m_bVertical)
        fitted = QV::GP::Rect(r.left(), r.top(), r.left() + w, r.bottom());
    else
        fitted = QV::GP::Rect(r.left(), r.top(), r.right(), r.top() + h);
    if (!(fitted == r))
        setPosition(fitted);
}

// Pointer geometry.

float SelectorControl::clickPosition(int32_t x, int32_t y, bool start)
{
    if (start)
        m_iGrabOffset = static_cast<int32_t>(m_uClickOffset);
    const QV::GP::Rect& r = getRect();
    const auto c = static_cast<int32_t>(m_uClickOffset);
    float p = 0.0f;
    if (m_bVertical)
    {
        // With height 101 and a click offset of 10 the travel is 80: 10 below the top gives 1, 50
        // gives 0.5 and 90 gives 0. A control too short for both offsets gives 0.
        const int32_t travel = r.height() - 2 * c - 1;
        p = travel <= 0 ? 0.0f
                        : 1.0f - static_cast<float>(y - (r.top() + m_iGrabOffset)) / static_cast<float>(travel);
    }
    else
    {
        const int32_t travel = r.width() - 2 * c - 1;
        p = travel <= 0 ? 0.0f : static_cast<float>(x - (r.left() + m_iGrabOffset)) / static_cast<float>(travel);
    }
    return selectorClamp01(p);
}

float SelectorControl::relativeDrag(int32_t x, int32_t y, bool start, float scale)
{
    const QV::GP::Rect& r = getRect();
    if (start)
    {
        // A press only notes where the drag begins; it returns the present position, so the
        // control does not jump to the pointer.
        m_fDragOrigin = m_fPosition;
        if (m_bVertical)
        {
            m_iGrabOffset =
                y - r.top() - static_cast<int32_t>((1.0f - m_fPosition) * static_cast<float>(r.height() - 1) + 0.5f);
            m_iLastCoordinate = y;
        }
        else
        {
            m_iGrabOffset =
                x - r.left() - static_cast<int32_t>(static_cast<float>(r.width() - 1) * m_fPosition + 0.5f);
            m_iLastCoordinate = x;
        }
        return m_fPosition;
    }
    // A knob one pixel long has no travel to divide by; its pointer moves nothing.
    const int32_t travel = (m_bVertical ? r.height() : r.width()) - 1;
    if (travel <= 0)
        return m_fPosition;
    const int32_t current = m_bVertical ? y : x;
    // Only the way since the last event is scaled, so pressing Shift in mid-drag changes the speed
    // without a jump. With a travel of 100 and a scale of 0.5, 20 pixels up add 0.1.
    const float moved = static_cast<float>(current - m_iLastCoordinate) * scale / static_cast<float>(travel);
    const float q = m_bVertical ? m_fDragOrigin - moved : m_fDragOrigin + moved;
    // Past an end the origin and coordinate stay at the last point inside, so the pointer has to
    // come back over the overshoot before the position leaves the end.
    if (q > 1.0f)
        return 1.0f;
    if (q < 0.0f)
        return 0.0f;
    m_fDragOrigin = q;
    m_iLastCoordinate = current;
    return q;
}

// Turns the pointer's angle around a centre 16 pixels in from the adjusted corner into a position
// that runs clockwise from the bottom: left is 0.25, top 0.5 and right 0.75. For dx 0 and dy 16,
// fx is -1 and fy 0, the arc cosine is a quarter turn, and the result is 0.25.
float SelectorControl::circlePosition(int32_t x, int32_t y) const
{
    const QV::GP::Rect& r = getRect();
    int32_t dx = x + m_iCircleAdjustX - r.left();
    int32_t dy = y + m_iCircleAdjustY - r.top();
    bool mirroredX = false;
    bool mirroredY = false;
    if (dx < 0)
    {
        dx = r.right() - m_iCircleAdjustX - x;
        mirroredX = true;
    }
    if (dy < 0)
    {
        dy = r.bottom() - m_iCircleAdjustY - y;
        mirroredY = true;
    }
    const double fx = dx / 16.0 - 1.0;
    const double fy = 1.0 - dy / 16.0;
    float a = 0.0f;
    // At the exact centre there is no angle and the length would be a zero divisor; the result
    // stays 0.
    if (fx != 0.0 || fy != 0.0)
    {
        double turn = std::acos(-fy / std::sqrt(fx * fx + fy * fy)) / (2.0 * std::numbers::pi);
        if (!mirroredX && dx > 16)
            turn = 1.0 - turn;
        if (mirroredY)
        {
            turn = 0.5 - turn;
            if (turn < 0.0)
                turn += 1.0;
        }
        a = static_cast<float>(turn);
        if (a >= 1.0f || a < 0.0f)
            a = 0.0f;
    }
    // Unless full turns are allowed, the position may not cross the bottom: at 0.1, a pointer at
    // 0.9 leaves it at 0.1.
    if (!m_bFullCircle)
    {
        if (a >= 0.75f && m_fPosition <= 0.25f)
            a = m_fPosition;
        else if (a <= 0.25f && m_fPosition >= 0.75f)
            a = m_fPosition;
    }
    return a;
}

float SelectorControl::pointerPosition(const QV::UIA::MouseEventData& data, bool start, float factor)
{
    switch (m_eBehaviour)
    {
    case eBehaviourClick:
        return clickPosition(data.m_iX, data.m_iY, start);
    case eBehaviourCircle:
        return circlePosition(data.m_iX, data.m_iY);
    case eBehaviourRelative:
        return relativeDrag(data.m_iX, data.m_iY, start, factor * m_fDragScale);
    default:
        return m_fPosition;
    }
}

// Input.

bool SelectorControl::resetGesture(const QV::UIA::MouseButtonEventData& data) const
{
    const bool leftDouble = data.m_uButton == QV::UIA::kMouseLeft && data.m_uAction == QV::UIA::kMouseDoublePress;
    switch (m_eDefaultValueMode)
    {
    case eDefaultZeroInRange:
    case eDefaultDoubleClick:
        return leftDouble;
    case eDefaultCommandClick:
        return (data.m_uModifiers & QV::UIA::kModCommand) != 0;
    case eDefaultRightClick:
        return data.m_uButton == QV::UIA::kMouseRight &&
               (data.m_uAction == QV::UIA::kMousePress || data.m_uAction == QV::UIA::kMouseDoublePress);
    default:
        return false;
    }
}

bool SelectorControl::onMouseButton(QV::UIA::MouseButtonEventData& data)
{
    if (resetGesture(data))
    {
        // In the other mode zero has to lie strictly inside the range: -1 to 1 resets to 0, while
        // 0 to 1 ignores the gesture.
        if (m_eDefaultValueMode != eDefaultZeroInRange)
            setValueAndNotify(m_range.getDefault(), QV::UIA::kEventMouseButton, &data);
        else if (m_range.getMin() < 0.0f && 0.0f < m_range.getMax())
            setValueAndNotify(0.0f, QV::UIA::kEventMouseButton, &data);
    }
    if (data.m_uButton != QV::UIA::kMouseLeft)
        return true;
    if (data.m_uAction == QV::UIA::kMousePress)
    {
        // The edit opens before the position changes and stays open until release or capture loss.
        // A double press does not get here, so it starts no drag.
        startEdit(QV::UIA::kEventMouseButton, &data);
        const float p = pointerPosition(data, true, 1.0f);
        if (!std::isnan(p))
            m_fPosition = p;
        invalidateMovedSlider();
        notifyValue(QV::UIA::kEventMouseButton, &data);
        setMouseCapture();
    }
    else if (data.m_uAction == QV::UIA::kMouseRelease && hasMouseCapture())
    {
        // The handle settles where its reported value lies, and listeners get that value before
        // the edit ends.
        moveTo(m_range.positionOf(getValue()));
        notifyValue(QV::UIA::kEventMouseButton, &data);
        releaseMouseCapture();
        endEdit(QV::UIA::kEventMouseButton, &data);
    }
    return true;
}

bool SelectorControl::onMouseMove(QV::UIA::MouseEventData& data)
{
    if (!hasMouseCapture())
        return false;
    const float factor = (data.m_uModifiers & QV::UIA::kModShift) != 0 ? m_fShiftFactor : 1.0f;
    const float p = pointerPosition(data, false, factor);
    // Compared exactly, not with differs, so that a slow drag loses no small step.
    if (p == m_fPosition || std::isnan(p))
        return true;
    m_fPosition = p;
    notifyValue(QV::UIA::kEventMouseMove, &data);
    invalidateMovedSlider();
    return true;
}

bool SelectorControl::onMouseWheel(QV::UIA::MouseWheelEventData& data)
{
    // A wheel has no release, so the first event opens one edit for the series, and each event
    // restarts the countdown that ends it. The timer is set once and then kept until onDestroy.
    if (getEditDepth() == 0)
    {
        if (!m_bWheelTimer)
        {
            setTimer(0, 1);
            m_bWheelTimer = true;
        }
        startEdit(QV::UIA::kEventMouseWheel, &data);
    }
    m_iWheelCountdown = static_cast<int32_t>(kWheelCountdownTicks);
    // A delta of one unit at drag scale 0.5 moves 0.05 of the range, or 0.5 with Shift held.
    float step = static_cast<float>(data.m_iDelta) / static_cast<float>(QV::UIA::MouseWheelEventData::getDeltaUnit()) *
                 m_fDragScale;
    if ((data.m_uModifiers & QV::UIA::kModShift) == 0)
        step *= 0.1f;
    moveTo(selectorClamp01(m_fPosition + step));
    notifyValue(QV::UIA::kEventMouseWheel, &data);
    invalidate(0);
    return true;
}

bool SelectorControl::onKey(QV::UIA::KeyEventData& data, bool base)
{
    const float u = getValue();
    const std::optional<float> target = m_range.keyTarget(data.m_uKey & 0xFFFF, u, m_eDefaultValueMode);
    if (!target || *target == u)
        return base;
    setValueAndNotify(*target, QV::UIA::kEventKeyDown, &data);
    return true;
}

bool SelectorControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // The base handling is skipped here. An edit that a drag left open must be cancelled now,
    // since a later release without the capture is ignored.
    if (id == kEventCaptureLost)
    {
        releaseMouseCapture();
        cancelEdit(kEventCaptureLost, data);
        return true;
    }
    const bool base = Control::onEvent(id, data);
    switch (id)
    {
    case 2:
        // -1 means idle, so the edit is cancelled once per wheel series.
        if (m_iWheelCountdown > 0)
            --m_iWheelCountdown;
        else if (m_iWheelCountdown == 0)
        {
            m_iWheelCountdown = -1;
            cancelEdit(2, data);
        }
        return base;
    case QV::UIA::kEventMouseButton:
        return data == nullptr ? base : onMouseButton(*static_cast<QV::UIA::MouseButtonEventData*>(data));
    case QV::UIA::kEventMouseMove:
        return data != nullptr && onMouseMove(*static_cast<QV::UIA::MouseEventData*>(data)) ? true : base;
    case QV::UIA::kEventMouseWheel:
        return data == nullptr ? base : onMouseWheel(*static_cast<QV::UIA::MouseWheelEventData*>(data));
    case QV::UIA::kEventKeyDown:
        if (data != nullptr && m_bKeyboard && isSelected())
            return onKey(*static_cast<QV::UIA::KeyEventData*>(data), base);
        return base;
    default:
        return base;
    }
}

// Lifecycle and drawing.

void SelectorControl::onInit(Form* form)
{
    Control::onInit(form);
    // Covers an ID set or read before a form was there; the fitting at the end needs the loaded
    // picture.
    if (form != nullptr && form->getPictureManager() != nullptr && m_picture.getID() != 0 && !m_picture.isLoaded())
        m_picture.load(*form->getPictureManager(), form->getForceOriginalSkin());
    initPanelItem(m_background);
    initDependentVars();
}

void SelectorControl::onDestroy()
{
    if (m_bWheelTimer)
    {
        deleteTimer(0);
        m_bWheelTimer = false;
        m_iWheelCountdown = -1;
    }
    deInitPanelItem(m_background);
    if (getForm() != nullptr && getForm()->getPictureManager() != nullptr)
        m_picture.release(*getForm()->getPictureManager());
}

void SelectorControl::onDraw(QV::UIA::Picture& picture)
{
    const QV::GP::Rect& r = getRect();
    m_background.draw(picture, r, 0, r);
    const QV::UIA::Picture* strip = m_picture.get();
    if (strip == nullptr)
        return;
    const bool disabledLook = !isEnabled() && m_bDisabledPicture;
    if (m_bAnimation)
    {
        // Counting at least one frame keeps the clamp below valid. With 11 frames, the last being
        // the disabled look, position 0.5 gives 9 * 0.5 + 0.5 = 5, so frame 5.
        const auto n = static_cast<int32_t>(std::max(strip->getNumAnimations(), 1u));
        int32_t frame = n - 1;
        if (!disabledLook)
            frame = static_cast<int32_t>(static_cast<float>(n - 1 - (m_bDisabledPicture ? 1 : 0)) * m_fPosition + 0.5f);
        picture.putPicture(r.left(), r.top(), *strip, static_cast<uint32_t>(std::clamp(frame, 0, n - 1)), nullptr);
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    getSliderPosition(x, y);
    picture.putPicture(x, y, *strip, disabledLook ? 1 : 0, nullptr);
}

// Records.

bool SelectorControl::read(QV::GP::Stream& stream)
{
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    if (version > 12 && DETAIL::isStreamGood(stream))
        return DETAIL::rejectRecordVersion("kgl/src/Controls/SelectorControl_KGL",
                                           "Invalid Selector control resource version!", version);
    // Older records may not set these three, so they start from fixed values rather than those of
    // an earlier read.
    m_eBehaviour = eBehaviourRelative;
    m_eDefaultValueMode = eDefaultZeroInRange;
    m_bVertical = true;
    if (version < 7)
        return false;
    if (version >= 10)
    {
        if (!m_picture.read(stream))
            return false;
        // Version 10 has no background; version 12 adds the shift factor, the default and its mode
        // at the end.
        if (version >= 11 && !m_background.read(stream))
            return false;
        m_range.readRange(stream);
        m_bAnimation = stream.readBoolean();
        m_bVertical = stream.readBoolean();
        m_bKeyboard = stream.readBoolean();
        m_bDisabledPicture = stream.readBoolean();
        m_eBehaviour = static_cast<eBehaviour>(stream.readU32());
        setDragScale(stream.readF32());
        m_uClickOffset = stream.readU32();
        m_iCircleAdjustX = stream.readS32();
        m_iCircleAdjustY = stream.readS32();
        m_bFullCircle = stream.readBoolean();
        if (version == 12)
        {
            setShiftFactor(stream.readF32());
            m_range.readDefault(stream);
            m_eDefaultValueMode = static_cast<eDefaultValueMode>(stream.readU32());
        }
    }
    else if (version >= 8)
    {
        m_range.readRange(stream);
        const uint32_t pictureID = stream.readU32();
        m_bAnimation = stream.readBoolean();
        stream.readU32();
        m_iCircleAdjustX = stream.readS32();
        m_iCircleAdjustY = stream.readS32();
        const uint32_t mode = version == 9 ? stream.readU32() : 0;
        // The short circuit matters: a version 9 record has no such field, so nothing may be read
        // for it.
        const bool circular = version == 8 && stream.readBoolean();
        m_bFullCircle = stream.readBoolean();
        m_bVertical = stream.readBoolean();
        m_bDisabledPicture = stream.readBoolean();
        stream.readU32();
        m_uClickOffset = stream.readU32();
        if (version == 9)
        {
            setDragScale(stream.readF32());
            static constexpr eBehaviour behaviours[] = {eBehaviourClick, eBehaviourClick, eBehaviourRelative,
                                                        eBehaviourRelative, eBehaviourCircle};
            if (mode > 4)
                return false;
            m_eBehaviour = behaviours[mode];
            // Modes 0 to 3 pair click and relative with an even number for vertical; mode 4 keeps
            // the flag read above.
            if (mode < 4)
                m_bVertical = mode % 2 == 0;
        }
        else
        {
            const bool relative = stream.readBoolean();
            if (m_bAnimation)
            {
                m_bVertical = true;
                if (circular)
                    m_eBehaviour = eBehaviourCircle;
            }
            else if (!relative)
                m_eBehaviour = eBehaviourClick;
        }
        // Comes after the flags, because loading fits the rectangle by animation and orientation.
        setPictureID(pictureID);
    }
    else
    {
        uint32_t words[25];
        // The 25 words are consumed whichever are used; animation and slider keep their steps and
        // picture in different words.
        for (uint32_t& word : words)
            word = stream.readU32();
        m_bAnimation = words[0] != 0;
        m_iCircleAdjustX = static_cast<int32_t>(words[8]);
        m_iCircleAdjustY = static_cast<int32_t>(words[9]);
        const bool circular = words[15] != 0;
        m_bFullCircle = words[16] != 0;
        m_bDisabledPicture = words[20] != 0;
        m_uClickOffset = words[22];
        if (m_bAnimation)
        {
            m_range.setSteps(words[4]);
            m_bVertical = true;
            if (circular)
                m_eBehaviour = eBehaviourCircle;
            setPictureID(words[2]);
        }
        else
        {
            m_range.setSteps(words[21]);
            m_bVertical = words[19] != 0;
            if (words[24] == 0)
                m_eBehaviour = eBehaviourClick;
            setPictureID(words[17]);
        }
    }
    initDependentVars();
    return DETAIL::isStreamGood(stream);
}

bool SelectorControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    // The order has to match the version 12 path of read, so the default follows the shift factor
    // instead of the range.
    stream.writeU32(12);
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
    stream.writeS32(m_iCircleAdjustX);
    stream.writeS32(m_iCircleAdjustY);
    stream.writeBoolean(m_bFullCircle);
    stream.writeF32(m_fShiftFactor);
    stream.writeF32(m_range.getDefault());
    stream.writeU32(m_eDefaultValueMode);
    return DETAIL::isStreamGood(stream);
}

} // namespace QV::KGL
