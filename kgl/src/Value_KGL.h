// The toolkit's typed values: a small number tagged with its kind, and the cell value of the
// list controls, which is either such a number or a narrow text. Plain value types.
#pragma once

#include <cstdint>
#include <string>

namespace QV::KGL
{

enum eValueMode : std::uint32_t
{
    eValueModeFloat = 0,
    eValueModeInt = 1,
    eValueModeNote = 2,
    eValueModeChannel = 3,
    eValueModeDouble = 4,
    eValueModeText = 5, // AlphaNumericalValue only
};

class Value
{
public:
    Value() { m_number.f = 0.0f; }
    Value(float value) { setFloat(value); }
    Value(int value, eValueMode mode) : m_mode(mode) { m_number.i = value; }
    Value(long value, eValueMode mode) : m_mode(mode) { m_number.i = static_cast<std::int32_t>(value); }
    Value(double value) { setDouble(value); }

    eValueMode getMode() const { return m_mode; }

    void setFloat(float value);
    void setInt(int value);
    // Values above 127 become 127; there is no lower limit.
    void setNote(int value);
    // Held to 0 to 16.
    void setChannel(int value);
    void setDouble(double value);
    // Converts the other's number into this value's mode, which stays; integer kinds round halves
    // to even, a note stops at 127 and a channel at 0 to 16. An other outside modes 0 to 4 gives 0;
    // a value outside them itself does not change.
    void setValue(const Value& other);

    // The limits of a mode (the channel's are 1 to 16, narrower than setChannel accepts).
    static Value getMin(eValueMode mode);
    static Value getMax(eValueMode mode);

    float getFloat() const;
    double getDouble() const;
    // Float and double round to the nearest integer, halves to the even neighbour.
    int getInt() const;

    // The other's number is read as if it had this value's mode: callers compare values of one
    // mode. In any other mode all four answer false.
    bool operator<(const Value& other) const;
    bool operator>(const Value& other) const;
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const;

protected:
    eValueMode m_mode = eValueModeFloat;
    union
    {
        float f;
        std::int32_t i;
        double d;
    } m_number;
};

class AlphaNumericalValue : public Value
{
public:
    // A new value is the empty text.
    AlphaNumericalValue() { m_mode = eValueModeText; }
    explicit AlphaNumericalValue(const char* text) : m_text(text ? text : "") { m_mode = eValueModeText; }
    explicit AlphaNumericalValue(const Value& value) : Value(value) {}
    explicit AlphaNumericalValue(float value) : Value(value) {}
    AlphaNumericalValue(int value, eValueMode mode) : Value(value, mode) {}
    AlphaNumericalValue(long value, eValueMode mode) : Value(value, mode) {}
    explicit AlphaNumericalValue(double value) : Value(value) {}

    bool isText() const { return m_mode == eValueModeText; }
    Value& getNumericalValue() { return *this; }
    const Value& getNumericalValue() const { return *this; }

    // Makes this a text value; the number stays as it was.
    void setString(const char* text);
    void setString(const std::string& text);
    // The text; a number is formatted first ("%d" for the integer kinds, "%g" for float and
    // double) into the text, which serves as its buffer.
    const std::string& getString() const;
    // A text is read by the C library: getFloat as a decimal number, getInt and getDouble as an
    // integer (only the integer part counts). A number reads as a Value.
    float getFloat() const;
    int getInt() const;
    double getDouble() const;
    // A number takes the other's number in its own mode (0 from a text); a text takes the other's
    // formatted text.
    void setValue(const AlphaNumericalValue& other);

    // A text value compares with the other's text, whatever its kind: letters without regard
    // to case (C locale), bytes from 0x80 up before every ASCII character, a text before any
    // longer text that begins with it. A number compares as a Value.
    bool operator<(const AlphaNumericalValue& other) const;
    bool operator>(const AlphaNumericalValue& other) const;
    // Texts byte for byte, case included.
    bool operator==(const AlphaNumericalValue& other) const;
    bool operator!=(const AlphaNumericalValue& other) const { return !(*this == other); }

private:
    static int compareText(const std::string& a, const std::string& b);

    mutable std::string m_text;
};

} // namespace QV::KGL
