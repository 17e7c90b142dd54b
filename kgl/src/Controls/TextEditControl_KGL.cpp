/*
 * Implements an editable text field with single-line, multi-line, password and read-only modes.
 * The text lives in the panel item as UTF-8, while cursor, selection and line positions count code
 * points, so byte access goes through a cached offset table that must be marked dirty on every
 * text change. Lines are not stored: drawing, hit testing, scrolling and cursor keys each lay the
 * text out again through getNextLine. Mouse and key events move the field between idle, selecting
 * and editing; the text saved when an edit starts is what a cancel restores, and ending the edit
 * sends the text to the listeners.
 */
#include "kgl/src/Controls/TextEditControl_KGL.h"

#include "kgl/src/Controls/EditKeys_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lib_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/ClipBoard.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <vector>

namespace QV::KGL
{

namespace
{

// Pixels assumed for a character when no font is set; charHeight and getLineHeight use the same
// number as a height, so layout still works and division by the line height stays defined.
constexpr int kNoFontWidth = 8;

// Factory given to InPlaceEditor by doRegister. Each call allocates a new field and keeps no
// pointer to it.
InPlaceEditor* makeTextEditEditor(uint32_t controlID, uint32_t fontID, uint32_t layer)
{
    auto* editor = new TextEditControl();
    editor->setID(controlID);
    editor->setFontID(fontID);
    editor->setFormLayer(layer);
    return editor;
}

// In UTF-8 the second and later bytes of a character have the top bits 10. For "é", bytes C3 A9,
// A9 & C0 is 80 and matches, while C3 & C0 is C0 and counts as the start of a character.
bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Turns one code point into its UTF-8 bytes. A value of 0x110000 or more matches no branch and
// gives an empty string, which insertAtCursor then ignores.
std::string encodeUtf8(uint32_t c)
{
    std::string out;
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        // Two bytes: five bits, then six. 0xE9 gives C0 | 3 = C3 and 80 | 29 = A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        // Three bytes: four bits, then six and six. 0x20AC gives E2, 82, AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x110000)
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Counts the bytes that start a character, so the result is in the same unit as the cursor
// position.
int countCodePoints(const std::string& text)
{
    int count = 0;
    for (unsigned char c : text)
        if (!isContinuation(c))
            ++count;
    return count;
}

// The first count code points of text, never a part of a character.
std::string firstCodePoints(const std::string& text, int count)
{
    // n advances on starting bytes alone, so the loop can stop just before a character but not
    // inside one. For "aéb" and a count of 2 it stops at byte 3 and returns "aé". A count of 0
    // gives an empty string, and a count beyond the text gives all of it.
    size_t i = 0;
    for (int n = 0; i < text.size(); ++i)
    {
        if (!isContinuation(static_cast<unsigned char>(text[i])) && n++ == count)
            break;
    }
    return text.substr(0, i);
}

} // namespace

// Class-wide default, copied by the constructor; changing it does not affect fields that already
// exist.
bool TextEditControl::s_bReleaseFocusBeforeDataEvent = false;

TextEditControl::TextEditControl() : m_bReleaseFocusBeforeDataEvent(s_bReleaseFocusBeforeDataEvent)
{
    setSelectable(true);
}

// Makes the class available by its ID and also installs it as the editor that InPlaceEditor
// creates.
void TextEditControl::doRegister()
{
    addControlClass(&TextEditControl::getClassID, &TextEditControl::createControl);
    InPlaceEditor::setFactory(&makeTextEditEditor);
}

// Text model -------------------------------------------------------------------------------------

const std::vector<size_t>& TextEditControl::offsets() const
{
    // Rebuilds the table only after a text change. It holds the byte offset at which each code
    // point starts, plus the text size as a last entry: "aéb" gives 0, 1, 3, 4, and an empty text
    // gives just 0. The returned reference shows new contents after the next rebuild, so take
    // offsets from it before changing the text.
    if (m_bOffsetsDirty)
    {
        const std::string& text = getText();
        m_offsets.clear();
        for (size_t i = 0; i < text.size(); ++i)
            if (!isContinuation(static_cast<unsigned char>(text[i])))
                m_offsets.push_back(i);
        m_offsets.push_back(text.size());
        m_bOffsetsDirty = false;
    }
    return m_offsets;
}

int TextEditControl::codePointCount() const
{
    // The closing entry of the table is not a character, hence the minus one.
    return static_cast<int>(offsets().size()) - 1;
}

// Clamps at both ends: a negative index, such as the cursor's -1 outside an edit, gives 0, and one
// past the end gives the text size. In "aéb" index 2 is byte 3.
size_t TextEditControl::byteOffset(int index) const
{
    const std::vector<size_t>& table = offsets();
    if (index <= 0)
        return 0;
    return index < static_cast<int>(table.size()) ? table[static_cast<size_t>(index)] : table.back();
}

// Returns the first byte of the character, not its decoded value, or -1 at the end of the text.
// That is enough for the callers here, which compare it with a space or a newline; do not compare
// it with anything above 0x7F.
int32_t TextEditControl::codePointAt(int index) const
{
    const size_t at = byteOffset(index);
    return at < getText().size() ? static_cast<unsigned char>(getText()[at]) : -1;
}

int TextEditControl::charHeight() const
{
    return getFont() != nullptr ? getFont()->getCharHeight() : kNoFontWidth;
}

// Pixel width of count code points from start. In password mode it measures that many asterisks,
// because those are what is drawn; otherwise cursor and clicks would not line up with the picture.
int TextEditControl::measure(int start, int count) const
{
    if (count <= 0)
        return 0;
    if (getFont() == nullptr)
        return count * kNoFontWidth;
    if (m_bPasswordMode)
        return getFont()->getStringWidth(std::string(static_cast<size_t>(count), '*').c_str(), count);
    return getFont()->getStringWidth(textAt(start), count);
}

// Replaces the code points from start up to but not including end. start must not exceed end,
// since the byte length is an unsigned difference. Cursor, selection and layout are left to the
// caller.
void TextEditControl::replaceRange(int start, int end, const std::string& with)
{
    std::string text = getText();
    // Both offsets are taken while the table still matches the text; setPanelText makes it stale.
    const size_t from = byteOffset(start);
    const size_t to = byteOffset(end);
    text.replace(from, to - from, with);
    setPanelText(text);
}

void TextEditControl::insertAtCursor(const std::string& inserted)
{
    std::string piece = inserted;
    // A limit of 0 or less means none. Otherwise only what still fits is inserted: with a limit of
    // 10 and 8 characters present, a paste of 5 is cut to its first 2.
    if (m_iTextLimit > 0)
        piece = firstCodePoints(piece, std::max(0, m_iTextLimit - codePointCount()));
    if (piece.empty())
        return;
    replaceRange(m_iCursorPos, m_iCursorPos, piece);
    // The cursor counts code points, so it moves by the characters inserted, not by their bytes.
    m_iCursorPos += countCodePoints(piece);
    refit();
}

// Text changes made in this class go through here so that the offset table is rebuilt; the one
// exception is read, which marks the table itself.
bool TextEditControl::setPanelText(const std::string& text)
{
    m_bOffsetsDirty = true;
    return m_panel.setText(text);
}

// Lets the panel adjust the rectangle, stores the result and then recalculates the draw area,
// whose width decides where lines wrap. Needed after a change of text, font or text borders.
void TextEditControl::refit()
{
    QV::GP::Rect rect = getRect();
    m_panel.adjustSize(rect);
    setPosition(rect);
    calcDrawArea();
}

void TextEditControl::adjustSize()
{
    refit();
}

void TextEditControl::setText(const std::string& text)
{
    // A false result from the panel ends the call with layout, selection and display untouched.
    if (!setPanelText(text))
        return;
    refit();
    // The old selection could point past the new text. The cursor is not moved here; onDraw and
    // onKeyEvent bring it back into range.
    resetSelection();
    invalidate(0);
}

void TextEditControl::setValue(const std::string& text)
{
    // During an edit, a value equal to the text saved at its start is ignored, so a program that
    // keeps sending the current value does not wipe out typing. With "12" saved and "123" typed,
    // setValue("12") does nothing while setValue("15") replaces the text. A read-only or idle
    // field takes every value.
    if (m_bReadOnly || m_iEditState == eIdle || text != m_strSavedText)
        setText(text);
}

// Modes and panel --------------------------------------------------------------------------------

void TextEditControl::setMultiLine(bool on)
{
    if (on != m_bMultiLine)
    {
        m_bMultiLine = on;
        invalidate(0);
    }
}

void TextEditControl::setReadOnly(bool on)
{
    // Set before the edit is ended, so a listener that receives the final text already finds the
    // field read-only, and its setValue calls are accepted.
    m_bReadOnly = on;
    if (on && m_iEditState != eIdle)
        endEditMode(0, nullptr);
}

void TextEditControl::setPasswordMode(bool on)
{
    if (on != m_bPasswordMode)
    {
        m_bPasswordMode = on;
        invalidate(0);
    }
}

void TextEditControl::setSuppressLeadingSpacesInReadOnlyMode(bool on)
{
    if (on != m_bSuppressLeadingSpaces)
    {
        m_bSuppressLeadingSpaces = on;
        invalidate(0);
    }
}

void TextEditControl::setHasDisabledState(bool on)
{
    if (on != m_bHasDisabledState)
    {
        m_bHasDisabledState = on;
        invalidate(0);
    }
}

void TextEditControl::setEnable(bool enabled)
{
    Control::setEnable(enabled);
    // Without a disabled state the change of enabling calls for no redraw here.
    if (m_bHasDisabledState)
        invalidate(0);
}

void TextEditControl::setFontID(uint32_t id)
{
    if (setTextItemFontID(m_panel, id))
    {
        // A new font changes character widths and so the layout; the selection is dropped along
        // with it.
        refit();
        resetSelection();
        invalidate(0);
    }
}

void TextEditControl::setColor(uint32_t colour)
{
    if (m_panel.setColor(colour))
        invalidate(0);
}

void TextEditControl::setDrawMode(eDrawMode mode)
{
    if (m_panel.setDrawMode(mode))
        invalidate(0);
}

void TextEditControl::setPictureID(uint32_t id)
{
    if (setPanelItemPictureID(m_panel, id))
        invalidate(0);
}

void TextEditControl::setHorzAlignment(eAlignment alignment)
{
    if (m_panel.setHorzAlignment(alignment))
        invalidate(0);
}

void TextEditControl::setVertAlignment(eAlignment alignment)
{
    if (m_panel.setVertAlignment(alignment))
        invalidate(0);
}

void TextEditControl::setTextBorderLeft(int32_t value)
{
    // The four border setters refit as well as redraw, because getNextLine subtracts the left and
    // right borders from the wrap width and textArea is inset by all four.
    m_panel.setTextBorderLeft(value);
    refit();
    invalidate(0);
}

void TextEditControl::setTextBorderRight(int32_t value)
{
    m_panel.setTextBorderRight(value);
    refit();
    invalidate(0);
}

void TextEditControl::setTextBorderTop(int32_t value)
{
    m_panel.setTextBorderTop(value);
    refit();
    invalidate(0);
}

void TextEditControl::setTextBorderBottom(int32_t value)
{
    m_panel.setTextBorderBottom(value);
    refit();
    invalidate(0);
}

// Lifecycle and record ---------------------------------------------------------------------------

void TextEditControl::onInit(Form* form)
{
    ScrollablePaneControl::onInit(form);
    initTextPanelItem(m_panel);
    // Colours from a version 2 record belong to the Font object, so they wait until the panel item
    // has been initialised. If there is still no font they stay pending. Writing them changes the
    // Font itself, for whoever else uses the same object.
    if (m_bPendingFontColors && getFont() != nullptr)
    {
        Font* font = getFont();
        font->setSelectionFontPictureID(m_uPendingSelectionPictureID);
        // The top byte is forced to FF because drawPieces takes a top byte of 0 to mean that the
        // font has no selection background: 0x00336699 becomes 0xFF336699.
        font->m_uSelectionBackgroundColor = m_uPendingColor | 0xFF000000u;
        font->m_uCursorColor = m_uPendingColor | 0xFF000000u;
        font->setCursorPictureID(m_uPendingCursorPictureID);
        m_bPendingFontColors = false;
    }
    m_caret.start(*this);
}

void TextEditControl::onDestroy()
{
    // Undoes onInit in reverse: caret, panel item, base.
    m_caret.stop(*this);
    deInitTextPanelItem(m_panel);
    ScrollablePaneControl::onDestroy();
}

bool TextEditControl::read(QV::GP::Stream& stream)
{
    // The base part of the record is Control's, not the scroll pane's. write does the same, and
    // the two must stay alike or the fields after it are read from the wrong place.
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    if (!DETAIL::isStreamGood(stream) || version == 0)
        return false;
    // Records from a newer format are refused rather than read in part.
    if (version > 6)
        return DETAIL::rejectRecordVersion("kgl/src/Controls/TextEditControl_KGL",
                                           "Invalid TextEdit control resource version!", version);
    // Versions 1 to 3 have no panel record: they hold a font ID, the text and two alignment bytes.
    // Version 2 adds three font values and version 3 a leading value.
    if (version <= 3)
    {
        // Read only to step over it; the font ID follows.
        if (version == 3)
            stream.readU32();
        const uint32_t fontID = stream.readU32();
        if (version == 2)
        {
            m_uPendingSelectionPictureID = stream.readU32();
            m_uPendingColor = stream.readU32();
            m_uPendingCursorPictureID = stream.readU32();
            // The font cannot be changed yet, so onInit applies these values.
            m_bPendingFontColors = true;
        }
        std::string text;
        if (!DETAIL::readBoundedString(stream, text))
            return false;
        setFontID(fontID);
        setPanelText(text);
        // The old format knows two alignments per direction: a nonzero byte is centred, zero is
        // left, or its vertical counterpart.
        m_panel.setHorzAlignment(stream.readU8() != 0 ? eAlignCenter : eAlignLeft);
        m_panel.setVertAlignment(stream.readU8() != 0 ? eAlignCenter : eAlignLeft);
        return DETAIL::isStreamGood(stream);
    }
    // The panel reads its text directly and bypasses setPanelText, so the offset table is marked
    // here. Doing it before the read also covers a read that fails halfway.
    m_bOffsetsDirty = true;
    if (!m_panel.read(stream))
        return false;
    // A version 4 record carries none of these flags, and the field keeps the values it has.
    if (version >= 5)
    {
        m_bMultiLine = stream.readS8() != 0;
        m_bReadOnly = stream.readS8() != 0;
        m_bPasswordMode = stream.readS8() != 0;
        m_bSuppressLeadingSpaces = stream.readS8() != 0;
    }
    if (version >= 6)
        m_bHasDisabledState = stream.readS8() != 0;
    return DETAIL::isStreamGood(stream);
}

bool TextEditControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    const uint32_t writeVersion = Lib::getWriteVersion();
    // The library's write version selects the record layout: 0x3000000 gives 4, 0x3000004 and
    // 0x3000005 give 5, anything else 6. Flags the chosen layout lacks are not saved, and the
    // order of those written must match read.
    const uint32_t version = writeVersion == 0x3000000 ? 4 : (writeVersion == 0x3000004 || writeVersion == 0x3000005) ? 5 : 6;
    stream.writeU32(version);
    m_panel.write(stream);
    if (version >= 5)
    {
        stream.writeS8(m_bMultiLine ? 1 : 0);
        stream.writeS8(m_bReadOnly ? 1 : 0);
        stream.writeS8(m_bPasswordMode ? 1 : 0);
        stream.writeS8(m_bSuppressLeadingSpaces ? 1 : 0);
    }
    if (version >= 6)
        stream.writeS8(m_bHasDisabledState ? 1 : 0);
    return DETAIL::isStreamGood(stream);
}

// Layout -----------------------------------------------------------------------------------------

std::optional<int> TextEditControl::getNextLine(int start, int& length, int& width, int wrapWidth)
{
    // Lays out the line that begins at code point start. length receives the code points that
    // belong to it, including a closing newline or the space it broke at; width receives the
    // pixels of its visible part. The result is where the next line starts, or empty for the last
    // line. Callers walk the text by passing that result back in.
    const int total = codePointCount();
    if (!m_bMultiLine)
    {
        // One line holds the whole text.
        length = total - start;
        width = measure(start, length);
        return std::nullopt;
    }
    // A negative wrapWidth means the current draw area. The text borders come off either way, so
    // callers pass the width with borders included.
    int available = wrapWidth >= 0 ? wrapWidth : getDrawArea().width();
    available -= m_panel.getTextBorderLeft() + m_panel.getTextBorderRight();
    std::optional<int> next;
    int n = 0;
    for (;;)
    {
        // The rest of the text fits. An empty text also ends here, as one line of length 0.
        if (start + n >= total)
        {
            length = n;
            width = measure(start, n);
            break;
        }
        const int32_t c = codePointAt(start + n);
        if (c == '\n')
        {
            // The newline belongs to the line it ends but adds no width: "ab\ncd" gives length 3,
            // the width of "ab", and 3 as the next start.
            length = n + 1;
            width = measure(start, n);
            next = start + n + 1;
            break;
        }
        if (measure(start, n + 1) > available)
        {
            // A single character wider than the line still gets a line of its own. Without this
            // the next start would equal the current one and callers would loop for ever.
            if (n == 0)
            {
                length = 1;
                width = available;
                next = start + 1;
                break;
            }
            // The space that no longer fits starts the next line. With 8 pixels per character and
            // 40 available, "ab cd ef" breaks after "ab cd" and the next line starts at 5, on the
            // space.
            if (c == ' ')
            {
                length = n;
                width = measure(start, n);
                next = start + n;
                break;
            }
            // Looks back for a place to break. Index 0 is left out, since breaking there would put
            // nothing but a space on the line.
            int lastSpace = -1;
            for (int i = n - 1; i >= 1; --i)
                if (codePointAt(start + i) == ' ')
                {
                    lastSpace = i;
                    break;
                }
            if (lastSpace > 0)
            {
                // The spaces before the break count in length but not in width, so centred and
                // right-aligned lines are placed by their visible text. With 40 pixels available,
                // "ab cdef" gives length 3, width 16 and next start 3.
                int runStart = lastSpace;
                while (runStart > 1 && codePointAt(start + runStart - 1) == ' ')
                    --runStart;
                length = lastSpace + 1;
                width = measure(start, runStart);
                next = start + lastSpace + 1;
                break;
            }
            // A word longer than the line is split where it stops fitting.
            length = n;
            width = measure(start, n);
            next = start + n;
            break;
        }
        ++n;
    }
    // With this option a read-only text does not begin a wrapped line with the space it broke at,
    // nor a line after a newline with its indentation. The skipped spaces belong to no line.
    if (next && m_bReadOnly && m_bSuppressLeadingSpaces)
        while (*next < total && codePointAt(*next) == ' ')
            ++*next;
    // No empty line is reported after the last character: "a\n" has two code points, the next
    // start would be 2, and the text is one line. The feed handling in onKeyEvent relies on this.
    if (next && *next >= total)
        next.reset();
    return next;
}

// Walks the whole layout on each call. Even an empty text counts as one line.
int TextEditControl::getNumLines()
{
    int count = 1;
    int length = 0;
    int width = 0;
    for (std::optional<int> at = getNextLine(0, length, width); at; at = getNextLine(*at, length, width))
        ++count;
    return count;
}

// Gives the start of the line with this zero-based index, or nothing when the text has fewer
// lines. Callers that dereference the result have checked the index against getNumLines.
std::optional<int> TextEditControl::getNthLine(int index)
{
    std::optional<int> at = 0;
    int length = 0;
    int width = 0;
    for (int i = 0; i < index && at; ++i)
        at = getNextLine(*at, length, width);
    return at;
}

int TextEditControl::getLineHeight() const
{
    if (getFont() == nullptr)
        return kNoFontWidth;
    const int h = getFont()->getCharHeight();
    // Adds a fifth of the character height but at least 2 pixels: a height of 20 gives 24, a
    // height of 8 gives 10 rather than 9.
    return std::max(h * 12 / 10, h + 2);
}

bool TextEditControl::getLineFromY(int y, int& line)
{
    // The scroll offset is zero or negative once the text is scrolled down, so adding it moves the
    // top of the first line up. line is written only when the point falls on an existing line.
    const int top = textArea().top() + getScrollOffset().y;
    if (y < top)
        return false;
    const int index = (y - top) / getLineHeight();
    if (index >= getNumLines())
        return false;
    line = index;
    return true;
}

int TextEditControl::getCursorLine(int& line, int& offset)
{
    int start = 0;
    int length = 0;
    int width = 0;
    line = 0;
    for (;;)
    {
        const std::optional<int> next = getNextLine(start, length, width);
        const int end = start + length;
        if (!next || m_iCursorPos < end || (m_iCursorPos == end && m_bCursorAtLineEnd))
            break;
        start = *next;
        ++line;
    }
    offset = m_iCursorPos - start;
    return start;
}

void TextEditControl::getTotalSize(int& width, int& height)
{
    const int lines = getNumLines();
    // A single line reports a token size of 1 by 1, however long it is.
    if (lines <= 1)
    {
        width = 1;
        height = 1;
        return;
    }
    width = getRect().width() - 2 * getScrollBarOffset() - m_panel.getTextBorderLeft() -
            m_panel.getTextBorderRight();
    height = lines * getLineHeight();
}

int TextEditControl::getTextHeight(int width)
{
    int lines = 1;
    int length = 0;
    int lineWidth = 0;
    for (std::optional<int> at = getNextLine(0, length, lineWidth, width); at;
         at = getNextLine(*at, length, lineWidth, width))
        ++lines;
    // One line takes the bare character height, several take the full line height each: with a 20
    // pixel font one line is 20 high and two are 48, plus the borders.
    const int body = lines == 1 ? charHeight() : lines * getLineHeight();
    return body + m_panel.getTextBorderTop() + m_panel.getTextBorderBottom();
}

QV::GP::Point TextEditControl::getOptimalSize(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    // Without a font there is nothing to measure, so the present size is the answer. A maximum of
    // 0 or less means no limit.
    if (getFont() == nullptr)
        return QV::GP::Point(getRect().width(), getRect().height());
    const int borders = m_panel.getTextBorderLeft() + m_panel.getTextBorderRight();
    int width = 0;
    int height = 0;
    if (!m_bMultiLine)
    {
        width = measure(0, codePointCount()) + borders;
        height = charHeight() + m_panel.getTextBorderTop() + m_panel.getTextBorderBottom();
        if (maxWidth > 0 && maxWidth < width)
            width = maxWidth;
    }
    else
    {
        // The text is drawn inside the pane's border on either side: it wraps at the width that
        // leaves, and the border adds to the height, or the last lines fall under a scroll bar.
        const int b = getBorder();
        // So wide that in practice only newlines end a line, yet small enough to add and subtract
        // borders without overflow.
        const int unlimited = 1 << 29;
        const int wrapAt = maxWidth > 0 ? std::max(maxWidth - 2 * b, 1) : unlimited;
        height = getTextHeight(wrapAt) + 2 * b;
        // A text too tall for the limit takes the full permitted width, without looking for its
        // widest line.
        if (maxHeight > 0 && height > maxHeight && maxWidth > 0)
            width = maxWidth;
        else
        {
            int widest = 0;
            int length = 0;
            int lineWidth = 0;
            std::optional<int> at = 0;
            while (at)
            {
                // One pass over the lines finds the widest; the result is the narrowest pane that
                // keeps the same line breaks.
                at = getNextLine(*at, length, lineWidth, wrapAt);
                widest = std::max(widest, lineWidth);
            }
            width = widest + borders + 2 * b;
            if (maxWidth > 0 && maxWidth < width)
            {
                width = maxWidth;
                height = getTextHeight(wrapAt) + 2 * b;
            }
        }
    }
    // The minimum is applied after the maximum in both directions, so it wins if they conflict: a
    // minimum of 100 and a maximum of 80 give 100.
    width = std::max(width, minWidth);
    if (maxHeight > 0)
        height = std::min(height, maxHeight);
    height = std::max(height, minHeight);
    return QV::GP::Point(width, height);
}

void TextEditControl::scrollIntoView(int line)
{
    const int lineHeight = getLineHeight();
    const int y = line * lineHeight;
    const QV::GP::Point offset = getScrollOffset();
    const int visible = getRect().height() - m_panel.getTextBorderTop() - m_panel.getTextBorderBottom();
    if (y + offset.y < 0)
        setScrollOffset(QV::GP::Point(offset.x, -y));
    else if (y + offset.y + lineHeight > visible)
        setScrollOffset(QV::GP::Point(offset.x, visible - y - lineHeight));
}

void TextEditControl::scrollCursorIntoView()
{
    int line = 0;
    int offset = 0;
    getCursorLine(line, offset);
    scrollIntoView(line);
}

// Drawing ----------------------------------------------------------------------------------------

std::string TextEditControl::displayText() const
{
    if (!m_bPasswordMode)
        return getText();
    // One asterisk for each code point, so cursor and selection indexes fit the drawn text as
    // well. Byte offsets do not carry over; drawPieces finds its own from the text it is given.
    return std::string(static_cast<size_t>(codePointCount()), '*');
}

QV::GP::Rect TextEditControl::textArea() const
{
    // A multi-line field draws inside its pane's border, which clips what lies on it: the text
    // starts there, its own borders counted from it.
    const QV::GP::Rect& r = m_bMultiLine ? getDrawArea() : getRect();
    return QV::GP::Rect(r.left() + m_panel.getTextBorderLeft(), r.top() + m_panel.getTextBorderTop(),
                        r.right() - m_panel.getTextBorderRight(), r.bottom() - m_panel.getTextBorderBottom());
}

int TextEditControl::lineAlignOffset(int width) const
{
    const int area = getDrawArea().width();
    switch (m_panel.getHorzAlignment())
    {
    case eAlignCenter:
        // An odd remainder rounds up: an area of 100 and a width of 51 give 25.
        return (area - width + 1) / 2;
    case eAlignRight:
        return area - width;
    default:
        return 0;
    }
}

void TextEditControl::drawPieces(QV::UIA::Picture& picture, const std::string& text, int start, int count,
                                 int x, int y, int height, int selStart, int selEnd, int maxRight)
{
    Font* font = getFont();
    // The byte offset of a code point of the drawn text.
    auto at = [&text](int index) {
        size_t i = 0;
        for (int n = 0; i < text.size(); ++i)
            if (!isContinuation(static_cast<unsigned char>(text[i])) && n++ == index)
                break;
        return i;
    };
    // Measures the drawn text, not the stored one, so that asterisks in password mode get their
    // own widths.
    auto width = [&](int from, int n) { return n > 0 ? font->getStringWidth(text.c_str() + at(from), n) : 0; };
    auto piece = [&](int from, int to) { return text.substr(at(from), at(to) - at(from)); };
    const int end = start + count;
    // Limits the selection to this line, as the caller passes the same selection for every line. A
    // selection of 3 to 6 on a line that starts at 5 becomes 5 to 6; one lying elsewhere becomes
    // empty and the line is drawn in one piece.
    const int a = std::clamp(selStart, start, end);
    const int b = std::clamp(selEnd, start, end);
    if (a >= b)
    {
        const std::string all = piece(start, end);
        font->draw(picture, x, y, std::max(0, maxRight - x), height, all.c_str());
        return;
    }
    int cx = x;
    if (a > start)
    {
        const std::string before = piece(start, a);
        font->draw(picture, cx, y, width(start, a - start), height, before.c_str());
        cx += width(start, a - start);
    }
    // The selection's right edge is measured from the start of the line instead of adding up
    // separate pieces, so the text after it stays where it would be without a selection.
    const int selWidth = std::min(width(start, b - start), width(start, count)) - (cx - x);
    const std::string selected = piece(a, b);
    const int shown = std::max(0, std::min(selWidth, maxRight - cx));
    if ((font->m_uSelectionBackgroundColor >> 24) == 0)
    {
        // A font without a selection background of its own would show the selection as a change
        // of text colour alone, too faint to see: the selected text stands on the selection bar.
        picture.fillArea(cx, y, shown, height, kSelectionBar);
        font->draw(picture, cx, y, shown, height, selected.c_str());
    }
    else
        font->drawSelected(picture, cx, y, shown, height, selected.c_str());
    // Advances by the full width, not by the part shown, so nothing more is drawn once the
    // selection has passed the right edge.
    cx += selWidth;
    if (b < end && cx < maxRight)
    {
        const std::string rest = piece(b, end);
        font->draw(picture, cx, y, maxRight - cx, height, rest.c_str());
    }
}

void TextEditControl::onDraw(QV::UIA::Picture& picture)
{
    const QV::GP::Rect& rect = getRect();
    // Names the PanelItem version of draw explicitly; the text itself is drawn below, with
    // selection, scrolling and password mode taken into account.
    m_panel.DETAIL::PanelItem::draw(picture, rect, 0, rect);
    if (m_bMultiLine)
        drawScrollBars(picture);
    Font* font = getFont();
    if (font == nullptr)
        return;
    const std::string text = displayText();
    const int total = codePointCount();
    // The program may have shortened the text since the cursor was placed.
    m_iCursorPos = std::min(m_iCursorPos, total);
    int selStart = 0;
    int selEnd = 0;
    getSelection(selStart, selEnd, false);
    const bool editing = m_iEditState != eIdle;
    const QV::GP::Rect area = textArea();
    const int charH = font->getCharHeight();
    int cursorX = area.left();
    int cursorY = area.top();
    if (!m_bMultiLine)
    {
        m_iFirstVisible = std::clamp(m_iFirstVisible, 0, total);
        int x = area.left();
        if (editing && total > 0 && m_iCursorPos >= 0)
        {
            // Keeps the cursor visible by moving the first drawn character: back to the cursor if
            // it lies before it, otherwise forward until the cursor falls inside the area. With 10
            // pixel characters, an area of 100 and the cursor at 15, drawing starts at character
            // 6.
            if (m_iCursorPos < m_iFirstVisible)
                m_iFirstVisible = m_iCursorPos;
            while (m_iFirstVisible < m_iCursorPos &&
                   x + measure(m_iFirstVisible, m_iCursorPos - m_iFirstVisible) >= area.right())
                ++m_iFirstVisible;
        }
        // Alignment applies only while the text is drawn from its first character and has room to
        // spare. setCursorPosFromPixel takes off the same shift, so change the two together.
        if (m_iFirstVisible == 0)
        {
            const int free = area.width() - measure(0, total);
            if (free > 0 && m_panel.getHorzAlignment() == eAlignCenter)
                x += free / 2;
            else if (free > 0 && m_panel.getHorzAlignment() == eAlignRight)
                x += free;
        }
        int y = area.top();
        if (m_panel.getVertAlignment() == eAlignCenter)
            y += (area.height() - charH) / 2;
        else if (m_panel.getVertAlignment() == eAlignRight)
            y += area.height() - charH;
        drawPieces(picture, text, m_iFirstVisible, total - m_iFirstVisible, x, y, charH, selStart, selEnd,
                   rect.right());
        cursorX = x + measure(m_iFirstVisible, std::max(0, m_iCursorPos - m_iFirstVisible));
        cursorY = y;
    }
    else
    {
        // Origin and clipping belong to the caller and are put back after the lines are drawn. The
        // new clip is the overlap of the draw area with any clip already set, so the field cannot
        // draw outside its container's.
        const QV::GP::Point origin = picture.getOrigin();
        const bool clipping = picture.isClipping();
        const QV::GP::Rect clip = picture.getClipRect();
        QV::GP::Rect drawClip = getDrawArea();
        if (clipping)
            drawClip = QV::GP::Rect(std::max(drawClip.left(), clip.left()), std::max(drawClip.top(), clip.top()),
                                    std::min(drawClip.right(), clip.right()),
                                    std::min(drawClip.bottom(), clip.bottom()));
        picture.setClipRect(drawClip);
        const QV::GP::Point scroll = getScrollOffset();
        picture.setOrigin(QV::GP::Point(origin.x + scroll.x, origin.y + scroll.y));
        const int lineHeight = getLineHeight();
        // Height from the top of the text to the bottom of the visible area: 100 visible pixels
        // scrolled by -44 give 144. Lines above the visible part are walked too, since layout
        // starts at the beginning, and the loop ends below the lower edge.
        int remaining = area.height() - scroll.y;
        int y = area.top();
        std::optional<int> at = 0;
        while (at && remaining >= 1)
        {
            int length = 0;
            int width = 0;
            const int start = *at;
            at = getNextLine(start, length, width);
            // A line holding only a newline has no width and nothing to draw, but still takes up
            // its height.
            if (width > 0)
                drawPieces(picture, text, start, length, area.left() + lineAlignOffset(width), y,
                           std::min(lineHeight, remaining), selStart, selEnd, rect.right());
            y += lineHeight;
            remaining -= lineHeight;
        }
        picture.setOrigin(origin);
        if (clipping)
            picture.setClipRect(clip);
        else
            picture.resetClipRect();
        if (editing && m_iCursorPos >= 0)
        {
            int line = 0;
            int offset = 0;
            const int start = getCursorLine(line, offset);
            int length = 0;
            int width = 0;
            // Lays out the cursor's line once more, because its width is needed for the alignment
            // offset.
            getNextLine(start, length, width);
            // The origin has been restored by now, so the scroll offset is added by hand.
            cursorY = area.top() + line * lineHeight + scroll.y;
            cursorX = area.left() + measure(start, offset) + lineAlignOffset(width);
        }
    }
    if (editing && m_caret.isShown())
        font->drawCursor(picture, cursorX, cursorY);
}

// Editing ----------------------------------------------------------------------------------------

void TextEditControl::sendValueChanged(uint32_t eventID, QV::UIA::EventData* data)
{
    TextEditEventData event(eventID, data);
    // Listeners get a pointer to this local copy. It stays unchanged if one of them sets new text,
    // and it is gone after the call, so they must not keep it.
    const std::string text = getText();
    event.m_pText = &text;
    notifyListeners(kControlEventValueChanged, &event, false);
}

bool TextEditControl::startEditMode(QV::GP::Point point)
{
    // The right and bottom edges lie outside. A point beyond the field starts nothing and returns
    // false.
    const QV::GP::Rect& r = getRect();
    if (point.x < r.left() || point.x >= r.right() || point.y < r.top() || point.y >= r.bottom())
        return false;
    if (m_iEditState == eIdle)
    {
        // Kept for cancelEditMode and for the comparison in setValue, so it is taken only when an
        // edit begins.
        m_strSavedText = getText();
        m_bCursorAtLineEnd = false;
        startEdit(0, nullptr);
    }
    // Tested after startEdit, because beginEditMode may have switched the state by then. A field
    // already being edited keeps its cursor and selection.
    if (m_iEditState == eEditing)
        return true;
    selectAll();
    m_iEditState = eEditing;
    m_iCursorPos = 0;
    setKeyFocus();
    invalidate(0);
    return true;
}

void TextEditControl::beginEditMode()
{
    // Changes only the state and the focus; text, cursor and selection stay as they are.
    m_iEditState = eEditing;
    setKeyFocus();
}

void TextEditControl::endEditMode(uint32_t eventID, QV::UIA::EventData* data)
{
    // Remembered now, since the early release below sets the state to idle before the later steps
    // need to know.
    const bool editing = m_iEditState != eIdle;
    if (m_bReleaseFocusBeforeDataEvent)
    {
        if (!editing)
            return;
        // Idle before the focus goes, so that onReleaseKeyFocus finds no edit to end and does not
        // enter this method again.
        m_iEditState = eIdle;
        releaseKeyFocus();
    }
    // Without the early release, listeners run while the edit state is still set, so a setValue
    // with the text saved at the start is ignored during this call.
    sendValueChanged(eventID, data);
    // Outside an edit the cursor is -1, which onDraw checks before it scrolls to or places it.
    m_iCursorPos = -1;
    m_iFirstVisible = 0;
    m_bCursorAtLineEnd = false;
    releaseKeyFocus();
    resetSelection();
    if (editing)
    {
        m_iEditState = eIdle;
        cancelEdit(eventID, data);
    }
    invalidate(0);
}

void TextEditControl::cancelEditMode()
{
    // Put back before the focus is given up, so whatever reads the field during the release
    // already sees the old text.
    setPanelText(m_strSavedText);
    m_iCursorPos = -1;
    m_iFirstVisible = 0;
    resetSelection();
    m_bCursorAtLineEnd = false;
    releaseKeyFocus();
    m_iEditState = eIdle;
    invalidate(0);
}

void TextEditControl::onReleaseKeyFocus()
{
    // Losing the focus commits a running edit. While the mouse is still selecting, the state
    // differs and nothing is ended.
    if (m_iEditState == eEditing)
        endEditMode(0, nullptr);
}

bool TextEditControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // Handled before the base class sees it. The edit state is not changed.
    if (id == kEventCaptureLost)
    {
        Control::releaseMouseCapture();
        return true;
    }
    // The scrolling pane takes part only in multi-line mode; a single line scrolls by its first
    // visible character instead.
    const bool base = m_bMultiLine ? ScrollablePaneControl::onEvent(id, data) : Control::onEvent(id, data);
    if (base)
        return true;
    if (id == 2)
    {
        m_caret.tick(*this, m_iEditState != eIdle);
        return true;
    }
    // The ID range decides which type the data is cast to, and the null test here is what lets
    // both handlers use it without one of their own.
    if (id >= 1000 && id <= 1099 && data != nullptr)
        return onMouseEvent(id, static_cast<QV::UIA::MouseEventData*>(data));
    if (id >= 1100 && id <= 1199 && data != nullptr)
        return onKeyEvent(id, data);
    return false;
}

