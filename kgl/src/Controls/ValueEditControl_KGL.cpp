/*
 * Shows one value as text in a panel and lets the user change it by typing, dragging or stepping
 * with keys. Typed, dragged and stepped values all go through setValue, which limits them to the
 * bounds, rewrites the text and tells the listeners on request. The panel text doubles as the edit
 * buffer, so during an edit it can differ from m_value until trySetValue parses it or
 * cancelEditMode puts the saved text back. m_iEditState decides what a mouse or key event means.
 * The mode decides how the value, its bounds and the format are read, so a change of mode converts
 * or resets all of these.
 */
#include "kgl/src/Controls/ValueEditControl_KGL.h"

#include "kgl/src/Controls/EditKeys_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lib_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/ClipBoard.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <strings.h>

namespace QV::KGL
{

namespace
{

// Largest finite float and double. setValueMode treats them as "no limit" and swaps one for the
// other when it changes between the float and double modes.
constexpr float kFloatMax = 3.4028235e38f;
constexpr double kDoubleMax = 1.7976931348623157e308;

// Reads a whole number text with stream extraction; white space around it is allowed.
template <class N> bool readWhole(const std::string& text, N& out)
{
    std::istringstream in(text);
    // Empty text and text that does not start with a number fail here.
    if (!(in >> out))
        return false;
    in >> std::ws;
    // "12 " passes, while "12abc" leaves "abc" unread and fails. The end of the text is tested and
    // not the stream state, because for "12" the extraction already reached the end, and skipping
    // white space after that may set the fail bit.
    return in.eof();
}

} // namespace

// The index is the note number: ten rows of 12 names, then 8 more, make 128. Entry 0 is "C-2",
// entry 60 is "C3" and entry 127 is "G8". trySetValue searches the same table, so shown names can
// be typed back.
const char* const s_acNote[128] = {
#define QV_NOTE_ROW(o) "C" o, "C#" o, "D" o, "D#" o, "E" o, "F" o, "F#" o, "G" o, "G#" o, "A" o, "A#" o, "B" o
    QV_NOTE_ROW("-2"), QV_NOTE_ROW("-1"), QV_NOTE_ROW("0"), QV_NOTE_ROW("1"), QV_NOTE_ROW("2"),
    QV_NOTE_ROW("3"),  QV_NOTE_ROW("4"),  QV_NOTE_ROW("5"), QV_NOTE_ROW("6"), QV_NOTE_ROW("7"),
    "C8", "C#8", "D8", "D#8", "E8", "F8", "F#8", "G8"
#undef QV_NOTE_ROW
};

ValueEditControl::ValueEditControl()
{
    // onKeyEvent steps the value by key only while isSelected() holds.
    setSelectable(true);
}

void ValueEditControl::doRegister()
{
    addControlClass(&ValueEditControl::getClassID, &ValueEditControl::createControl);
}

// Values and text --------------------------------------------------------------------------------

std::string ValueEditControl::formatNumber(double value, bool integer) const
{
    // The stored format holds one conversion after cleaning; it is split here and only that
    // conversion, stripped of length modifiers, reaches printf, so no text of the caller can make
    // printf read arguments that are not there.
    const std::string& format = m_strFormat;
    // Builds the text from three parts: what stands before the first percent sign, the printed
    // value and what follows the conversion. With "%5.2f Hz" the value 3.14159 gives " 3.14 Hz".
    const size_t percent = format.find('%');
    std::string out;
    // Copies the text behind the conversion and folds a doubled percent sign into one, as printf
    // would: "%d%%" shows 50 as "50%". A single percent sign is copied as it is, so a second
    // conversion is never carried out.
    auto literal = [&out](const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i)
        {
            out += text[i];
            if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
                ++i;
        }
    };
    // An empty format prints the plain number, with %G giving six significant digits, so 1234567
    // becomes 1.23457E+06. A format with text but no percent sign is a fixed label: it is returned
    // as it is and the value does not appear.
    if (format.empty() || percent == std::string::npos)
    {
        char buffer[64];
        if (integer)
            std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
        else
            std::snprintf(buffer, sizeof buffer, format.empty() ? "%G" : "%g", value);
        return format.empty() ? buffer : format;
    }
    out = format.substr(0, percent);
    std::string spec = "%";
    size_t i = percent + 1;
    for (; i < format.size(); ++i)
    {
        const char c = format[i];
        // Length modifiers are dropped because the argument is passed below as a plain int or
        // double. A '*' is not in the list and ends the loop, so it cannot make printf look for a
        // width argument.
        if (std::string_view(" #+-0123456789.").find(c) != std::string_view::npos)
            spec += c;
        else if (c != 'h' && c != 'l' && c != 'L')
            break;
    }
    if (i >= format.size())
        return out; // a conversion that never ends shows nothing for the value
    // read() stores the format as it came from the stream, so conversions that setValueFormat
    // would replace are dealt with here too. A letter outside both lists is copied as text. A '?'
    // is what setValueFormat puts in for conversions it does not allow.
    const char conversion = format[i];
    const std::string_view intConversions = "diouxX";
    const std::string_view floatConversions = "eEfgG";
    char buffer[256];
    if (conversion == '%')
        out += '%';
    else if (intConversions.find(conversion) != std::string_view::npos)
    {
        // An integer conversion needs an int argument. lround goes to the nearest whole number, so
        // 2.6 prints as 3, where a bare cast would give 2.
        std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), static_cast<int>(std::lround(value)));
        out += buffer;
    }
    else if (floatConversions.find(conversion) != std::string_view::npos)
    {
        std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), value);
        out += buffer;
    }
    else
        out += conversion == '?' ? "?" : std::string(1, conversion);
    literal(format.substr(i + 1));
    return out;
}

