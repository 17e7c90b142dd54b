/*
 * Runs a picture button whose value is an index into groups of frames. A press in onEvent sets the
 * pressed state, may change the index, takes the mouse capture and tells listeners;
 * doReleaseMouseCapture undoes this on release or on loss of capture and, depending on the
 * behaviour, changes the index or notifies again. Drawing picks a frame from the index, the press
 * and hover counts and the enabled flag. The panel's picture and the has-state flags fix the group
 * size, so a change to either must recompute m_uStatesPerGroup.
 */
#include "kgl/src/Controls/SwitchControl_KGL.h"

#include "gp/src/Message.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/AppModule.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL
{

SwitchControl::SwitchControl()
{
    m_panel.setDrawMode(eDrawModeColor);
    m_panel.setColor(0xFFB0B0B0);
}

void SwitchControl::doRegister()
{
    addControlClass(&SwitchControl::getClassID, &SwitchControl::createControl);
    // A second class name for the same control, so a lookup under either name creates a
    // SwitchControl.
    addControlClass("switch.dll", &SwitchControl::createControl);
}

// Works out how many index values one group of frames holds. The strip has a normal group, then
// optional clicked and hotspot groups of the same size, and an optional single disabled frame at
// the end. Seven frames with all three flags set give (7 - 1) / 3 = 2. The result is at least 1,
// even with no picture.
uint32_t SwitchControl::calculateStates() const
{
    const QV::UIA::Picture* picture = m_panel.getPicture();
    const uint32_t frames = picture != nullptr ? picture->getNumAnimations() : 0;
    if (frames <= 1)
        return 1;
    const uint32_t d = m_bHasDisabledState ? 1 : 0;
    const uint32_t groups = 1 + (m_bHasHotspotState ? 1 : 0) + (m_bHasClickedState ? 1 : 0);
    return std::max(1u, (frames - std::min(d, frames)) / groups);
}

// Disabled wins over clicked, clicked over hotspot, and hotspot over normal. With groups of 2 and
// all states present, index 1 shows frame 1 normally, 3 when clicked, 5 when hovered and 6 when
// disabled. Without a clicked state the hotspot group moves up to second place. An index beyond
// the group shows the last frame of that group, so index 5 when clicked still gives 3.
uint32_t SwitchControl::getShowPicture() const
{
    const QV::UIA::Picture* picture = m_panel.getPicture();
    const uint32_t frames = picture != nullptr ? picture->getNumAnimations() : 0;
    if (frames <= 1)
        return 0;
    const uint32_t n = std::max(1u, m_uStatesPerGroup);
    if (!isEnabled() && m_bHasDisabledState)
        return frames - 1;
    if (m_iClickedCount > 0 && m_bHasClickedState)
        return std::min(m_uIndex + n, 2 * n - 1);
    if (m_iHotspotCount > 0 && m_bHasHotspotState)
        return m_bHasClickedState ? std::min(m_uIndex + 2 * n, 3 * n - 1) : std::min(m_uIndex + n, 2 * n - 1);
    return std::min(m_uIndex, n - 1);
}

// The panel may change the rectangle to suit its picture, so it works on a copy that then goes
// through setPosition. The group size is recomputed in either case, since the picture may have
// changed or gone.
void SwitchControl::initPanel()
{
    if (m_panel.getPicture() != nullptr)
    {
        QV::GP::Rect rect = getRect();
        m_panel.adjustSize(rect);
        setPosition(rect);
    }
    m_uStatesPerGroup = calculateStates();
}

// The setters below pass in what the panel reports, so setting a value it already has costs no new
// layout or redraw. Setters whose panel call gives no such answer pass true.
void SwitchControl::relayout(bool changed)
{
    if (!changed)
        return;
    initPanel();
    invalidate(0);
}

// Listeners receive a value change that carries the id of the event behind it and the current
// index. The result tells whether one of them handled it, which link buttons depend on.
bool SwitchControl::notifyValue(uint32_t eventID, QV::UIA::EventData* data)
{
    SwitchControlEventData event(eventID, data, m_uIndex);
    return notifyListeners(kControlEventValueChanged, &event, false);
}

void SwitchControl::setIndex(uint32_t index)
{
    // A lamp the program lights while the button is held (a deck answering the press at once, or
    // a busy machine handling the release late) is the program's word: the release keeps it.
    if (m_bPressed)
        m_bIndexSetWhilePressed = true;
    // The flag above is set even if the index stays the same, because confirming the current value
    // during a press also counts as the program's decision. Listeners are not told of changes made
    // here.
    if (index == m_uIndex)
        return;
    m_uIndex = index;
    invalidate(0);
}

// The flag changes how the strip is divided, so the group size must be recomputed at once; the
// same holds for the next two setters.
void SwitchControl::setHasHotspotState(bool on)
{
    m_bHasHotspotState = on;
    m_uStatesPerGroup = calculateStates();
}

void SwitchControl::setHasClickedState(bool on)
{
    m_bHasClickedState = on;
    m_uStatesPerGroup = calculateStates();
}

void SwitchControl::setHasDisabledState(bool on)
{
    m_bHasDisabledState = on;
    m_uStatesPerGroup = calculateStates();
}

// Hover is counted, not stored as a flag: after two calls with true and one with false it is still
// on. The count stops at zero, so a surplus leave has no effect. setClicked works the same way.
void SwitchControl::setHotspot(bool on)
{
    m_iHotspotCount = on ? m_iHotspotCount + 1 : std::max(0, m_iHotspotCount - 1);
    invalidate(0);
}

void SwitchControl::setClicked(bool on)
{
    m_iClickedCount = on ? m_iClickedCount + 1 : std::max(0, m_iClickedCount - 1);
    invalidate(0);
}

void SwitchControl::setText(const std::string& text)
{
    relayout(m_panel.setText(text));
}
void SwitchControl::setText(const char* text)
{
    relayout(m_panel.setText(text != nullptr ? text : ""));
}
void SwitchControl::setTextPropertiesFrom(const DETAIL::TextItem& item)
{
    relayout(m_panel.setTextPropertiesFrom(item));
}
void SwitchControl::setVertAlignment(eAlignment alignment)
{
    relayout(m_panel.setVertAlignment(alignment));
}
void SwitchControl::setHorzAlignment(eAlignment alignment)
{
    relayout(m_panel.setHorzAlignment(alignment));
}
void SwitchControl::setFontID(uint32_t id)
{
    relayout(setTextItemFontID(m_panel, id));
}
void SwitchControl::setPanelPropertiesFrom(const DETAIL::PanelItem& item)
{
    relayout(m_panel.setPanelPropertiesFrom(item));
}
void SwitchControl::setColor(uint32_t colour)
{
    relayout(m_panel.setColor(colour));
}
void SwitchControl::setPictureID(uint32_t id)
{
    relayout(setPanelItemPictureID(m_panel, id));
}
void SwitchControl::setDrawMode(eDrawMode mode)
{
    relayout(m_panel.setDrawMode(mode));
}
void SwitchControl::setTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item)
{
    m_panel.setTextPanelPropertiesFrom(item);
    relayout(true);
}
void SwitchControl::setTextBorderLeft(int32_t value)
{
    m_panel.setTextBorderLeft(value);
    relayout(true);
}
void SwitchControl::setTextBorderRight(int32_t value)
{
    m_panel.setTextBorderRight(value);
    relayout(true);
}
void SwitchControl::setTextBorderTop(int32_t value)
{
    m_panel.setTextBorderTop(value);
    relayout(true);
}
void SwitchControl::setTextBorderBottom(int32_t value)
{
    m_panel.setTextBorderBottom(value);
    relayout(true);
}
void SwitchControl::setExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
{
    m_panel.setExternalPicture(picture, manager);
    relayout(true);
}

