/*
 * Opens an embedded popup menu on a press and turns the chosen entry into the switch's index and
 * the button's text. A press reaches onEvent(), which first lets listeners fill the menu, then
 * starts an edit and shows the menu. The menu answers through onControlEvent(), where a choice
 * ends the edit and a plain close cancels it. For that the menu carries the button's id and has
 * the button as its listener from onInit() to onDestroy().
 */
#include "kgl/src/Menus/ButtonMenu_KGL.h"

#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/WindowEventData.h"

namespace QV::KGL
{

int ButtonMenuControl::s_iPopupLocation = 0;

ButtonMenuControl::ButtonMenuControl()
{
    setAutoOnOff(false);
    m_bNotificationsOff = true;
    // Mode 0 stops the menu from opening itself on a press; the button decides when it opens.
    m_menu.m_eTriggerMode = 0;
}

ButtonMenuControl::~ButtonMenuControl()
{
    // Still set only if onDestroy() did not run after onInit(). The menu is a member, so it is
    // still alive in this body.
    if (m_bListening)
        m_menu.removeEventListener(this);
}

void ButtonMenuControl::doRegister()
{
    addControlClass(&ButtonMenuControl::getClassID, &ButtonMenuControl::createControl);
}

// Moves switch and top menu together. The index is not checked: updateButtonText() leaves the text
// alone when the menu has no such entry.
void ButtonMenuControl::setIndex(uint32_t index)
{
    SwitchControl::setIndex(index);
    m_menu.m_iSelected = static_cast<int32_t>(index);
    updateButtonText();
}

void ButtonMenuControl::setUseMenuItemAsCaption(bool on)
{
    // When the option is switched off the last caption stays on the button, because
    // updateButtonText() then returns at once.
    if (on == m_bUseMenuItemAsCaption)
        return;
    m_bUseMenuItemAsCaption = on;
    updateButtonText();
    invalidate(0);
}

void ButtonMenuControl::updateButtonText()
{
    if (!m_bUseMenuItemAsCaption)
        return;
    // The selection may sit in a sub-menu, so the caption is taken from the menu that holds it.
    PopupMenu* holder = m_menu.getSelectedMenu();
    if (holder == nullptr)
        holder = &m_menu;
    if (const PopupMenu::Entry* entry = holder->getEntry(holder->m_iSelected))
        setText(entry->caption);
}

void ButtonMenuControl::setMenuItems(const std::string& items)
{
    m_menu.clear();
    if (items.empty())
        return;
    // Counts entries but not separators: "A,-,B" gives A the value 0 and B the value 1, although B
    // sits at index 2. A comma at the very end adds no entry, while two in a row add an empty one.
    int userData = 0;
    size_t start = 0;
    while (start < items.size())
    {
        const size_t comma = items.find(',', start);
        const std::string piece =
            items.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (piece == "-")
            m_menu.addSeparator();
        else
            m_menu.addEntry(piece.c_str(), nullptr, userData++);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

const std::string& ButtonMenuControl::getMenuItems() const
{
    // One string serves all button menus: the returned reference is overwritten by the next call,
    // so copy it to keep it.
    static std::string s_strItems;
    s_strItems.clear();
    for (int i = 0; i < m_menu.getEntryCount(); ++i)
    {
        if (i > 0)
            s_strItems += ",";
        const PopupMenu::Entry* entry = m_menu.getEntry(i);
        s_strItems += entry->disabled ? std::string("-") : entry->text;
    }
    return s_strItems;
}

void ButtonMenuControl::onInit(Form* form)
{
    SwitchControl::onInit(form);
    // onControlEvent() turns away other ids, so without this the menu's choices would be ignored.
    m_menu.setID(getID());
    // The flag keeps a repeated onInit() from registering the button twice.
    if (!m_bListening)
    {
        m_menu.addEventListener(this);
        m_bListening = true;
    }
    updateButtonText();
}

void ButtonMenuControl::onDestroy()
{
    if (m_menu.isOpen())
        m_menu.close(true);
    if (m_bListening)
    {
        m_menu.removeEventListener(this);
        m_bListening = false;
    }
    SwitchControl::onDestroy();
}

bool ButtonMenuControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (m_pClosingPress != nullptr)
    {
        const bool closingPress = id == QV::UIA::kEventMouseButton && data == m_pClosingPress;
        // Cleared by whichever event comes next, so the pointer is compared once and cannot match
        // a later event at the same address.
        m_pClosingPress = nullptr;
        if (closingPress)
            return true;
    }
    if (id == QV::UIA::kEventMouseMove && m_menu.isOpen())
    {
        // The first move after the press hands the mouse to the menu, so press, drag and release
        // can choose an entry in one stroke.
        doReleaseMouseCapture(QV::UIA::kEventMouseMove, data);
        m_menu.setMouseCapture();
        m_menu.sendEvent(QV::UIA::kEventMouseMove, data);
        return true;
    }
    if (id == QV::UIA::kEventKeyDown && m_menu.isOpen() && data != nullptr &&
        (static_cast<QV::UIA::KeyEventData*>(data)->m_uKey & 0xFFFF) == 1)
    {
        // close() notifies nobody, so the edit is cancelled here.
        m_menu.close(true);
        cancelEdit(QV::UIA::kEventKeyDown, data);
        return true;
    }
    if (id == QV::UIA::kEventMouseButton && data != nullptr)
    {
        const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(data);
        if (mouse->m_uAction == QV::UIA::kMousePress &&
            (!m_bLeftButtonOnly || mouse->m_uButton == QV::UIA::kMouseLeft))
        {
            // Sent before popup(), which measures the entries: what a listener adds now is counted
            // in the menu's size.
            ButtonMenuOpenEventData opening(QV::UIA::kEventMouseButton, data, &m_menu);
            notifyListeners(PopupMenu::kEventMenuClosed, &opening, true);
            startEdit(QV::UIA::kEventMouseButton, data);
            const QV::GP::Rect& r = getRect();
            if (s_iPopupLocation == 0 || s_iPopupLocation == 1)
                m_menu.popup(QV::GP::Point(r.left(), s_iPopupLocation == 0 ? r.top() : r.bottom()), getForm(),
                             true, false);
        }
        else if (m_menu.isOpen() && mouse->m_uAction == QV::UIA::kMouseRelease)
        {
            m_menu.setMouseCapture();
        }
    }
    return SwitchControl::onEvent(id, data);
}

bool ButtonMenuControl::onControlEvent(uint32_t controlID, uint32_t eventID, ControlEventData* data)
{
    if (controlID != getID())
        return false;
    if (eventID == kControlEventValueChanged)
    {
        // The cast holds because the menu sends this event with a PopupMenuEventData record.
        const auto* chosen = static_cast<PopupMenuEventData*>(data);
        if (chosen != nullptr && chosen->index >= 0)
        {
            // The base version on purpose: the index may belong to a sub-menu, and this class's
            // setIndex() would mark the same row in the top menu. The menu has already stored its
            // own selection.
            SwitchControl::setIndex(static_cast<uint32_t>(chosen->index));
            // The menu's record is not an input event: the choice carries the input that made it.
            SwitchControlEventData event(kControlEventValueChanged, chosen->m_pEventData,
                                         static_cast<uint32_t>(chosen->index));
            notifyListeners(kControlEventValueChanged, &event, false);
            updateButtonText();
        }
        if (m_eBehaviour == eBehaviourPress)
            setClicked(false);
        if (hasMouseCapture())
            releaseMouseCapture();
        endEdit(kControlEventValueChanged, nullptr);
        return true;
    }
    if (eventID == PopupMenu::kEventMenuClosed)
    {
        // A press outside the menu goes on to what lies under it; on this button it only closes.
        if (data != nullptr && data->m_uEventID == QV::UIA::kEventMouseButton && data->m_pEventData != nullptr &&
            static_cast<const QV::UIA::MouseButtonEventData*>(data->m_pEventData)->m_uAction == QV::UIA::kMousePress)
            m_pClosingPress = data->m_pEventData;
        if (m_eBehaviour == eBehaviourPress)
            setClicked(false);
        if (hasMouseCapture())
            releaseMouseCapture();
        cancelEdit(PopupMenu::kEventMenuClosed, nullptr);
        return true;
    }
    return true;
}

bool ButtonMenuControl::read(QV::GP::Stream& stream)
{
    if (!SwitchControl::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    if (version > 2 && DETAIL::isStreamGood(stream))
        return DETAIL::rejectRecordVersion("kgl/src/Menus/ButtonMenu_KGL",
                                           "Invalid ButtonMenu control resource version!", version);
    // Older records lack the flag, and the current setting stays.
    if (version == 2)
        m_bUseMenuItemAsCaption = stream.readU8() != 0;
    return m_menu.read(stream);
}

bool ButtonMenuControl::write(QV::GP::Stream& stream)
{
    if (!SwitchControl::write(stream))
        return false;
    stream.writeU32(2);
    stream.writeU8(m_bUseMenuItemAsCaption ? 1 : 0);
    return m_menu.write(stream);
}

} // namespace QV::KGL
