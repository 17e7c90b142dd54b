// What the two document readers share: the refusal of external entities, the first fatal error
// with its position, the entity expansion cap, and a file as the parser's input.
#pragma once

#include "gp/src/FileStream.h"

#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include <cstddef>
#include <cstdint>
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
    // A failure that explains the others, such as a file that ended early.
    void failInstead(const std::string& message);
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

// A file as the parser's input, read in the parser's own slices: a collection file runs to a
// hundred megabytes, which need not sit in memory beside what is parsed from them.
class FileInput : public xercesc::InputSource
{
public:
    FileInput();
    // False, logged with the path, when the file cannot be opened or is empty.
    bool open(const QV::GP::FileName& name);
    xercesc::BinInputStream* makeStream() const override;

    const std::string& path() const { return m_path; }
    std::size_t size() const { return static_cast<std::size_t>(m_size); }
    // After parsing: the failure when fewer bytes arrived than the file held when it was opened.
    bool endedEarly(std::string& message) const;

private:
    mutable QV::GP::FileStream m_stream;
    std::string m_path;
    uint64_t m_size = 0;
    mutable uint64_t m_read = 0;
};

} // namespace QV::XML
