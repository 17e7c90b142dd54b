/*
 * Gives controls their shared behaviour: creation by class ID, geometry, invalidation, clipped
 * drawing, selection, edit brackets and loading or saving of the basic record. State changes are
 * stored in the control first and then passed to the form it belongs to, or to its listeners.
 * Invalidation only collects aspect bits, which are later fetched and cleared in one step. Focus,
 * mouse capture, cursor, timers, coordinate translation and resources go through m_pForm; without
 * a form these calls do nothing or report failure.
 */
#include "kgl/src/Controls/Control_KGL.h"

#include "kgl/src/Detail/SelectableTextPanelItem_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL
{

// The aspects that invalidate(0) stands for; shared by all controls.
uint32_t Control::s_uDefaultInvalidAspects = 0xFFFF;
// Null means that no automation overlay is drawn.
Control::AutomationDrawCallback Control::m_pAutomationDrawCallback = nullptr;

// The list is a function-local static, built on first use, so classes can be registered from
// static initialisers in other source files whatever order those run in.
std::vector<Control::ControlClassEntry>& Control::registry()
{
    static std::vector<ControlClassEntry> s_collControlClasses;
    return s_collControlClasses;
}

// Duplicates are not checked. createObject takes the first match, so the earliest registration of
// an ID wins.
void Control::addControlClass(const char* classID, Factory factory)
{
    registry().push_back({classID != nullptr ? classID : "", factory});
}

void Control::addControlClass(ClassIDFunction classID, Factory factory)
{
    addControlClass(classID(), factory);
}

// Looks the ID up by exact text and returns null for a null or unknown ID, or when the factory
// itself returns null.
Control* Control::createObject(const char* classID)
{
    if (classID == nullptr)
        return nullptr;
    for (const ControlClassEntry& entry : registry())
        if (entry.m_strClassID == classID)
        {
            Control* control = entry.m_factory();
            // The new object gets the registered ID, so that it can later tell which class it was
            // created as.
            if (control != nullptr)
                control->m_strClassID = entry.m_strClassID;
            return control;
        }
    return nullptr;
}

void Control::unregisterAllControlClasses()
{
    registry().clear();
}

// The result tells whether the event was consumed. Focus release and selection broadcasts return
// true even if nothing changed; mouse buttons return false although the form may have been told
// about the selection.
bool Control::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    switch (id)
    {
    case kEventReleaseKeyFocus:
        onReleaseKeyFocus();
        return true;
    case kEventSelectionBroadcast:
        if (m_bSelectable)
        {
            // The broadcast names the one selected control, and a control recognises itself by
            // address. If A was selected and the broadcast names B, A turns itself off and B turns
            // itself on. Missing data counts as nothing selected.
            const auto* selection = static_cast<const SelectionEventData*>(data);
            const bool selected = selection != nullptr && selection->m_pSelected == this;
            // Controls whose state stays the same neither redraw nor notify, so a broadcast
            // reaches listeners only from those that changed.
            if (selected != m_bSelected)
            {
                m_bSelected = selected;
                invalidate(0);
                ControlEventData event(id, data);
                event.m_bSelected = selected;
                notifyListeners(kControlEventSelectionChanged, &event, false);
            }
        }
        return true;
    case QV::UIA::kEventMouseButton:
    {
        const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(data);
        // Any left-button action other than the release counts. The form also hears of controls
        // that are not selectable, with false as the second argument.
        if (mouse != nullptr && m_pForm != nullptr && mouse->m_uButton == QV::UIA::kMouseLeft &&
            mouse->m_uAction != QV::UIA::kMouseRelease)
            m_pForm->onControlSelected(*this, m_bSelectable);
        return false;
    }
    default:
        return false;
    }
}

// Layers run from 0 to 7 and anything higher becomes 6. The replacement comes before the
// comparison, so asking for 9 while on layer 6 changes nothing and the form is not called.
void Control::setFormLayer(uint32_t layer)
{
    if (layer >= 8)
        layer = 6;
    if (layer == m_uLayer)
        return;
    m_uLayer = layer;
    if (m_pForm != nullptr)
        m_pForm->onControlLayerChanged(*this);
}

void Control::frontOfLayer()
{
    if (m_pForm != nullptr)
        m_pForm->frontControl(this);
}