// Selection --------------------------------------------------------------------------------------

void TextEditControl::selectAll()
{
    m_selection.all(codePointCount());
    // The cursor goes to the start, not the end, so a single-line field shows the beginning of its
    // text.
    m_iCursorPos = 0;
}

void TextEditControl::getSelection(int& start, int& end, bool relative) const
{
    // Relative positions count from the first visible character, others from the start of the
    // text.
    m_selection.get(start, end, relative ? m_iFirstVisible : 0);
}

// Call this before the cursor moves and endSelection after it: the first anchors at the old
// position, the second takes the new one as the end. Without extend the selection is dropped and
// endSelection does nothing.
void TextEditControl::beginSelection(bool extend)
{
    if (!extend)
        resetSelection();
    else
        m_selection.anchorAt(m_iCursorPos);
}

void TextEditControl::endSelection(bool extend)
{
    if (extend)
        m_selection.end = m_iCursorPos;
}

void TextEditControl::resetSelection()
{
    m_selection.reset();
}

void TextEditControl::keepFirstVisibleAtCursor()
{
    // After a deletion the cursor can lie left of the first drawn character. Multi-line fields do
    // not use that index.
    if (!m_bMultiLine && m_iCursorPos < m_iFirstVisible)
        m_iFirstVisible = m_iCursorPos;
}

