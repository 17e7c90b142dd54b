/*
 * Turns input events into changes of a control's value, as the access type directs. An event
 * enters through process with a value and its range, and the periodic repeat enters through
 * processRepeat; both resolve the channel anew and share one stepping routine for increments and
 * decrements. The last input value links the two: while it is non-zero the input counts as held
 * and may repeat. Sinks are told of a new resolution under a scheme that lets them come and go
 * during the call, and the settings are read from and written to XML attributes.
 */
#include "mapping/ControlAccessor.h"

#include "controls/Control.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/XMLAttributes.h"
#include "qvxml/src/Node.h"

#include <algorithm>
#include <cmath>

namespace mapping
{

// Consulted only for controls with a custom step; while it is null, doGetControlStepAmount returns
// the position it was given and the step moves nothing.
std::atomic<ControlAccessorTypeHandler*> ControlAccessor::s_pTypeHandler{nullptr};

namespace
{

// The smallest normalised step of a resolution; 0 for "Min" and for values outside the table.
float resolutionStep(int resolution)
{
    switch (resolution)
    {
    case -64:
        return 1.0f / 64.0f;
    case 0:
        return 1.0f / 16.0f;
    case 64:
        return 1.0f / 8.0f;
    case 128:
        return 0.5f;
    default:
        return 0.0f;
    }
}

// Guards the cast from a number in a mapping file to eAccessType. Output is tested apart from the
// run of types from trigger to reset.
bool isKnownAccessType(int32_t type)
{
    return (type >= ControlAccessorBase::eAccessTrigger && type <= ControlAccessorBase::eAccessReset) ||
           type == ControlAccessorBase::eAccessOutput;
}

} // namespace

// A hold control cannot be toggled, so that pairing is turned into hold at once;
// checkCompatibleControlType accepts the same pairings. The control must not be null by the time
// an input is processed.
ControlAccessor::ControlAccessor(Control* control, eAccessType type, int channel)
    : m_pControl(control), m_eAccessType(type), m_iChannel(channel)
{
    m_csSinks.init();
    if (control != nullptr && control->getKind() == Control::eKindHold && type == eAccessToggle)
        m_eAccessType.store(eAccessHold, std::memory_order_relaxed);
}

ControlAccessor::~ControlAccessor()
{
    // The owner takes it out first; this only keeps a forgotten one from staying in the set the
    // audio thread walks.
    if (getRepeat() && ControlAccessorManager::isRepeatAccessor(this))
        ControlAccessorManager::removeRepeatAccessor(this);
    m_csSinks.deInit();
}

bool ControlAccessor::hasSameAssignment(ControlAccessor*)
{
    return false;
}

unsigned ControlAccessor::resolveChannel() const
{
    // A global control has its one value on channel 0, whatever deck has the focus.
    if (m_pControl->getChannels() <= 1)
        return 0;
    // The focus is read at each call, so an accessor set to kFocusedDeck follows a change of focus
    // without being reassigned.
    const int own = getChannel();
    const int channel = own == kFocusedDeck ? Control::s_iFocusedDeck.load(std::memory_order_relaxed) : own;
    return static_cast<unsigned>(std::clamp(channel, 0, static_cast<int>(Control::kMaxChannels) - 1));
}

void ControlAccessor::setControlValue(unsigned channel, int v)
{
    m_pControl->setValue(channel, v);
}

// The value is expected within 0 to range, where 0 means released. A key can send range 1 and a
// MIDI controller range 127; both go through the same rules.
void ControlAccessor::process(unsigned range, unsigned value)
{
    Control* control = m_pControl;
    const unsigned channel = resolveChannel();
    const int minimum = control->getMinimum();
    const int maximum = control->getMaximum();
    const eAccessType type = getAccessType();
    switch (type)
    {
    case eAccessTrigger:
        if (value != 0)
            setControlValue(channel, 1);
        break;
    case eAccessHold:
        // The upper half is on: with range 127 the limit is 63, so 64 switches to the maximum, and
        // with range 1 the limit is 0, so 1 does.
        setControlValue(channel, value > range / 2 ? maximum : minimum);
        break;
    case eAccessToggle:
        // Only the upper half acts, so the release leaves the state alone. Any value other than
        // the minimum counts as on and goes back to the minimum.
        if (value > range / 2)
            setControlValue(channel, control->getValue(channel) != minimum ? minimum : maximum);
        break;
    case eAccessDirect:
    {
        // Avoids a division by zero; the break leaves only the switch, so the value is still
        // recorded below.
        if (range == 0)
            break;
        float x = static_cast<float>(value) / static_cast<float>(range);
        if (control->getKind() == Control::eKindCentred)
        {
            // With range 127 no input gives exactly 0.5, so a band around the middle snaps to it:
            // 3/127 is about 0.024, which takes in the values 61 to 66. Coarse ranges up to 16 use
            // one unit instead of three, and the comparison is strict, so 7 of 16 stays off
            // centre.
            const float snap = (range <= 16 ? 1.0f : 3.0f) / static_cast<float>(range);
            if (std::fabs(x - 0.5f) < snap)
                x = 0.5f;
        }
        control->setNormValue(channel, x);
        break;
    }
    case eAccessIncrement:
    case eAccessDecrement:
        // Any non-zero value is one step, whatever its size. The release moves only a centred
        // control, which returns to its default, so the change lasts while the input is held.
        if (value != 0)
            step(channel, type == eAccessIncrement, true);
        else if (control->getKind() == Control::eKindCentred)
            setControlValue(channel, control->getDefault());
        break;
    case eAccessReset:
        if (value != 0)
            setControlValue(channel, control->getDefault());
        break;
    default:
        break;
    }
    // A press starts the wait before the first repeat.
    if (value != 0 && m_uLastValue.load(std::memory_order_relaxed) == 0)
        m_iRepeatTicks.store(0, std::memory_order_relaxed);
    // Stored last because the test above needs the previous value to tell a new press from a
    // further event of a held input.
    m_uLastValue.store(value, std::memory_order_relaxed);
}

// Moves the control one step up or down. A press on a stepped control that queues its steps takes
// the first branch; repeats and other controls move directly, by a normalised amount or by one
// whole value.
void ControlAccessor::step(unsigned channel, bool up, bool press)
{
    Control* control = m_pControl;
    const int minimum = control->getMinimum();
    const int maximum = control->getMaximum();
    const int current = control->getValue(channel);
    if (press && control->queuesSteps() && control->getKind() == Control::eKindStepped)
    {
        // The value and the kept steps together are what the consumer's next pass will move: a
        // press past the end is kept, one against kept steps takes one back. Repeats of a held
        // input are not kept, so a release the main thread sees late never runs the list on.
        const int queued = control->getQueuedSteps(channel);
        const int pending = current + queued + (up ? 1 : -1);
        const int v = std::clamp(pending, minimum, maximum);
        // With maximum 10, value 10 and 2 steps queued, a press up makes pending 13 and v 10; 3
        // steps should be left over, so 1 is added. A press down then makes pending 12, and the
        // queue gets -1 while the value stays at 10.
        if (pending - v != queued)
            control->addQueuedSteps(channel, pending - v - queued);
        setControlValue(channel, v);
        return;
    }
    switch (control->getKind())
    {
    case Control::eKindContinuous:
    case Control::eKindCentred:
    {
        const float n = maximum != minimum
                            ? static_cast<float>(current - minimum) / static_cast<float>(maximum - minimum)
                            : 0.0f;
        float x;
        if (control->hasCustomStep())
        {
            // The result is used as the new normalised position itself, not as a distance to add
            // to n.
            x = doGetControlStepAmount(control, n, up);
            if (!up)
                x = std::max(0.0f, x);
        }
        else
        {
            const float amount = getStepAmount();
            x = up ? std::min(1.0f, n + amount) : std::max(0.0f, n - amount);
        }
        control->setNormValue(channel, x);
        break;
    }
    case Control::eKindStepped:
    case Control::eKindWrapping:
    {
        // At the ends a wrapping control jumps to the other limit and a stepped one stays: with
        // limits 0 to 7, up from 7 gives 0 or 7.
        const bool wraps = control->getKind() == Control::eKindWrapping;
        int v = current + (up ? 1 : -1);
        if (v > maximum)
            v = wraps ? minimum : maximum;
        else if (v < minimum)
            v = wraps ? maximum : minimum;
        setControlValue(channel, v);
        break;
    }
    default:
        break;
    }
}

void ControlAccessor::processRepeat()
{
    const eAccessType type = getAccessType();
    if (!getRepeat() || (type != eAccessIncrement && type != eAccessDecrement) || getLastValue() == 0)
        return;
    // A key or button tapped, or held while the user-interface thread is slow to see its release,
    // steps once: held repeats begin after the delay, as a desktop keyboard's do.
    if (m_iRepeatTicks.fetch_add(1, std::memory_order_relaxed) + 1 < ControlAccessorManager::kRepeatDelayTicks)
        return;
    // What process(1, 1) does for a held increment or decrement, marked as a repeat.
    step(resolveChannel(), type == eAccessIncrement, false);
}

void ControlAccessor::setRepeat(bool on)
{
    if (on)
        ControlAccessorManager::addRepeatAccessor(this);
    else
        ControlAccessorManager::removeRepeatAccessor(this);
    // Set after the accessor has joined the set; a walk that reaches it in between finds the flag
    // off and returns from processRepeat.
    m_bRepeat.store(on, std::memory_order_relaxed);
}

void ControlAccessor::setResolution(int resolution)
{
    if (resolution == getResolution())
        return;
    m_csSinks.enter();
    // The lock is released around each callback so that a sink may add or remove sinks. While this
    // flag is set such calls go to the pending sets, which keeps m_setSinks unchanged and the
    // loop's iterator valid.
    m_bNotifying = true;
    for (ControlAccessorSink* sink : m_setSinks)
    {
        // A sink removed by an earlier callback of this round is no longer called, though it is
        // still in the set.
        if (m_setRemoveSinks.count(sink) != 0)
            continue;
        m_csSinks.leave();
        sink->onSetResolution(this, resolution);
        m_csSinks.enter();
    }
    m_bNotifying = false;
    m_setSinks.insert(m_setAddSinks.begin(), m_setAddSinks.end());
    for (ControlAccessorSink* sink : m_setRemoveSinks)
        m_setSinks.erase(sink);
    m_setAddSinks.clear();
    m_setRemoveSinks.clear();
    m_csSinks.leave();
    // Stored after the callbacks, so a sink that calls getResolution still gets the old value and
    // must take the new one from its argument.
    m_iResolution.store(resolution, std::memory_order_relaxed);
}

// The larger of one part in the number of values and the step of the chosen resolution. For limits
// 0 to 127 that is 1/16 at resolution 0, and 1/128 where the table gives 0.
float ControlAccessor::getStepAmount() const
{
    const int span = m_pControl->getMaximum() - m_pControl->getMinimum() + 1;
    const float finest = span > 0 ? 1.0f / static_cast<float>(span) : 0.0f;
    return std::max(finest, resolutionStep(getResolution()));
}

float ControlAccessor::doGetControlStepAmount(Control* control, float value, bool up) const
{
    ControlAccessorTypeHandler* handler = s_pTypeHandler.load();
    return handler != nullptr ? handler->onAccessorControlStepAmount(control, value, up, getResolution()) : value;
}

bool ControlAccessor::checkCompatibleControlType(unsigned kind) const
{
    switch (getAccessType())
    {
    case eAccessTrigger:
        return kind == Control::eKindTrigger;
    case eAccessHold:
    case eAccessOutput:
        return kind == Control::eKindToggle || kind == Control::eKindHold;
    case eAccessToggle:
        return kind == Control::eKindToggle;
    case eAccessDirect:
    case eAccessIncrement:
    case eAccessDecrement:
    case eAccessReset:
        // Relies on the order of the kinds in Control: everything from stepped to wrapping must be
        // a kind that holds a range of values.
        return kind >= Control::eKindStepped && kind <= Control::eKindWrapping;
    default:
        return false;
    }
}

// Reading collects and checks all the attributes before it changes anything, so a false return
// leaves the accessor as it was.
bool ControlAccessor::serialize(QV::XML::Node& node, bool write)
{
    if (write)
    {
        const eAccessType type = getAccessType();
        writeIntAttribute(node, "TYPE", static_cast<int32_t>(type));
        writeIntAttribute(node, "CHANNEL", getChannel());
        if (type == eAccessIncrement || type == eAccessDecrement)
            writeIntAttribute(node, "AUTO_REPEAT", getRepeat() ? 1 : 0);
        if (type == eAccessDirect || type == eAccessIncrement || type == eAccessDecrement)
            writeIntAttribute(node, "RESOLUTION", getResolution());
        return true;
    }
    int32_t type = static_cast<int32_t>(getAccessType());
    int32_t channel = getChannel();
    int32_t repeat = 0;
    int32_t resolution = getResolution();
    const Attribute typeRead = readIntAttribute(node, "TYPE", type);
    const Attribute channelRead = readIntAttribute(node, "CHANNEL", channel);
    const Attribute repeatRead = readIntAttribute(node, "AUTO_REPEAT", repeat);
    const Attribute resolutionRead = readIntAttribute(node, "RESOLUTION", resolution);
    if (typeRead == Attribute::eMalformed || channelRead == Attribute::eMalformed ||
        repeatRead == Attribute::eMalformed || resolutionRead == Attribute::eMalformed)
        return false;
    if (!isKnownAccessType(type) || channel < kFocusedDeck ||
        channel >= static_cast<int32_t>(Control::kMaxChannels))
        return false;
    setAccessType(static_cast<eAccessType>(type));
    setChannel(channel);
    // AUTO_REPEAT is written only for increments and decrements, so without it the present repeat
    // state stays. setRepeat is used because it also updates the repeat set.
    if (repeatRead == Attribute::eRead)
        setRepeat(repeat != 0);
    // Stored directly, so loading does not notify the sinks as setResolution would.
    m_iResolution.store(resolution, std::memory_order_relaxed);
    return true;
}

void ControlAccessor::addCallbackSink(ControlAccessorSink* sink)
{
    m_csSinks.enter();
    if (m_bNotifying)
    {
        // A sink waiting for removal is still in m_setSinks, so cancelling the removal is enough
        // to keep it.
        if (m_setRemoveSinks.erase(sink) == 0)
            m_setAddSinks.insert(sink);
    }
    else
    {
        m_setSinks.insert(sink);
    }
    m_csSinks.leave();
}

void ControlAccessor::removeCallbackSink(ControlAccessorSink* sink)
{
    m_csSinks.enter();
    if (m_bNotifying)
    {
        // A sink that is only waiting to be added is not in m_setSinks yet, so dropping the
        // pending entry completes the removal.
        if (m_setAddSinks.erase(sink) == 0)
            m_setRemoveSinks.insert(sink);
    }
    else
    {
        m_setSinks.erase(sink);
    }
    m_csSinks.leave();
}

// Copies the settings and the last input value, but not the sinks. The repeat flag is copied
// without joining the repeat set, which only setRepeat does; this is why the destructor asks
// isRepeatAccessor as well as the flag.
void ControlAccessor::copyStateFrom(const ControlAccessor& other)
{
    m_pControl = other.m_pControl;
    setAccessType(other.getAccessType());
    setChannel(other.getChannel());
    m_uLastValue.store(other.getLastValue(), std::memory_order_relaxed);
    m_bRepeat.store(other.getRepeat(), std::memory_order_relaxed);
    m_iResolution.store(other.getResolution(), std::memory_order_relaxed);
}

} // namespace mapping
