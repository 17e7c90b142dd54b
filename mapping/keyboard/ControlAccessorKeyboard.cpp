/*
 * Binds one key code and modifier mask to a control and keeps whether that key is held. The
 * assignment is saved as a KEY child beside the base class's attributes, and is checked against
 * its ranges before it is taken over.
 */
#include "mapping/keyboard/ControlAccessorKeyboard.h"

#include "mapping/XMLAttributes.h"
#include "qvxml/src/Node.h"

namespace mapping::keyboard
{

ControlAccessorKeyboard::ControlAccessorKeyboard(Control* control, eAccessType type, int channel, int keyCode,
                                                 unsigned modifiers)
    : ControlAccessor(control, type, channel), m_iKeyCode(keyCode), m_uModifiers(modifiers)
{
}

ControlAccessorKeyboard::ControlAccessorKeyboard(const ControlAccessorKeyboard& other)
    : ControlAccessor(other.getControl(), other.getAccessType(), other.getChannel()),
      m_iKeyCode(other.m_iKeyCode), m_uModifiers(other.m_uModifiers), m_bPressed(other.m_bPressed)
{
    copyStateFrom(other);
}

bool ControlAccessorKeyboard::hasSameAssignment(ControlAccessor* other)
{
    // The cast yields null for another kind of accessor, and an unassigned key (-1) matches
    // nothing, so two fresh accessors are no duplicates.
    const auto* key = dynamic_cast<const ControlAccessorKeyboard*>(other);
    return key != nullptr && m_iKeyCode >= 0 && m_iKeyCode == key->m_iKeyCode &&
           m_uModifiers == key->m_uModifiers;
}

bool ControlAccessorKeyboard::serialize(QV::XML::Node& node, bool write)
{
    if (write)
    {
        ControlAccessor::serialize(node, true);
        QV::XML::Node key;
        node.addChild("KEY", nullptr, &key);
        writeIntAttribute(key, "CODE", m_iKeyCode);
        writeIntAttribute(key, "MODIFIER", static_cast<int32_t>(m_uModifiers));
        return true;
    }
    if (!ControlAccessor::serialize(node, false))
        return false;
    QV::XML::Node key = node;
    for (bool more = key.toChild(); more; more = key.toNext())
    {
        if (!key.isName("KEY"))
            continue;
        // Starting from the present values lets a missing attribute keep what the accessor has.
        int32_t code = m_iKeyCode;
        int32_t modifiers = static_cast<int32_t>(m_uModifiers);
        const Attribute codeRead = readIntAttribute(key, "CODE", code);
        const Attribute modifiersRead = readIntAttribute(key, "MODIFIER", modifiers);
        // Both values are checked before either is stored. -1 passes as no key, and 15 is all four
        // modifier bits together, 1 + 2 + 4 + 8.
        if (codeRead == Attribute::eMalformed || modifiersRead == Attribute::eMalformed || code < kNoKey ||
            code > 0xFFFF || modifiers < 0 || modifiers > 15)
            return false;
        m_iKeyCode = code;
        m_uModifiers = static_cast<unsigned>(modifiers);
    }
    return true;
}

} // namespace mapping::keyboard