// Removes the selected characters and puts the cursor where they began. The selection itself
// remains set, so callers must reset it afterwards.
void TextEditControl::eraseSelectedText()
{
    int start = 0;
    int end = 0;
    getSelection(start, end, false);
    if (start < 0 || start == end)
        return;
    const int total = codePointCount();
    // The text may have become shorter since the selection was made.
    start = std::min(start, total);
    end = std::min(end, total);
    replaceRange(start, end, std::string());
    m_iCursorPos = start;
    keepFirstVisibleAtCursor();
    refit();
}

void TextEditControl::replaceSelectedTextWith(const std::string& character)
{
    if (!hasSelection())
        return;
    // Erasing first makes room under the text limit: a full field of five characters with two
    // selected accepts the new one and ends with four.
    eraseSelectedText();
    insertAtCursor(character);
    keepFirstVisibleAtCursor();
}

void TextEditControl::onCopy()
{
    // A password never leaves the field.
    if (m_bPasswordMode || !hasSelection())
        return;
    int start = 0;
    int end = 0;
    getSelection(start, end, false);
    // Selection indexes are code points and have to be turned into bytes before the text is cut.
    const size_t from = byteOffset(start);
    QV::UIA::ClipBoard::setText(getText().substr(from, byteOffset(end) - from));
}

