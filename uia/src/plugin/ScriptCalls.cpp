// NPN_Invoke and NPN_Evaluate: the movie's calls of page script, answered without a script
// engine. A call request is formatted here; an evaluated call of a page function is read from
// the one form the movie writes and reaches the object's registered function.
#include "uia/src/plugin/BrowserFunctions.h"
#include "uia/src/plugin/FlashXML.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Only blanks and tabs count as white space in an evaluated text.
void skipBlanks(std::string& rest)
{
    const size_t first = rest.find_first_not_of(" \t");
    rest.erase(0, first == std::string::npos ? rest.size() : first);
}

bool consume(std::string& rest, const char* word)
{
    skipBlanks(rest);
    const size_t length = std::strlen(word);
    if (rest.compare(0, length, word) != 0)
        return false;
    rest.erase(0, length);
    return true;
}

// The result handed back as text: characters from the C allocator with a terminating zero.
void setText(NPVariant* result, const std::string& text)
{
    auto* characters = static_cast<NPUTF8*>(std::malloc(text.size() + 1));
    if (!characters)
    {
        result->type = NPVariantType_Void;
        result->value.objectValue = nullptr;
        return;
    }
    std::memcpy(characters, text.c_str(), text.size() + 1);
    result->type = NPVariantType_String;
    result->value.stringValue = {characters, static_cast<uint32_t>(text.size())};
}

} // namespace

extern "C" {

bool NPN_Invoke(NPP npp, NPObject* obj, NPIdentifier methodName, const NPVariant* args, uint32_t argCount,
                NPVariant* result)
{
    if (!npp || !obj)
        return false;
    if (methodName && methodName == NPN_GetStringIdentifier("__flash__request"))
    {
        if (!args || argCount < 1 || args[0].type != NPVariantType_String ||
            !args[0].value.stringValue.UTF8Characters || !result)
            return false;
        const NPString& name = args[0].value.stringValue;
        setText(result, QV::UIA::NPH::FLASH_DETAIL::request_to_XML(std::string(name.UTF8Characters, name.UTF8Length),
                                                                   args + 1, argCount - 1));
        return true;
    }
    if (!obj->_class || !obj->_class->invoke)
        return false;
    return obj->_class->invoke(obj, methodName, args, argCount, result);
}

bool NPN_Evaluate(NPP npp, NPObject* obj, NPString* script, NPVariant* result)
{
    if (!script || !script->UTF8Characters || !result)
        return true;
    // A copy up to the first zero byte, consumed from the front.
    std::string rest(script->UTF8Characters, strnlen(script->UTF8Characters, script->UTF8Length));
    if (!consume(rest, "try") || !consume(rest, "{") || !consume(rest, "__flash__toXML") || !consume(rest, "("))
        return true;

    skipBlanks(rest);
    const size_t open = rest.find('(');
    std::string name = rest.substr(0, open);
    name.erase(name.find_last_not_of(" \t") + 1);
    rest.erase(0, open == std::string::npos ? rest.size() : open);

    skipBlanks(rest);
    if (rest.compare(0, 2, "(\"") == 0)
        rest.erase(0, 2);
    // Up to the first double quote no backslash precedes; an empty argument is one.
    size_t close = 0;
    while ((close = rest.find('"', close)) != std::string::npos && close > 0 && rest[close - 1] == '\\')
        ++close;
    const std::string argument = rest.substr(0, close);

    std::string text;
    const NPIdentifier method = NPN_GetStringIdentifier(name.c_str());
    if (obj && obj->_class && obj->_class->hasMethod && obj->_class->invoke && obj->_class->hasMethod(obj, method))
    {
        NPVariant arg{};
        arg.type = NPVariantType_String;
        arg.value.stringValue = {argument.c_str(), static_cast<uint32_t>(argument.size())};
        NPVariant answer{};
        answer.type = NPVariantType_Void;
        if (obj->_class->invoke(obj, method, &arg, 1, &answer))
        {
            text = QV::UIA::NPH::FLASH_DETAIL::variant_to_XML(answer);
            NPN_ReleaseVariantValue(&answer);
        }
    }
    (void)npp;
    setText(result, text);
    return true;
}

} // extern "C"
