/*
 * Keeps a wide text in an owned buffer with its length and capacity, and builds a UTF-8 copy when
 * one is asked for. Most changes follow one order: reserve makes room, the characters are written,
 * then setLength records the length, writes the terminator and drops the stale narrow copy. assign
 * adds a detour for source characters that lie inside the string's own buffer. Formatting first
 * walks the format to bound the output, because vswprintf reports a buffer that is too small only
 * as a failure. The helpers at the end handle plain narrow and length-prefixed strings and share
 * no state with the class.
 */
#include "foundation/String.h"

#include "foundation/TextLocale.h"
#include "foundation/Utf8.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <new>

// Its first byte is zero as well, so the same address also serves as an empty narrow text.
const wchar_t String::s_nZero = 0;

namespace
{

wchar_t upper(wchar_t c)
{
    // ASCII first: most text compared is, and the locale lookup costs far more.
    if (c >= 0 && c < 0x80)
        return (c >= L'a' && c <= L'z') ? c - (L'a' - L'A') : c;
    return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), QV::GP::textLocale()));
}

bool sameChar(wchar_t a, wchar_t b, bool caseSensitive)
{
    return a == b || (!caseSensitive && upper(a) == upper(b));
}

// Switches the calling thread to the text locale for the lifetime of the object.
class TextLocaleScope
{
public:
    // uselocale affects only the calling thread and returns the locale it replaces, which the
    // destructor puts back on every way out of the scope.
    TextLocaleScope() : m_old(uselocale(QV::GP::textLocale())) {}
    ~TextLocaleScope() { uselocale(m_old); }
    TextLocaleScope(const TextLocaleScope&) = delete;
    TextLocaleScope& operator=(const TextLocaleScope&) = delete;

private:
    locale_t m_old;
};

// Reads decimal digits with an optional sign and leaves f at the first character after them;
// without digits the result is 0.
long long readNumber(const wchar_t*& f)
{
    while (*f == L' ' || *f == L'\t')
        ++f;
    bool negative = false;
    if (*f == L'+' || *f == L'-')
        negative = *f++ == L'-';
    long long n = 0;
    while (*f >= L'0' && *f <= L'9')
    {
        // Clamping at 2^31 keeps n * 10 within 64 bits however many digits follow: 99999999999
        // ends as 2147483648.
        n = std::min(n * 10 + (*f - L'0'), 1LL << 31);
        ++f;
    }
    return negative ? -n : n;
}