// The text comes from the mode alone, after two exceptions: the invalid flag hides the value in
// each mode, and the hide-zero option gives an empty text in the float, int and double modes.
// Notes and channels ignore that option, since 0 is a real note and the "omni" channel there.
std::string ValueEditControl::convertValueToString(const Value& value) const
{
    if (m_bShowInvalid)
        return "???";
    std::string text;
    switch (m_eMode)
    {
    case eValueModeFloat:
        if (m_bHideZero && value.getFloat() == 0.0f)
            return std::string();
        text = formatNumber(static_cast<double>(value.getFloat()), false);
        break;
    case eValueModeInt:
        if (m_bHideZero && value.getInt() == 0)
            return std::string();
        text = formatNumber(static_cast<double>(value.getInt()), true);
        break;
    case eValueModeNote:
    {
        const int n = value.getInt();
        if (n >= 0 && n <= 127)
            text = s_acNote[n];
        else if (n < 0 && -n <= static_cast<int>(m_noteStrings.size()))
            text = m_noteStrings[static_cast<size_t>(-1 - n)];
        else
            text = "???";
        break;
    }
    case eValueModeChannel:
    {
        const int c = value.getInt();
        text = c == 0 ? "omni" : (c >= 1 && c <= 16) ? std::to_string(c) : "???";
        break;
    }
    case eValueModeDouble:
        if (m_bHideZero && value.getDouble() == 0.0)
            return std::string();
        text = formatNumber(value.getDouble(), false);
        break;
    // A mode outside the list has no conversion, so the current text is handed back and showing it
    // again changes nothing.
    default:
        return getText();
    }
    // Keeps the shown text within the 255 characters that onPaste also works with.
    if (text.size() > 255)
        text.resize(255);
    return text;
}

void ValueEditControl::showText(const std::string& text)
{
    if (m_panel.setText(text))
        invalidate(0);
}

// Stores the value limited to the bounds and in the type of the current mode. The minimum is
// tested first, so it wins for a value below it. Listeners are told even if the stored value did
// not change, so a caller that wants to be told of changes only has to compare first, as stepKey
// does.
void ValueEditControl::setValue(const Value& value, bool notify, uint32_t eventID, QV::UIA::EventData* data,
                                bool final)
{
    switch (m_eMode)
    {
    case eValueModeFloat:
    {
        const float f = value.getFloat();
        // The negated test also catches NaN, which fails every comparison and so ends up as the
        // minimum. A plain f < min would let NaN through. With bounds 0 and 1, 1.5 becomes 1 and
        // NaN becomes 0.
        if (!(f >= m_min.getFloat()))
            m_value = m_min;
        else if (f > m_max.getFloat())
            m_value = m_max;
        else
            m_value.setFloat(f);
        break;
    }
    case eValueModeDouble:
    {
        const double d = value.getDouble();
        // Written the same way as the float case, so that NaN becomes the minimum here too.
        if (!(d >= m_min.getDouble()))
            m_value = m_min;
        else if (d > m_max.getDouble())
            m_value = m_max;
        else
            m_value.setDouble(d);
        break;
    }
    case eValueModeInt:
    case eValueModeNote:
    case eValueModeChannel:
    {
        // A note inside the bounds is limited once more to the numbers that have a name. With two
        // additional strings and a minimum of -10, the value -5 becomes -2.
        const int i = value.getInt();
        if (i < m_min.getInt())
            m_value = m_min;
        else if (i > m_max.getInt())
            m_value = m_max;
        else if (m_eMode == eValueModeNote)
            m_value.setNote(std::clamp(i, -static_cast<int>(m_noteStrings.size()), 127));
        else if (m_eMode == eValueModeChannel)
            m_value.setChannel(i);
        else
            m_value.setInt(i);
        break;
    }
    default:
        break;
    }
    // The text is brought up to date before the listeners run, so a listener that reads the
    // control finds the new value and the new text together.
    showText(convertValueToString(m_value));
    if (notify)
        notifyListenersValueChanged(eventID, data, final);
}

// The event lives on the stack, so listeners may use it only during the call. m_strTyped is filled
// only while trySetValue runs; for drags and key steps it is empty. The final flag is false for
// the steps of a drag and true for its end.
void ValueEditControl::notifyListenersValueChanged(uint32_t eventID, QV::UIA::EventData* data, bool final)
{
    ValueEditEventData event(eventID, data);
    event.m_value = m_value;
    event.m_bFinal = final;
    event.m_strTyped = m_strTyped;
    notifyListeners(kControlEventValueChanged, &event, false);
}

// Parses the text as the current mode demands and sets the value as a final change with a
// notification. Empty or unreadable text leaves m_value alone, sends nothing and returns false.
bool ValueEditControl::trySetValue(const std::string& text, uint32_t eventID, QV::UIA::EventData* data)
{
    bool ok = false;
    Value parsed;
    if (!text.empty())
    {
        switch (m_eMode)
        {
        case eValueModeFloat:
        {
            float f = 0;
            ok = readWhole(text, f);
            parsed = Value(f);
            break;
        }
        case eValueModeInt:
        {
            int i = 0;
            ok = readWhole(text, i);
            parsed = Value(i, eValueModeInt);
            break;
        }
        case eValueModeDouble:
        {
            double d = 0;
            ok = readWhole(text, d);
            parsed = Value(d);
            break;
        }
        case eValueModeNote:
        {
            // Names come before plain numbers and ignore case, so "c#3" gives 61. Only text that
            // matches neither the table nor the additional strings is tried as a number, which
            // makes "60" the same as "C3".
            for (int n = 0; n < 128 && !ok; ++n)
                if (strcasecmp(text.c_str(), s_acNote[n]) == 0)
                {
                    parsed = Value(n, eValueModeNote);
                    ok = true;
                }
            for (size_t s = 0; s < m_noteStrings.size() && !ok; ++s)
                if (strcasecmp(text.c_str(), m_noteStrings[s].c_str()) == 0)
                {
                    // The reverse of the lookup in convertValueToString: string 0 becomes -1,
                    // string 1 becomes -2.
                    parsed = Value(-1 - static_cast<int>(s), eValueModeNote);
                    ok = true;
                }
            int n = 0;
            if (!ok && readWhole(text, n))
            {
                // A typed note number is moved into the range that has names and not refused, so
                // 200 becomes 127.
                parsed = Value(std::clamp(n, -static_cast<int>(m_noteStrings.size()), 127), eValueModeNote);
                ok = true;
            }
            break;
        }
        case eValueModeChannel:
        {
            // For "OMNI" c keeps its 0, which is the omni channel. A number outside the range is
            // pulled in, so 20 becomes 16. After a failed read the parsed value is not used.
            int c = 0;
            if (strcasecmp(text.c_str(), "OMNI") == 0)
                ok = true;
            else
                ok = readWhole(text, c);
            parsed = Value(std::clamp(c, 0, 16), eValueModeChannel);
            break;
        }
        default:
            break;
        }
    }
    if (!ok)
    {
        // The old value stays and is shown again.
        showText(convertValueToString(m_value));
        return false;
    }
    // The typed text is set only around this one call, so that the notification carries it. If it
    // were not cleared, the next drag or key step would report it again.
    m_strTyped = text;
    setValue(parsed, true, eventID, data, true);
    m_strTyped.clear();
    return true;
}

