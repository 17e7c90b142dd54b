/*
 * Reads and writes 32-bit decimal attributes of an XML node; a read trims blanks and then insists
 * on parsing the whole text.
 */
#include "mapping/XMLAttributes.h"

#include "qvxml/src/Atom.h"
#include "qvxml/src/Node.h"

#include <charconv>
#include <cstring>

namespace mapping
{

Attribute readIntAttribute(const QV::XML::Node& node, const char* name, int32_t& value)
{
    QV::XML::Atom atom;
    if (!node.getAttribute(name, atom) || atom.get() == nullptr)
        return Attribute::eMissing;
    const char* text = atom.get();
    const char* end = text + std::strlen(text);
    // from_chars skips no leading blanks, so they are trimmed here: " 12 " reads as 12.
    while (text < end && (*text == ' ' || *text == '\t'))
        ++text;
    while (end > text && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    int32_t parsed = 0;
    const auto [at, error] = std::from_chars(text, end, parsed);
    // Trailing text as in "12x" leaves at short of end; a number beyond int32_t sets error.
    if (text == end || error != std::errc() || at != end)
        return Attribute::eMalformed;
    value = parsed;
    return Attribute::eRead;
}

void writeIntAttribute(QV::XML::Node& node, const char* name, int32_t value)
{
    QV::XML::Atom atom;
    atom.setInt(value);
    node.addAttribute(name, atom);
}

} // namespace mapping