// Upper bound of the characters vswprintf writes for format and args (args is consumed:
// pass a copy). Conversions the bound cannot cover give no room, and vswprintf then fails.
long long estimateLength(const wchar_t* f, va_list args)
{
    // For example, "%-8ls|" with L"abc" gives max(8, 3) for the text and 1 for the bar, 9 in all.
    long long total = 0;
    while (*f)
    {
        if (*f != L'%')
        {
            ++total;
            ++f;
            continue;
        }
        ++f;
        if (*f == L'%')
        {
            ++total;
            ++f;
            continue;
        }
        long long width = 0;
        long long precision = 0;
        bool hasPrecision = false;
        for (bool flags = true; flags;)
        {
            switch (*f)
            {
            case L'#':
                total += 2;
                ++f;
                break;
            case L'*':
                // A star takes the width from the arguments; a negative one asks for left
                // alignment, so its magnitude is what counts.
                width = std::abs(static_cast<long long>(va_arg(args, int)));
                ++f;
                break;
            case L'-':
            case L'+':
            case L'0':
            case L' ':
            case L'\'':
            case L'I': // the C library's locale-digits flag, not a size prefix
                ++f;
                break;
            default:
                flags = false;
            }
        }
        if (width == 0)
            width = std::abs(readNumber(f));
        if (*f == L'.')
        {
            ++f;
            hasPrecision = true;
            if (*f == L'*')
            {
                precision = va_arg(args, int);
                ++f;
            }
            else
                precision = readNumber(f);
            // A negative precision counts as none given, so a string argument is then measured up
            // to its terminator.
            if (precision < 0)
            {
                precision = 0;
                hasPrecision = false;
            }
        }
        // Size prefixes. On LP64 "l" is 64-bit for integers and means wide for "c" and "s".
        bool is64 = false;
        bool isLong = false;
        bool isLongDouble = false;
        for (bool prefixes = true; prefixes;)
        {
            switch (*f)
            {
            case L'l':
                if (isLong)
                    is64 = true;
                isLong = true;
                ++f;
                break;
            case L'q':
            case L'j':
            case L'z':
            case L't':
                is64 = true;
                ++f;
                break;
            case L'L':
                isLongDouble = true;
                ++f;
                break;
            case L'h':
            case L'F':
            case L'N':
                ++f;
                break;
            default:
                prefixes = false;
            }
        }
        const wchar_t conversion = *f;
        // A format that ends inside a conversion stops here, before f could step past the
        // terminator.
        if (conversion == 0)
            break;
        ++f;
        switch (conversion)
        {
        case L'e':
        case L'E':
        case L'g':
        case L'G':
        case L'a':
        case L'A':
            // Exponent forms: sign, digits up to the precision, point and exponent.
            total += width + precision + 128;
            if (isLongDouble)
                va_arg(args, long double);
            else
                va_arg(args, double);
            break;
        case L'd':
        case L'i':
        case L'o':
        case L'u':
        case L'x':
        case L'X':
            total += std::max(width, precision + 32); // digits, sign and prefix
            // The argument must be taken with the size it was passed in, or the va_arg calls after
            // it read from the wrong place. Arguments of type char and short arrive promoted to
            // int.
            if (is64 || isLong)
                va_arg(args, long long);
            else
                va_arg(args, int);
            break;
        case L'f':
        case L'F':
        {
            // Fixed notation of a large double runs to 309 digits: measure it.
            const int w = static_cast<int>(width);
            // Six extra places cover the default precision when the format gives none. "%.3f" with
            // 2.5 is measured as "2.500000000", 11 characters, where the real output has 5.
            const int p = static_cast<int>(std::min(precision + 6, 1LL << 20));
            const int n = isLongDouble ? std::snprintf(nullptr, 0, "%*.*Lf", w, p, va_arg(args, long double))
                                       : std::snprintf(nullptr, 0, "%*.*f", w, p, va_arg(args, double));
            // snprintf answers a negative number on failure, which must not lower the total.
            total += std::max(n, 0);
            break;
        }
        case L'p':
            total += std::max(width, precision + 32); // digits, sign and prefix
            va_arg(args, void*);
            break;
        case L'n':
            va_arg(args, void*);
            break;
        case L'c':
        case L'C':
            total += std::max(width, 1LL);
            va_arg(args, wint_t);
            break;
        case L's':
        case L'S':
        {
            // A narrow text has at least as many bytes as characters; null prints "(null)".
            long long n = 6;
            // The precision also limits how far the text is read, so an argument without a
            // terminator is measured only within that limit.
            if (isLong || conversion == L'S')
            {
                if (const wchar_t* s = va_arg(args, const wchar_t*))
                    n = hasPrecision ? static_cast<long long>(wcsnlen(s, static_cast<size_t>(precision)))
                                     : static_cast<long long>(wcslen(s));
            }
            else if (const char* s = va_arg(args, const char*))
                n = hasPrecision ? static_cast<long long>(strnlen(s, static_cast<size_t>(precision)))
                                 : static_cast<long long>(strlen(s));
            total += std::max(width, n);
            break;
        }
        default:
            break;
        }
    }
    return total;
}

} // namespace

String::String(const wchar_t* text)
{
    *this = text;
}

// A surrogate pair stays two characters. A text longer than kMaxLength is cut there, unlike in the
// assignments, which refuse it.
String::String(const unsigned short* utf16)
{
    int count = 0;
    if (utf16)
        while (count < kMaxLength && utf16[count] != 0)
            ++count;
    if (!reserve(count, false))
        return;
    for (int i = 0; i < count; ++i)
        m_pBuffer[i] = static_cast<wchar_t>(utf16[i]);
    setLength(count);
}

String::String(const char* text)
{
    *this = text;
}

String::String(const String& other)
{
    // A source without a buffer gives a string without one. The narrow copy is not duplicated; the
    // new string builds its own when asked.
    if (other.m_pBuffer)
        assign(other.m_pBuffer, other.m_nLength);
}