void ValueEditControl::setValueMin(const Value& value)
{
    m_min = value;
    reapply();
}

void ValueEditControl::setValueMax(const Value& value)
{
    m_max = value;
    reapply();
}

// Rewrites the first conversion so that it suits the mode, and leaves the text around it alone. In
// the float mode "%d" becomes "%f" and "%5d" becomes "%5.1f"; in the int mode "%f" becomes "%d".
void ValueEditControl::setValueFormat(const std::string& format)
{
    // Notes and channels are shown by name, so their format is not used. It is kept as given, and
    // setValueMode cleans it when a number mode is chosen later.
    if (m_eMode == eValueModeNote || m_eMode == eValueModeChannel)
    {
        m_strFormat = format;
        return;
    }
    if (m_eMode > eValueModeDouble)
        return;
    const bool integer = m_eMode == eValueModeInt;
    const size_t percent = format.find('%');
    // Without a percent sign there is nothing to clean. formatNumber shows such a text in place of
    // the number, or uses its default if it is empty.
    if (percent == std::string::npos)
    {
        m_strFormat = format;
        reapply();
        return;
    }
    std::string out = format.substr(0, percent + 1);
    // Tells how far the conversion has been read: 0 for flags, 1 for width digits, 2 right after
    // the point, 3 for precision digits, 4 after a length modifier. Characters that do not fit the
    // state are left out.
    int state = 0;
    bool width = false;
    bool done = false;
    size_t i = percent + 1;
    for (; i < format.size() && !done; ++i)
    {
        const char c = format[i];
        switch (c)
        {
        case ' ':
        case '#':
        case '+':
        case '-':
            if (state == 0)
                out += c;
            break;
        // A zero before any width digit is a flag and does not change the state, so in "%05d" the
        // 5 still starts the width. After the point it is a precision digit, as in "%.0f".
        case '0':
            if (state <= 1)
                out += c;
            else if ((state == 2 || state == 3) && !integer)
            {
                out += c;
                state = 3;
            }
            break;
        case '.':
            if (state <= 1 && !integer)
            {
                out += c;
                state = 2;
            }
            break;
        case 'h':
        case 'l':
        case 'L':
            if (state <= 1 || state == 3)
            {
                out += c;
                state = 4;
            }
            break;
        // These conversions expect a character or a pointer, and %n even writes through one, while
        // the value is a number. The '?' put in their place is printed as text by formatNumber, so
        // "%s" shows "?".
        case 'c':
        case 'C':
        case 's':
        case 'S':
        case 'n':
        case 'p':
            if (state <= 1 || state == 3)
            {
                out += '?';
                done = true;
            }
            break;
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (state <= 1 || state == 3)
            {
                // A float mode cannot print with an integer conversion, so it gets an f. If a
                // width was given, one decimal is set as well; otherwise printf's six decimals
                // apply.
                out += integer ? std::string(1, c) : (width ? ".1f" : "f");
                done = true;
            }
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            if (state != 2)
            {
                out += integer ? std::string("d") : std::string(1, c);
                done = true;
            }
            break;
        default:
            if (c >= '1' && c <= '9')
            {
                if (state == 0)
                {
                    out += c;
                    width = true;
                    state = 1;
                }
                else if (state == 1)
                    out += c;
                else if ((state == 2 || state == 3) && !integer)
                {
                    out += c;
                    state = 3;
                }
                break;
            }
            // An unknown letter ends the conversion and stays in the format, where formatNumber
            // copies it as text.
            out += c;
            done = true;
            break;
        }
    }
    // The loop steps i once more after done is set, so i already stands behind the conversion and
    // the rest is appended unchanged.
    if (i < format.size())
        out += format.substr(i);
    m_strFormat = out;
    reapply();
}

// Changes the type of the value along with its bounds and format. Choosing the current mode again
// returns at once, which keeps bounds set by the caller; a real change may replace them, so custom
// bounds belong after this call.
void ValueEditControl::setValueMode(eValueMode mode)
{
    if (mode == m_eMode)
        return;
    const eValueMode old = m_eMode;
    // Has to be set before setValueFormat and reapply run below, since the format is cleaned for
    // the mode stored here.
    m_eMode = mode;
    switch (mode)
    {
    case eValueModeFloat:
        if (old == eValueModeDouble)
        {
            const double lo = m_min.getDouble();
            const double hi = m_max.getDouble();
            // A double outside the float range must not be cast, so it is cut to the largest float
            // first. A bound of -kDoubleMax becomes -kFloatMax, and the change back to double
            // restores it.
            m_min = Value(lo <= -kFloatMax ? -kFloatMax : static_cast<float>(lo));
            m_max = Value(hi >= kFloatMax ? kFloatMax : static_cast<float>(hi));
        }
        else
        {
            m_min = Value(0.0f);
            m_max = Value(1.0f);
        }
        break;
    case eValueModeInt:
        // 0 to 1 is the range the float and double modes start with, and as integers it would
        // leave only two values. It is widened to 0 to 100; other bounds are kept as integers.
        if (m_min.getFloat() == 0.0f && m_max.getFloat() == 1.0f)
        {
            m_min = Value(0, eValueModeInt);
            m_max = Value(100, eValueModeInt);
        }
        else
        {
            m_min = Value(m_min.getInt(), eValueModeInt);
            m_max = Value(m_max.getInt(), eValueModeInt);
        }
        break;
    case eValueModeNote:
        // The minimum goes back to 0 here, even if additional strings are set. Call
        // setNoteModeAdditionalValueStrings after choosing the note mode, or their negative
        // numbers lie below the minimum.
        m_min = Value(0, eValueModeNote);
        m_max = Value(127, eValueModeNote);
        break;
    case eValueModeChannel:
        m_min = Value(0, eValueModeChannel);
        m_max = Value(16, eValueModeChannel);
        break;
    case eValueModeDouble:
        if (old == eValueModeFloat)
        {
            const double lo = m_min.getDouble();
            const double hi = m_max.getDouble();
            // The comparison is exact because a float widens to double without a change. Only a
            // bound at the very end of the float range is stretched to the double range; 100.0
            // stays 100.0.
            m_min = Value(lo == static_cast<double>(-kFloatMax) ? -kDoubleMax : lo);
            m_max = Value(hi == static_cast<double>(kFloatMax) ? kDoubleMax : hi);
        }
        else
        {
            m_min = Value(0.0);
            m_max = Value(1.0);
        }
        break;
    default:
        break;
    }
    // Passes the member as a reference to itself. This works because setValueFormat builds its
    // result in a local string and assigns it last. The format needs cleaning again as a "%d" from
    // the int mode does not suit a float.
    setValueFormat(m_strFormat);
    reapply();
}

