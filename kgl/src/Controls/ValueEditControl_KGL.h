// The toolkit's numeric field: shows one typed value (float, integer, MIDI note by name, MIDI
// channel or "omni", double) in a text panel and changes it by a vertical mouse drag, by the
// cursor keys while selected, or by typing a new text, which is parsed on commit. Every change is
// clamped to the bounds and reported as event 100001 with the value. Formats are cleaned to one
// conversion for the value and never passed to printf as the caller wrote them.
// User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Controls/EditFieldState_KGL.h"
#include "kgl/src/Detail/TextPanelItem_KGL.h"
#include "kgl/src/Value_KGL.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV::UIA
{
struct MouseEventData;
}

namespace QV::KGL
{

// The 128 MIDI note names, "C-2" to "G8".
extern const char* const s_acNote[128];

struct ValueEditEventData : ControlEventData
{
    using ControlEventData::ControlEventData;
    Value m_value;
    bool m_bFinal = true;
    // The text the user typed, when the value comes from it; the value may be that text clamped
    // to the field's range.
    std::string m_strTyped;
};

class ValueEditControl : public Control
{
public:
    enum eSliderMode : int32_t
    {
        eSliderNone = 0,
        eSliderLinear = 1,
        eSliderLog = 2,
    };
    enum eEditState : int32_t
    {
        eIdle = 0,
        eEditing = 1,
        eSelecting = 2,
        eDragging = 3,
    };

    ValueEditControl();
    ~ValueEditControl() override = default;

    static const char* getClassID() { return "ValueEdit"; }
    static Control* createControl() { return new ValueEditControl(); }
    static void doRegister();

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool isTransparent() const override { return m_panel.isTransparent(); }
    void setEnable(bool enabled) override;
    void onInit(Form* form) override;
    void onDestroy() override;
    using Control::onDraw;
    void onDraw(QV::UIA::Picture& picture) override;
    void onReleaseKeyFocus() override;
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;
    // At most 255 characters.
    virtual std::string convertValueToString(const Value& value) const;
    virtual bool trySetValue(const std::string& text, uint32_t eventID, QV::UIA::EventData* data);

    void setValue(const Value& value, bool notify, uint32_t eventID, QV::UIA::EventData* data, bool final);
    const Value& getValue() const { return m_value; }
    void setValueMin(const Value& value);
    void setValueMax(const Value& value);
    const Value& getValueMin() const { return m_min; }
    const Value& getValueMax() const { return m_max; }
    void setValueMode(eValueMode mode);
    eValueMode getValueMode() const { return m_eMode; }
    void setValueFormat(const std::string& format);
    const std::string& getValueFormat() const { return m_strFormat; }
    void setNoteModeAdditionalValueStrings(const std::vector<std::string>& strings);
    void setSliderMode(eSliderMode mode);
    eSliderMode getSliderMode() const { return m_eSliderMode; }
    void setShowInvalidValue(bool on);
    void setHideZeroValue(bool on);
    void setHasDisabledState(bool on);
    void setTextEntry(bool on) { m_bTextEntry = on; }
    bool getTextEntry() const { return m_bTextEntry; }
    void setKeyStepping(bool on) { m_bKeyStepping = on; }
    void setDragScale(float scale) { m_fDragScale = scale; }
    void setFontID(uint32_t id);
    const std::string& getText() const { return m_panel.getText(); }
    const DETAIL::TextPanelItem& getTextPanelItem() const { return m_panel; }
    int32_t getEditState() const { return m_iEditState; }
    int32_t getCursorPos() const { return m_iCursorPos; }

    bool startEditMode(QV::GP::Point point);
    void beginEditMode(uint32_t eventID, QV::UIA::EventData* data);
    void endEditMode(uint32_t eventID, QV::UIA::EventData* data);
    void cancelEditMode(uint32_t eventID, QV::UIA::EventData* data);
    void leaveEditMode() { endEditMode(0, nullptr); }

    void selectAll();
    void getSelection(int& start, int& end, bool relative) const;
    void resetSelection();
    void eraseSelectedText();
    void onCopy();
    void onCut();
    void onPaste();
    void notifyListenersValueChanged(uint32_t eventID, QV::UIA::EventData* data, bool final);

    bool onMouseEvent(uint32_t id, QV::UIA::MouseEventData* data);
    bool onKeyEvent(uint32_t id, QV::UIA::EventData* data);

private:
    bool hasSelection() const { return m_selection.has(); }
    void showText(const std::string& text);
    void reapply() { setValue(m_value, false, 0, nullptr, true); }
    void dragStep(int32_t x, int32_t y, uint32_t modifiers);
    bool stepKey(uint32_t key);
    bool editKey(uint32_t key, uint32_t modifiers);
    void insertText(const std::string& text);
    std::string formatNumber(double value, bool integer) const;
    void setCursorPosFromPixel(int x);

    DETAIL::TextPanelItem m_panel;
    std::string m_strFormat = "%g";
    std::string m_strSavedText;
    int32_t m_iEditState = eIdle;
    int32_t m_iCursorPos = -1;
    int32_t m_iFirstVisible = 0;
    DETAIL::EditSelection m_selection;
    // The text being committed while trySetValue sets the value from it.
    std::string m_strTyped;
    DETAIL::CaretBlink m_caret;
    bool m_bKeyStepping = false;
    bool m_bTextEntry = false;
    bool m_bHasDisabledState = false;
    eValueMode m_eMode = eValueModeFloat;
    Value m_value;
    Value m_min{0.0f};
    Value m_max{1.0f};
    bool m_bFineDrag = false;
    int32_t m_iDragX = 0;
    int32_t m_iDragY = 0;
    Value m_dragStart;
    eSliderMode m_eSliderMode = eSliderLinear;
    bool m_bHideZero = false;
    float m_fDragScale = 0.2f;
    bool m_bShowInvalid = false;
    std::vector<std::string> m_noteStrings;
};

} // namespace QV::KGL
