// The skin's named colours: skin.xml lists each colour once (<COLOR NAME VALUE>), and pictures,
// fonts and forms name it instead of repeating its value, so a change of theme is one edit.
#pragma once

#include "tools/SkinXML.h"

#include <cstdint>
#include <map>
#include <string>

namespace tools
{

class Palette
{
public:
    // Adds a <COLOR NAME="deck-a" VALUE="#3D8BFF"/>; a name is lower-case letters, digits and
    // '-', starting with a letter, and is defined once.
    bool add(const SourceElement& element, std::string& error);
    // Puts the value in place of each palette name that a colour attribute of the element holds
    // (values beginning with '#' stay); an unknown name is an error naming the attribute.
    bool resolve(SourceElement& element, std::string& error) const;
    // The palette of a skin.xml alone (its COLOR elements), for readers of single forms.
    bool readSkin(const std::string& path, std::string& error);
    void clear() { m_colours.clear(); }

private:
    // A COLORS list: blank-separated names or values, each resolved the same way.
    bool resolveList(const std::string& where, std::string& text, std::string& error) const;

    std::map<std::string, uint32_t> m_colours;
};

} // namespace tools
