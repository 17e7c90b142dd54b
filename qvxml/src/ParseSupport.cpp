#include "qvxml/src/ParseSupport.h"

#include "qvxml/src/UnicodeStringConverter.h"
#include "qvxml/src/XMLLog.h"

#include "gp/src/FileName.h"
#include "gp/src/FileStream.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

namespace QV::XML
{

using namespace xercesc;

std::string narrowText(const XMLCh* text)
{
    return text ? UnicodeStringConverter::utf16ToNarrow(text) : std::string();
}

void ParseErrors::fatalError(const SAXParseException& error)
{
    if (m_bFailed)
        return;
    m_bFailed = true;
    m_sMessage = "line " + std::to_string(error.getLineNumber()) + ", column " +
                 std::to_string(error.getColumnNumber()) + ": " + narrowText(error.getMessage());
}

void ParseErrors::fail(const std::string& message)
{
    if (!m_bFailed)
        m_sMessage = message;
    m_bFailed = true;
}

InputSource* RefuseExternalEntities::resolveEntity(XMLResourceIdentifier* resource)
{
    if (resource->getResourceIdentifierType() == XMLResourceIdentifier::ExternalEntity)
        m_errors.fail("refused the external entity \"" + narrowText(resource->getSystemId()) + "\"");
    // An empty source: nothing is read in its place.
    static const XMLByte nothing[1] = {0};
    return new MemBufInputSource(nothing, 0, resource->getSystemId(), false);
}

bool readWholeFile(const QV::GP::FileName& name, std::unique_ptr<char[]>& bytes, std::size_t& size,
                   std::string& path)
{
    path = name.getSystemPath(false);
    QV::GP::FileStream stream;
    if (!stream.open(name, QV::GP::IStorage::eAccessRead))
    {
        logError("XML: cannot open " + path);
        return false;
    }
    QV::GP::IStorage* storage = stream.getStorage();
    storage->seek(0, QV::GP::IStorage::eSeekFromEnd);
    const int length = storage->getPos();
    storage->seek(0, QV::GP::IStorage::eSeekFromStart);
    if (length <= 0)
    {
        logError("XML: " + path + " is empty");
        return false;
    }
    size = static_cast<std::size_t>(length);
    bytes.reset(new char[size]);
    const uint32_t got = stream.readRaw(bytes.get(), static_cast<uint32_t>(size));
    stream.close();
    if (got != size)
    {
        // Parsing what did arrive would only give a partial tree.
        logError("XML: " + path + " holds " + std::to_string(got) + " of the " + std::to_string(size) +
                 " bytes of the XML text");
        return false;
    }
    return true;
}

} // namespace QV::XML