// Moving a control exposes part of what it used to cover, and the form has to repaint that part.
// Going from (0,0)-(10,10) to (5,0)-(15,10) uncovers (0,0)-(5,10); the new area is handled by the
// control's own invalidation at the end.
void Control::setPosition(const QV::GP::Rect& rect)
{
    if (rect == m_rect)
        return;
    if (m_pForm != nullptr)
    {
        QV::GP::Region uncovered;
        // Needs the old rectangle, so it has to run before m_rect is overwritten.
        QV::GP::Region::sub(uncovered, QV::GP::Region(m_rect), QV::GP::Region(rect));
        m_pForm->invalidateRegion(uncovered);
        m_rect = rect;
        m_pForm->setOptDataDirty();
    }
    else
    {
        m_rect = rect;
    }
    invalidate(0);
}

// A transparent control returns false and leaves the region untouched; otherwise its whole
// rectangle counts as opaque.
bool Control::getOpaqueRegion(QV::GP::Region& region) const
{
    if (isTransparent())
        return false;
    QV::GP::Region own(m_rect);
    region.expropriate(own);
    return true;
}

void Control::setEnable(bool enabled)
{
    if (enabled == m_bEnabled)
        return;
    m_bEnabled = enabled;
    if (m_pForm != nullptr)
        m_pForm->onControlEnableChanged(*this);
}

void Control::setVisible(bool visible)
{
    if (visible == m_bVisible)
        return;
    m_bVisible = visible;
    if (m_pForm != nullptr)
        m_pForm->onControlVisibleChanged(*this);
    // Only showing needs the control itself to redraw. When it is hidden, the form's handler is
    // the only one told.
    if (visible)
        invalidate(0);
}

// The first argument is ignored: a control of this base class has a single state for all indices.
void Control::setAutomationState(int, eAutomationState state)
{
    if (state == m_eAutomationState)
        return;
    m_eAutomationState = state;
    invalidate(0);
}

// Bits accumulate until they are fetched: invalidate(2) followed by invalidate(4) leaves 6 set in
// addition to what was there. Zero is shorthand for the default set, not for "nothing".
void Control::invalidate(uint32_t aspects)
{
    m_uInvalidAspects |= aspects == 0 ? s_uDefaultInvalidAspects : aspects;
}

// Fetching also clears, so a caller that drops the result loses the pending redraw.
uint32_t Control::getAndClearInvalidAspects()
{
    const uint32_t aspects = m_uInvalidAspects;
    m_uInvalidAspects = 0;
    return aspects;
}

// Aspects are not told apart here: any non-zero value yields the full rectangle, and zero yields
// false with the region unchanged.
bool Control::getInvalidRegion(QV::GP::Region& region, uint32_t aspects) const
{
    if (aspects == 0)
        return false;
    QV::GP::Region own(m_rect);
    region.expropriate(own);
    return true;
}

// Runs fn once for each rectangle of the region, with the picture clipped to it, and puts the
// picture's origin and clipping back after each run. An fn that moves the origin thus cannot shift
// the next rectangle or the caller's later drawing.
template <class Fn>
void Control::forEachClip(QV::UIA::Picture& picture, const QV::GP::Region& region, Fn&& fn)
{
    const QV::GP::Point origin = picture.getOrigin();
    const bool wasClipping = picture.isClipping();
    const QV::GP::Rect oldClip = picture.getClipRect();
    auto drawUnder = [&](const QV::GP::Rect& rect)
    {
        QV::GP::Rect clip = rect;
        // A clip set by the caller may only be narrowed. For the rectangle (0,0)-(100,50) under an
        // old clip of (20,10)-(200,40), drawing is limited to (20,10)-(100,40).
        if (wasClipping)
            clip = QV::GP::Rect(std::max(rect.left(), oldClip.left()), std::max(rect.top(), oldClip.top()),
                                std::min(rect.right(), oldClip.right()),
                                std::min(rect.bottom(), oldClip.bottom()));
        picture.setClipRect(clip);
        fn();
        picture.setOrigin(origin);
        if (wasClipping)
            picture.setClipRect(oldClip);
        else
            picture.resetClipRect();
    };
    // A region without list items can still cover an area: its bounds are then the single
    // rectangle to draw. Empty bounds mean that fn is not called at all.
    if (region.getItemCount() == 0)
    {
        if (!region.getBounds().isEmpty())
            drawUnder(region.getBounds());
        return;
    }
    for (const auto* item = region.getFirstItem(); item != nullptr; item = item->next)
        drawUnder(item->value);
}

