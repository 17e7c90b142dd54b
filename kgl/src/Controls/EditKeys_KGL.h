// What a key does to the text of an edit field, for the text and the value fields alike: the
// clipboard shortcuts (with Command, while text is being edited), cancelling, committing, erasing;
// everything else is the field's own (caret movement and the like). User-interface thread only.
#pragma once

#include <cstdint>

namespace QV::KGL::DETAIL
{

enum class eEditKey
{
    Paste,
    Cut,
    Copy,
    Cancel,    // Escape
    Commit,    // Tab, keypad Enter
    Return,    // Return: commits a single-line field
    Backspace,
    Delete,
    Other,
};

inline eEditKey editKeyOf(uint32_t key, bool command, bool clipboardAllowed)
{
    if (clipboardAllowed && command)
    {
        if (key == 'V')
            return eEditKey::Paste;
        if (key == 'X')
            return eEditKey::Cut;
        if (key == 'C')
            return eEditKey::Copy;
    }
    switch (key)
    {
    case 1:
        return eEditKey::Cancel;
    case 6:
    case 159:
        return eEditKey::Commit;
    case 13:
        return eEditKey::Return;
    case 5:
        return eEditKey::Backspace;
    case 21:
        return eEditKey::Delete;
    default:
        return eEditKey::Other;
    }
}

// The clipboard keys, which both fields answer alike through their onPaste, onCut and onCopy:
// whether key was one of them.
template <class Field>
bool doClipboardKey(eEditKey key, Field& field)
{
    switch (key)
    {
    case eEditKey::Paste:
        field.onPaste();
        return true;
    case eEditKey::Cut:
        field.onCut();
        return true;
    case eEditKey::Copy:
        field.onCopy();
        return true;
    default:
        return false;
    }
}

} // namespace QV::KGL::DETAIL