void SwitchControl::setEnable(bool enabled)
{
    if (enabled == isEnabled())
        return;
    Control::setEnable(enabled);
    // A change of the enabled state ends a press or hover in progress. With m_bPressed cleared, a
    // release that comes later neither toggles nor notifies, and the spin timer has to be stopped
    // here because that release would no longer do it.
    m_iClickedCount = 0;
    m_iHotspotCount = 0;
    if (m_bPressed)
    {
        m_bPressed = false;
        if (m_eBehaviour == eBehaviourSpin)
            deleteTimer(0);
    }
    invalidate(0);
}

void SwitchControl::onInit(Form* form)
{
    Control::onInit(form);
    // The panel's picture and font are set up first, since initPanel sizes the control and counts
    // the frames from the picture.
    initPanelItem(m_panel);
    initTextItem(m_panel);
    initPanel();
}

void SwitchControl::onDestroy()
{
    deInitPanelItem(m_panel);
    deInitTextItem(m_panel);
    // Back to the value used when there is no picture to count frames from.
    m_uStatesPerGroup = 1;
    Control::onDestroy();
}

void SwitchControl::onDraw(QV::UIA::Picture& picture)
{
    const int32_t left = m_panel.getTextBorderLeft();
    const int32_t top = m_panel.getTextBorderTop();
    const int32_t right = m_panel.getTextBorderRight();
    const int32_t bottom = m_panel.getTextBorderBottom();
    // Shifts the caption while pressed by moving opposite borders together: with an offset of 1,
    // left 4 and right 4 become 5 and 3, so the text moves without losing width. The borders are
    // set on the panel itself because the control's own setters would start a new layout in the
    // middle of drawing. They are put back below, or the shift would add up with each draw.
    if (m_iClickedCount > 0)
    {
        m_panel.setTextBorderLeft(left + m_iPressedTextOffsetX);
        m_panel.setTextBorderTop(top + m_iPressedTextOffsetY);
        m_panel.setTextBorderRight(right - m_iPressedTextOffsetX);
        m_panel.setTextBorderBottom(bottom - m_iPressedTextOffsetY);
    }
    const bool selected = m_bUseSelectionFontWhenPressed && m_uIndex != 0;
    const QV::GP::Rect& r = getRect();
    m_panel.DETAIL::PanelItem::draw(picture, r, getShowPicture(), r);
    drawCaption(picture, r, selected);
    m_panel.setTextBorderLeft(left);
    m_panel.setTextBorderTop(top);
    m_panel.setTextBorderRight(right);
    m_panel.setTextBorderBottom(bottom);
}