void TextEditControl::onCut()
{
    // Password mode is tested here as well, because onCopy would then copy nothing while the erase
    // still removed the text.
    if (m_iEditState != eEditing || !hasSelection() || m_bPasswordMode)
        return;
    onCopy();
    eraseSelectedText();
    resetSelection();
    invalidate(0);
}

void TextEditControl::onPaste()
{
    if (m_iEditState != eEditing)
        return;
    std::string text;
    // The clipboard is read before the selection is erased, so a failed read leaves the text as it
    // was.
    if (!QV::UIA::ClipBoard::containsText() || !QV::UIA::ClipBoard::getText(text))
        return;
    if (hasSelection())
    {
        eraseSelectedText();
        resetSelection();
    }
    insertAtCursor(text);
    keepFirstVisibleAtCursor();
    invalidate(0);
}

void TextEditControl::setCursorPosFromPixel(QV::GP::Point point)
{
    Font* font = getFont();
    int x = point.x - textArea().left();
    const std::string text = displayText();
    auto charPos = [&](int start, int px) {
        // Without a font the position follows from the assumed width: 20 pixels give character 2.
        if (font == nullptr)
            return std::max(0, px / kNoFontWidth);
        // The font needs the text from the given code point on, so this walks to its byte in the
        // displayed text.
        const std::string visible = text.substr(std::min(text.size(), [&] {
            size_t i = 0;
            for (int n = 0; i < text.size(); ++i)
                if (!isContinuation(static_cast<unsigned char>(text[i])) && n++ == start)
                    break;
            return i;
        }()));
        return font->getCharPos(visible.c_str(), px, false);
    };
    if (m_bMultiLine)
    {
        int line = 0;
        if (!getLineFromY(point.y, line))
        {
            // A click above the first line or below the last puts the cursor at the end of the
            // text.
            m_iCursorPos = codePointCount();
            return;
        }
        // Has a value, since getLineFromY accepts only lines that exist.
        const int start = *getNthLine(line);
        int length = 0;
        int width = 0;
        getNextLine(start, length, width);
        int end = start + length;
        // The cursor stops before the newline: for "ab\n" a click far to the right gives 2, not 3.
        if (end > start && codePointAt(end - 1) == '\n')
            --end;
        const int pos = start + charPos(start, x);
        if (pos >= end)
        {
            m_iCursorPos = end;
            // At a soft wrap this position is also the start of the next line; the flag keeps the
            // cursor on the line that was clicked.
            m_bCursorAtLineEnd = true;
        }
        else
        {
            m_iCursorPos = pos;
            m_bCursorAtLineEnd = false;
        }
        return;
    }
    const int total = codePointCount();
    if (m_iFirstVisible == 0)
    {
        // Takes off the alignment shift that onDraw adds. With an area of 100 and a centred text
        // of 40 the shift is 30, so a click at 45 is measured as 15.
        const int free = textArea().width() - measure(0, total);
        if (free > 0 && m_panel.getHorzAlignment() == eAlignCenter)
            x -= free / 2;
        else if (free > 0 && m_panel.getHorzAlignment() == eAlignRight)
            x -= free;
    }
    m_iCursorPos = std::min(total, m_iFirstVisible + charPos(m_iFirstVisible, std::max(0, x)));
    // Dragging past the left edge of a scrolled text goes one character further back; onDraw then
    // moves the first visible character along, so repeated moves scroll the text.
    if (x < 0 && m_iFirstVisible > 0 && m_iCursorPos > 0)
        --m_iCursorPos;
}

