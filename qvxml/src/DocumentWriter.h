// The pretty-printed layout of a document: two-space indentation, an empty line before every
// child of the root and before the root's end tag, attributes sorted by name, white-space texts
// dropped.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <functional>
#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

namespace QV::XML
{

// The encoding is the one the parsed document declared, else the one detected for it, else UTF-8;
// characters it cannot carry become numeric character references.
std::string writeDocumentText(const xercesc::DOMDocument& document);

// The same text handed to the sink in blocks as it is made; false once the sink refused a block
// (the blocks after it are not offered).
bool writeDocument(const xercesc::DOMDocument& document,
                   const std::function<bool(const char*, size_t)>& sink);

} // namespace QV::XML