// The simpler onDraw overload is called once per rectangle, so three rectangles mean three calls;
// it should not change state that must advance once per repaint. The automation overlay follows in
// a second pass and therefore lies on top of the content.
bool Control::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    forEachClip(picture, region, [&] { onDraw(picture); });
    if (getAutomatable() && m_pAutomationDrawCallback != nullptr)
        onDrawAutomationState(picture, region);
    return true;
}

void Control::onDrawAutomationState(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    if (m_pAutomationDrawCallback == nullptr)
        return;
    forEachClip(picture, region, [&] { m_pAutomationDrawCallback(picture, *this); });
}

// Switches the overlay for all controls at once, since the callback is static; passing false
// removes any callback that was set.
void Control::useDefaultAutomationDrawCallback(bool use)
{
    m_pAutomationDrawCallback = use ? &Control::defaultAutomationDrawCallback : nullptr;
}

void Control::defaultAutomationDrawCallback(QV::UIA::Picture& picture, Control& control)
{
    const eAutomationState state = control.getAutomationState(-1);
    if (state != eAutomationNone)
        drawAutomationState(picture, state, control.getRect());
}

void Control::drawAutomationState(QV::UIA::Picture& picture, eAutomationState state, const QV::GP::Rect& rect)
{
    static constexpr uint32_t kColours[5] = {0x99FF0000, 0x9900FF00, 0x99FF0000, 0x99FFFF00, 0x990000FF};
    // States count from 1 and the table from 0: state 1 takes the first colour and state 5 the
    // last. Anything outside that range draws nothing.
    if (state < 1 || state > 5)
        return;
    picture.drawRectangle(rect.left(), rect.top(), rect.width(), rect.height(), kColours[state - 1]);
}

// Removes the first matching entry; a listener that is not in the list is ignored.
void Control::removeEventListener(ControlListener* listener)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end())
        m_listeners.erase(it);
}

// Returns whether any called listener handled the event. With stopAtHandled the walk ends at the
// first one that did; without it, the later ones are called as well.
bool Control::notifyListeners(uint32_t eventID, ControlEventData* data, bool stopAtHandled)
{
    // The listeners present at the start are called; a removal during the walk shortens it.
    const size_t count = m_listeners.size();
    const uint32_t id = m_uID;
    bool handled = false;
    for (size_t i = 0; i < count && i < m_listeners.size(); ++i)
    {
        if (m_listeners[i]->onControlEvent(id, eventID, data))
        {
            handled = true;
            if (stopAtHandled)
                break;
        }
    }
    return handled;
}

// Wraps a user-interface event, so that listeners get it through the same onControlEvent call as
// the control's own events.
bool Control::reflectEvent(uint32_t eventID, QV::UIA::EventData* data)
{
    ControlEventData event(eventID, data);
    return notifyListeners(kControlEventUIEvent, &event, false);
}

// Edits may nest, and only the outermost pair is reported: start, start, end, end takes the depth
// through 1, 2, 1, 0 and sends one "started" at the first call and one "ended" at the last.
void Control::startEdit(uint32_t eventID, QV::UIA::EventData* data)
{
    if (m_uEditDepth++ == 0)
    {
        ControlEventData event(eventID, data);
        notifyListeners(kControlEventEditStarted, &event, false);
    }
}

void Control::endEdit(uint32_t eventID, QV::UIA::EventData* data)
{
    // An end without a start is ignored; the unsigned depth would otherwise wrap around to a huge
    // value.
    if (m_uEditDepth == 0)
        return;
    if (--m_uEditDepth == 0)
    {
        ControlEventData event(eventID, data);
        notifyListeners(kControlEventEditEnded, &event, false);
    }
}

// Drops all nested levels at once and sends the same "ended" event as a normal finish. The endEdit
// calls still due from those levels then find depth 0 and do nothing.
void Control::cancelEdit(uint32_t eventID, QV::UIA::EventData* data)
{
    if (m_uEditDepth == 0)
        return;
    m_uEditDepth = 0;
    ControlEventData event(eventID, data);
    notifyListeners(kControlEventEditEnded, &event, false);
}

// Unlike the selection broadcast, this notifies and redraws even when the value is unchanged, and
// it does not tell the form.
void Control::setSelected(bool selected)
{
    if (!m_bSelectable)
        return;
    m_bSelected = selected;
    invalidate(0);
    ControlEventData event;
    event.m_bSelected = selected;
    notifyListeners(kControlEventSelectionChanged, &event, false);
}

