// The base of every preferences page: a form that shows a few keys of the dialog's settings copy
// in its controls and writes the user's changes back into that copy, through bindings that each
// join one control to one key. Reading a key never notifies a listener, so showing a value never
// writes it back; writing an equal value leaves the copy unmodified. Main thread only.
#pragma once

#include "foundation/Value.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <cstdint>
#include <map>
#include <string>

class Settings;
class IAppBase;

namespace QV::KGL
{
class ButtonMenuControl;
class PopupMenu;
} // namespace QV::KGL

namespace Base::GUI::Preferences
{

class PreferenceDialogPageBase : public QV::KGL::Form
{
public:
    // The control event every binding answers: a switch pressed, a knob or a field changed.
    static constexpr uint32_t kEventValueChanged = 100001;
    // The popup look of every preferences menu.
    static constexpr uint32_t kMenuFontID = 5002;
    static constexpr uint32_t kMenuBackground = 0xFF2D2F30;

    // Stores the copy (not owned) and, when there is one, refreshes every control from it.
    void setData(Settings* settings);
    Settings* getSettings() const { return m_pSettings; }

    // Sets every control of the page from the settings.
    virtual void onUpdateControls() {}
    // Each dialog timer tick while the page is on display.
    virtual void onTimerUpdate() {}
    // Each time the page is put on display.
    virtual void onSelectPage() {}
    // Before the dialog applies the copy: a page that keeps edits elsewhere flushes them here.
    virtual void getData() {}
    // The dialog opened, and was cancelled: a page that acts on the live system at once keeps
    // what it found on opening and brings it back on Cancel.
    virtual void onDialogOpened() {}
    virtual void onDialogCancelled() {}

    // Index 1 or 0, repainted only on a change, no listener told.
    void setSwitchControlActive(uint32_t controlID, bool on);
    static void initPopupMenu(QV::KGL::PopupMenu& menu);
    static void initButtonMenu(QV::KGL::ButtonMenuControl& button);

    // Key to control. An undefined key shows as off, 0, 0.0 or an empty text.
    void updateBool(const char* key, uint32_t switchID);
    void updateBoolFromInt(const char* key, uint32_t switchID, int n);
    void updateInt(const char* key, uint32_t fieldID);
    void updateFloat(const char* key, uint32_t fieldID);
    void updateText(const char* key, uint32_t textID);
    // A folder key's colon path shown as the system's path, cut in its middle to the field.
    void updateFolderText(const char* key, uint32_t textID);
    // The knob, and the value field unless its id is 0, show the key as a float.
    void updateSlider(const char* key, uint32_t knobID, uint32_t fieldID, bool floatKey);

    // Control to key, marking the copy modified only when the value changes; an undefined key
    // is refused.
    void receiveBool(const char* key, uint32_t switchID);
    // Writes n when the switch is on; a switch turned off writes nothing.
    void receiveIntFromBool(const char* key, uint32_t switchID, int n);
    void receiveInt(const char* key, uint32_t fieldID);
    void receiveFloat(const char* key, uint32_t fieldID);
    void receiveText(const char* key, uint32_t textID);
    void receiveFolderText(const char* key, uint32_t textID);
    // The colon path a folder field stands for: the key's value while the field shows what
    // updateFolderText put there (or holds a cut text), else the path the user typed.
    String folderFieldValue(const char* key, uint32_t textID) const;
    // The knob's value to a float key, or rounded half up to an int key.
    void receiveSlider(const char* key, uint32_t knobID, bool floatKey);

protected:
    // The control of that id and kind, or null when the form holds none: a binding on a form that
    // does not match its page is skipped.
    template <class C> C* control(uint32_t id) const { return dynamic_cast<C*>(getControl(id)); }
    // The key's value, or an empty value (kind -1, zero) for a key the copy does not define.
    ::Value readKey(const char* key) const;
    bool writeKey(const char* key, const ::Value& value);

private:
    Settings* m_pSettings = nullptr;
    // What each folder field was given, to tell a typed path from the shown one.
    std::map<uint32_t, std::string> m_shownFolderTexts;
};

} // namespace Base::GUI::Preferences
