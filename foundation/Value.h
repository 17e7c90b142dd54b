// The tagged value of the settings store and of entry change notifications.
#pragma once

#include "foundation/String.h"

#include <cstdint>
#include <vector>

// A bool, int or float in the 32-bit number, or a text (a string, or a list of ints or of
// strings joined with ";") in the String; plus a modified flag that the settings store uses
// to know what to save. No lock: the settings store guards its values.
class Value
{
public:
    enum Kind
    {
        kNone = -1,
        kBool = 0,
        kInt = 1,
        kFloat = 2,
        kString = 3,
        kText4 = 4, // read from settings files; behaves as text
        kIntList = 5,
        kText6 = 6, // read from settings files; behaves as text
        kStringList = 7,
    };

    Value() = default;
    Value(bool b) { setBool(b); }
    Value(int i) { setInt(i); }
    Value(float f) { setFloat(f); }
    Value(const String& text) : m_nKind(kString), m_text(text) {}
    Value(const wchar_t* text) : Value(String(text)) {}
    Value(const char* text) : Value(String(text)) {}
    Value(const std::vector<int>& list);
    Value(const std::vector<String>& list);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;

    int getKind() const { return m_nKind; }
    // For kinds read from a file; the number and the text stay as they are.
    void setKind(int kind) { m_nKind = kind; }
    bool holdsText() const { return m_nKind >= kString && m_nKind <= kStringList; }

    bool getBool() const { return (m_nNumber & 0xFF) != 0; }
    int getInt() const { return static_cast<int>(m_nNumber); }
    float getFloat() const;
    const String& getString() const { return m_text; }

    // Each makes the value of that kind.
    void setBool(bool b);
    void setInt(int i);
    void setFloat(float f);
    void setString(const String& text);

    bool isModified() const { return m_bModified; }
    void setModifiedFlag(bool modified = true) { m_bModified = modified; }

    // The list forms of the text; kind and flag stay as they are.
    void setIntArray(const std::vector<int>& list);
    void getIntArray(std::vector<int>& list) const;
    void setStringArray(const std::vector<String>& list);
    void getStringArray(std::vector<String>& list) const;

private:
    void copyFrom(const Value& other);

    int m_nKind = kNone;
    // The bool (low byte 0 or 1), the int or the float's bits.
    std::uint32_t m_nNumber = 0;
    String m_text;
    bool m_bModified = false;
};