void ValueEditControl::setNoteModeAdditionalValueStrings(const std::vector<std::string>& strings)
{
    m_noteStrings = strings;
    // Makes room for one negative number per string: a minimum of 0 with three strings becomes -3,
    // so that -1, -2 and -3 can be chosen.
    m_min = Value(m_min.getInt() - static_cast<int>(strings.size()), m_min.getMode());
    reapply();
}

void ValueEditControl::setSliderMode(eSliderMode mode)
{
    m_eSliderMode = mode;
    invalidate(0);
}

void ValueEditControl::setShowInvalidValue(bool on)
{
    m_bShowInvalid = on;
    if (on)
        showText("???");
    else
        reapply();
    invalidate(0);
}

void ValueEditControl::setHideZeroValue(bool on)
{
    m_bHideZero = on;
    reapply();
}

void ValueEditControl::setHasDisabledState(bool on)
{
    if (on != m_bHasDisabledState)
    {
        m_bHasDisabledState = on;
        invalidate(0);
    }
}

void ValueEditControl::setFontID(uint32_t id)
{
    if (setTextItemFontID(m_panel, id))
    {
        resetSelection();
        invalidate(0);
    }
}

void ValueEditControl::setEnable(bool enabled)
{
    Control::setEnable(enabled);
    // onDraw can choose another picture frame for a disabled control, so the change has to be
    // drawn.
    invalidate(0);
}

// Lifecycle and record ---------------------------------------------------------------------------

void ValueEditControl::onInit(Form* form)
{
    Control::onInit(form);
    initTextPanelItem(m_panel);
    m_caret.start(*this);
}

void ValueEditControl::onDestroy()
{
    // Undoes onInit in reverse order: caret, panel, then the base class.
    m_caret.stop(*this);
    deInitTextPanelItem(m_panel);
    Control::onDestroy();
}

// Reads five record layouts. Version 1 holds only the panel, version 2 adds float bounds, format
// and options, and version 3 appends the mode. Version 4 puts the mode ahead of the bounds and
// stores them in its type; version 5 appends the disabled-state flag. Fields absent from a layout
// keep their present values, except the mode.
bool ValueEditControl::read(QV::GP::Stream& stream)
{
    if (!Control::read(stream))
        return false;
    // Versions 1 and 2 store no mode and mean float, so the mode must not be left over from
    // earlier use.
    m_eMode = eValueModeFloat;
    const uint32_t version = stream.readU32();
    if (!DETAIL::isStreamGood(stream) || version == 0)
        return false;
    if (version > 5)
        return DETAIL::rejectRecordVersion("kgl/src/Controls/ValueEditControl_KGL",
                                           "Invalid ValueEdit control resource version!", version);
    if (!m_panel.read(stream))
        return false;
    // The same five fields stand at different places in the layouts. Their order here must match
    // the options in write().
    auto options = [&] {
        m_bTextEntry = stream.readU8() != 0;
        m_bHideZero = stream.readU8() != 0;
        m_eSliderMode = static_cast<eSliderMode>(stream.readS32());
        m_fDragScale = stream.readF32();
        m_bKeyStepping = stream.readU8() != 0;
    };
    if (version == 2 || version == 3)
    {
        m_min = Value(stream.readF32());
        m_max = Value(stream.readF32());
        if (!DETAIL::readBoundedString(stream, m_strFormat))
            return false;
        options();
        // In this layout the mode comes last, so the bounds before it are floats whatever the mode
        // is.
        if (version == 3)
            m_eMode = static_cast<eValueMode>(stream.readU32());
    }
    else if (version >= 4)
    {
        options();
        // The mode has to be read ahead of the bounds, because it decides their type and size:
        // four bytes each for float and the integer modes, eight for double. A wrong choice would
        // shift all the fields that follow.
        m_eMode = static_cast<eValueMode>(stream.readU32());
        switch (m_eMode)
        {
        case eValueModeFloat:
            m_min = Value(stream.readF32());
            m_max = Value(stream.readF32());
            break;
        case eValueModeInt:
        case eValueModeNote:
        case eValueModeChannel:
            m_min = Value(stream.readS32(), m_eMode);
            m_max = Value(stream.readS32(), m_eMode);
            break;
        case eValueModeDouble:
            m_min = Value(stream.readF64());
            m_max = Value(stream.readF64());
            break;
        default:
            break;
        }
        if (!DETAIL::readBoundedString(stream, m_strFormat))
            return false;
        if (version == 5)
            m_bHasDisabledState = stream.readS8() != 0;
    }
    return DETAIL::isStreamGood(stream);
}

// Writes layout 3 for two older library versions and layout 5 otherwise; layout 4 is only read. A
// new field needs a new version number here and a matching branch in read().
bool ValueEditControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    const uint32_t writeVersion = Lib::getWriteVersion();
    const bool old = writeVersion == 0x3000000 || writeVersion == 0x3000004;
    stream.writeU32(old ? 3 : 5);
    m_panel.write(stream);
    auto options = [&] {
        stream.writeU8(m_bTextEntry ? 1 : 0);
        stream.writeU8(m_bHideZero ? 1 : 0);
        stream.writeS32(m_eSliderMode);
        stream.writeF32(m_fDragScale);
        stream.writeU8(m_bKeyStepping ? 1 : 0);
    };
    if (old)
    {
        // The old layout has room for float bounds only, so double bounds lose digits here.
        stream.writeF32(m_min.getFloat());
        stream.writeF32(m_max.getFloat());
        stream.writeString(m_strFormat);
        options();
        stream.writeU32(m_eMode);
        return DETAIL::isStreamGood(stream);
    }
    options();
    stream.writeU32(m_eMode);
    switch (m_eMode)
    {
    case eValueModeFloat:
        stream.writeF32(m_min.getFloat());
        stream.writeF32(m_max.getFloat());
        break;
    case eValueModeInt:
    case eValueModeNote:
    case eValueModeChannel:
        stream.writeS32(m_min.getInt());
        stream.writeS32(m_max.getInt());
        break;
    case eValueModeDouble:
        stream.writeF64(m_min.getDouble());
        stream.writeF64(m_max.getDouble());
        break;
    // A mode outside the list writes no bounds, and read() expects none for it either, so the two
    // stay in step.
    default:
        break;
    }
    stream.writeString(m_strFormat);
    stream.writeS8(m_bHasDisabledState ? 1 : 0);
    return DETAIL::isStreamGood(stream);
}

