/*
 * Turns a source file's text into plain structs and its attribute strings into numbers, colours,
 * rectangles, points and ids. readSourceFile loads the whole file, parses it and flattens the root
 * and its direct children into SourceElement copies, so callers hold no parser objects afterwards.
 * The value parsers work on strings alone and answer false for text that does not fit their form.
 * Lists of integers and ids both end in parseInt, so decimal and 0x forms work in each of them.
 */
#include "tools/SkinXML.h"

#include "qvxml/src/Document.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLString.hpp>

#include <charconv>
#include <fstream>
#include <sstream>

namespace tools
{

namespace
{

// The transcoded buffer belongs to the caller, so its text is copied into the string before
// release gives it back.
std::string narrow(const XMLCh* text)
{
    char* bytes = xercesc::XMLString::transcode(text);
    std::string out = bytes != nullptr ? bytes : "";
    xercesc::XMLString::release(&bytes);
    return out;
}

SourceElement describe(const QV::XML::Node& node, const std::string& file)
{
    SourceElement element;
    element.name = node.getName();
    // The DOM returns no attribute map for nodes that are not elements, such as text or comments;
    // those get a name and no attributes. The DOM map supplies the attribute names, and the values
    // are read through the wrapper node.
    if (const xercesc::DOMNode* dom = node.getDOMNode(); dom != nullptr)
        if (const xercesc::DOMNamedNodeMap* attributes = dom->getAttributes(); attributes != nullptr)
            for (XMLSize_t i = 0; i < attributes->getLength(); ++i)
            {
                const xercesc::DOMNode* attribute = attributes->item(i);
                element.attributes[narrow(attribute->getNodeName())] =
                    node.getAttribute(narrow(attribute->getNodeName()).c_str());
            }
    // For a FORM element with ID 12 in a.xml this gives a.xml: <FORM ID="12">; without an ID it
    // gives a.xml: <FORM>.
    element.where = file + ": <" + element.name;
    if (element.has("ID"))
        element.where += " ID=\"" + element.get("ID") + "\"";
    element.where += ">";
    return element;
}

} // namespace

const std::string& SourceElement::get(const char* attribute) const
{
    // The static string lets a missing attribute be returned by reference. Callers that must tell
    // missing from empty use has.
    static const std::string s_empty;
    const auto found = attributes.find(attribute);
    return found != attributes.end() ? found->second : s_empty;
}

// On failure only error is set; root and children keep what they held before. On success error is
// left as it was.
bool readSourceFile(const std::string& path, SourceElement& root, std::vector<SourceElement>& children,
                    std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = path + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    QV::XML::Document document;
    QV::XML::Node node;
    if (!document.parse(text.str(), path) || !document.getRoot(node))
    {
        error = path + ": not well-formed XML";
        return false;
    }
    // The root must be described first, because toChild below moves this same node down the tree.
    root = describe(node, path);
    children.clear();
    if (node.toChild())
        do
            children.push_back(describe(node, path));
        while (node.toNext());
    return true;
}

// The whole text must be one number: 42, -7 and 0x1F (31) pass, while blanks, a leading plus,
// trailing characters and values beyond 64 bits fail. value may already be overwritten when the
// answer is false, as with 12abc, which stores 12.
bool parseInt(const std::string& text, int64_t& value)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        begin += 2;
        base = 16;
    }
    const auto result = std::from_chars(begin, end, value, base);
    return begin != end && result.ec == std::errc() && result.ptr == end;
}

// Takes six or eight hex digits after the #. Six get full alpha, so #336699 becomes 0xFF336699;
// eight carry the alpha first, so #80336699 becomes 0x80336699. colour is written only on success.
bool parseColour(const std::string& text, uint32_t& colour)
{
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return false;
    uint32_t value = 0;
    const auto result = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return false;
    colour = text.size() == 7 ? (0xFF000000u | value) : value;
    return true;
}

namespace
{

// Splits at commas and drops spaces around each part. The limit of 100000 either way lets callers
// narrow the values to 32 bits without loss. An empty part between commas fails in parseInt, and
// empty text yields no values and so misses the count.
bool parseInts(const std::string& text, std::vector<int64_t>& values, size_t count)
{
    values.clear();
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
    {
        int64_t value = 0;
        while (!part.empty() && part.front() == ' ')
            part.erase(part.begin());
        while (!part.empty() && part.back() == ' ')
            part.pop_back();
        if (!parseInt(part, value) || value < -100000 || value > 100000)
            return false;
        values.push_back(value);
    }
    return values.size() == count;
}

} // namespace

bool parseRect(const std::string& text, int32_t& left, int32_t& top, int32_t& width, int32_t& height)
{
    std::vector<int64_t> v;
    // The count is checked first, so v[2] and v[3] exist when they are read. Position may be
    // negative and size may be zero, but not negative.
    if (!parseInts(text, v, 4) || v[2] < 0 || v[3] < 0)
        return false;
    left = int32_t(v[0]);
    top = int32_t(v[1]);
    width = int32_t(v[2]);
    height = int32_t(v[3]);
    return true;
}

bool parsePoint(const std::string& text, int32_t& x, int32_t& y)
{
    std::vector<int64_t> v;
    if (!parseInts(text, v, 2))
        return false;
    x = int32_t(v[0]);
    y = int32_t(v[1]);
    return true;
}

// Appends to ids without clearing it, so several lists can be gathered in one vector; ids from
// words before a bad one stay in it. The text 10-12 20 adds 10, 11, 12 and 20.
bool parseIdList(const std::string& text, std::vector<uint32_t>& ids)
{
    std::stringstream in(text);
    std::string word;
    while (in >> word)
    {
        // Searching from the second character keeps a leading minus from counting as a range dash;
        // -5 is then read as a number and refused below as negative.
        const size_t dash = word.find('-', 1);
        int64_t first = 0;
        int64_t last = 0;
        if (dash == std::string::npos)
        {
            if (!parseInt(word, first))
                return false;
            last = first;
        }
        else if (!parseInt(word.substr(0, dash), first) || !parseInt(word.substr(dash + 1), last))
            return false;
        // Bounds both ends to 32 bits, so the cast below loses nothing, and stops a mistyped range
        // from filling memory.
        if (first < 0 || last < first || last > 0xFFFFFFFFll || last - first > 10000)
            return false;
        for (int64_t id = first; id <= last; ++id)
            ids.push_back(static_cast<uint32_t>(id));
    }
    return true;
}

} // namespace tools
