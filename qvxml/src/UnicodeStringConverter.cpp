/*
 * Converts text between UTF-8, UTF-16 and wide characters one code point at a time. A decoder
 * reads a code point and moves the position on, an encoder appends it in the target form, and the
 * public loops join the two. The decoders turn malformed input into U+FFFD, while the one strict
 * conversion goes through the XML library's transcoder. Functions that return raw pointers
 * allocate a new terminated array, and no state is kept between calls.
 */
#include "qvxml/src/UnicodeStringConverter.h"

#include <xercesc/util/TransService.hpp>

#include <cstring>

namespace QV::XML
{

namespace
{

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte)
{
    // Only the top two bits mark a continuation byte: 0xAC passes, 0x41 does not.
    return (byte & 0xC0) == 0x80;
}

// Decodes one UTF-8 sequence at text[pos]; advances pos past it, or by one byte when it is malformed.
char32_t decodeUTF8(std::string_view text, size_t& pos)
{
    // The caller must keep pos below text.size(), as this byte is read unchecked.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
    {
        ++pos;
        return lead;
    }
    size_t count = 0;
    char32_t value = 0;
    // The smallest value that needs this length; anything lower is an overlong form. C0 80 decodes
    // to 0, below 0x80, and is refused at the end.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        count = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        count = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        count = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        ++pos;
        return kReplacement;
    }
    // pos + count is the index of the last byte needed. With E2 82 at the end of the text, pos + 2
    // equals the size, so nothing past the end is read.
    if (pos + count >= text.size())
    {
        ++pos;
        return kReplacement;
    }
    for (size_t i = 1; i <= count; ++i)
    {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!isContinuation(byte))
        {
            // Only the lead is skipped, so the byte that broke the sequence is decoded again: E2
            // 41 gives U+FFFD and then 'A'.
            ++pos;
            return kReplacement;
        }
        // Each step makes room for six more bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    {
        ++pos;
        return kReplacement;
    }
    pos += count + 1;
    return value;
}

void appendUTF16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000)
    {
        // Leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, giving D83D and DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
    else
    {
        out.push_back(static_cast<char16_t>(c));
    }
}

// Reads one code point at text[pos], joining a surrogate pair; a lone surrogate gives U+FFFD.
char32_t decodeUTF16(std::u16string_view text, size_t& pos)
{
    const char16_t unit = text[pos++];
    // The bound on pos is tested before text[pos] is read, so a high surrogate at the end of the
    // text falls through to the replacement.
    if (unit >= 0xD800 && unit <= 0xDBFF && pos < text.size() && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF)
    {
        const char16_t low = text[pos++];
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
    }
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return kReplacement;
    return unit;
}

// Checks nothing itself: callers must pass a code point up to U+10FFFF that is not a surrogate.
void appendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out.push_back(static_cast<char>(c));
    }
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

XMLCh* copyOut(const std::u16string& text)
{
    auto* result = new XMLCh[text.size() + 1];
    // Relies on XMLCh having the size of char16_t.
    std::memcpy(result, text.data(), text.size() * sizeof(XMLCh));
    result[text.size()] = 0;
    return result;
}

} // namespace

std::u16string UnicodeStringConverter::narrowToUTF16(std::string_view text)
{
    std::u16string out;
    // Enough for the whole text, since no UTF-8 sequence gives more UTF-16 units than it has
    // bytes.
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size())
        appendUTF16(out, decodeUTF8(text, pos));
    return out;
}

std::string UnicodeStringConverter::utf16ToNarrow(std::u16string_view text)
{
    std::string out;
    // Only a first estimate, as one unit can take three bytes.
    out.reserve(text.size());
    utf16ToUTF8(text, out);
    return out;
}

void UnicodeStringConverter::cleanUTF8(std::string_view text, std::string& out)
{
    // Emptied before text is read, so text must not be a view into out.
    out.clear();
    size_t pos = 0;
    while (pos < text.size())
    {
        // Runs of ASCII go as they stand; the rest is decoded and encoded again, so that a
        // malformed sequence gives the U+FFFD it gives in UTF-16.
        size_t run = pos;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80)
            ++run;
        out.append(text.data() + pos, run - pos);
        pos = run;
        if (pos < text.size())
            appendUTF8(out, decodeUTF8(text, pos));
    }
}

void UnicodeStringConverter::utf16ToUTF8(std::u16string_view text, std::string& out)
{
    out.clear();
    size_t pos = 0;
    while (pos < text.size())
        appendUTF8(out, decodeUTF16(text, pos));
}

void UnicodeStringConverter::wideToUTF8(const wchar_t* text, std::string& out)
{
    out.clear();
    if (!text)
        return;
    for (; *text; ++text)
    {
        const auto c = static_cast<char32_t>(*text);
        if (c < 0x80)
        {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // In bounds because *text is not the terminator; after the last character this reads the
        // terminator, which is no low surrogate.
        const auto next = static_cast<char32_t>(text[1]);
        if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF)
        {
            appendUTF8(out, 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
            ++text;
        }
        else
            appendUTF8(out, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? kReplacement : c);
    }
}

char* UnicodeStringConverter::fromUTF16ToChar(const XMLCh* text)
{
    if (!text)
        return nullptr;
    const std::string narrow = utf16ToNarrow(text);
    auto* result = new char[narrow.size() + 1];
    std::memcpy(result, narrow.c_str(), narrow.size() + 1);
    return result;
}

XMLCh* UnicodeStringConverter::fromCharToUTF16(const char* text)
{
    if (!text)
        return nullptr;
    return copyOut(narrowToUTF16(text));
}

XMLCh* UnicodeStringConverter::fromUTF8ToUTF16(const char* text)
{
    if (!text)
        return nullptr;
    // The XML library's own UTF-8 transcoder, so that malformed input raises its exception.
    xercesc::TranscodeFromStr transcoded(reinterpret_cast<const XMLByte*>(text), std::strlen(text), "UTF-8");
    // The transcoder's buffer goes with the object, so the caller gets a separate array.
    return copyOut(std::u16string(transcoded.str(), transcoded.length()));
}

void UnicodeStringConverter::fromWCharToString16(const wchar_t* text, std::u16string& result)
{
    result.clear();
    if (!text)
        return;
    for (; *text; ++text)
    {
        const auto c = static_cast<char32_t>(*text);
        // Surrogate values pass through unchanged, so a pair held as two wide units stays a pair.
        appendUTF16(result, c > 0x10FFFF ? kReplacement : c);
    }
}

void UnicodeStringConverter::fromChar16ToWString(const XMLCh* text, std::wstring& result)
{
    result.clear();
    if (!text)
        return;
    // The view's length gives decodeUTF16 the bound it needs when it looks for a low surrogate.
    const std::u16string_view view(text);
    size_t pos = 0;
    while (pos < view.size())
        result.push_back(static_cast<wchar_t>(decodeUTF16(view, pos)));
}

} // namespace QV::XML