void SwitchControl::drawCaption(QV::UIA::Picture& picture, const QV::GP::Rect& r, bool selected)
{
    // Only a disabled control with a font needs dimming; otherwise the caption is drawn with the
    // font's own colours.
    Font* font = isEnabled() ? nullptr : m_panel.getFont();
    if (font == nullptr)
    {
        m_panel.drawText(picture, r, r, nullptr, selected, 0);
        return;
    }
    // Halves red, green and blue and keeps alpha. The mask removes the bit that each channel would
    // shift into the one below: 0xFF804020 becomes 0xFF402010.
    auto half = [](uint32_t colour) { return (colour & 0xFF000000u) | ((colour >> 1) & 0x007F7F7Fu); };
    const uint32_t text = font->m_uTextColor;
    const uint32_t selection = font->m_uSelectionTextColor;
    font->m_uTextColor = half(text);
    font->m_uSelectionTextColor = half(selection);
    m_panel.drawText(picture, r, r, nullptr, selected, 0);
    // The colours were changed in the font object itself, so they must be put back, or later text
    // in this font would come out darker each time.
    font->m_uTextColor = text;
    font->m_uSelectionTextColor = selection;
}

bool SwitchControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == kEventCaptureLost)
    {
        // The null data keeps listeners from being told of a release the user did not make, and id
        // 0 skips the inside test.
        doReleaseMouseCapture(0, nullptr);
        cancelEdit(kEventCaptureLost, data);
        return true;
    }
    // The base class sees the event first, but its answer counts only for ids outside the mouse
    // range.
    const bool base = Control::onEvent(id, data);
    if (id == 2)
    {
        if (m_eBehaviour != eBehaviourSpin)
            return true;
        // The timer set at the press drives the repeat. The first m_uSpinDelay ticks are
        // swallowed: with a delay of 5, the sixth tick is the first to notify, and from then on
        // each tick does until the release.
        if (m_uSpinCountdown > 0)
        {
            --m_uSpinCountdown;
            return true;
        }
        if (!m_bNotificationsOff)
            notifyValue(2, data);
        return true;
    }
    if (id < 1000 || id > 1099)
        return base;
    if (id == QV::UIA::kEventMouseButton && m_bDblClickToClick && data != nullptr &&
        static_cast<QV::UIA::MouseButtonEventData*>(data)->m_uAction == QV::UIA::kMouseDoublePress)
    {
        // A double press is replayed as a plain press on a copy, so the caller's event keeps its
        // action. The copy no longer matches this test, which ends the recursion.
        QV::UIA::MouseButtonEventData copy = *static_cast<QV::UIA::MouseButtonEventData*>(data);
        copy.m_uAction = QV::UIA::kMousePress;
        return onEvent(QV::UIA::kEventMouseButton, &copy);
    }
    if (id == kEventMouseEnter || id == kEventMouseLeave)
    {
        // Hover is counted only if the strip has frames for it, but the event is taken as handled
        // either way.
        if (!m_bHasHotspotState)
            return true;
        setHotspot(id == kEventMouseEnter);
        return true;
    }
    if (id != QV::UIA::kEventMouseButton)
        return false;
    auto* mouse = static_cast<QV::UIA::MouseButtonEventData*>(data);
    if (mouse == nullptr)
        return false;
    // A passive switch reports button events to its listeners and changes nothing itself: no
    // press, no capture, no index change.
    if (m_eBehaviour == eBehaviourPassive)
    {
        if (m_bNotificationsOff)
            return false;
        notifyValue(QV::UIA::kEventMouseButton, data);
        return true;
    }
    // The button filter below applies to presses only; a release of whichever button ends the
    // press.
    bool releaseNow = mouse->m_uAction == QV::UIA::kMouseRelease;
    if (mouse->m_uAction == QV::UIA::kMousePress &&
        (!m_bLeftButtonOnly || mouse->m_uButton == QV::UIA::kMouseLeft))
    {
        m_bPressed = true;
        // Each press starts with a clear flag, so only a setIndex made during this press can hold
        // back the toggle on release.
        m_bIndexSetWhilePressed = false;
        bool capture = m_bHasClickedState;
        // These behaviours need to see the release even outside the control, so they capture the
        // mouse with or without a clicked state.
        if (m_eBehaviour == eBehaviourSpin)
        {
            m_uSpinCountdown = m_uSpinDelay;
            setTimer(0, m_uSpinSpeed);
            capture = true;
        }
        else if (m_eBehaviour == eBehaviourPress || m_eBehaviour == eBehaviourPressRelease ||
                 m_eBehaviour == eBehaviourReleaseInside)
        {
            capture = true;
        }
        // The index changes at the press, except for release-inside buttons with a clicked state,
        // which wait until the release proves to be inside.
        if (m_bAutoOnOff && (!m_bHasClickedState || m_eBehaviour != eBehaviourReleaseInside))
            toggleIndex();
        // A second press while the mouse is already captured does not raise the count again,
        // because the release lowers it only once.
        if (capture && !hasMouseCapture())
        {
            startEdit(QV::UIA::kEventMouseButton, data);
            if (m_bHasClickedState)
                ++m_iClickedCount;
            setMouseCapture();
        }
        // Sent after the toggle, so listeners get the new index. Release-inside buttons stay
        // silent until the release.
        if (m_eBehaviour != eBehaviourReleaseInside && !m_bNotificationsOff)
            notifyValue(QV::UIA::kEventMouseButton, data);
        // If the capture was not obtained, or was lost while listeners ran, no release may ever
        // arrive, so the press can be ended right here. If it has already ended,
        // doReleaseMouseCapture stops at its first test.
        if (capture && !hasMouseCapture() && getEmulateMouseUpOnLostMouseCapture())
            releaseNow = true;
        invalidate(0);
        if (!releaseNow)
            return true;
    }
    if (releaseNow)
    {
        const bool result = doReleaseMouseCapture(QV::UIA::kEventMouseButton, data);
        cancelEdit(QV::UIA::kEventMouseButton, data);
        return result;
    }
    return false;
}

