// The application's text type: 32-bit wide characters with a length, a power-of-two capacity
// and a UTF-8 narrow copy built on demand.
#pragma once

#include <boost/format/format_fwd.hpp>

#include <cstdarg>
#include <string>

// Characters are the caller's 32-bit values: text decoded from UTF-8 holds one character per
// Unicode code point; text taken from UTF-16 keeps one character per code unit. Lengths,
// indices and counts are in characters; the narrow copy is sized in bytes.
//
// No lock: several threads may read one string only if none changes it and none asks for
// its narrow copy for the first time (that builds the copy inside a const operation).
class String
{
public:
    // Stands for the empty text: the wide text of a string without a buffer and the narrow
    // copy of an empty string.
    static const wchar_t s_nZero;

    // The longest text a string holds: a longer one would need a capacity of 2^31.
    static constexpr int kMaxLength = (1 << 30) - 2;

    String() = default;
    String(const wchar_t* text);
    String(const unsigned short* utf16);
    String(const char* text);
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    String& operator=(const wchar_t* text);
    String& operator=(const char* text);
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator+=(const String& other);
    String& operator+=(wchar_t c);

    // Storage. reserve and alloc answer false only when the length exceeds kMaxLength or
    // memory runs out; the string is then unchanged.
    void deAlloc();
    void deAllocCStr();
    bool reserve(int length, bool keep = true);
    bool alloc(int count, bool keep);
    int getAllocSizeFromMinLength(int minLength) const;
    bool allocCStr(int count);

    // The narrow copy in UTF-8, valid until the next change or deAllocCStr.
    operator const char*() const;

    int getLength() const { return m_nLength; }
    int getCapacity() const { return m_nCapacity; }
    bool isEmpty() const { return m_nLength <= 0; }
    // The characters followed by a zero; s_nZero's address when there is no buffer.
    const wchar_t* getBuffer() const { return m_pBuffer ? m_pBuffer : &s_nZero; }
    wchar_t operator[](int index) const { return getBuffer()[index]; }
    // count characters from start, clipped to the text.
    String mid(int start, int count) const;

    // printf-style formatting with "C" numbers; each replaces the whole text. formatV answers
    // false for a null format and for a text it could not format (the string is then empty).
    void format(const wchar_t* format, ...);
    void format(const char* format, ...);
    bool formatV(const wchar_t* format, va_list args);
    // The finished text of a "%1%"-style template; a template whose arguments do not match
    // gives the empty string.
    void format(const boost::basic_format<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t>>& fmt);

    // Search and comparison; with caseSensitive false both sides go through towupper.
    int find(const String& needle, int start = 0, bool caseSensitive = true) const;
    int findLast(const String& needle, int index = -1, bool caseSensitive = true) const;
    int match(const String& other, int index, bool caseSensitive = true) const;
    int matchReverse(const String& other, int skip, bool caseSensitive = true) const;
    bool isEqual(const String& other, bool caseSensitive = true) const;

    // Cutting, trimming and case.
    void trim();
    void trimLeft(int keep);
    void trimRight(int keep);
    void cutLeft(int count);
    void cutRight(int count);
    void fill(int count, wchar_t c);
    void toUpper();
    void toLower();
    // One character as toUpper and the case-insensitive comparisons map it.
    static wchar_t toUpperChar(wchar_t c);

    static int _cstrtoi(const wchar_t* text);
    static bool isWhiteSpace(wchar_t c) { return (c >= 9 && c <= 13) || (c >= 28 && c <= 32); }

    // Ordinal, case-sensitive: the first differing character decides by signed value, and a
    // prefix sorts before the longer string.
    friend bool operator<(const String& a, const String& b);
    friend bool operator==(const String& a, const String& b) { return a.isEqual(b); }
    friend bool operator==(const String& a, const wchar_t* b) { return a.isEqual(String(b)); }
    friend bool operator==(const String& a, const char* b) { return a.isEqual(String(b)); }
    friend String operator+(const String& a, const String& b);

private:
    void assign(const wchar_t* chars, int count);
    void setLength(int length);
    void dropCStr() const;
    bool ownsChars(const wchar_t* chars) const;

    wchar_t* m_pBuffer = nullptr;
    mutable char* m_pCStr = nullptr;
    int m_nLength = 0;
    int m_nCapacity = 0;
};

// Narrow-text helpers for the file, HTTP, menu and dialog code.
namespace QV::GP
{

// With caseSensitive: strcmp. Otherwise compares bytes as signed chars after upper-casing
// ASCII letters; the difference at the first mismatch, 0 when both end together.
int cstrcmpc(const char* a, const char* b, bool caseSensitive);
// Change ASCII letters in place; other bytes (parts of UTF-8 sequences) stay as they are.
void cstrlwr(char* text);
void cstrupr(char* text);

// 256-byte length-prefixed strings.
void setPascalString(unsigned char* dest, const char* text);
void setPascalString(unsigned char* dest, const std::string& text);
std::string makeString(const unsigned char* pascal);

} // namespace QV::GP
