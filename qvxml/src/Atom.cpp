/*
 * Keeps a value as one owned, null-terminated text and converts on each typed access: setters
 * format into a new array, getters parse the text again. No array at all means unset, which the
 * number getters read as zero and getString as an empty string. Numbers go through the charconv
 * functions or std::to_string, so the locale does not change the decimal point.
 */
#include "qvxml/src/Atom.h"

#include "qvxml/src/Document.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace QV::XML
{

namespace
{

// The parsing getters accept leading white space and a leading plus sign, like the C library's
// number readers, so that the padded float and double forms read back.
std::string_view numberText(const char* text)
{
    if (!text)
        return {};
    std::string_view view(text);
    const size_t start = view.find_first_not_of(" \t\n\r\f\v");
    if (start == std::string_view::npos)
        return {};
    view.remove_prefix(start);
    // from_chars takes a minus sign but rejects a plus.
    if (!view.empty() && view.front() == '+')
        view.remove_prefix(1);
    return view;
}

// Reads the number at the start of the text, so "12abc" gives 12, and text without one gives 0.
// For int32_t "3000000000" becomes 2147483647; for unsigned types a minus sign starts no number,
// so "-5" gives 0.
template <typename T> T parseInteger(const char* text)
{
    const std::string_view view = numberText(text);
    T value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error == std::errc::result_out_of_range)
    {
        // Saturate rather than wrap: a huge number in a file stays huge.
        const bool negative = !view.empty() && view.front() == '-';
        return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
    return error == std::errc() ? value : T(0);
}

double parseDouble(const char* text)
{
    const std::string_view view = numberText(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc() ? value : 0.0;
}

// printf "%<width>f" without the locale's decimal separator, into a buffer of
// Atom::sc_nNumberText bytes.
size_t fixedSix(double value, size_t width, char* buffer)
{
    // One byte stays free for the terminator. 1.5 becomes "1.500000", eight characters, so width 9
    // puts one blank in front and width 15 puts seven.
    const auto [end, error] =
        std::to_chars(buffer, buffer + Atom::sc_nNumberText - 1, value, std::chars_format::fixed, 6);
    size_t length = error == std::errc() ? static_cast<size_t>(end - buffer) : 0;
    if (length < width)
    {
        // The shifted text can overlap its old place, which memcpy does not allow.
        std::memmove(buffer + (width - length), buffer, length);
        std::memset(buffer, ' ', width - length);
        length = width;
    }
    buffer[length] = '\0';
    return length;
}

} // namespace

Atom::Atom(const Atom& other)
{
    // An unset source leaves the copy unset too, rather than holding an empty text.
    if (other.m_pText)
        set(other.m_pText.get());
}

Atom& Atom::operator=(const Atom& other)
{
    if (this != &other)
    {
        if (other.m_pText)
            set(other.m_pText.get());
        else
            m_pText.reset();
    }
    return *this;
}

void Atom::set(const char* text)
{
    if (!text)
        text = "";
    const size_t length = std::strlen(text);
    // The copy is complete before the old array is freed, so `text` may point into this atom's own
    // text.
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length + 1);
    m_pText = std::move(copy);
}

void Atom::setString(const std::string& text)
{
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    m_pText = std::move(copy);
}

std::string Atom::getString() const
{
    return m_pText ? std::string(m_pText.get()) : std::string();
}

size_t Atom::formatInt(int32_t value, char* buffer)
{
    const auto [end, error] = std::to_chars(buffer, buffer + sc_nNumberText - 1, value);
    *end = '\0';
    return static_cast<size_t>(end - buffer);
}

size_t Atom::formatFloat(float value, char* buffer)
{
    // Six decimals are kept: 0.0000001 is stored as 0.000000 and reads back as 0.
    return fixedSix(value, 9, buffer);
}

size_t Atom::formatDouble(double value, char* buffer)
{
    return fixedSix(value, 15, buffer);
}

void Atom::setInt(int32_t value)
{
    char text[sc_nNumberText];
    formatInt(value, text);
    set(text);
}

int32_t Atom::getInt() const
{
    return parseInteger<int32_t>(m_pText.get());
}

void Atom::setUnsigned(uint32_t value)
{
    setString(std::to_string(value));
}

uint32_t Atom::getUnsigned() const
{
    // An unset atom passes null here, which numberText turns into an empty view and so into 0.
    return parseInteger<uint32_t>(m_pText.get());
}

void Atom::setFloat(float value)
{
    char text[sc_nNumberText];
    formatFloat(value, text);
    set(text);
}

float Atom::getFloat() const
{
    return static_cast<float>(parseDouble(m_pText.get()));
}

void Atom::setDouble(double value)
{
    char text[sc_nNumberText];
    formatDouble(value, text);
    set(text);
}

double Atom::getDouble() const
{
    return parseDouble(m_pText.get());
}

void Atom::setBinary(const unsigned char* bytes, int count)
{
    // As base64 the bytes hold no zero that would end the stored text early.
    setString(Document::binaryToBase64(bytes, count));
}

bool Atom::getBinary(unsigned char* buffer, int size) const
{
    return Document::base64ToBinary(getString(), buffer, size);
}

} // namespace QV::XML
