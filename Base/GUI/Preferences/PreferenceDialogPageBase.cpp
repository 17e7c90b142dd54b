/*
 * Moves values between form controls and a settings copy, one key and one control at a time. The
 * update methods read through readKey, check the value's kind and fall back to off, zero or an
 * empty text; the receive methods take the control's state and store it through writeKey. Both
 * directions depend on the pointer that setData stores: without it, reads give an empty value and
 * writes return false. Folder fields also share m_shownFolderTexts, which updateFolderText fills
 * and folderFieldValue consults to tell an edited field from an untouched one.
 */
#include "Base/GUI/Preferences/PreferenceDialogPageBase.h"

#include "controls/Settings.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Detail/ShownPath_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"

#include <cmath>

namespace Base::GUI::Preferences
{

namespace
{

// The knob and field show an int key as a float; bool and string keys show as 0.
float numberOf(const ::Value& value, bool floatKey)
{
    // The kind must match exactly, with no conversion: a key holding the int 5 gives 0 when
    // floatKey is true and 5.0 when it is false.
    if (floatKey)
        return value.getKind() == ::Value::kFloat ? value.getFloat() : 0.0f;
    return value.getKind() == ::Value::kInt ? float(value.getInt()) : 0.0f;
}

} // namespace

void PreferenceDialogPageBase::setData(Settings* settings)
{
    m_pSettings = settings;
    // The pointer is stored first because the bindings run by onUpdateControls read through it.
    // With null, the controls keep what they last showed.
    if (m_pSettings != nullptr)
        onUpdateControls();
}

::Value PreferenceDialogPageBase::readKey(const char* key) const
{
    ::Value value;
    if (m_pSettings != nullptr)
        m_pSettings->getEntry(String(key), value);
    return value;
}

bool PreferenceDialogPageBase::writeKey(const char* key, const ::Value& value)
{
    return m_pSettings != nullptr && m_pSettings->setEntry(String(key), value, true);
}

void PreferenceDialogPageBase::setSwitchControlActive(uint32_t controlID, bool on)
{
    auto* button = control<QV::KGL::SwitchControl>(controlID);
    if (button != nullptr && button->getIndex() != (on ? 1u : 0u))
        button->setIndex(on ? 1 : 0);
}

void PreferenceDialogPageBase::initPopupMenu(QV::KGL::PopupMenu& menu)
{
    menu.setFontID(int(kMenuFontID));
    menu.setUseSelectionFont(true);
    menu.m_colorBackground = kMenuBackground;
}

void PreferenceDialogPageBase::initButtonMenu(QV::KGL::ButtonMenuControl& button)
{
    initPopupMenu(button.m_menu);
    const QV::GP::Rect at = button.getRect();
    // The menu's least width follows the button's: a button 120 wide gives 101, and one narrower
    // than 19 gives 0 instead of a negative width.
    button.m_menu.m_iMinWidth = std::max(0, int(at.right() - at.left()) - 19);
}

void PreferenceDialogPageBase::updateBool(const char* key, uint32_t switchID)
{
    const ::Value value = readKey(key);
    setSwitchControlActive(switchID, value.getKind() == ::Value::kBool && value.getBool());
}

void PreferenceDialogPageBase::updateBoolFromInt(const char* key, uint32_t switchID, int n)
{
    const ::Value value = readKey(key);
    // Switches that share one key, each with its own n, work as a radio group: with 2 stored, only
    // the switch whose n is 2 lights up.
    setSwitchControlActive(switchID, value.getKind() == ::Value::kInt && value.getInt() == n);
}

void PreferenceDialogPageBase::updateInt(const char* key, uint32_t fieldID)
{
    if (auto* field = control<QV::KGL::ValueEditControl>(fieldID))
    {
        const ::Value value = readKey(key);
        const int number = value.getKind() == ::Value::kInt ? value.getInt() : 0;
        field->setValue(QV::KGL::Value(number, QV::KGL::eValueModeInt), false, 0, nullptr, true);
    }
}

void PreferenceDialogPageBase::updateFloat(const char* key, uint32_t fieldID)
{
    if (auto* field = control<QV::KGL::ValueEditControl>(fieldID))
        field->setValue(QV::KGL::Value(numberOf(readKey(key), true)), false, 0, nullptr, true);
}

void PreferenceDialogPageBase::updateText(const char* key, uint32_t textID)
{
    if (auto* field = control<QV::KGL::TextEditControl>(textID))
    {
        const ::Value value = readKey(key);
        field->setText(value.holdsText() ? std::string(static_cast<const char*>(value.getString())) : std::string());
    }
}

void PreferenceDialogPageBase::updateFolderText(const char* key, uint32_t textID)
{
    auto* field = control<QV::KGL::TextEditControl>(textID);
    if (field == nullptr)
        return;
    const ::Value value = readKey(key);
    const std::string colon = value.holdsText() ? std::string(static_cast<const char*>(value.getString())) : std::string();
    // The field's room: its width less the text's margins on both sides.
    const int room = field->getRect().width() - 4;
    const std::string shown = QV::KGL::fitTextMiddle(QV::KGL::shownPath(colon), room, field->getFont());
    // The cut text is recorded, not the full path, since folderFieldValue compares the record with
    // what the field holds.
    m_shownFolderTexts[textID] = shown;
    field->setText(shown);
}

String PreferenceDialogPageBase::folderFieldValue(const char* key, uint32_t textID) const
{
    auto* field = control<QV::KGL::TextEditControl>(textID);
    const auto shown = m_shownFolderTexts.find(textID);
    // A field with no recorded text counts as edited, as does one whose text differs from the
    // record. When no folder can be made from that text, control falls through to the stored
    // value.
    if (field != nullptr && (shown == m_shownFolderTexts.end() || field->getText() != shown->second))
    {
        const std::string typed = QV::KGL::folderFromFieldText(field->getText());
        if (!typed.empty())
            return String(typed.c_str());
    }
    const ::Value value = readKey(key);
    return value.holdsText() ? value.getString() : String();
}

void PreferenceDialogPageBase::updateSlider(const char* key, uint32_t knobID, uint32_t fieldID, bool floatKey)
{
    const float x = numberOf(readKey(key), floatKey);
    if (auto* knob = control<QV::KGL::SelectorControl>(knobID))
        knob->setValue(x);
    if (fieldID != 0)
        if (auto* field = control<QV::KGL::ValueEditControl>(fieldID))
            field->setValue(QV::KGL::Value(x), false, 0, nullptr, true);
}

void PreferenceDialogPageBase::receiveBool(const char* key, uint32_t switchID)
{
    if (auto* button = control<QV::KGL::SwitchControl>(switchID))
        writeKey(key, ::Value(button->getIndex() != 0));
}

void PreferenceDialogPageBase::receiveIntFromBool(const char* key, uint32_t switchID, int n)
{
    auto* button = control<QV::KGL::SwitchControl>(switchID);
    if (button != nullptr && button->getIndex() != 0)
        writeKey(key, ::Value(n));
}

void PreferenceDialogPageBase::receiveInt(const char* key, uint32_t fieldID)
{
    // Without the control nothing is written, so a form that lacks this field leaves the key as it
    // was instead of setting it to 0.
    if (auto* field = control<QV::KGL::ValueEditControl>(fieldID))
        writeKey(key, ::Value(field->getValue().getInt()));
}

void PreferenceDialogPageBase::receiveFloat(const char* key, uint32_t fieldID)
{
    if (auto* field = control<QV::KGL::ValueEditControl>(fieldID))
        writeKey(key, ::Value(field->getValue().getFloat()));
}

void PreferenceDialogPageBase::receiveText(const char* key, uint32_t textID)
{
    if (auto* field = control<QV::KGL::TextEditControl>(textID))
        writeKey(key, ::Value(String(field->getText().c_str())));
}

void PreferenceDialogPageBase::receiveFolderText(const char* key, uint32_t textID)
{
    // An untouched field writes the key's own path back, so the shortened text on display does not
    // replace it.
    writeKey(key, ::Value(folderFieldValue(key, textID)));
}

void PreferenceDialogPageBase::receiveSlider(const char* key, uint32_t knobID, bool floatKey)
{
    auto* knob = control<QV::KGL::SelectorControl>(knobID);
    if (knob == nullptr)
        return;
    const float x = knob->getValue();
    // An int key gets the nearest whole number: 2.4 becomes trunc(2.9) = 2 and 2.5 becomes
    // trunc(3.0) = 3. A plain cast would turn 2.9 into 2.
    if (floatKey)
        writeKey(key, ::Value(x));
    else
        writeKey(key, ::Value(int(std::trunc(x + 0.5f))));
}

} // namespace Base::GUI::Preferences