String::String(String&& other) noexcept
    : m_pBuffer(other.m_pBuffer), m_pCStr(other.m_pCStr), m_nLength(other.m_nLength),
      m_nCapacity(other.m_nCapacity)
{
    // Both pointers must be cleared, or the two destructors would delete the same memory. The
    // source is left as a usable empty string.
    other.m_pBuffer = nullptr;
    other.m_pCStr = nullptr;
    other.m_nLength = 0;
    other.m_nCapacity = 0;
}

String::~String()
{
    deAlloc();
    deAllocCStr();
}

String& String::operator=(const wchar_t* text)
{
    // Null counts as empty text. A text that is too long leaves the string unchanged, and the
    // caller gets no sign of it.
    const size_t length = text ? wcslen(text) : 0;
    if (length > static_cast<size_t>(kMaxLength))
        return *this;
    assign(text, static_cast<int>(length));
    return *this;
}

String& String::operator=(const char* text)
{
    const size_t bytes = text ? strlen(text) : 0;
    // The limit applies to bytes, so a long UTF-8 text can be refused although its character count
    // would fit.
    if (bytes > static_cast<size_t>(kMaxLength))
        return *this;
    const int count = QV::GP::utf8CharCount(text, bytes);
    if (count >= 0)
    {
        // The narrow text may be our own narrow copy, which reserve does not touch.
        if (!reserve(count, false))
            return *this;
        // Decoding must come before setLength, which frees the narrow copy and with it, possibly,
        // the text being read.
        QV::GP::utf8Decode(text, bytes, m_pBuffer);
        setLength(count);
        return *this;
    }
    // Not UTF-8 (a legacy 8-bit text): each byte becomes the character of the same value,
    // which reads Latin-1 correctly and loses nothing.
    const int length = static_cast<int>(bytes);
    if (!reserve(length, false))
        return *this;
    for (int i = 0; i < length; ++i)
        m_pBuffer[i] = static_cast<unsigned char>(text[i]);
    setLength(length);
    return *this;
}

String& String::operator=(const String& other)
{
    if (this != &other)
        assign(other.getBuffer(), other.m_nLength);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other)
    {
        // Freeing first means the swaps hand the source an empty state instead of this string's
        // old text.
        deAlloc();
        deAllocCStr();
        std::swap(m_pBuffer, other.m_pBuffer);
        std::swap(m_pCStr, other.m_pCStr);
        std::swap(m_nLength, other.m_nLength);
        std::swap(m_nCapacity, other.m_nCapacity);
    }
    return *this;
}

String& String::operator+=(const String& other)
{
    const int count = other.m_nLength;
    if (count <= 0)
        return *this;
    const long long length = static_cast<long long>(m_nLength) + count;
    // An append that does not fit is refused whole, leaving the text as it was.
    if (length > kMaxLength || !reserve(static_cast<int>(length), true))
        return *this;
    // After reserve, other's characters are still at the front of its buffer even when
    // other is this string.
    std::memcpy(m_pBuffer + m_nLength, other.m_pBuffer, sizeof(wchar_t) * static_cast<size_t>(count));
    setLength(static_cast<int>(length));
    return *this;
}

String& String::operator+=(wchar_t c)
{
    if (m_nLength < kMaxLength && reserve(m_nLength + 1, true))
    {
        m_pBuffer[m_nLength] = c;
        setLength(m_nLength + 1);
    }
    return *this;
}

// Leaves m_pCStr alone; operator const char* tests the length first, so it does not return a
// leftover copy while the string is empty.
void String::deAlloc()
{
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
}

void String::deAllocCStr()
{
    delete[] m_pCStr;
    m_pCStr = nullptr;
}

// Gives the smallest power of two strictly above minLength, or 0 outside the range: 10 gives 16,
// and 16 gives 32.
int String::getAllocSizeFromMinLength(int minLength) const
{
    if (minLength <= 0 || minLength > (1 << 30) - 1)
        return 0;
    int highest = 0;
    while ((minLength >> (highest + 1)) != 0)
        ++highest;
    return 1 << (highest + 1);
}

