// Text conversions between the system's narrow encoding (UTF-8), UTF-16 and 32-bit wide characters.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <string>
#include <string_view>

namespace QV::XML
{

class UnicodeStringConverter
{
public:
    // New arrays owned by the caller (array delete); null in, null out.
    static char* fromUTF16ToChar(const XMLCh* text);
    static XMLCh* fromCharToUTF16(const char* text);
    // Strict: malformed UTF-8 throws the XML library's TranscodingException to the caller.
    static XMLCh* fromUTF8ToUTF16(const char* text);

    // Characters beyond the Basic Multilingual Plane become surrogate pairs and are joined
    // again on the way back, so wide text survives the round trip.
    static void fromWCharToString16(const wchar_t* text, std::u16string& result);
    static void fromChar16ToWString(const XMLCh* text, std::wstring& result);

    // Lenient forms used throughout the wrapper: a malformed UTF-8 sequence or a lone
    // surrogate becomes U+FFFD instead of failing, because names and values come from
    // tags and file names that nobody validated.
    static std::u16string narrowToUTF16(std::string_view text);
    static std::string utf16ToNarrow(std::u16string_view text);

    // The same lenient conversions into UTF-8, into a string the caller keeps (out is replaced):
    // the text narrowToUTF16 and utf16ToNarrow would give for it, without the UTF-16 between.
    // Wide characters above U+10FFFF and lone surrogates become U+FFFD; a high surrogate followed
    // by a low one is one character.
    static void cleanUTF8(std::string_view text, std::string& out);
    static void utf16ToUTF8(std::u16string_view text, std::string& out);
    static void wideToUTF8(const wchar_t* text, std::string& out);
};

} // namespace QV::XML