// Input ------------------------------------------------------------------------------------------

bool TextEditControl::onMouseEvent(uint32_t id, QV::UIA::MouseEventData* data)
{
    // A read-only field leaves mouse events unhandled, so clicking cannot start an edit.
    if (m_bReadOnly)
        return false;
    const QV::GP::Point point(data->m_iX, data->m_iY);
    if (id == QV::UIA::kEventMouseButton)
    {
        const auto* button = static_cast<QV::UIA::MouseButtonEventData*>(data);
        if (button->m_uButton != QV::UIA::kMouseLeft)
            return false;
        if (button->m_uAction == QV::UIA::kMousePress)
        {
            // Only a press on an idle field saves the text. One during an edit must not, or a
            // cancel would bring back half-edited text.
            if (m_iEditState == eIdle)
            {
                m_strSavedText = getText();
                m_bCursorAtLineEnd = false;
            }
            m_iEditState = eSelecting;
            // With the capture held, moves outside the field continue the selection; the release
            // gives it back.
            Control::setMouseCapture();
            setCursorPosFromPixel(point);
            resetSelection();
            m_caret.show();
            invalidate(0);
            return true;
        }
        if (button->m_uAction == QV::UIA::kMouseRelease)
        {
            // A release without a press of its own, such as the one after a double press, is not
            // handled.
            if (m_iEditState != eSelecting)
                return false;
            Control::releaseMouseCapture();
            m_iEditState = eEditing;
            setKeyFocus();
            // Starts an edit only if none is open, so another click during the same edit does not
            // start it twice.
            if (getEditDepth() == 0)
                startEdit(QV::UIA::kEventMouseButton, data);
            return true;
        }
        if (button->m_uAction == QV::UIA::kMouseDoublePress)
        {
            if (m_iEditState == eIdle)
            {
                m_strSavedText = getText();
                m_bCursorAtLineEnd = false;
            }
            selectAll();
            m_iEditState = eEditing;
            setKeyFocus();
            invalidate(0);
            return true;
        }
        return false;
    }
    if (id == QV::UIA::kEventMouseMove)
    {
        if (m_iEditState != eSelecting)
            return false;
        // The anchor is offered at the old cursor position before the move, and the end is taken
        // after it.
        m_selection.anchorAt(m_iCursorPos);
        const int before = m_iCursorPos;
        setCursorPosFromPixel(point);
        m_selection.end = m_iCursorPos;
        // The pointer has not reached another character, so there is nothing to redraw.
        if (m_iCursorPos == before)
            return true;
        if (m_bMultiLine)
            scrollCursorIntoView();
        invalidate(0);
        return true;
    }
    return false;
}

