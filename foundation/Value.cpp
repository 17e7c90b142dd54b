/*
 * Keeps a bool, int or float as 32 bits and a list as one text joined with ";", which the getters
 * split again through nextSeparator. The two list forms differ at the end: the int list has
 * separators between items only, the string list has one after each item, and each getter expects
 * the form of its own setter. Copies go through copyFrom, while moves take over every field as it
 * is.
 */
#include "foundation/Value.h"

#include <bit>
#include <climits>
#include <cwchar>

namespace
{

// The index of the next ";" at or after start, or the text length when there is none.
int nextSeparator(const String& text, int start)
{
    static const String s_separator(L";");
    // After the last item start is one past the length; the search is then skipped and the length
    // returned, which is below start and ends the loop in getIntArray.
    const int p = start < text.getLength() ? text.find(s_separator, start) : -1;
    return p < 0 ? text.getLength() : p;
}

// A list item: the number it starts with after trimming, 0 when it starts with none.
int parseItem(String item)
{
    item.trim();
    wchar_t* end = nullptr;
    const long n = std::wcstol(item.getBuffer(), &end, 10);
    // Where long is wider than int, "3000000000" becomes INT_MAX instead of wrapping.
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

} // namespace

Value::Value(const std::vector<int>& list) : m_nKind(kIntList)
{
    setIntArray(list);
}

Value::Value(const std::vector<String>& list) : m_nKind(kStringList)
{
    setStringArray(list);
}

Value::Value(const Value& other)
{
    copyFrom(other);
}

Value::Value(Value&& other) noexcept
    : m_nKind(other.m_nKind), m_nNumber(other.m_nNumber), m_text(std::move(other.m_text)),
      m_bModified(other.m_bModified)
{
}

Value& Value::operator=(const Value& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    m_nKind = other.m_nKind;
    m_nNumber = other.m_nNumber;
    m_text = std::move(other.m_text);
    m_bModified = other.m_bModified;
    return *this;
}

void Value::copyFrom(const Value& other)
{
    // Only the part the kind uses is copied; the other part is cleared so that no stale
    // number or text of an earlier kind survives.
    m_nKind = other.m_nKind;
    m_bModified = other.m_bModified;
    if (other.holdsText())
    {
        m_text = other.m_text;
        m_nNumber = 0;
    }
    else
    {
        m_nNumber = other.m_nNumber;
        m_text = String();
    }
}

float Value::getFloat() const
{
    return std::bit_cast<float>(m_nNumber);
}

// Like the other setters, leaves the modified flag alone; the caller sets it.
void Value::setBool(bool b)
{
    m_nKind = kBool;
    m_nNumber = b ? 1 : 0;
}

void Value::setInt(int i)
{
    m_nKind = kInt;
    m_nNumber = static_cast<std::uint32_t>(i);
}

void Value::setFloat(float f)
{
    m_nKind = kFloat;
    m_nNumber = std::bit_cast<std::uint32_t>(f);
}

void Value::setString(const String& text)
{
    m_nKind = kString;
    m_text = text;
}

void Value::setIntArray(const std::vector<int>& list)
{
    m_text = L"";
    String item;
    for (size_t i = 0; i < list.size(); ++i)
    {
        item.format(L"%d", list[i]);
        m_text += item;
        if (i + 1 < list.size())
            m_text += L';';
    }
}

void Value::getIntArray(std::vector<int>& list) const
{
    list.clear();
    int i = 0;
    // p equal to i is an empty item and still counts as 0, so "1;" gives 1 and 0, and an empty
    // text gives a single 0.
    for (int p = nextSeparator(m_text, 0); p >= i; p = nextSeparator(m_text, i))
    {
        list.push_back(parseItem(m_text.mid(i, p - i)));
        i = p + 1;
    }
}

void Value::setStringArray(const std::vector<String>& list)
{
    m_text = L"";
    for (const String& item : list)
    {
        m_text += item;
        m_text += L';';
    }
}

void Value::getStringArray(std::vector<String>& list) const
{
    list.clear();
    const int length = m_text.getLength();
    // Stops at the length, so the closing ";" adds no item: "a;;" gives "a" and an empty string,
    // and an empty text gives an empty list. An item that itself contains ";" comes back as
    // several.
    for (int i = 0; i < length;)
    {
        const int p = nextSeparator(m_text, i);
        String item = m_text.mid(i, p - i);
        item.trim();
        list.push_back(std::move(item));
        i = p + 1;
    }
}
