// Strict decimal attributes of the mapping files: a value that is there but is no decimal
// integer is told apart from a missing one, so a hostile or broken file is refused, not guessed.
#pragma once

#include <cstdint>

namespace QV::XML
{
class Node;
}

namespace mapping
{

enum class Attribute
{
    eMissing,
    eRead,
    eMalformed,
};

// value is changed only when the attribute is read.
Attribute readIntAttribute(const QV::XML::Node& node, const char* name, int32_t& value);
void writeIntAttribute(QV::XML::Node& node, const char* name, int32_t value);

} // namespace mapping
