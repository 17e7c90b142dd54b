// The toolkit's text field: a text panel showing one line, or a text wrapped over lines that
// scrolls vertically, edited in place and reported to the listeners (event 100001 with the text)
// when the edit is committed. Editing works by Unicode character: the cursor, the selection and the
// first visible character count code points, so the caret never stops inside a character and a
// typed character is inserted whole. It serves the lists as their in-place cell editor.
// User-interface thread only.
#pragma once

#include "kgl/src/Controls/EditFieldState_KGL.h"
#include "kgl/src/Detail/TextPanelItem_KGL.h"
#include "kgl/src/Lists/InPlaceEditor_KGL.h"
#include "kgl/src/Lists/ScrollablePaneControl_KGL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QV::UIA
{
struct MouseEventData;
struct KeyEventData;
} // namespace QV::UIA

namespace QV::KGL
{

// Event 100001 of the text field: the text, valid during the notification.
struct TextEditEventData : ControlEventData
{
    using ControlEventData::ControlEventData;
    const std::string* m_pText = nullptr;
};

class TextEditControl : public ScrollablePaneControl, public InPlaceEditor
{
public:
    enum eEditState : int32_t
    {
        eIdle = 0,
        eEditing = 1,
        eSelecting = 2,
    };

    TextEditControl();
    ~TextEditControl() override = default;

    static const char* getClassID() { return "TextEdit"; }
    static Control* createControl() { return new TextEditControl(); }
    // Registers the class and makes the text field the lists' in-place editor.
    static void doRegister();
    static bool s_bReleaseFocusBeforeDataEvent;
    // Behind selected text whose font brings no selection background: the skin's selection blue.
    static constexpr uint32_t kSelectionBar = 0xFF2C4F7A;

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void setEnable(bool enabled) override;
    void onInit(Form* form) override;
    void onDestroy() override;
    using ScrollablePaneControl::onDraw;
    void onDraw(QV::UIA::Picture& picture) override;
    void onReleaseKeyFocus() override;
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;
    void getTotalSize(int& width, int& height) override;
    int getLineHeight() const override;

    // In-place editor.
    Control& getControl() override { return *this; }
    void setEditText(const std::string& text) override { setText(text); }
    std::string getEditText() const override { return getText(); }
    bool startEditing(QV::GP::Point point) override { return startEditMode(point); }
    bool isEditing() const override { return m_iEditState != eIdle; }

    // Text.
    void setText(const std::string& text);
    const std::string& getText() const { return m_panel.getText(); }
    void setValue(const std::string& text);
    // The most code points typing or pasting may make the text; 0 = no limit.
    void setTextLimit(int32_t limit) { m_iTextLimit = limit; }
    int32_t getTextLimit() const { return m_iTextLimit; }

    // Modes.
    void setMultiLine(bool on);
    void setReadOnly(bool on);
    void setPasswordMode(bool on);
    void setSuppressLeadingSpacesInReadOnlyMode(bool on);
    void setHasDisabledState(bool on);
    bool isMultiLine() const { return m_bMultiLine; }
    bool isReadOnly() const { return m_bReadOnly; }
    bool isPasswordMode() const { return m_bPasswordMode; }

    // Panel.
    const DETAIL::TextPanelItem& getTextPanelItem() const { return m_panel; }
    void setFontID(uint32_t id);
    uint32_t getFontID() const { return m_panel.getFontID(); }
    Font* getFont() const { return m_panel.getFont(); }
    void setColor(uint32_t colour);
    // The panel's draw mode and picture; the picture loads through the form's picture manager.
    void setDrawMode(eDrawMode mode);
    void setPictureID(uint32_t id);
    void setHorzAlignment(eAlignment alignment);
    void setVertAlignment(eAlignment alignment);
    void setTextBorderLeft(int32_t value);
    void setTextBorderRight(int32_t value);
    void setTextBorderTop(int32_t value);
    void setTextBorderBottom(int32_t value);
    void adjustSize();

    // Editing.
    bool startEditMode(QV::GP::Point point);
    void beginEditMode();
    void endEditMode(uint32_t eventID, QV::UIA::EventData* data);
    void leaveEditMode() { endEditMode(0, nullptr); }
    void cancelEditMode();
    int32_t getEditState() const { return m_iEditState; }
    int32_t getCursorPos() const { return m_iCursorPos; }
    bool isCursorAtLineEnd() const { return m_bCursorAtLineEnd; }

    // Layout, in code points. A line's start and its length (a closing line feed included).
    int getNumLines();
    std::optional<int> getNthLine(int index);
    std::optional<int> getNextLine(int start, int& length, int& width, int wrapWidth = -1);
    bool getLineFromY(int y, int& line);
    int getCursorLine(int& line, int& offset);
    int getTextHeight(int width);
    QV::GP::Point getOptimalSize(int minWidth, int minHeight, int maxWidth, int maxHeight);
    void scrollIntoView(int line);
    void scrollCursorIntoView();

    // Input and selection.
    bool onMouseEvent(uint32_t id, QV::UIA::MouseEventData* data);
    bool onKeyEvent(uint32_t id, QV::UIA::EventData* data);
    void setCursorPosFromPixel(QV::GP::Point point);
    void selectAll();
    void getSelection(int& start, int& end, bool relative) const;
    void beginSelection(bool extend);
    void endSelection(bool extend);
    void resetSelection();
    void eraseSelectedText();
    void replaceSelectedTextWith(const std::string& character);
    void onCopy();
    void onCut();
    void onPaste();
    bool hasSelection() const { return m_selection.has(); }

private:
    // Byte offsets of the code points of the text, and the text's size behind them.
    const std::vector<size_t>& offsets() const;
    bool setPanelText(const std::string& text);
    int codePointCount() const;
    // The byte offset of code point index; the text's size for an index at or beyond the end.
    size_t byteOffset(int index) const;
    const char* textAt(int index) const { return getText().c_str() + byteOffset(index); }
    int32_t codePointAt(int index) const;
    int measure(int start, int count) const;
    int charHeight() const;
    void replaceRange(int start, int end, const std::string& with);
    void insertAtCursor(const std::string& text);
    void refit();
    void keepFirstVisibleAtCursor();
    bool moveKey(uint32_t key, bool shift, bool command);
    std::string displayText() const;
    QV::GP::Rect textArea() const;
    int lineAlignOffset(int width) const;
    void drawPieces(QV::UIA::Picture& picture, const std::string& text, int start, int count, int x, int y,
                    int height, int selStart, int selEnd, int maxRight);
    void sendValueChanged(uint32_t eventID, QV::UIA::EventData* data);

    DETAIL::TextPanelItem m_panel;
    bool m_bMultiLine = false;
    bool m_bReadOnly = false;
    bool m_bPasswordMode = false;
    bool m_bHasDisabledState = false;
    std::string m_strSavedText;
    int32_t m_iEditState = eIdle;
    int32_t m_iCursorPos = -1;
    int32_t m_iFirstVisible = 0;
    DETAIL::EditSelection m_selection;
    bool m_bCursorAtLineEnd = false;
    DETAIL::CaretBlink m_caret;
    bool m_bSuppressLeadingSpaces = false;
    bool m_bReleaseFocusBeforeDataEvent = false;
    bool m_bPendingFontColors = false;
    uint32_t m_uPendingSelectionPictureID = 0;
    uint32_t m_uPendingColor = 0;
    uint32_t m_uPendingCursorPictureID = 0;
    int32_t m_iTextLimit = 0;
    mutable std::vector<size_t> m_offsets;
    mutable bool m_bOffsetsDirty = true;
};

} // namespace QV::KGL
