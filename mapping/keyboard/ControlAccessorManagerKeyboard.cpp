/*
 * Drives controls from key presses and releases and turns key codes into readable names. A press
 * is first recorded for learning, then has to pass the two switches, and then acts on the matching
 * accessors of the current page, which are marked as pressed. The release looks for those marks
 * instead of the assignment. Accessors read from a file are made one by one and installed
 * together.
 */
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"

#include "foundation/String.h"

#include <string>

namespace mapping::keyboard
{

ControlAccessorManagerKeyboard::ControlAccessorManagerKeyboard()
{
    static const std::pair<unsigned, const char*> s_names[] = {
        {1, "Esc"},          {5, "BkSp"},          {6, "Tab"},
        {9, "CapsLock"},     {13, "Enter"},        {14, "Shift"},
        {18, "Ctrl"},        {19, "Space"},        {20, "Ins"},
        {21, "Del"},         {22, "Home"},         {23, "End"},
        {24, "PgUp"},        {25, "PgDn"},         {128, "NumLock"},
        {129, "Up"},         {130, "Down"},        {131, "Left"},
        {132, "Right"},      {kKeypadName, "Num"}, {kFlagShift, "Shift"},
        {kFlagCtrl, "Ctrl"}, {kFlagAlt, "Alt"},    {kFlagCommand, "Command"}};
    // The map keeps the pointers, not copies; literals last as long as the program, and other
    // texts added later must outlive the manager.
    for (const auto& [code, text] : s_names)
        m_mapKeyNames.emplace(code, text);
}

// Converts the framework's flags to the mask the accessors store: shift and control, 0x50000000,
// become 8 | 2 = 10. Other bits are dropped, so the result stays within 0 to 15.
unsigned ControlAccessorManagerKeyboard::modifierMask(unsigned flags)
{
    unsigned mask = 0;
    if (flags & kFlagShift)
        mask |= ControlAccessorKeyboard::eModShift;
    if (flags & kFlagAlt)
        mask |= ControlAccessorKeyboard::eModAlt;
    if (flags & kFlagCtrl)
        mask |= ControlAccessorKeyboard::eModCtrl;
    if (flags & kFlagCommand)
        mask |= ControlAccessorKeyboard::eModCommand;
    return mask;
}

int ControlAccessorManagerKeyboard::addAccessor(int page, Control* control,
                                                ControlAccessorBase::eAccessType type, int channel)
{
    if (createAccessor(page, control, type, channel, ControlAccessorKeyboard::kNoKey, 0) == nullptr)
        return -1;
    // A new accessor goes to the end of its page, so its index is the count less one.
    return getAccessors(page) - 1;
}

ControlAccessorKeyboard* ControlAccessorManagerKeyboard::createAccessor(int page, Control* control,
                                                                        ControlAccessorBase::eAccessType type,
                                                                        int channel, int keyCode,
                                                                        unsigned modifiers)
{
    // Checked before the allocation, so a refusal leaves nothing to free.
    if (!AccessorPages<ControlAccessorKeyboard>::isPage(page) || control == nullptr)
        return nullptr;
    auto* accessor = new ControlAccessorKeyboard(control, type, channel, keyCode, modifiers);
    m_pages.append(page, accessor);
    return accessor;
}

void ControlAccessorManagerKeyboard::duplicateAccessor(int page, int index)
{
    const ControlAccessorKeyboard* original = m_pages.at(page, index);
    if (original == nullptr)
        return;
    auto* copy = new ControlAccessorKeyboard(*original);
    m_pages.insert(page, index + 1, copy);
    // The copy constructor leaves the repeat set alone, so a repeating copy is entered here.
    if (copy->getRepeat())
        ControlAccessorManager::addRepeatAccessor(copy);
}

bool ControlAccessorManagerKeyboard::translateKey(bool, bool, int keyCode, unsigned flags)
{
    // Runs for releases and repeats too, and before processKey looks at the switches, so learning
    // sees keys that are kept from the controls.
    m_iCurrentKey = keyCode;
    m_uCurrentModifiers = modifierMask(flags);
    return false;
}

bool ControlAccessorManagerKeyboard::processKey(bool down, bool first, int keyCode, unsigned flags)
{
    translateKey(down, first, keyCode, flags);
    bool handled = false;
    if (!down)
    {
        // Whatever the modifiers and the switches are now: a pressed accessor always gets its
        // release.
        for (const std::vector<ControlAccessorKeyboard*>& page : m_pages.current())
            for (ControlAccessorKeyboard* accessor : page)
                if (accessor->getKeyCode() == keyCode && accessor->isPressed())
                {
                    // With the mark cleared, a second release of the same key does nothing.
                    accessor->setPressed(false);
                    accessor->process(1, 0);
                    handled = true;
                }
        return handled;
    }
    // The switches are tested only after the release branch, so turning one while a key is held
    // cannot swallow its release.
    if (!m_bKeyboardControl)
        return false;
    // The filter lets through codes 161 to 172 (F1 to F12) and anything with Control or Command.
    // Shift + A is held back, Ctrl + A passes.
    if (m_bCharFilter && !(keyCode >= 161 && keyCode <= 172) && (flags & (kFlagCommand | kFlagCtrl)) == 0)
        return false;
    if (!first)
        return false;
    const int page = getCurrentPage();
    // Relies on translateKey above having set m_uCurrentModifiers for this key. The loop does not
    // stop at the first match: accessors sharing a key all act. The page is used as an index
    // unchecked, so it must be below kPages.
    for (ControlAccessorKeyboard* accessor : m_pages.current()[static_cast<size_t>(page)])
        if (accessor->isKey(keyCode, m_uCurrentModifiers))
        {
            accessor->setPressed(true);
            accessor->process(1, 1);
            handled = true;
        }
    return handled;
}

const char* ControlAccessorManagerKeyboard::getLocalKeyString(unsigned code) const
{
    const auto it = m_mapKeyNames.find(code);
    // An unknown code gives an empty text, not null, because getKeyName builds a std::string from
    // the result.
    return it != m_mapKeyNames.end() ? it->second : "";
}

bool ControlAccessorManagerKeyboard::getKeyName(String& out, int keyCode, unsigned modifiers) const
{
    if (keyCode == ControlAccessorKeyboard::kNoKey)
    {
        out = String("-");
        return true;
    }
    std::string text;
    // The array fixes the order of the names whatever the mask: mask 10 with key 65 gives "Shift +
    // Ctrl + A".
    const std::pair<unsigned, unsigned> order[] = {{ControlAccessorKeyboard::eModShift, kFlagShift},
                                                   {ControlAccessorKeyboard::eModAlt, kFlagAlt},
                                                   {ControlAccessorKeyboard::eModCtrl, kFlagCtrl},
                                                   {ControlAccessorKeyboard::eModCommand, kFlagCommand}};
    for (const auto& [bit, flag] : order)
        if (modifiers & bit)
            text += std::string(getLocalKeyString(flag)) + " + ";
    bool named = true;
    if (keyCode >= 161 && keyCode <= 172)
        text += "F" + std::to_string(keyCode - 160);
    else if (keyCode >= 48 && keyCode <= 57)
        text += static_cast<char>(keyCode);
    else if (keyCode >= 65 && keyCode <= 90)
        text += static_cast<char>(keyCode);
    else if (keyCode >= 144 && keyCode <= 153)
        text += std::string(getLocalKeyString(kKeypadName)) + std::to_string(keyCode - 144);
    else if (keyCode >= 154 && keyCode <= 157)
        text += std::string(getLocalKeyString(kKeypadName)) + "/*-+"[keyCode - 154];
    else if (keyCode == 1 || keyCode == 5 || keyCode == 6 || keyCode == 13 ||
             (keyCode >= 19 && keyCode <= 25) || (keyCode >= 129 && keyCode <= 132))
        text += getLocalKeyString(static_cast<unsigned>(keyCode));
    else
    {
        switch (keyCode)
        {
        case 2:
            text += "~";
            break;
        case 3:
            text += "-";
            break;
        case 4:
            text += "=";
            break;
        case 7:
            text += "[";
            break;
        case 8:
            text += "]";
            break;
        case 10:
            text += ";";
            break;
        case 11:
            text += "'";
            break;
        case 12:
            text += "\\";
            break;
        case 14:
        case 15:
            text += ",";
            break;
        case 16:
            text += ".";
            break;
        case 17:
            text += "/";
            break;
        default:
            // The text is still handed out with any modifier names in front; only the return value
            // tells that the key has no name.
            text += "???";
            named = false;
            break;
        }
    }
    out = String(text.c_str());
    return named;
}

ControlAccessor* ControlAccessorManagerKeyboard::newFileAccessor(Control* control,
                                                                 ControlAccessorBase::eAccessType type)
{
    // Starts without a key, and serialize leaves it so when the node has no KEY child.
    return new ControlAccessorKeyboard(control, type, 0, ControlAccessorKeyboard::kNoKey, 0);
}

void ControlAccessorManagerKeyboard::replacePages(std::array<std::vector<ControlAccessor*>, kPages>& pages)
{
    AccessorPages<ControlAccessorKeyboard>::Pages next;
    // The cast is unchecked: each pointer must come from this class's newFileAccessor. Pages and
    // the order within them are kept.
    for (int page = 0; page < kPages; ++page)
        for (ControlAccessor* accessor : pages[static_cast<size_t>(page)])
            next[static_cast<size_t>(page)].push_back(static_cast<ControlAccessorKeyboard*>(accessor));
    m_pages.replace(std::move(next));
}

void ControlAccessorManagerKeyboard::destroyFileAccessor(ControlAccessor* accessor)
{
    AccessorPages<ControlAccessorKeyboard>::destroy(static_cast<ControlAccessorKeyboard*>(accessor));
}

} // namespace mapping::keyboard