// Drawing ----------------------------------------------------------------------------------------

void ValueEditControl::onDraw(QV::UIA::Picture& picture)
{
    const QV::GP::Rect& rect = getRect();
    // Draws the panel without its text. During an edit this is the whole background, and the text,
    // selection and caret are drawn on top by the code below.
    m_panel.DETAIL::PanelItem::draw(picture, rect, 0, rect);
    const bool editing = m_iEditState == eEditing || m_iEditState == eSelecting;
    if (!editing)
    {
        uint32_t frame = 0;
        const QV::UIA::Picture* panelPicture = m_panel.getPicture();
        const uint32_t frames = panelPicture != nullptr ? panelPicture->getNumAnimations() : 0;
        // The last frame of the picture serves as the disabled look, so with four frames it is
        // frame 3. A picture with a single frame has no separate look and stays at frame 0.
        if (m_bHasDisabledState && !isEnabled() && frames > 1)
            frame = frames - 1;
        m_panel.DETAIL::PanelItem::draw(picture, rect, frame, rect);
        m_panel.drawText(picture, rect, rect, nullptr, false, 0);
        return;
    }
    Font* font = m_panel.getFont();
    if (font == nullptr)
        return;
    const std::string& text = getText();
    const int length = static_cast<int>(text.size());
    // The cursor can be -1 after cancelEditMode, or lie past the end after setValue put in a
    // shorter text. The pointer arithmetic and substr calls below rely on a position inside the
    // text.
    m_iCursorPos = std::clamp(m_iCursorPos, 0, length);
    const QV::GP::Rect area(rect.left() + m_panel.getTextBorderLeft(), rect.top() + m_panel.getTextBorderTop(),
                            rect.right() - m_panel.getTextBorderRight(),
                            rect.bottom() - m_panel.getTextBorderBottom());
    int x = area.left();
    int y = area.top();
    const int charH = font->getCharHeight();
    // Text is centred only while it is not scrolled; once characters are hidden on the left, it
    // starts at the left border. setCursorPosFromPixel uses the same rule, and the two must agree
    // or clicks would land on the wrong character.
    if (m_panel.getHorzAlignment() == eAlignCenter && m_iFirstVisible == 0)
        x += (area.width() - font->getStringWidth(text.c_str(), -1)) / 2;
    if (m_panel.getVertAlignment() == eAlignCenter)
        y += (area.height() - charH) / 2;
    // Scrolling follows the cursor: back at once if it is left of the first visible character,
    // otherwise forward one character at a time until it fits. With left-aligned text, 10 pixels
    // per character, an area of 50 and the cursor at 7, the first visible character becomes 3,
    // where the cursor stands at pixel 40.
    if (m_iCursorPos < m_iFirstVisible)
        m_iFirstVisible = m_iCursorPos;
    auto widthOf = [&](int from, int count) {
        // A count of zero is answered here, and a negative one must not reach getStringWidth,
        // where -1 stands for the whole string.
        return count > 0 ? font->getStringWidth(text.c_str() + from, count) : 0;
    };
    while (m_iFirstVisible < m_iCursorPos && x + widthOf(m_iFirstVisible, m_iCursorPos - m_iFirstVisible) >= area.right())
        ++m_iFirstVisible;
    const int cursorX = x + widthOf(m_iFirstVisible, m_iCursorPos - m_iFirstVisible);
    int start = 0;
    int end = 0;
    getSelection(start, end, false);
    // The part of the selection that is scrolled out on the left is cut off. The limits are in
    // order because the scrolling above leaves m_iFirstVisible no greater than the cursor, which
    // is within the text.
    start = std::clamp(start, m_iFirstVisible, length);
    end = std::clamp(end, m_iFirstVisible, length);
    if (start >= end)
        font->draw(picture, x, y, std::max(0, rect.right() - x), charH, text.c_str() + m_iFirstVisible);
    else
    {
        // The line is drawn in up to three pieces, each starting where the one before ends. In
        // "12345" with 1 to 3 selected, these are "1", "23" and "45".
        const std::string before = text.substr(static_cast<size_t>(m_iFirstVisible), static_cast<size_t>(start - m_iFirstVisible));
        const std::string selected = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        font->draw(picture, x, y, widthOf(m_iFirstVisible, start - m_iFirstVisible), charH, before.c_str());
        const int sx = x + widthOf(m_iFirstVisible, start - m_iFirstVisible);
        // The selected piece ends at the right edge of the control at the latest; if it reaches
        // the edge, the rest is not drawn.
        const int sw = std::min(widthOf(start, end - start), rect.right() - sx);
        font->drawSelected(picture, sx, y, std::max(0, sw), charH, selected.c_str());
        if (sx + sw < rect.right() && end < length)
            font->draw(picture, sx + sw, y, rect.right() - sx - sw, charH, text.c_str() + end);
    }
    // The caret comes last so that the text and the selection do not cover it.
    if (m_caret.isShown())
        font->drawCursor(picture, cursorX, y);
}

// Editing ----------------------------------------------------------------------------------------

bool ValueEditControl::startEditMode(QV::GP::Point point)
{
    // Starts an edit for a point inside the control, with the right and bottom edges counted as
    // outside. The whole text gets selected, so the first typed character replaces it.
    const QV::GP::Rect& r = getRect();
    if (point.x < r.left() || point.x >= r.right() || point.y < r.top() || point.y >= r.bottom())
        return false;
    // An edit that is already running must not call startEdit again, since endEditMode and
    // cancelEditMode call endEdit only once.
    if (m_iEditState == eEditing)
        return true;
    selectAll();
    m_iCursorPos = 0;
    m_strSavedText = getText();
    m_iEditState = eEditing;
    setKeyFocus();
    startEdit(0, nullptr);
    invalidate(0);
    return true;
}

// Unlike startEditMode, this tests no point and leaves the selection alone. If an edit is already
// running, the present text becomes the one that cancelEditMode restores, and startEdit is not
// repeated.
void ValueEditControl::beginEditMode(uint32_t eventID, QV::UIA::EventData* data)
{
    const bool was = m_iEditState == eEditing;
    m_strSavedText = getText();
    m_iEditState = eEditing;
    setKeyFocus();
    if (!was)
        startEdit(eventID, data);
}

