/*
 * Turns plug-in values into the XML text that the movie reads. request_to_XML wraps the list from
 * arguments_to_XML, which joins the result of variant_to_XML for each value; objects are handed to
 * JScriptObject. Text and method names pass through escapeXML, so they cannot break the markup.
 */
#include "uia/src/plugin/FlashXML.h"

#include "uia/src/plugin/JScriptObject.h"

#include <sstream>

namespace QV::UIA::NPH::FLASH_DETAIL
{

std::string replace_all(const std::string& text, char c, const std::string& replacement)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
    {
        if (ch == c)
            out += replacement;
        else
            out += ch;
    }
    return out;
}

std::string escapeXML(const std::string& text)
{
    // The ampersand goes first, since the later replacements insert ampersands themselves. In the
    // opposite order "<" would become "&lt;" and then "&amp;lt;".
    std::string out = replace_all(text, '&', "&amp;");
    out = replace_all(out, '<', "&lt;");
    out = replace_all(out, '>', "&gt;");
    out = replace_all(out, '"', "&quot;");
    return replace_all(out, '\'', "&apos;");
}

std::string variant_to_XML(const NPVariant& value)
{
    switch (value.type)
    {
    case NPVariantType_Void:
        return "<undefined/>";
    case NPVariantType_Null:
        return "<null/>";
    case NPVariantType_Bool:
        return value.value.boolValue ? "<true/>" : "<false/>";
    case NPVariantType_Int32:
        return "<number>" + std::to_string(value.value.intValue) + "</number>";
    case NPVariantType_Double:
    {
        std::ostringstream number;
        // The stream's default format keeps six significant digits: 3.14159265 becomes 3.14159,
        // and 1000000 becomes 1e+06.
        number << value.value.doubleValue;
        return "<number>" + number.str() + "</number>";
    }
    case NPVariantType_String:
    {
        const NPString& s = value.value.stringValue;
        // The length is passed because the characters need not end in a null byte.
        const std::string text = s.UTF8Characters ? std::string(s.UTF8Characters, s.UTF8Length) : std::string();
        return "<string>" + escapeXML(text) + "</string>";
    }
    case NPVariantType_Object:
        return "<object>" + JScriptObject::buildFlashPropertyXML(value.value.objectValue) + "</object>";
    }
    // Reached by a type value outside the cases above.
    return "<null/>";
}

std::string arguments_to_XML(const NPVariant* args, uint32_t count)
{
    std::string out = "<arguments>";
    // A null array gives an empty list, whatever the count says.
    for (uint32_t i = 0; args && i < count; ++i)
        out += variant_to_XML(args[i]);
    return out + "</arguments>";
}

std::string request_to_XML(const std::string& name, const NPVariant* args, uint32_t count)
{
    // The name is an attribute value the movie reads: escaped like any other text.
    return "<invoke name=\"" + escapeXML(name) + "\" returntype=\"javascript\">" + arguments_to_XML(args, count) +
           "</invoke>";
}

} // namespace QV::UIA::NPH::FLASH_DETAIL