// Ends a press once, for a real release, an emulated one or a lost capture. It returns false if no
// press is in progress.
bool SwitchControl::doReleaseMouseCapture(uint32_t id, QV::UIA::EventData* data)
{
    if (!m_bPressed)
        return false;
    // Cleared before the capture is given up, so a capture-lost event raised by that call returns
    // at once instead of ending the press twice.
    m_bPressed = false;
    releaseMouseCapture();
    bool inside = true;
    // Only release-inside buttons care where the mouse is. The right and bottom edges are outside:
    // for a control from 10 to 50, x = 49 counts and x = 50 does not.
    if (id == QV::UIA::kEventMouseButton && m_eBehaviour == eBehaviourReleaseInside)
    {
        const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
        const QV::GP::Rect& r = getRect();
        inside = mouse != nullptr && !r.isEmpty() && mouse->m_iX >= r.left() && mouse->m_iX < r.right() &&
                 mouse->m_iY >= r.top() && mouse->m_iY < r.bottom();
    }
    if (m_bHasClickedState)
    {
        // Without a clicked state the index has already changed at the press. eBehaviourPress also
        // skips this step, and so does an index set by the program while the button was held.
        if (m_bAutoOnOff && inside && m_eBehaviour != eBehaviourPress && !m_bIndexSetWhilePressed)
            toggleIndex();
        // Lowered even when the release is outside, or the button would stay drawn as pressed.
        m_iClickedCount = std::max(0, m_iClickedCount - 1);
    }
    // A spin button has notified at the press and on its ticks, so the release only stops the
    // timer.
    if (m_eBehaviour == eBehaviourSpin)
    {
        deleteTimer(0);
    }
    else if (m_eBehaviour != eBehaviourPress && inside)
    {
        bool handled = false;
        if (!m_bNotificationsOff && data != nullptr)
            handled = notifyValue(id, data);
        // A listener that handles the notification keeps the URL from being opened. With
        // notifications off nobody can claim it, and the control opens the URL itself.
        if (m_eBehaviour == eBehaviourLink && !handled)
        {
            QV::UIA::AppModule* module = QV::UIA::AppModule::getCurrentModule();
            if (module == nullptr || !module->openURL(m_strURL.c_str()))
                QV::GP::Message::show("Problems while starting the Internet browser!",
                                      static_cast<QV::GP::Message::eType>(0), QV::GP::Message::eBtnDefault);
        }
    }
    invalidate(0);
    return true;
}