void ValueEditControl::endEditMode(uint32_t eventID, QV::UIA::EventData* data)
{
    // Commits while the typed text is still in the panel. If it cannot be parsed, trySetValue
    // shows the old value again and the edit ends all the same. Listeners hear of the new value
    // before endEdit runs.
    trySetValue(getText(), eventID, data);
    // Has to be idle before the focus is released, because onReleaseKeyFocus ends a running edit
    // and would otherwise enter this method a second time.
    m_iEditState = eIdle;
    m_iCursorPos = 0;
    m_iFirstVisible = 0;
    releaseKeyFocus();
    resetSelection();
    invalidate(0);
    endEdit(eventID, data);
}

void ValueEditControl::cancelEditMode(uint32_t eventID, QV::UIA::EventData* data)
{
    const bool was = m_iEditState != eIdle;
    // Puts back the text from the start of the edit. m_value was not touched by typing, so nothing
    // is parsed and no value change is sent.
    m_panel.setText(m_strSavedText);
    m_iEditState = eIdle;
    m_iCursorPos = -1;
    m_iFirstVisible = 0;
    resetSelection();
    releaseKeyFocus();
    invalidate(0);
    if (was)
        endEdit(eventID, data);
}

void ValueEditControl::onReleaseKeyFocus()
{
    // Losing the focus commits the typed text, as the Return key does. The state test makes this
    // do nothing when endEditMode or cancelEditMode release the focus themselves.
    if (m_iEditState != eIdle)
        endEditMode(0, nullptr);
}

void ValueEditControl::selectAll()
{
    m_selection.all(static_cast<int>(getText().size()));
    // With the cursor at the front, onDraw scrolls a long text back to its start.
    m_iCursorPos = 0;
}

void ValueEditControl::getSelection(int& start, int& end, bool relative) const
{
    m_selection.get(start, end, relative ? m_iFirstVisible : 0);
}

void ValueEditControl::resetSelection()
{
    m_selection.reset();
}

void ValueEditControl::eraseSelectedText()
{
    int start = 0;
    int end = 0;
    getSelection(start, end, false);
    const int length = static_cast<int>(getText().size());
    // The text may have become shorter since the selection was made, for example through setValue,
    // so both ends are limited before erase uses them.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (start < end)
    {
        std::string text = getText();
        text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
        m_panel.setText(text);
    }
    m_iCursorPos = start;
    if (m_iCursorPos < m_iFirstVisible)
        m_iFirstVisible = m_iCursorPos;
    resetSelection();
}

// Puts text in at the cursor, replacing the selection if there is one, and leaves the cursor
// behind it. "9" typed into "123" at position 1 gives "1923" with the cursor at 2.
void ValueEditControl::insertText(const std::string& inserted)
{
    if (hasSelection())
        eraseSelectedText();
    std::string text = getText();
    // std::string::insert throws for a position past the end, and the cursor may also still be -1
    // from a cancelled edit.
    m_iCursorPos = std::clamp(m_iCursorPos, 0, static_cast<int>(text.size()));
    text.insert(static_cast<size_t>(m_iCursorPos), inserted);
    m_panel.setText(text);
    m_iCursorPos += static_cast<int>(inserted.size());
    resetSelection();
}

void ValueEditControl::onCopy()
{
    if (!hasSelection())
        return;
    int start = 0;
    int end = 0;
    getSelection(start, end, false);
    QV::UIA::ClipBoard::setText(getText().substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

void ValueEditControl::onCut()
{
    if (m_iEditState != eEditing)
        return;
    // Copying has to come first, as the erase removes both the text and the selection.
    onCopy();
    eraseSelectedText();
    invalidate(0);
}

void ValueEditControl::onPaste()
{
    std::string text;
    if (m_iEditState != eEditing || !QV::UIA::ClipBoard::getText(text))
        return;
    // The field shows at most 255 characters; a longer paste is cut.
    const size_t room = 255 - std::min<size_t>(255, getText().size());
    insertText(text.substr(0, room));
    invalidate(0);
}

void ValueEditControl::setCursorPosFromPixel(int px)
{
    Font* font = m_panel.getFont();
    const QV::GP::Rect& rect = getRect();
    // Makes the position relative to the text area, the same left edge that onDraw starts from.
    int x = px - (rect.left() + m_panel.getTextBorderLeft());
    const int areaWidth = rect.width() - m_panel.getTextBorderLeft() - m_panel.getTextBorderRight();
    if (font == nullptr)
    {
        m_iCursorPos = 0;
        return;
    }
    // Takes off the same centring offset that onDraw adds.
    if (m_panel.getHorzAlignment() == eAlignCenter && m_iFirstVisible == 0)
        x -= (areaWidth - font->getStringWidth(getText().c_str(), -1)) / 2;
    const int length = static_cast<int>(getText().size());
    m_iFirstVisible = std::clamp(m_iFirstVisible, 0, length);
    // getCharPos counts from the first visible character, so the scroll position is added:
    // character 2 in a text scrolled by 3 is position 5.
    m_iCursorPos = std::min(length, m_iFirstVisible + font->getCharPos(getText().c_str() + m_iFirstVisible, std::max(0, x), false));
    // With the mouse left of a scrolled text, the cursor moves one character into the hidden part.
    // onDraw then scrolls back to it, so dragging to the left reveals the text step by step.
    if (x < 0 && m_iFirstVisible > 0 && m_iCursorPos > 0)
        --m_iCursorPos;
}

// Input ------------------------------------------------------------------------------------------

bool ValueEditControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == kEventCaptureLost)
    {
        Control::releaseMouseCapture();
        return true;
    }
    bool handled = Control::onEvent(id, data);
    if (id == 2)
    {
        // This event drives the caret, which is told to be active in each state but idle.
        m_caret.tick(*this, m_iEditState != eIdle);
        return true;
    }
    // The id range decides which type the data is cast to, so a null pointer is kept out. The
    // control's own handler stands first in the expression: after "handled ||" it would be skipped
    // whenever the base class had already taken the event.
    if (id >= 1000 && id <= 1099 && data != nullptr)
        handled = onMouseEvent(id, static_cast<QV::UIA::MouseEventData*>(data)) || handled;
    else if (id >= 1100 && id <= 1199 && data != nullptr)
        handled = onKeyEvent(id, data) || handled;
    return handled;
}