// Accepts versions up to 6. Only version 6 carries the rectangle and the layer; older records
// leave both as they are.
bool Control::read(QV::GP::Stream& stream)
{
    const uint32_t version = stream.readU32();
    // The number is reported as an invalid version only if it was really read; a failed stream
    // ends in the plain false of the checks further down.
    if (version > 6 && DETAIL::isStreamGood(stream))
        return DETAIL::rejectRecordVersion("kgl/src/Controls/Control_KGL",
                                           "Invalid Control resource version!", version);
    if (version == 6)
    {
        QV::GP::Rect rect;
        rect.lt.x = DETAIL::readBoundedS32(stream);
        rect.lt.y = DETAIL::readBoundedS32(stream);
        rect.rb.x = DETAIL::readBoundedS32(stream);
        rect.rb.y = DETAIL::readBoundedS32(stream);
        const bool transparent = stream.readBoolean();
        const uint32_t anchors = stream.readU32();
        const uint32_t layer = stream.readU32();
        // All fields are read into locals first, so a truncated version 6 record leaves the
        // control unchanged.
        if (!DETAIL::isStreamGood(stream))
            return false;
        setPosition(rect);
        m_bTransparent = transparent;
        m_uAnchors = anchors;
        m_uLayer = layer;
        return true;
    }
    // The older layouts begin with a string that is no longer used. It comes back as an allocated
    // array and has to be freed, and reading it moves the stream on to the next field.
    delete[] stream.readShortCString();
    // Unused values are still read to keep the stream aligned. After the string, version 1 has one
    // number; version 2 has two; version 3 has one, the transparency and one more; version 4 has
    // one and the transparency; version 5 adds the anchors to that.
    if (version >= 2)
        stream.readU32();
    if (version >= 3)
        m_bTransparent = stream.readU32() != 0;
    if (version <= 3)
        stream.readU32();
    m_uAnchors = version == 5 ? stream.readU32() : 0;
    return DETAIL::isStreamGood(stream);
}

// The order and widths must match the version 6 branch of read, and a changed layout needs a new
// version number there too. Coordinates keep their bit pattern, so -5 is stored as 0xFFFFFFFB.
bool Control::write(QV::GP::Stream& stream)
{
    stream.writeU32(6);
    stream.writeU32(static_cast<uint32_t>(m_rect.left()));
    stream.writeU32(static_cast<uint32_t>(m_rect.top()));
    stream.writeU32(static_cast<uint32_t>(m_rect.right()));
    stream.writeU32(static_cast<uint32_t>(m_rect.bottom()));
    stream.writeBoolean(m_bTransparent);
    stream.writeU32(m_uAnchors);
    stream.writeU32(m_uLayer);
    return DETAIL::isStreamGood(stream);
}

// The form is told of the selection before the focus change. It gets true even if the control is
// not selectable, unlike on a mouse click.
void Control::setKeyFocus()
{
    if (m_pForm == nullptr)
        return;
    m_pForm->onControlSelected(*this, true);
    m_pForm->onControlKeyFocusChanged(*this, true);
}

void Control::releaseKeyFocus()
{
    if (m_pForm != nullptr)
        m_pForm->onControlKeyFocusChanged(*this, false);
}

void Control::setMouseCapture()
{
    if (m_pForm != nullptr)
        m_pForm->setMouseCapture(*this);
}

// The form holds the capture, so the answer is a comparison with its current capture control;
// without a form it is false.
bool Control::hasMouseCapture() const
{
    return m_pForm != nullptr && m_pForm->getMouseCaptureControl() == this;
}

void Control::releaseMouseCapture()
{
    if (m_pForm != nullptr)
        m_pForm->releaseMouseCapture();
}

void Control::setCursor(QV::UIA::HCursor cursor)
{
    if (m_pForm != nullptr)
        m_pForm->setCursor(*this, cursor);
}

void Control::resetCursor()
{
    if (m_pForm != nullptr)
        m_pForm->resetCursor();
}

// The form keeps the timers and files them under this control together with the ID; deleteTimer
// has to pass the same ID.
void Control::setTimer(uint32_t timerID, uint32_t period)
{
    if (m_pForm != nullptr)
        m_pForm->addTimerListener(this, timerID, period);
}

