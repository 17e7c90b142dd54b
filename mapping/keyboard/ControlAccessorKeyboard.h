// A computer key with its modifiers assigned to a control.
#pragma once

#include "mapping/ControlAccessor.h"

namespace mapping::keyboard
{

// Main thread only.
class ControlAccessorKeyboard : public ControlAccessor
{
public:
    // Modifier mask bits as the mapping files keep them.
    enum eModifier : unsigned
    {
        eModAlt = 1,
        eModCtrl = 2,
        eModCommand = 4,
        eModShift = 8,
    };
    static constexpr int kNoKey = -1;

    ControlAccessorKeyboard(Control* control, eAccessType type, int channel, int keyCode, unsigned modifiers);
    // A copy with every field but the sinks; the caller puts it into the repeat set.
    explicit ControlAccessorKeyboard(const ControlAccessorKeyboard& other);
    ~ControlAccessorKeyboard() override = default;

    // The modifiers must match exactly.
    bool isKey(int keyCode, unsigned modifiers) const
    {
        return keyCode == m_iKeyCode && modifiers == m_uModifiers;
    }
    bool hasSameAssignment(ControlAccessor* other) override;
    // The common attributes, then the "KEY" child. Reading refuses a malformed or out-of-range
    // value (false).
    bool serialize(QV::XML::Node& node, bool write) override;

    int getKeyCode() const { return m_iKeyCode; }
    unsigned getModifiers() const { return m_uModifiers; }
    void setKey(int keyCode, unsigned modifiers)
    {
        m_iKeyCode = keyCode;
        m_uModifiers = modifiers;
    }
    bool isPressed() const { return m_bPressed; }
    void setPressed(bool pressed) { m_bPressed = pressed; }

private:
    int m_iKeyCode;
    unsigned m_uModifiers;
    bool m_bPressed = false;
};

} // namespace mapping::keyboard
