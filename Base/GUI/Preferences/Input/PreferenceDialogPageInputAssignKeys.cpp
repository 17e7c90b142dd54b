/*
 * Shows, learns and clears the key of the assignment selected in the editor. While learning is on,
 * key events are taken before the base class sees them, passed through the keyboard manager, and
 * the resulting key is stored in the selected accessor. Each action fetches that accessor afresh
 * and changes nothing if it is not a keyboard one. After a key change the list is refreshed first
 * and then the editor's accessor view.
 */
#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssignKeys.h"

#include "app/api/IAppBase.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "mapping/keyboard/ControlAccessorKeyboard.h"
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"
#include "uia/src/WindowEventData.h"

namespace Base::GUI::Preferences
{

namespace
{

using Keys = mapping::keyboard::ControlAccessorKeyboard;

// The event packs code and modifiers into one number: 0x02000041 splits into code 0x41 and flags
// 0x02000000. The flags are not shifted down, and bits 16 to 23 are dropped.
constexpr uint32_t kKeyCodeMask = 0xFFFF;
constexpr uint32_t kModifierBits = 0xFF000000;

// False for null, so a caller may use the accessor once this is true.
bool isStep(const mapping::ControlAccessor* accessor)
{
    return accessor != nullptr && (accessor->getAccessType() == mapping::ControlAccessorBase::eAccessIncrement ||
                                   accessor->getAccessType() == mapping::ControlAccessorBase::eAccessDecrement);
}

} // namespace

mapping::keyboard::ControlAccessorManagerKeyboard* PreferenceDialogPageInputAssignKeys::manager() const
{
    // Asked of the application on each call and not stored; callers have to check for null.
    return m_pApp != nullptr ? m_pApp->getControlAccessorManagerKeyboard() : nullptr;
}

bool PreferenceDialogPageInputAssignKeys::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    // Looked up only after the base create has succeeded, since the controls come from the form it
    // builds.
    m_pResolutionMenu = control<QV::KGL::ButtonMenuControl>(eResolutionMenu);
    if (m_pResolutionMenu != nullptr)
    {
        m_pResolutionMenu->addEventListener(this);
        initButtonMenu(*m_pResolutionMenu);
    }
    listenTo({eAutoRepeat});
    // The page passes itself as the editor's host; the two false arguments are directAllowed and
    // outputAllowed.
    PreferenceDialogPageInputAssign::setData(this, m_pApp != nullptr ? m_pApp->getControlManager() : nullptr, manager(),
                                             false, false);
    listenTo({eLearn, eClear});
    return true;
}

void PreferenceDialogPageInputAssignKeys::getListAssignedLabel(String& out, mapping::ControlAccessor* accessor)
{
    auto* keys = dynamic_cast<Keys*>(accessor);
    // Emptied first, so an accessor of another type gives a blank cell and not whatever text the
    // caller passed in.
    out = String();
    if (keys != nullptr && manager() != nullptr)
        manager()->getKeyName(out, keys->getKeyCode(), keys->getModifiers());
}

void PreferenceDialogPageInputAssignKeys::updateAssignment()
{
    auto* keys = dynamic_cast<Keys*>(getCurrentAccessor());
    String text("---");
    if (keys != nullptr && manager() != nullptr)
        manager()->getKeyName(text, keys->getKeyCode(), keys->getModifiers());
    if (auto* label = control<QV::KGL::LabelControl>(eKeyLabel))
        label->setText(static_cast<const char*>(text));
    // A null accessor is allowed here and gives "---" with the button disabled.
    showResolution(m_pResolutionMenu, keys);
    // The switch takes the repeat state only for increment or decrement access; otherwise it keeps
    // its last position and is merely disabled below.
    if (isStep(keys))
        setSwitchControlActive(eAutoRepeat, keys->getRepeat());
    if (auto* repeat = control<QV::KGL::SwitchControl>(eAutoRepeat))
        repeat->setEnable(isStep(keys));
}

