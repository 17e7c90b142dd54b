// The XML form in which the plug-in's movie exchanges values with its page: values, argument
// lists and call requests. User-interface thread, like every plug-in call.
#pragma once

#include "uia/src/plugin/NPAPI.h"

#include <string>

namespace QV::UIA::NPH::FLASH_DETAIL
{

// "&", "<", ">", the double quote and the apostrophe as entities.
std::string escapeXML(const std::string& text);
// Every occurrence of c replaced, continuing after each inserted text.
std::string replace_all(const std::string& text, char c, const std::string& replacement);
std::string variant_to_XML(const NPVariant& value);
std::string arguments_to_XML(const NPVariant* args, uint32_t count);
std::string request_to_XML(const std::string& name, const NPVariant* args, uint32_t count);

} // namespace QV::UIA::NPH::FLASH_DETAIL
