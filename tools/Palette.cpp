#include "tools/Palette.h"

#include <cstdio>

namespace tools
{

namespace
{

// The attributes of the skin's and the forms' elements that hold a colour.
bool isColourAttribute(const std::string& name)
{
    return name == "FILL" || name == "ACCENT" || name == "COLOR" || name == "SELECTIONBACKGROUND" ||
           name == "CURSORCOLOR" || name == "Color" || name == "BackgroundColor" ||
           (name.size() > 5 && name.compare(name.size() - 5, 5, "Color") == 0);
}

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
        if (!isColourAttribute(name) || text.empty() || text[0] == '#')
            continue;
        const auto found = m_colours.find(text);
        if (found == m_colours.end())
        {
            error = element.where + ": bad colour \"" + text + "\" for " + name +
                    ": neither \"#RRGGBB\" nor a colour of the palette";
            return false;
        }
        char value[10];
        std::snprintf(value, sizeof value, "#%08X", found->second);
        text = value;
    }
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