void PreferenceDialogPageInputAssignKeys::setKeyLearn(bool on)
{
    // The switch is set along with the flag, so that turning learning off from getData also shows
    // on the page.
    m_bLearning = on;
    setSwitchControlActive(eLearn, on);
}

void PreferenceDialogPageInputAssignKeys::learnKey(int keyCode, unsigned modifiers)
{
    // With no keyboard assignment selected the key is dropped, but the display is still refreshed.
    if (auto* keys = dynamic_cast<Keys*>(getCurrentAccessor()))
        keys->setKey(keyCode, modifiers);
    refresh();
}

void PreferenceDialogPageInputAssignKeys::refresh()
{
    updateAccessorList();
    updateAccessor();
}

bool PreferenceDialogPageInputAssignKeys::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // Everything but key events during learning goes to the base class, so normal key handling
    // stops only while learning is on.
    if (!m_bLearning || data == nullptr || (id != QV::UIA::kEventKeyDown && id != QV::UIA::kEventKeyUp))
        return PreferenceDialogPageInputAssign::onEvent(id, data);
    // This cast relies on the check above, which lets only key-down and key-up events through.
    auto* key = static_cast<QV::UIA::KeyEventData*>(data);
    const int code = int(key->m_uKey & kKeyCodeMask);
    const unsigned flags = key->m_uKey & kModifierBits;
    mapping::keyboard::ControlAccessorManagerKeyboard* keyboard = manager();
    if (keyboard == nullptr)
        return true;
    // Releases go to the manager as well, so it is told of both halves of a key stroke, but they
    // do not change the assignment.
    if (id == QV::UIA::kEventKeyUp)
    {
        keyboard->translateKey(false, true, code, flags);
        return true;
    }
    // Only key-down data has the first-press flag, so this cast must stay below the key-up branch.
    const bool first = static_cast<QV::UIA::KeyDownEventData*>(data)->m_bFirstPress;
    keyboard->translateKey(true, first, code, flags);
    // The system's repeats of a held key are swallowed: the key is learned once.
    if (first)
    {
        // These start values are the same pair that eClear stores for no key. The manager is asked
        // only after translateKey has received the press, so the learned key is its reading and
        // not the raw code. Learning stays on, and the next first press replaces the key.
        int learned = -1;
        unsigned modifiers = 0;
        keyboard->getCurrentKey(learned, modifiers);
        learnKey(learned, modifiers);
    }
    return true;
}

bool PreferenceDialogPageInputAssignKeys::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                         QV::KGL::ControlEventData*)
{
    auto* keys = dynamic_cast<Keys*>(getCurrentAccessor());
    int value = 0;
    switch (controlID)
    {
    case eClear:
        if (eventID != kEventValueChanged)
            return false;
        // Code -1 without modifiers stands for no key.
        if (keys != nullptr)
            keys->setKey(-1, 0);
        refresh();
        return true;
    case eResolutionMenu:
        if (eventID != kEventValueChanged)
            return false;
        // The entry's user data is the resolution itself, so choosing "Fine" sets -64. With no
        // entry chosen the accessor is unchanged.
        if (keys != nullptr && chosenUserData(m_pResolutionMenu, value))
            keys->setResolution(value);
        updateAccessorList();
        return true;
    case eAutoRepeat:
        if (eventID != kEventValueChanged)
            return false;
        if (keys != nullptr)
            keys->setRepeat(!keys->getRepeat());
        // The accessor's flag is flipped, then the switch is set from it, so the two cannot drift
        // apart.
        updateAssignment();
        return true;
    case eLearn:
        if (eventID != kEventValueChanged)
            return false;
        // The switch has already moved when the event arrives, so its index is the new state:
        // nonzero turns learning on.
        if (auto* s = control<QV::KGL::SwitchControl>(eLearn))
            setKeyLearn(s->getIndex() != 0);
        return true;
    default:
        return false;
    }
}

} // namespace Base::GUI::Preferences