// Makes room for length characters and a terminator. It leaves the narrow copy alone, and without
// keep a new buffer starts empty while m_nLength still holds the old value, so callers finish with
// setLength.
bool String::reserve(int length, bool keep)
{
    const long long need = static_cast<long long>(length) + 1;
    if (need <= 0)
    {
        deAlloc();
        return true;
    }
    if (need > kMaxLength + 1)
        return false;
    // Also gives memory back: with capacity 64, a length of 15 needs 16 places, exactly a quarter,
    // and stays, while 14 needs 15 and moves to a buffer of 16. An empty buffer has capacity 0 and
    // fails the first test, so nothing is divided by zero.
    if (need <= m_nCapacity && static_cast<float>(need) / static_cast<float>(m_nCapacity) >= 0.25f)
        return true;
    const int capacity = getAllocSizeFromMinLength(static_cast<int>(need));
    wchar_t* buffer = new (std::nothrow) wchar_t[static_cast<size_t>(capacity)];
    if (!buffer)
        return false;
    buffer[0] = 0;
    if (keep && m_pBuffer)
    {
        // One place stays free for the terminator the caller writes.
        const int kept = std::min(m_nLength, capacity - 1);
        std::memcpy(buffer, m_pBuffer, sizeof(wchar_t) * static_cast<size_t>(kept));
        buffer[kept] = 0;
        m_nLength = kept;
    }
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nCapacity = capacity;
    return true;
}

// Here count is the exact capacity, terminator included, not a text length as in reserve:
// alloc(10, true) on a text of 20 characters keeps 9.
bool String::alloc(int count, bool keep)
{
    if (count <= 0)
    {
        deAlloc();
        return true;
    }
    wchar_t* buffer = new (std::nothrow) wchar_t[static_cast<size_t>(count)];
    if (!buffer)
        return false;
    // The last place stays for the terminator, so the text stays zero-terminated; without
    // keep the text is empty, never longer than the new buffer.
    const int kept = (keep && m_pBuffer) ? std::min(m_nLength, count - 1) : 0;
    if (kept > 0)
        std::memcpy(buffer, m_pBuffer, sizeof(wchar_t) * static_cast<size_t>(kept));
    buffer[kept] = 0;
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nCapacity = count;
    m_nLength = kept;
    dropCStr();
    return true;
}

// Reserves count bytes and a terminator but does not fill them. While the string has characters,
// operator const char* returns this block as it stands, so the caller must write it first.
bool String::allocCStr(int count)
{
    deAllocCStr();
    if (count < 0)
        return false;
    m_pCStr = new (std::nothrow) char[static_cast<size_t>(count) + 1];
    return m_pCStr != nullptr;
}

String::operator const char*() const
{
    if (m_nLength <= 0)
        return reinterpret_cast<const char*>(&s_nZero);
    if (m_pCStr)
        return m_pCStr;
    const size_t bytes = QV::GP::utf8EncodedSize(m_pBuffer, m_nLength);
    char* copy = new (std::nothrow) char[bytes + 1];
    // Running out of memory reads as an empty text. Nothing is stored in m_pCStr, so the next call
    // tries again.
    if (!copy)
        return reinterpret_cast<const char*>(&s_nZero);
    QV::GP::utf8Encode(m_pBuffer, m_nLength, copy);
    copy[bytes] = 0;
    m_pCStr = copy;
    return m_pCStr;
}

// A negative start moves to 0 without shortening count. On "hello", mid(3, 10) gives "lo" and
// mid(-2, 3) gives "hel"; a start past the end gives an empty string.
String String::mid(int start, int count) const
{
    String result;
    start = std::max(start, 0);
    count = std::min(count, m_nLength - start);
    if (count > 0)
        result.assign(m_pBuffer + start, count);
    else
        result.assign(&s_nZero, 0);
    return result;
}

void String::format(const wchar_t* format, ...)
{
    if (!format || !*format)
    {
        assign(&s_nZero, 0);
        return;
    }
    va_list args;
    va_start(args, format);
    // The result is dropped, so a failed format shows only as an empty string.
    formatV(format, args);
    va_end(args);
}

void String::format(const char* format, ...)
{
    if (!format || !*format)
    {
        assign(&s_nZero, 0);
        return;
    }
    // Only the format is widened. A plain %s still takes a narrow argument, as it does in the wide
    // printf functions.
    const String wide(format);
    va_list args;
    va_start(args, format);
    formatV(wide.getBuffer(), args);
    va_end(args);
}

