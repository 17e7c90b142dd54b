// What the two document readers share: the refusal of external entities, the first fatal error
// with its position, the entity expansion cap, and the reading of a whole file into memory.
#pragma once

#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace QV::GP
{
class FileName;
} // namespace QV::GP

namespace QV::XML
{

// Caps the expansion of declared entities, so that a file of nested entity definitions cannot
// blow up into gigabytes. The system's own files declare none; the predefined ones (&amp;) and
// character references do not count.
constexpr XMLSize_t sc_nEntityExpansionLimit = 1000;

std::string narrowText(const XMLCh* text);

// Remembers the first fatal error with its position.
class ParseErrors : public xercesc::ErrorHandler
{
public:
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException&) override {}
    void fatalError(const xercesc::SAXParseException& error) override;
    void resetErrors() override {}

    void fail(const std::string& message);
    bool failed() const { return m_bFailed; }
    const std::string& message() const { return m_sMessage; }

private:
    bool m_bFailed = false;
    std::string m_sMessage;
};

// No external entity is ever fetched or read: a document that names one is refused. The external
// DTD subset is not asked for at all (loading it is switched off) and is simply not read.
class RefuseExternalEntities : public xercesc::XMLEntityResolver
{
public:
    explicit RefuseExternalEntities(ParseErrors& errors) : m_errors(errors) {}
    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override;

private:
    ParseErrors& m_errors;
};

// The whole file in one buffer sized by the file itself, left uninitialised until read into;
// false, logged with the path, when it cannot be opened, is empty or cannot be read whole.
bool readWholeFile(const QV::GP::FileName& name, std::unique_ptr<char[]>& bytes, std::size_t& size,
                   std::string& path);

} // namespace QV::XML