bool SwitchControl::read(QV::GP::Stream& stream)
{
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    // The version is called invalid only if the stream is good, so a failed read is not reported
    // as an unknown version. Versions 5 to 10 are accepted.
    if (version > 10 && DETAIL::isStreamGood(stream))
        return DETAIL::rejectRecordVersion("kgl/src/Controls/SwitchControl_KGL",
                                           "Invalid Switch control resource version!", version);
    if (version < 5)
        return false;
    // From version 9 the record holds the whole panel, and version 10 adds the URL. Older records
    // store just a picture id, which is applied at the end.
    if (version >= 9)
    {
        if (!m_panel.read(stream))
            return false;
        m_uIndex = stream.readU32();
        m_bAutoOnOff = stream.readBoolean();
        m_bHasHotspotState = stream.readBoolean();
        m_bHasClickedState = stream.readBoolean();
        m_bHasDisabledState = stream.readBoolean();
        m_bLeftButtonOnly = stream.readBoolean();
        m_eBehaviour = static_cast<eBehaviour>(stream.readU32());
        m_uSpinSpeed = stream.readU32();
        m_uSpinDelay = stream.readU32();
        m_bDblClickToClick = stream.readBoolean();
        if (version >= 10)
        {
            std::string url;
            if (!DETAIL::readBoundedString(stream, url))
                return false;
            setURL(url);
        }
    }
    else
    {
        uint32_t pictureID = 0;
        if (version == 8 || version == 7)
        {
            m_uIndex = stream.readU32();
            pictureID = stream.readU32();
            // Version 7 has extra values that are no longer used. They still have to be read, or
            // the fields after them would be taken from the wrong place.
            if (version == 7)
            {
                for (int i = 0; i < 3; ++i)
                    stream.readU32();
                stream.readBoolean();
            }
            m_bAutoOnOff = stream.readBoolean();
            m_bHasHotspotState = stream.readBoolean();
            m_bHasClickedState = stream.readBoolean();
            m_bHasDisabledState = stream.readBoolean();
            if (version == 7)
                stream.readBoolean();
            m_bLeftButtonOnly = stream.readBoolean();
            m_eBehaviour = static_cast<eBehaviour>(stream.readU32());
            m_uSpinSpeed = stream.readU32();
            m_uSpinDelay = stream.readU32();
            m_bDblClickToClick = stream.readBoolean();
        }
        else
        {
            if (version == 5)
                stream.readU32();
            m_uIndex = stream.readU32();
            pictureID = stream.readU32();
            for (int i = 0; i < 4; ++i)
                stream.readU32();
            // Versions 5 and 6 store flags as 32-bit values, not booleans, and have no
            // double-click flag, so m_bDblClickToClick keeps its present value.
            m_bAutoOnOff = stream.readU32() != 0;
            m_bHasHotspotState = stream.readU32() != 0;
            m_bHasClickedState = stream.readU32() != 0;
            m_bHasDisabledState = stream.readU32() != 0;
            stream.readU32();
            m_bLeftButtonOnly = stream.readU32() != 0;
            m_eBehaviour = static_cast<eBehaviour>(stream.readU32());
            m_uSpinSpeed = stream.readU32();
            m_uSpinDelay = stream.readU32();
        }
        // These come after the flags because setting the picture can recompute the group size,
        // which depends on them.
        setDrawMode(eDrawModePicture);
        setPictureID(pictureID);
    }
    return DETAIL::isStreamGood(stream);
}

// The record is written as version 10, so an older one is upgraded when saved. Fields must stay in
// the order read expects for that version.
bool SwitchControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    stream.writeU32(10);
    m_panel.write(stream);
    stream.writeU32(m_uIndex);
    stream.writeBoolean(m_bAutoOnOff);
    stream.writeBoolean(m_bHasHotspotState);
    stream.writeBoolean(m_bHasClickedState);
    stream.writeBoolean(m_bHasDisabledState);
    stream.writeBoolean(m_bLeftButtonOnly);
    stream.writeU32(m_eBehaviour);
    stream.writeU32(m_uSpinSpeed);
    stream.writeU32(m_uSpinDelay);
    stream.writeBoolean(m_bDblClickToClick);
    // The URL is a 32-bit length followed by its bytes with no terminator; an empty URL is just a
    // zero length.
    stream.writeU32(static_cast<uint32_t>(m_strURL.size()));
    stream.writeRaw(m_strURL.data(), static_cast<uint32_t>(m_strURL.size()));
    return DETAIL::isStreamGood(stream);
}

} // namespace QV::KGL