void Control::deleteTimer(uint32_t timerID)
{
    if (m_pForm != nullptr)
        m_pForm->removeTimerListener(this, timerID);
}

// Without a form the point stays as it was, and the caller gets no sign of that; the three
// translations below behave alike.
void Control::translatePointToScreen(QV::GP::Point& point) const
{
    if (m_pForm != nullptr)
        m_pForm->translatePointToScreen(point);
}

void Control::translatePointToWindow(QV::GP::Point& point) const
{
    if (m_pForm != nullptr)
        m_pForm->translatePointToWindow(point);
}

void Control::translateRectToScreen(QV::GP::Rect& rect) const
{
    if (m_pForm != nullptr)
        m_pForm->translateRectToScreen(rect);
}

void Control::translateRectToWindow(QV::GP::Rect& rect) const
{
    if (m_pForm != nullptr)
        m_pForm->translateRectToWindow(rect);
}

// Returns null without a form or picture manager. A manager can only have come from a form, so
// m_pForm is not null where it is used in the second line.
QV::UIA::Picture* Control::allocPicture(uint32_t id)
{
    PictureManager* manager = m_pForm != nullptr ? m_pForm->getPictureManager() : nullptr;
    return manager != nullptr ? manager->allocResource(id, m_pForm->getForceOriginalSkin()) : nullptr;
}

// Releases through the manager of the current form, so it has to be called while the control still
// belongs to the form that allocated the picture.
void Control::releasePicture(uint32_t id)
{
    PictureManager* manager = m_pForm != nullptr ? m_pForm->getPictureManager() : nullptr;
    if (manager != nullptr)
        manager->releaseResource(id);
}

// Items take their managers from the form, so this and the three init helpers below fail until the
// control has one.
bool Control::initPanelItem(DETAIL::PanelItem& item)
{
    return m_pForm != nullptr && item.init(m_pForm->getPictureManager(), m_pForm->getForceOriginalSkin());
}

bool Control::initTextItem(DETAIL::TextItem& item)
{
    return m_pForm != nullptr && item.init(m_pForm->getFontManager(), m_pForm->getForceOriginalSkin());
}

bool Control::initTextPanelItem(DETAIL::TextPanelItem& item)
{
    return m_pForm != nullptr && item.init(m_pForm->getPictureManager(), m_pForm->getFontManager(),
                                           m_pForm->getForceOriginalSkin());
}

bool Control::initSelectableTextPanelItem(DETAIL::SelectableTextPanelItem& item)
{
    return m_pForm != nullptr && item.init(m_pForm->getPictureManager(), m_pForm->getFontManager(),
                                           m_pForm->getForceOriginalSkin());
}

// Call the deInit helpers before the control leaves its form: without one there is no manager to
// hand over, and the item is not de-initialised.
void Control::deInitPanelItem(DETAIL::PanelItem& item)
{
    if (m_pForm != nullptr)
        item.deInit(m_pForm->getPictureManager());
}

void Control::deInitTextItem(DETAIL::TextItem& item)
{
    if (m_pForm != nullptr)
        item.deInit(m_pForm->getFontManager());
}

void Control::deInitTextPanelItem(DETAIL::TextPanelItem& item)
{
    if (m_pForm != nullptr)
        item.deInit(m_pForm->getPictureManager(), m_pForm->getFontManager());
}

void Control::deInitSelectableTextPanelItem(DETAIL::SelectableTextPanelItem& item)
{
    if (m_pForm != nullptr)
        item.deInit(m_pForm->getPictureManager(), m_pForm->getFontManager());
}

// Without a form the item is still given the ID, but no manager, and false tells the caller that
// no picture manager was involved.
bool Control::setPanelItemPictureID(DETAIL::PanelItem& item, uint32_t id)
{
    if (m_pForm == nullptr)
    {
        item.setPictureID(id, nullptr, false);
        return false;
    }
    return item.setPictureID(id, m_pForm->getPictureManager(), m_pForm->getForceOriginalSkin());
}

// Follows the same pattern as the picture ID, with the font manager in place of the picture
// manager.
bool Control::setTextItemFontID(DETAIL::TextItem& item, uint32_t id)
{
    if (m_pForm == nullptr)
    {
        item.setFontID(id, nullptr, false);
        return false;
    }
    return item.setFontID(id, m_pForm->getFontManager(), m_pForm->getForceOriginalSkin());
}

} // namespace QV::KGL
