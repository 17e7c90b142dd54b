/*
 * Converts, limits and compares numbers that carry their kind with them, and extends the same
 * operations to text. One union holds the number and the mode tells which member is in use, so the
 * setters of Value write both together and the getters switch on the mode before they read. The
 * text class handles its own mode first and leaves numbers to the base class. Its string is also
 * the buffer for formatted numbers, so even a const read of a number as text writes to the object.
 */
#include "kgl/src/Value_KGL.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace QV::KGL
{

void Value::setFloat(float value)
{
    m_mode = eValueModeFloat;
    m_number.f = value;
}

void Value::setInt(int value)
{
    m_mode = eValueModeInt;
    m_number.i = value;
}

void Value::setNote(int value)
{
    m_mode = eValueModeNote;
    m_number.i = value > 127 ? 127 : value;
}

void Value::setChannel(int value)
{
    m_mode = eValueModeChannel;
    m_number.i = std::clamp(value, 0, 16);
}

// The mode of this value picks the conversion and the mode of the other only decides whether there
// is a number to convert. A note that takes the float 200.5 first rounds it to 200 and then stops
// at 127; an int that takes 2.5 becomes 2, and one that takes 3.5 becomes 4.
void Value::setValue(const Value& other)
{
    // The getters are not virtual, so a text passed in as a Value is never parsed here; its mode
    // lies above eValueModeDouble and it counts as 0.
    const bool known = other.m_mode <= eValueModeDouble;
    switch (m_mode)
    {
    case eValueModeFloat:
        m_number.f = known ? other.getFloat() : 0.0f;
        break;
    case eValueModeInt:
        m_number.i = known ? other.getInt() : 0;
        break;
    case eValueModeNote:
        m_number.i = known ? std::min(other.getInt(), 127) : 0;
        break;
    case eValueModeChannel:
        m_number.i = known ? std::clamp(other.getInt(), 0, 16) : 0;
        break;
    case eValueModeDouble:
        m_number.d = known ? other.getDouble() : 0.0;
        break;
    default:
        break;
    }
}

Value Value::getMin(eValueMode mode)
{
    switch (mode)
    {
    case eValueModeFloat:
        // lowest() is the most negative float; min() would be the smallest positive normal one.
        // The double case below needs it for the same reason.
        return Value(std::numeric_limits<float>::lowest());
    case eValueModeInt:
        return Value(std::numeric_limits<int>::min(), mode);
    case eValueModeNote:
        return Value(0, mode);
    case eValueModeChannel:
        return Value(1, mode);
    case eValueModeDouble:
        return Value(std::numeric_limits<double>::lowest());
    default:
        // A mode without limits gives 0 from both getMin and getMax, still tagged with the mode
        // asked for.
        return Value(0, mode);
    }
}

Value Value::getMax(eValueMode mode)
{
    switch (mode)
    {
    case eValueModeFloat:
        return Value(std::numeric_limits<float>::max());
    case eValueModeInt:
        return Value(std::numeric_limits<int>::max(), mode);
    case eValueModeNote:
        return Value(127, mode);
    case eValueModeChannel:
        return Value(16, mode);
    case eValueModeDouble:
        return Value(std::numeric_limits<double>::max());
    default:
        return Value(0, mode);
    }
}

void Value::setDouble(double value)
{
    m_mode = eValueModeDouble;
    m_number.d = value;
}

float Value::getFloat() const
{
    switch (m_mode)
    {
    case eValueModeFloat:
        return m_number.f;
    case eValueModeInt:
    case eValueModeNote:
    case eValueModeChannel:
        return static_cast<float>(m_number.i);
    case eValueModeDouble:
        return static_cast<float>(m_number.d);
    default:
        return 0.0f;
    }
}

double Value::getDouble() const
{
    switch (m_mode)
    {
    case eValueModeFloat:
        return m_number.f;
    case eValueModeInt:
    case eValueModeNote:
    case eValueModeChannel:
        return m_number.i;
    case eValueModeDouble:
        return m_number.d;
    default:
        return 0.0;
    }
}

int Value::getInt() const
{
    switch (m_mode)
    {
    case eValueModeFloat:
        // The default rounding mode sends halves to the even neighbour.
        return static_cast<int>(std::lrint(m_number.f));
    case eValueModeInt:
    case eValueModeNote:
    case eValueModeChannel:
        return m_number.i;
    case eValueModeDouble:
        return static_cast<int>(std::lrint(m_number.d));
    default:
        return 0;
    }
}

bool Value::operator<(const Value& other) const
{
    switch (m_mode)
    {
    case eValueModeFloat:
        return m_number.f < other.m_number.f;
    case eValueModeInt:
    case eValueModeNote:
    case eValueModeChannel:
        return m_number.i < other.m_number.i;
    case eValueModeDouble:
        return m_number.d < other.m_number.d;
    default:
        return false;
    }
}

bool Value::operator>(const Value& other) const
{
    switch (m_mode)
    {
    case eValueModeFloat:
        return m_number.f > other.m_number.f;
    case eValueModeInt:
    case eValueModeNote:
    case eValueModeChannel:
        return m_number.i > other.m_number.i;
    case eValueModeDouble:
        return m_number.d > other.m_number.d;
    default:
        return false;
    }
}

bool Value::operator==(const Value& other) const
{
    switch (m_mode)
    {
    case eValueModeFloat:
        return m_number.f == other.m_number.f;
    case eValueModeInt:
    case eValueModeNote:
    case eValueModeChannel:
        return m_number.i == other.m_number.i;
    case eValueModeDouble:
        return m_number.d == other.m_number.d;
    default:
        return false;
    }
}

// Without this test the negated == would answer true for a text or unknown mode, where all four
// comparisons of Value must answer false.
bool Value::operator!=(const Value& other) const
{
    if (m_mode > eValueModeDouble)
        return false;
    return !(*this == other);
}

void AlphaNumericalValue::setString(const char* text)
{
    m_mode = eValueModeText;
    m_text = text ? text : "";
}

void AlphaNumericalValue::setString(const std::string& text)
{
    m_mode = eValueModeText;
    m_text = text;
}

// The reference points at the value's own m_text: a later setString, or a getString after the
// number has changed, replaces what the caller sees. Copy the string to keep it. A text is
// returned as it stands, without formatting.
const std::string& AlphaNumericalValue::getString() const
{
    char buffer[64];
    switch (m_mode)
    {
    case eValueModeInt:
    case eValueModeNote:
    case eValueModeChannel:
        std::snprintf(buffer, sizeof buffer, "%d", m_number.i);
        m_text = buffer;
        break;
    case eValueModeFloat:
    case eValueModeDouble:
        // "%g" keeps six significant digits, so 1234567.0 reads as 1.23457e+06 and the text may
        // not convert back to the same number.
        std::snprintf(buffer, sizeof buffer, "%g", Value::getDouble());
        m_text = buffer;
        break;
    default:
        break;
    }
    return m_text;
}

// atof stops at the first character that does not fit, so "12abc" gives 12 and a text without a
// leading number gives 0.
float AlphaNumericalValue::getFloat() const
{
    return isText() ? static_cast<float>(std::atof(m_text.c_str())) : Value::getFloat();
}

int AlphaNumericalValue::getInt() const
{
    return isText() ? std::atoi(m_text.c_str()) : Value::getInt();
}

double AlphaNumericalValue::getDouble() const
{
    return isText() ? std::atoi(m_text.c_str()) : Value::getDouble();
}

// The mode of this value stays in both branches. The text "12" given to an int value stores 0,
// because the base class does not parse texts, while the int 12 given to a text value stores "12".
void AlphaNumericalValue::setValue(const AlphaNumericalValue& other)
{
    if (isText())
        m_text = other.getString();
    else
        Value::setValue(other.getNumericalValue());
}

// Returns -1, 0 or 1. "abc" against "ABD" is decided at the third byte, where C (67) is below D
// (68), giving -1; "AB" against "abc" matches over the common length, and the shorter one comes
// first.
int AlphaNumericalValue::compareText(const std::string& a, const std::string& b)
{
    // Each byte taken as a signed number and upper-cased as the C locale does: bytes from 0x80
    // up are negative and stay below every ASCII character.
    const auto upper = [](char c)
    {
        int v = static_cast<signed char>(c);
        return v >= 'a' && v <= 'z' ? v - ('a' - 'A') : v;
    };
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i)
    {
        const int ca = upper(a[i]);
        const int cb = upper(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The kind of the left side decides. The text "10" is below the int 9, since 9 is formatted and
// '1' sorts before '9'.
bool AlphaNumericalValue::operator<(const AlphaNumericalValue& other) const
{
    if (!isText())
        return Value::operator<(other);
    return compareText(m_text, other.getString()) < 0;
}

bool AlphaNumericalValue::operator>(const AlphaNumericalValue& other) const
{
    if (!isText())
        return Value::operator>(other);
    return compareText(m_text, other.getString()) > 0;
}

// Case counts here but not in the ordering, so "abc" and "ABC" are neither less, greater nor
// equal; a sort must not take the lack of an order for equality.
bool AlphaNumericalValue::operator==(const AlphaNumericalValue& other) const
{
    if (!isText())
        return Value::operator==(other);
    return m_text == other.getString();
}

} // namespace QV::KGL
