/*
 * Converts text between UTF-8 bytes and 32-bit characters in two passes each way: utf8CharCount or
 * utf8EncodedSize measures, then utf8Decode or utf8Encode writes into a buffer the caller has
 * sized from that result. Both decoding passes step with decodeOne and both encoding passes with
 * codePointAt, so the measure and the writes agree as long as the input doesn't change in between.
 * The writing passes take no buffer size and can't detect a short one. Nothing is kept between
 * calls.
 */
#include "foundation/Utf8.h"

#include <cstdint>

namespace QV::GP
{
namespace
{

// Length of the well-formed sequence at p (at most avail bytes) and its code point; 0 when
// the bytes there are not well-formed.
int decodeOne(const unsigned char* p, std::size_t avail, std::uint32_t& cp)
{
    // Read before avail is looked at, so the caller must have at least one byte left.
    const unsigned char b0 = p[0];
    if (b0 < 0x80)
    {
        cp = b0;
        return 1;
    }
    int len;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte sequences start at 0xC2;
    // they end in the last else together with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF)
    {
        len = 2;
        cp = b0 & 0x1F;
    }
    else if (b0 >= 0xE0 && b0 <= 0xEF)
    {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // overlong below U+0800
        else if (b0 == 0xED)
            hi = 0x9F; // surrogates U+D800..U+DFFF
    }
    else if (b0 >= 0xF0 && b0 <= 0xF4)
    {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90; // overlong below U+10000
        else if (b0 == 0xF4)
            hi = 0x8F; // above U+10FFFF
    }
    else
        return 0;
    // Must come before the loop, which reads up to p[len - 1].
    if (avail < static_cast<std::size_t>(len))
        return 0;
    for (int i = 1; i < len; ++i)
    {
        const unsigned char b = p[i];
        if (b < lo || b > hi)
            return 0;
        // The narrowed range holds for the second byte only. E2 82 AC builds up as 0x2, 0x82,
        // 0x20AC.
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
}

bool isHighSurrogate(std::uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(std::uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The code point at chars[i] and how many characters it takes (2 for a surrogate pair);
// cp is 0xFFFFFFFF for a character without a UTF-8 form.
int codePointAt(const wchar_t* chars, int count, int i, std::uint32_t& cp)
{
    const std::uint32_t c = static_cast<std::uint32_t>(chars[i]);
    if (isHighSurrogate(c) && i + 1 < count && isLowSurrogate(static_cast<std::uint32_t>(chars[i + 1])))
    {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(chars[i + 1]) - 0xDC00);
        return 2;
    }
    // A negative character has become a large unsigned value by now, so the upper limit catches it
    // too.
    cp = (isHighSurrogate(c) || isLowSurrogate(c) || c > 0x10FFFF) ? 0xFFFFFFFFu : c;
    return 1;
}

int encodedLength(std::uint32_t cp)
{
    // These limits must match the branches of utf8Encode, or it writes more or less than was
    // measured. The 0xFFFFFFFF marker counts as the single "?".
    if (cp < 0x80 || cp == 0xFFFFFFFFu)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp < 0x10000)
        return 3;
    return 4;
}

} // namespace

int utf8CharCount(const char* bytes, std::size_t n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    long long count = 0;
    while (i < n)
    {
        std::uint32_t cp;
        const int len = decodeOne(p + i, n - i, cp);
        if (len == 0)
            return -1;
        i += static_cast<std::size_t>(len);
        ++count;
    }
    // More characters than an int can hold are refused like malformed input; empty input gives 0.
    return count > 0x7FFFFFFF ? -1 : static_cast<int>(count);
}

void utf8Decode(const char* bytes, std::size_t n, wchar_t* out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < n)
    {
        std::uint32_t cp = 0;
        const int len = decodeOne(p + i, n - i, cp);
        if (len == 0)
            return; // not reached for accepted input
        *out++ = static_cast<wchar_t>(cp);
        i += static_cast<std::size_t>(len);
    }
}

std::size_t utf8EncodedSize(const wchar_t* chars, int count)
{
    std::size_t size = 0;
    for (int i = 0; i < count;)
    {
        std::uint32_t cp;
        i += codePointAt(chars, count, i, cp);
        size += static_cast<std::size_t>(encodedLength(cp));
    }
    return size;
}

void utf8Encode(const wchar_t* chars, int count, char* out)
{
    for (int i = 0; i < count;)
    {
        std::uint32_t cp;
        i += codePointAt(chars, count, i, cp);
        if (cp == 0xFFFFFFFFu)
            *out++ = '?';
        else if (cp < 0x80)
            *out++ = static_cast<char>(cp);
        else if (cp < 0x800)
        {
            *out++ = static_cast<char>(0xC0 | (cp >> 6));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            *out++ = static_cast<char>(0xE0 | (cp >> 12));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
        else
        {
            *out++ = static_cast<char>(0xF0 | (cp >> 18));
            *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

} // namespace QV::GP