// Works out each step from the start of the drag and not from the last value, so fractions are not
// lost to integer modes. From 10 with a scale of 0.1, three pixels up make 10.3, and ten pixels up
// still reach 11.
void ValueEditControl::dragStep(int32_t x, int32_t y, uint32_t modifiers)
{
    const bool shift = (modifiers & QV::UIA::kModShift) != 0;
    // Pressing or releasing Shift starts the measurement anew from the current value. From 0.5
    // with a scale of 0.01, 20 pixels up give 0.7, and 20 more with Shift give 0.74. Without the
    // new start the value would jump, as the new scale would apply to the whole way.
    if (shift != m_bFineDrag)
    {
        m_iDragX = x;
        m_iDragY = y;
        m_dragStart = m_value;
        m_bFineDrag = shift;
    }
    const float scale = m_fDragScale * (m_bFineDrag ? 0.2f : 1.0f);
    const float dy = static_cast<float>(y - m_iDragY);
    float next = m_dragStart.getFloat();
    // y grows downwards, so moving up gives a negative dy and raises the value.
    if (m_eSliderMode == eSliderLinear)
        next = m_dragStart.getFloat() - dy * scale;
    else if (m_eSliderMode == eSliderLog)
    {
        // Defined for positive bounds and start values only; anything else keeps the start.
        const float lo = m_min.getFloat();
        const float hi = m_max.getFloat();
        const float start = m_dragStart.getFloat();
        // The drag moves the exponent, so equal distances multiply the value by equal factors.
        // With a scale of 0.01, 100 pixels up from 100 lead to 1000, if the maximum allows it. The
        // exponent is limited before pow is taken, which keeps the power within the bounds.
        if (lo > 0 && hi > 0 && start > 0)
            next = std::pow(10.0f, std::clamp(std::log10(start) - dy * scale, std::log10(lo), std::log10(hi)));
    }
    // The step is a float in each mode, and setValue reads it in the type the mode needs. It is
    // marked as not final; the release of the button sends the final notification.
    setValue(Value(next), true, QV::UIA::kEventMouseMove, nullptr, false);
}

bool ValueEditControl::onMouseEvent(uint32_t id, QV::UIA::MouseEventData* data)
{
    if (id == QV::UIA::kEventMouseMove)
    {
        if (m_iEditState == eDragging)
        {
            dragStep(data->m_iX, data->m_iY, data->m_uModifiers);
            return true;
        }
        if (m_iEditState == eSelecting)
        {
            // The anchor comes from the old cursor position, so it has to be taken before
            // setCursorPosFromPixel moves the cursor.
            m_selection.anchorAt(m_iCursorPos);
            const int before = m_iCursorPos;
            setCursorPosFromPixel(data->m_iX);
            m_selection.end = m_iCursorPos;
            if (before != m_iCursorPos)
                invalidate(0);
            return true;
        }
        return false;
    }
    if (id != QV::UIA::kEventMouseButton)
        return false;
    const auto* button = static_cast<QV::UIA::MouseButtonEventData*>(data);
    const bool left = button->m_uButton == QV::UIA::kMouseLeft;
    const bool press = button->m_uAction == QV::UIA::kMousePress;
    const bool doublePress = button->m_uAction == QV::UIA::kMouseDoublePress;
    const bool release = button->m_uAction == QV::UIA::kMouseRelease;
    switch (m_iEditState)
    {
    case eIdle:
        // A slider mode gives a press to dragging and leaves text entry to the left double press.
        // Without a slider mode a press goes straight to the text, if text entry is on.
        if (m_eSliderMode != eSliderNone)
        {
            // Has to be tested before the next branch, which would take a double press as the
            // start of a drag. If text entry is off, a left double press does nothing here.
            if (left && doublePress)
            {
                if (m_bTextEntry)
                {
                    selectAll();
                    m_strSavedText = getText();
                    m_iEditState = eEditing;
                    setKeyFocus();
                    startEdit(QV::UIA::kEventMouseButton, data);
                    invalidate(0);
                }
            }
            else if (press || doublePress)
            {
                m_iEditState = eDragging;
                Control::setMouseCapture();
                m_iDragX = data->m_iX;
                m_iDragY = data->m_iY;
                m_dragStart = m_value;
                // Starts as a normal drag even if Shift is already held; the first dragStep then
                // sees the difference and switches to the fine scale.
                m_bFineDrag = false;
                startEdit(QV::UIA::kEventMouseButton, data);
            }
        }
        else if (m_bTextEntry && (press || doublePress))
        {
            // startEdit is left to the release of the button, where an edit depth of 0 tells this
            // first click from a selection made within a running edit.
            m_iEditState = eSelecting;
            setCursorPosFromPixel(data->m_iX);
            resetSelection();
            Control::setMouseCapture();
            invalidate(0);
        }
        else if (!m_bTextEntry && left && doublePress && m_eMode != eValueModeNote && m_eMode != eValueModeChannel)
        {
            // Without text entry or a slider, a left double press resets the value to zero, but
            // only if zero lies strictly between the bounds. A range of -1 to 1 allows it, 0 to 1
            // does not.
            const bool zeroInside = m_min.getDouble() < 0 && 0 < m_max.getDouble();
            if (zeroInside && m_value.getDouble() != 0)
            {
                const Value zero = m_eMode == eValueModeInt ? Value(0, eValueModeInt)
                                   : m_eMode == eValueModeDouble ? Value(0.0)
                                                                : Value(0.0f);
                setValue(zero, true, QV::UIA::kEventMouseButton, data, true);
            }
        }
        return true;
    case eEditing:
        if (left && doublePress)
            selectAll();
        else if (left && press)
        {
            // Selects within the running edit: the release returns to eEditing without another
            // startEdit, and the saved text stays the one from the start of the edit.
            m_iEditState = eSelecting;
            setCursorPosFromPixel(data->m_iX);
            resetSelection();
            Control::setMouseCapture();
        }
        invalidate(0);
        return true;
    case eSelecting:
        if (left && doublePress)
        {
            selectAll();
            // Opens the edit only if none is running, so that startEdit and endEdit stay paired.
            if (getEditDepth() == 0)
            {
                m_strSavedText = getText();
                setKeyFocus();
                startEdit(QV::UIA::kEventMouseButton, data);
            }
            m_iEditState = eEditing;
            invalidate(0);
        }
        else if (release)
        {
            m_selection.end = m_iCursorPos;
            Control::releaseMouseCapture();
            if (getEditDepth() == 0)
            {
                // A click into the field selects its value, so typing replaces it; a drag keeps
                // the part it selected.
                if (!m_selection.has())
                    selectAll();
                // Nothing has been typed yet, so this is the text that a later cancel brings back.
                m_strSavedText = getText();
                m_iEditState = eEditing;
                setKeyFocus();
                startEdit(QV::UIA::kEventMouseButton, data);
            }
            else
                m_iEditState = eEditing;
        }
        return true;
    case eDragging:
        if (release)
        {
            // The steps of the drag were sent as not final, so this sends the value once more as
            // final, even if the mouse did not move. It comes before endEdit, so listeners get the
            // final value while the edit is still open.
            notifyListenersValueChanged(QV::UIA::kEventMouseButton, data, true);
            Control::releaseMouseCapture();
            m_iEditState = eIdle;
            endEdit(QV::UIA::kEventMouseButton, data);
        }
        return true;
    default:
        return true;
    }
}