bool String::formatV(const wchar_t* format, va_list args)
{
    if (!format)
        return false;
    String ownFormat;
    // The reserve below may free the buffer, so a format taken from this string is copied first.
    if (ownsChars(format))
    {
        ownFormat = format;
        format = ownFormat.getBuffer();
    }
    TextLocaleScope locale;
    // estimateLength uses up the list it gets, and vswprintf needs the arguments from the start
    // again.
    va_list estimateArgs;
    va_copy(estimateArgs, args);
    const long long estimate = estimateLength(format, estimateArgs);
    va_end(estimateArgs);
    if (estimate > kMaxLength || !reserve(static_cast<int>(estimate), false))
    {
        assign(&s_nZero, 0);
        return false;
    }
    // The size given includes the terminator. Output that does not fit gives a negative result,
    // not a shortened text.
    const int written = vswprintf(m_pBuffer, static_cast<size_t>(m_nCapacity), format, args);
    if (written < 0)
    {
        // A conversion the estimate does not cover, or a narrow text that is not UTF-8.
        assign(&s_nZero, 0);
        return false;
    }
    m_nLength = written; // the characters reserve keeps when it shrinks the buffer
    reserve(written, true);
    setLength(written);
    return true;
}

void String::format(
    const boost::basic_format<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t>>& fmt)
{
    std::wstring text;
    try
    {
        text = fmt.str();
    }
    catch (const boost::io::format_error&)
    {
        // Too few arguments fed to a template, e.g. a translated text with a stray "%2%".
    }
    // The limit is checked before the size is narrowed to int.
    if (text.size() > static_cast<size_t>(kMaxLength))
        text.clear();
    assign(text.data(), static_cast<int>(text.size()));
}

// An empty needle is not found, and neither is anything from a start outside the text. The last
// position tried leaves room for the whole needle, so i + k stays inside the buffer.
int String::find(const String& needle, int start, bool caseSensitive) const
{
    const int count = needle.m_nLength;
    if (start < 0 || start >= m_nLength || !needle.m_pBuffer || count <= 0)
        return -1;
    for (int i = start; i <= m_nLength - count; ++i)
    {
        int k = 0;
        while (k < count && sameChar(m_pBuffer[i + k], needle.m_pBuffer[k], caseSensitive))
            ++k;
        if (k == count)
            return i;
    }
    return -1;
}

// index is where a match may end, not where it begins, and a negative one means the last
// character. In "abcabc", looking for "bc" from index 4 skips the second "bc", which ends at 5,
// and returns 1.
int String::findLast(const String& needle, int index, bool caseSensitive) const
{
    const int count = needle.m_nLength;
    if (m_nLength <= 0 || count <= 0)
        return -1;
    if (index < 0)
        index = m_nLength - 1;
    if (index >= m_nLength)
        return -1;
    // end is the index of the candidate's last character.
    for (int end = index; end - count + 1 >= 0; --end)
    {
        int k = 0;
        while (k < count && sameChar(m_pBuffer[end - k], needle.m_pBuffer[count - 1 - k], caseSensitive))
            ++k;
        if (k == count)
            return end - count + 1;
    }
    return -1;
}

// Counts equal characters from the same index in both strings: "abcd" and "abxd" from 1 give 1. An
// index past either end gives 0.
int String::match(const String& other, int index, bool caseSensitive) const
{
    if (index < 0)
        return 0;
    int k = 0;
    while (index + k < m_nLength && index + k < other.m_nLength &&
           sameChar(m_pBuffer[index + k], other.m_pBuffer[index + k], caseSensitive))
        ++k;
    return k;
}

// Counts equal characters backwards from both ends after leaving out skip on each side, so the
// lengths may differ: "data.txt" and "notes.txt" with skip 0 give 4.
int String::matchReverse(const String& other, int skip, bool caseSensitive) const
{
    if (skip < 0)
        return 0;
    int k = 0;
    while (m_nLength - 1 - skip - k >= 0 && other.m_nLength - 1 - skip - k >= 0 &&
           sameChar(m_pBuffer[m_nLength - 1 - skip - k], other.m_pBuffer[other.m_nLength - 1 - skip - k],
                    caseSensitive))
        ++k;
    return k;
}