// Handles the cursor keys and returns whether the key was used. Each case calls select before it
// changes the cursor and finish after; in the other order a selection would be anchored at the new
// position.
bool TextEditControl::moveKey(uint32_t key, bool shift, bool command)
{
    const int total = codePointCount();
    const int old = m_iCursorPos;
    const bool hadSelection = hasSelection();
    auto select = [&] {
        if (!shift)
            resetSelection();
        else
            m_selection.anchorAt(old);
    };
    auto finish = [&] {
        if (shift)
            m_selection.end = m_iCursorPos;
        if (m_bMultiLine)
            scrollCursorIntoView();
        invalidate(0);
        return true;
    };
    switch (key)
    {
    case 22: // Home
        // Already at the start: only the selection may change, and Shift keeps it.
        if (m_iCursorPos == 0 && (!m_bMultiLine || command || !m_bCursorAtLineEnd))
        {
            if (!shift)
                resetSelection();
            invalidate(0);
            return true;
        }
        select();
        if (!m_bMultiLine || command)
            m_iCursorPos = 0;
        else
        {
            int line = 0;
            int offset = 0;
            // Goes to the start of the line the cursor is shown on, which at a soft wrap depends
            // on the line-end flag, so the flag is cleared only afterwards.
            m_iCursorPos = getCursorLine(line, offset);
        }
        m_bCursorAtLineEnd = false;
        return finish();
    case 23: // End
    {
        int target = total;
        bool atLineEnd = false;
        if (m_bMultiLine && !command)
        {
            int line = 0;
            int offset = 0;
            const int start = getCursorLine(line, offset);
            int length = 0;
            int width = 0;
            const std::optional<int> next = getNextLine(start, length, width);
            target = start + length;
            if (target > start && codePointAt(target - 1) == '\n')
                --target;
            atLineEnd = next.has_value();
        }
        if (target == m_iCursorPos && (!m_bMultiLine || atLineEnd == m_bCursorAtLineEnd))
        {
            // If the cursor cannot move, the key is used only when it clears a selection;
            // otherwise it is passed on.
            if (!shift && hadSelection)
            {
                resetSelection();
                invalidate(0);
                return true;
            }
            return false;
        }
        select();
        m_iCursorPos = target;
        m_bCursorAtLineEnd = atLineEnd;
        return finish();
    }
    case 131: // Left
        if (m_iCursorPos == 0)
        {
            if (!shift)
                resetSelection();
            invalidate(0);
            return true;
        }
        select();
        // Going left from the start of a wrapped line first shows the cursor at the end of the
        // line above, at the same index. With a wrap at 5, the first press keeps 5 and sets the
        // flag, the next gives 4. After a newline the cursor simply steps over it.
        if (m_bMultiLine && !m_bCursorAtLineEnd)
        {
            int lineBefore = 0;
            int offset = 0;
            getCursorLine(lineBefore, offset);
            --m_iCursorPos;
            int lineAfter = 0;
            getCursorLine(lineAfter, offset);
            if (lineAfter != lineBefore && codePointAt(m_iCursorPos) != '\n')
            {
                ++m_iCursorPos;
                m_bCursorAtLineEnd = true;
            }
        }
        else
        {
            --m_iCursorPos;
            m_bCursorAtLineEnd = false;
        }
        return finish();
    case 132: // Right
        if (m_iCursorPos >= total)
        {
            if (!shift)
                resetSelection();
            invalidate(0);
            return true;
        }
        select();
        // Mirror of the Left key: with a wrap at 5, moving from 4 gives 5 at the end of the upper
        // line, and the next press only clears the flag, which shows the cursor at the start of
        // the lower one.
        if (m_bMultiLine && m_bCursorAtLineEnd)
            m_bCursorAtLineEnd = false;
        else if (m_bMultiLine)
        {
            int lineBefore = 0;
            int offset = 0;
            getCursorLine(lineBefore, offset);
            ++m_iCursorPos;
            m_bCursorAtLineEnd = false;
            int lineAfter = 0;
            getCursorLine(lineAfter, offset);
            if (lineAfter != lineBefore && codePointAt(m_iCursorPos - 1) != '\n')
                m_bCursorAtLineEnd = true;
        }
        else
            ++m_iCursorPos;
        return finish();
    case 129: // Up
    case 130: // Down
    {
        if (!m_bMultiLine)
            return false;
        int line = 0;
        int offset = 0;
        const int start = getCursorLine(line, offset);
        const int lines = getNumLines();
        const bool up = key == 129;
        // On the first or last line the key is used up without moving the cursor or changing the
        // selection.
        if ((up && line == 0) || (!up && line + 1 >= lines))
            return true;
        // The cursor keeps its pixel distance from the start of the line, not its character count,
        // as widths can differ.
        const int x = measure(start, offset);
        select();
        const int target = up ? line - 1 : line + 1;
        const int targetStart = *getNthLine(target);
        int length = 0;
        int width = 0;
        const std::optional<int> after = getNextLine(targetStart, length, width);
        int lineEnd = targetStart + length;
        if (lineEnd > targetStart && codePointAt(lineEnd - 1) == '\n')
            --lineEnd;
        int pos = targetStart;
        if (getFont() != nullptr)
        {
            const std::string text = displayText();
            const std::string rest = text.substr(std::min(text.size(), byteOffset(targetStart)));
            pos += getFont()->getCharPos(rest.c_str(), x, false);
        }
        else
            pos += x / kNoFontWidth;
        pos = std::min(pos, lineEnd);
        // Start of the line after the target: the current line when going up, the following one
        // when going down. Below the last line total + 1 serves as a value that pos cannot reach.
        const int wrapAt = up ? start : (after ? *after : total + 1);
        if (pos >= wrapAt || (after && pos == lineEnd && codePointAt(lineEnd) != '\n' && lineEnd == *after))
        {
            m_iCursorPos = up ? start : *after;
            m_bCursorAtLineEnd = true;
        }
        else
        {
            m_iCursorPos = pos;
            m_bCursorAtLineEnd = false;
        }
        if (shift)
            m_selection.end = m_iCursorPos;
        scrollIntoView(target);
        invalidate(0);
        return true;
    }
    default:
        return false;
    }
}

