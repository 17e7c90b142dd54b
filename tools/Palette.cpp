/*
 * Keeps the named colours in one map and swaps names for values in other elements, in place, so
 * that later parsing meets '#' values. A name resolves only once it is in the map: a caller that
 * adds and resolves in one pass needs each COLOR above its first use, while readSkin loads them
 * all beforehand. The first fault stops the work with a message that begins with the element's
 * place.
 */
#include "tools/Palette.h"

#include <algorithm>
#include <cstdio>

namespace tools
{

namespace
{

// The attributes of the skin's and the forms' elements that hold a colour.
bool isColourAttribute(const std::string& name)
{
    // The suffix test is case-sensitive, so the upper-case names are listed one by one. The size
    // test keeps the subtraction from wrapping on short names.
    return name == "FILL" || name == "ACCENT" || name == "COLOR" || name == "SELECTIONBACKGROUND" ||
           name == "CURSORCOLOR" || name == "Color" || name == "BackgroundColor" ||
           (name.size() > 5 && name.compare(name.size() - 5, 5, "Color") == 0);
}

// With no '#' and no blank in a name, resolve can tell names from values by the first character
// and resolveList can split at blanks.
bool isColourName(const std::string& name)
{
    if (name.empty() || name[0] < 'a' || name[0] > 'z')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

} // namespace

bool Palette::add(const SourceElement& element, std::string& error)
{
    for (const auto& attribute : element.attributes)
        if (attribute.first != "NAME" && attribute.first != "VALUE")
        {
            error = element.where + ": a COLOR has no field " + attribute.first;
            return false;
        }
    const std::string& name = element.get("NAME");
    uint32_t value = 0;
    if (!isColourName(name))
    {
        error = element.where + ": NAME \"" + name + "\" must be lower-case letters, digits and '-'";
        return false;
    }
    if (!parseColour(element.get("VALUE"), value))
    {
        error = element.where + ": VALUE of \"" + name + "\" must be \"#RRGGBB\" or \"#AARRGGBB\"";
        return false;
    }
    if (!m_colours.emplace(name, value).second)
    {
        error = element.where + ": the colour \"" + name + "\" is defined twice";
        return false;
    }
    return true;
}

bool Palette::resolve(SourceElement& element, std::string& error) const
{
    for (auto& [name, text] : element.attributes)
    {
        if (name == "COLORS" && !resolveList(element.where, text, error))
            return false;
        if (!isColourAttribute(name) || text.empty() || text[0] == '#')
            continue;
        const auto found = m_colours.find(text);
        if (found == m_colours.end())
        {
            error = element.where + ": bad colour \"" + text + "\" for " + name +
                    ": neither \"#RRGGBB\" nor a colour of the palette";
            return false;
        }
        // Room for '#', eight digits and the terminator: 0xFF3D8BFF becomes "#FF3D8BFF".
        char value[10];
        std::snprintf(value, sizeof value, "#%08X", found->second);
        text = value;
    }
    return true;
}

bool Palette::resolveList(const std::string& where, std::string& text, std::string& error) const
{
    std::string resolved;
    size_t start = 0;
    while (start < text.size())
    {
        // The last word has no blank after it, so the end is clamped to the text's size and start
        // then passes it. In "a  b" the second blank gives an empty word, which is skipped.
        const size_t end = std::min(text.find(' ', start), text.size());
        std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty())
            continue;
        if (word[0] != '#')
        {
            const auto found = m_colours.find(word);
            if (found == m_colours.end())
            {
                error = where + ": bad colour \"" + word + "\" in COLORS: neither \"#RRGGBB\" nor a colour of the palette";
                return false;
            }
            char value[10];
            std::snprintf(value, sizeof value, "#%08X", found->second);
            word = value;
        }
        resolved += (resolved.empty() ? "" : " ") + word;
    }
    // Assigned only when every word resolved; a failed list keeps its old text.
    text = resolved;
    return true;
}

bool Palette::readSkin(const std::string& path, std::string& error)
{
    SourceElement root;
    std::vector<SourceElement> children;
    if (!readSourceFile(path, root, children, error))
        return false;
    for (const SourceElement& element : children)
        if (element.name == "COLOR" && !add(element, error))
            return false;
    return true;
}

} // namespace tools
