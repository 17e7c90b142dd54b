// The keyboard mapping: four pages of key accessors, key learning, key names, and the two
// switches that keep keys from controls while a dialog runs or a text field is edited.
#pragma once

#include "mapping/AccessorPages.h"
#include "mapping/ControlAccessorManagerInput.h"
#include "mapping/keyboard/ControlAccessorKeyboard.h"

#include <map>

class String;

namespace mapping::keyboard
{

// Main thread only.
class ControlAccessorManagerKeyboard : public ControlAccessorManagerInput
{
public:
    // The framework's modifier flags in the top byte of a key word.
    static constexpr unsigned kFlagAlt = 0x80000000;
    static constexpr unsigned kFlagCtrl = 0x40000000;
    static constexpr unsigned kFlagCommand = 0x20000000;
    static constexpr unsigned kFlagShift = 0x10000000;
    static constexpr unsigned kKeypadName = 0x800000;

    ControlAccessorManagerKeyboard();
    ~ControlAccessorManagerKeyboard() override = default;

    int getAccessors(int page) override { return m_pages.count(page); }
    ControlAccessor* getAccessor(int page, int index) override { return m_pages.at(page, index); }
    int addAccessor(int page, Control* control, ControlAccessorBase::eAccessType type, int channel) override;
    void deleteAccessor(int page, int index) override { m_pages.remove(page, index); }
    void duplicateAccessor(int page, int index) override;

    ControlAccessorKeyboard* getKeyAccessor(int page, int index) { return m_pages.at(page, index); }
    ControlAccessorKeyboard* createAccessor(int page, Control* control, ControlAccessorBase::eAccessType type,
                                            int channel, int keyCode, unsigned modifiers);

    // One key press (down) or release; first is false for the system's repeats of a held key;
    // flags carries the framework's modifier flags. Returns whether an accessor acted. A
    // release reaches every accessor its press reached, on any page and whatever the switches
    // say now, so no hold control is left at its maximum.
    bool processKey(bool down, bool first, int keyCode, unsigned flags);
    // Records the key for learning without driving anything; always false.
    bool translateKey(bool down, bool first, int keyCode, unsigned flags);
    void getCurrentKey(int& keyCode, unsigned& modifiers) const
    {
        keyCode = m_iCurrentKey;
        modifiers = m_uCurrentModifiers;
    }
    // "Shift + Alt + Ctrl + Command + A"; false with "???" as the key part for a key it cannot name.
    bool getKeyName(String& out, int keyCode, unsigned modifiers) const;
    const char* getLocalKeyString(unsigned code) const;
    // A code already present keeps its text.
    void addLocalKeyString(unsigned code, const char* text) { m_mapKeyNames.emplace(code, text); }

    void enableKeyboardController(bool on) { m_bKeyboardControl = on; }
    void enableCharFilter(bool on) { m_bCharFilter = on; }
    bool isKeyboardControllerEnabled() const { return m_bKeyboardControl; }
    bool isCharFilterEnabled() const { return m_bCharFilter; }

    static unsigned modifierMask(unsigned flags);

protected:
    ControlAccessor* newFileAccessor(Control* control, ControlAccessorBase::eAccessType type) override;
    void replacePages(std::array<std::vector<ControlAccessor*>, kPages>& pages) override;
    void destroyFileAccessor(ControlAccessor* accessor) override;

private:
    AccessorPages<ControlAccessorKeyboard> m_pages;
    bool m_bKeyboardControl = true;
    bool m_bCharFilter = false;
    int m_iCurrentKey = 0;
    unsigned m_uCurrentModifiers = 0;
    std::map<unsigned, const char*> m_mapKeyNames;
};

} // namespace mapping::keyboard