bool TextEditControl::onKeyEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (m_bReadOnly || m_iEditState == eIdle)
        return false;
    const int total = codePointCount();
    // The cursor may be -1 or lie beyond a text that the program has shortened; the code below
    // uses it as an index.
    m_iCursorPos = std::clamp(m_iCursorPos, 0, total);
    if (id == QV::UIA::kEventChar)
    {
        const auto* typed = static_cast<QV::UIA::CharEventData*>(data);
        uint32_t c = typed->m_uChar != 0 ? typed->m_uChar : typed->m_cChar;
        // Control characters are used up without being inserted. The one exception is Return in a
        // multi-line field, stored as a newline.
        if (c < 0x20)
        {
            if (!(c == '\r' && m_bMultiLine))
                return true;
            c = '\n';
        }
        // Worked out before the insertion changes the text. A final newline opens no line of its
        // own, so after a second feed the cursor steps back in front of it: "a\n" with cursor 2
        // becomes "a\n\n" with cursor 2, the start of the second line.
        const bool atLineEndAfterFeed =
            c == '\n' && m_iCursorPos > 0 && codePointAt(m_iCursorPos - 1) == '\n' &&
            (m_iCursorPos == total || m_bCursorAtLineEnd);
        const std::string character = encodeUtf8(c);
        if (hasSelection())
            replaceSelectedTextWith(character);
        else
            insertAtCursor(character);
        // replaceSelectedTextWith leaves the old selection range set.
        resetSelection();
        m_bCursorAtLineEnd = false;
        if (m_bMultiLine)
        {
            if (atLineEndAfterFeed)
                --m_iCursorPos;
            scrollCursorIntoView();
        }
        invalidate(0);
        return true;
    }
    if (id != QV::UIA::kEventKeyDown)
        return false;
    const auto* keyData = static_cast<QV::UIA::KeyDownEventData*>(data);
    // The low 16 bits hold the key; the modifiers are tested on the full value.
    const uint32_t key = keyData->m_uKey & 0xFFFF;
    const bool shift = (keyData->m_uKey & QV::UIA::kModShift) != 0;
    const bool command = (keyData->m_uKey & QV::UIA::kModCommand) != 0;
    const DETAIL::eEditKey action = DETAIL::editKeyOf(key, command, m_iEditState == eEditing);
    if (DETAIL::doClipboardKey(action, *this))
        return true;
    switch (action)
    {
    case DETAIL::eEditKey::Cancel:
        // Auto-repeat of a held key is used up but does not cancel again.
        if (keyData->m_bFirstPress)
        {
            cancelEdit(QV::UIA::kEventKeyDown, data);
            cancelEditMode();
        }
        return true;
    case DETAIL::eEditKey::Return:
        // Not handled here, because the line break is inserted when the matching character event
        // arrives. With the command modifier, or in a single-line field, Return commits like the
        // next case.
        if (m_bMultiLine && !command)
            return false;
        [[fallthrough]];
    case DETAIL::eEditKey::Commit:
        if (keyData->m_bFirstPress)
            endEditMode(QV::UIA::kEventKeyDown, data);
        return true;
    case DETAIL::eEditKey::Backspace:
        m_bCursorAtLineEnd = false;
        if (hasSelection())
        {
            eraseSelectedText();
            resetSelection();
        }
        else if (m_iCursorPos > 0)
        {
            // The cursor moves first, so the character to remove is the one it now stands on.
            // Positions are code points, so "é" goes as a whole, both bytes at once.
            --m_iCursorPos;
            replaceRange(m_iCursorPos, m_iCursorPos + 1, std::string());
            keepFirstVisibleAtCursor();
            refit();
        }
        if (m_bMultiLine)
            scrollCursorIntoView();
        invalidate(0);
        return true;
    case DETAIL::eEditKey::Delete:
        m_bCursorAtLineEnd = false;
        if (hasSelection())
        {
            eraseSelectedText();
            resetSelection();
        }
        else if (m_iCursorPos < total)
        {
            // The cursor keeps its index; the text after it closes up.
            replaceRange(m_iCursorPos, m_iCursorPos + 1, std::string());
            refit();
        }
        invalidate(0);
        return true;
    default:
        return moveKey(key, shift, command);
    }
}

} // namespace QV::KGL
