// UTF-8, the system text encoding, to and from the 32-bit characters of String.
#pragma once

#include <cstddef>

namespace QV::GP
{

// Number of characters in n bytes of UTF-8, or -1 when the bytes are not well-formed UTF-8
// (stray continuation bytes, truncated or overlong sequences, encoded surrogates, values
// above U+10FFFF). Never reads beyond the n bytes.
int utf8CharCount(const char* bytes, std::size_t n);

// Decodes n bytes that utf8CharCount accepted into out, one character per code point.
void utf8Decode(const char* bytes, std::size_t n, wchar_t* out);

// Bytes needed for count characters. A high surrogate followed by a low one (text that
// arrived as UTF-16) is one code point; any other surrogate, a negative value or one above
// U+10FFFF has no UTF-8 form and takes the one byte "?".
std::size_t utf8EncodedSize(const wchar_t* chars, int count);

// Writes exactly utf8EncodedSize(chars, count) bytes to out, without a terminator.
void utf8Encode(const wchar_t* chars, int count, char* out);

} // namespace QV::GP