// Lengths can be compared first even without case, because upper maps one character to exactly
// one.
bool String::isEqual(const String& other, bool caseSensitive) const
{
    if (m_nLength != other.m_nLength)
        return false;
    for (int i = 0; i < m_nLength; ++i)
        if (!sameChar(m_pBuffer[i], other.m_pBuffer[i], caseSensitive))
            return false;
    return true;
}

void String::trim()
{
    int lead = 0;
    while (lead < m_nLength && isWhiteSpace(m_pBuffer[lead]))
        ++lead;
    // True for an empty text as well as one that is all white space; the empty one is left without
    // allocating.
    if (lead == m_nLength)
    {
        if (m_nLength > 0)
            assign(&s_nZero, 0);
        return;
    }
    if (lead > 0)
        cutLeft(lead);
    int trail = 0;
    while (trail < m_nLength && isWhiteSpace(m_pBuffer[m_nLength - 1 - trail]))
        ++trail;
    if (trail > 0)
        cutRight(trail);
}

// keep is the number of characters that stay at the left, not the number removed: trimLeft(2)
// turns "hello" into "he".
void String::trimLeft(int keep)
{
    if (keep < 0 || keep >= m_nLength)
        return;
    // The result can be ignored: if a smaller buffer cannot be had, the old one stays and is large
    // enough for setLength.
    reserve(keep, true);
    setLength(keep);
}

// Keeps the last keep characters: trimRight(2) turns "hello" into "lo".
void String::trimRight(int keep)
{
    if (keep < 0 || keep >= m_nLength)
        return;
    // The source and target ranges may overlap, which memmove allows and memcpy does not.
    std::memmove(m_pBuffer, m_pBuffer + m_nLength - keep, sizeof(wchar_t) * static_cast<size_t>(keep));
    // The length is set before reserve so that a smaller buffer receives only the characters just
    // moved to the front.
    m_nLength = keep;
    reserve(keep, true);
    setLength(keep);
}

// Turns a count to remove into a count to keep: cutLeft(2) on "hello" calls trimRight(3) and
// leaves "llo". A count past the length empties the text.
void String::cutLeft(int count)
{
    if (m_nLength <= 0 || count < 1)
        return;
    trimRight(std::max(m_nLength - count, 0));
}

void String::cutRight(int count)
{
    if (m_nLength <= 0 || count < 0)
        return;
    trimLeft(std::max(m_nLength - count, 0));
}

// Replaces the whole text; a count out of range changes nothing.
void String::fill(int count, wchar_t c)
{
    if (count < 0 || count > kMaxLength || !reserve(count, false))
        return;
    std::fill(m_pBuffer, m_pBuffer + count, c);
    setLength(count);
}

wchar_t String::toUpperChar(wchar_t c)
{
    return upper(c);
}

void String::toUpper()
{
    bool changed = false;
    for (int i = 0; i < m_nLength; ++i)
    {
        const wchar_t c = upper(m_pBuffer[i]);
        changed |= c != m_pBuffer[i];
        m_pBuffer[i] = c;
    }
    // The length is the same, so setLength is not needed, but a narrow copy of the old letters
    // must go. Without a change, pointers to it stay valid.
    if (changed)
        dropCStr();
}

void String::toLower()
{
    bool changed = false;
    for (int i = 0; i < m_nLength; ++i)
    {
        const wchar_t c =
            static_cast<wchar_t>(towlower_l(static_cast<wint_t>(m_pBuffer[i]), QV::GP::textLocale()));
        changed |= c != m_pBuffer[i];
        m_pBuffer[i] = c;
    }
    if (changed)
        dropCStr();
}

// Stops at the first character that is not a digit: "-42abc" gives -42, and a text without digits
// gives 0.
int String::_cstrtoi(const wchar_t* text)
{
    if (!text)
        return 0;
    const locale_t locale = QV::GP::textLocale();
    while (iswspace_l(static_cast<wint_t>(*text), locale))
        ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-')
        negative = *text++ == L'-';
    // Wraps around on overflow, as 32-bit arithmetic does.
    unsigned value = 0;
    // Unsigned arithmetic makes the wrap-around well defined: "4294967297" gives 1.
    while (*text >= L'0' && *text <= L'9')
        value = value * 10 + static_cast<unsigned>(*text++ - L'0');
    return static_cast<int>(negative ? 0u - value : value);
}