bool ValueEditControl::stepKey(uint32_t key)
{
    // Steps are 1 and 10, but a note's large step is 12, one octave. In the float mode they follow
    // the drag scale: a scale of 0.01 gives 0.05 and 0.5.
    float small = 1.0f;
    float large = 10.0f;
    if (m_eMode == eValueModeNote)
        large = 12.0f;
    else if (m_eMode == eValueModeFloat)
    {
        small = 5.0f * m_fDragScale;
        large = 50.0f * m_fDragScale;
    }
    const float v = m_value.getFloat();
    const float lo = m_min.getFloat();
    const float hi = m_max.getFloat();
    float next = v;
    // Codes 129 and 130 take a small step up or down, 24 and 25 a large one, and 22 and 23 go to
    // the maximum and the minimum. 149 goes to zero if that lies strictly between the bounds, and
    // otherwise leaves the value as it is.
    switch (key)
    {
    case 129:
        next = v + small;
        break;
    case 130:
        next = v - small;
        break;
    case 24:
        next = v + large;
        break;
    case 25:
        next = v - large;
        break;
    case 22:
        next = hi;
        break;
    case 23:
        next = lo;
        break;
    case 149:
        next = (lo < 0 && 0 < hi) ? 0.0f : v;
        break;
    default:
        return false;
    }
    // A step past a bound stops there: 95 plus 10 with a maximum of 100 gives 100. At the bound
    // nothing is sent, yet the key still counts as handled.
    next = std::clamp(next, lo, hi);
    if (next != v)
        setValue(Value(next), true, QV::UIA::kEventKeyDown, nullptr, true);
    return true;
}

// Changes the text or moves the cursor during an edit. m_value is not touched here; that waits for
// endEditMode. Keys it does not know return false.
bool ValueEditControl::editKey(uint32_t key, uint32_t modifiers)
{
    const bool shift = (modifiers & QV::UIA::kModShift) != 0;
    const int length = static_cast<int>(getText().size());
    m_iCursorPos = std::clamp(m_iCursorPos, 0, length);
    switch (key)
    {
    case 5: // Backspace
        if (hasSelection())
            eraseSelectedText();
        else if (m_iCursorPos > 0)
        {
            std::string text = getText();
            // The cursor steps back first and then points at the character to remove: in "123" at
            // position 2 the "2" goes and the cursor ends at 1.
            text.erase(static_cast<size_t>(--m_iCursorPos), 1);
            m_panel.setText(text);
        }
        break;
    case 21: // Delete
        if (hasSelection())
            eraseSelectedText();
        else if (m_iCursorPos < length)
        {
            std::string text = getText();
            text.erase(static_cast<size_t>(m_iCursorPos), 1);
            m_panel.setText(text);
        }
        break;
    case 131:
    case 132:
    case 22:
    case 23:
    {
        // 131 and 132 move by one character, 22 goes to the front and 23 to the end. Limiting the
        // target turns a move past either end into no move at all.
        int target = key == 131 ? m_iCursorPos - 1 : key == 132 ? m_iCursorPos + 1 : key == 22 ? 0 : length;
        target = std::clamp(target, 0, length);
        if (target == m_iCursorPos)
        {
            // The cursor is already at the target, but without Shift the key still clears a
            // selection. Key 23 with nothing to clear is reported as not handled; the other keys
            // are taken either way.
            const bool cleared = !shift && hasSelection();
            if (!shift)
                resetSelection();
            invalidate(0);
            return key != 23 || cleared;
        }
        // Without Shift a move drops the selection. With Shift the anchor has to be taken before
        // the cursor moves, and the end of the selection then follows the cursor.
        if (!shift)
            resetSelection();
        else
            m_selection.anchorAt(m_iCursorPos);
        m_iCursorPos = target;
        if (shift)
            m_selection.end = target;
        break;
    }
    default:
        return false;
    }
    invalidate(0);
    return true;
}

bool ValueEditControl::onKeyEvent(uint32_t id, QV::UIA::EventData* data)
{
    const bool editing = m_iEditState == eEditing || m_iEditState == eSelecting;
    if (id == QV::UIA::kEventChar)
    {
        // While the mouse is still selecting, characters are swallowed and not inserted. Outside
        // an edit they are reported as not handled.
        if (m_iEditState != eEditing)
            return editing;
        const auto* typed = static_cast<QV::UIA::CharEventData*>(data);
        const unsigned char c = typed->m_cChar;
        // Control codes and characters outside ASCII are consumed without being inserted. Cursor
        // and selection count bytes, so each character in the text has to be a single byte.
        if (c < 0x20 || c >= 0x80 || typed->m_uChar >= 0x80)
            return true;
        insertText(std::string(1, static_cast<char>(c)));
        invalidate(0);
        return true;
    }
    if (id != QV::UIA::kEventKeyDown)
        return false;
    const auto* keyData = static_cast<QV::UIA::KeyEventData*>(data);
    // The low 16 bits hold the key and the high 16 bits the modifiers. They are split because
    // stepKey and editKey compare bare key codes.
    const uint32_t key = keyData->m_uKey & 0xFFFF;
    const uint32_t modifiers = keyData->m_uKey & 0xFFFF0000u;
    // Outside an edit, keys step the value only if the option is on and the control is selected.
    // Otherwise the key is reported as not handled.
    if (!editing)
        return m_bKeyStepping && isSelected() && stepKey(key);
    const DETAIL::eEditKey action =
        DETAIL::editKeyOf(key, (modifiers & QV::UIA::kModCommand) != 0, m_iEditState == eEditing);
    // Clipboard keys are dealt with first, so they do not reach editKey as ordinary keys.
    if (DETAIL::doClipboardKey(action, *this))
        return true;
    switch (action)
    {
    case DETAIL::eEditKey::Cancel:
        cancelEditMode(QV::UIA::kEventKeyDown, data);
        return true;
    // Both actions end the edit and count as handled even if the text cannot be parsed;
    // endEditMode then shows the old value again.
    case DETAIL::eEditKey::Return:
    case DETAIL::eEditKey::Commit:
        endEditMode(QV::UIA::kEventKeyDown, data);
        return true;
    default:
        return editKey(key, modifiers);
    }
}

} // namespace QV::KGL
