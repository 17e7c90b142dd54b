// Reading the skin's XML sources: a parsed file with its elements' attributes by name, and the
// value forms the sources use (numbers, "#RRGGBB" colours, "x,y,w,h" rectangles, id lists).
// Every failure is a message naming the file and the element.
#pragma once

#include "qvxml/src/Node.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools
{

// One element of a source file: its name and attributes, and where it stands for messages.
struct SourceElement
{
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string where; // "file: <NAME ID=...>"

    bool has(const char* attribute) const { return attributes.count(attribute) != 0; }
    const std::string& get(const char* attribute) const;
};

// Reads the root element's name, its attributes and the root's child elements in order.
bool readSourceFile(const std::string& path, SourceElement& root, std::vector<SourceElement>& children,
                    std::string& error);

bool parseInt(const std::string& text, int64_t& value);
bool parseColour(const std::string& text, uint32_t& colour);
// "left,top,width,height"
bool parseRect(const std::string& text, int32_t& left, int32_t& top, int32_t& width, int32_t& height);
// "x,y"
bool parsePoint(const std::string& text, int32_t& x, int32_t& y);
// Ids separated by blanks; "a-b" stands for every id from a to b.
bool parseIdList(const std::string& text, std::vector<uint32_t>& ids);

} // namespace tools