bool operator<(const String& a, const String& b)
{
    const int common = std::min(a.m_nLength, b.m_nLength);
    for (int i = 0; i < common; ++i)
        if (a.m_pBuffer[i] != b.m_pBuffer[i])
            return a.m_pBuffer[i] < b.m_pBuffer[i];
    return a.m_nLength < b.m_nLength;
}

// If += refuses the joined length, the result holds a alone.
String operator+(const String& a, const String& b)
{
    String result(a);
    result += b;
    return result;
}

// Replaces the text with count characters, which chars must supply; a terminator is not needed.
// When reserve fails, the old text stays.
void String::assign(const wchar_t* chars, int count)
{
    if (ownsChars(chars))
    {
        // Our own characters: copy them before reserve moves the buffer.
        String copy;
        // The temporary has no buffer yet, so this inner call takes the plain path and does not
        // recurse again.
        copy.assign(chars, count);
        *this = std::move(copy);
        return;
    }
    if (!reserve(count, false))
        return;
    if (count > 0)
        std::memmove(m_pBuffer, chars, sizeof(wchar_t) * static_cast<size_t>(count));
    setLength(count);
}

// Needs a buffer with more than length places, which the callers get from reserve; there is no
// check here.
void String::setLength(int length)
{
    m_nLength = length;
    m_pBuffer[length] = 0;
    dropCStr();
}

// Tests against the whole capacity, not just the text, since replacing the buffer frees all of it.
// The std::less forms give a defined order for unrelated pointers; null is never inside.
bool String::ownsChars(const wchar_t* chars) const
{
    return m_pBuffer && std::less_equal<const wchar_t*>()(m_pBuffer, chars) &&
           std::less<const wchar_t*>()(chars, m_pBuffer + m_nCapacity);
}

// Can be const because m_pCStr is mutable. Pointers handed out by operator const char* end here.
void String::dropCStr() const
{
    delete[] m_pCStr;
    m_pCStr = nullptr;
}

namespace QV::GP
{

int cstrcmpc(const char* a, const char* b, bool caseSensitive)
{
    if (caseSensitive)
        return std::strcmp(a, b);
    for (;; ++a, ++b)
    {
        // Bytes from 0x80 up become negative and sort before ASCII, whereas strcmp above compares
        // them as unsigned.
        int ca = static_cast<signed char>(*a);
        int cb = static_cast<signed char>(*b);
        if (ca >= 'a' && ca <= 'z')
            ca -= 'a' - 'A';
        if (cb >= 'a' && cb <= 'z')
            cb -= 'a' - 'A';
        if (ca != cb)
            return ca - cb;
        // The bytes are equal at this point, so a zero means both texts ended together.
        if (ca == 0)
            return 0;
    }
}

void cstrlwr(char* text)
{
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z')
            *text = static_cast<char>(*text + ('a' - 'A'));
}

void cstrupr(char* text)
{
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z')
            *text = static_cast<char>(*text - ('a' - 'A'));
}

void setPascalString(unsigned char* dest, const char* text)
{
    const size_t length = strnlen(text, 255);
    dest[0] = static_cast<unsigned char>(length < 255 ? length : 254);
    // strncpy fills the rest with zeros, so all 256 bytes of dest are written even for a short
    // text.
    std::strncpy(reinterpret_cast<char*>(dest + 1), text, 255);
}

// Writes only the length byte and the characters, at most 255 of them; the rest of dest keeps its
// old content.
void setPascalString(unsigned char* dest, const std::string& text)
{
    const size_t length = std::min<size_t>(text.size(), 255);
    dest[0] = static_cast<unsigned char>(length);
    std::memcpy(dest + 1, text.data(), length);
}

// The length byte alone decides the size, so zeros inside the text are kept. Null gives an empty
// string.
std::string makeString(const unsigned char* pascal)
{
    if (!pascal || pascal[0] == 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

} // namespace QV::GP
