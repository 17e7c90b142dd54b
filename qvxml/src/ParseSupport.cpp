#include "qvxml/src/ParseSupport.h"
#include "qvxml/src/ReadProgress.h"

#include "qvxml/src/UnicodeStringConverter.h"
#include "qvxml/src/XMLLog.h"

#include "gp/src/FileName.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include <algorithm>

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

void ParseErrors::failInstead(const std::string& message)
{
    m_sMessage = message;
    m_bFailed = true;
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

namespace
{

thread_local ReadProgress t_readProgress;

class FileBytes : public BinInputStream
{
public:
    FileBytes(QV::GP::FileStream& stream, uint64_t& read, uint64_t size) : m_stream(stream), m_read(read), m_size(size)
    {
    }
    XMLFilePos curPos() const override { return m_read; }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        const auto want = static_cast<uint32_t>(std::min<XMLSize_t>(maxToRead, UINT32_MAX));
        const uint32_t got = m_stream.readRaw(toFill, want);
        m_read += got;
        if (t_readProgress)
            t_readProgress(m_read, m_size);
        return got;
    }
    const XMLCh* getContentType() const override { return nullptr; }

private:
    QV::GP::FileStream& m_stream;
    uint64_t& m_read;
    uint64_t m_size;
};

} // namespace

void setReadProgress(ReadProgress observer)
{
    t_readProgress = std::move(observer);
}

FileInput::FileInput() : InputSource(u"XMLParser") {}

bool FileInput::open(const QV::GP::FileName& name)
{
    m_path = name.getSystemPath(false);
    if (!m_stream.open(name, QV::GP::IStorage::eAccessRead))
    {
        logError("XML: cannot open " + m_path);
        return false;
    }
    QV::GP::IStorage* storage = m_stream.getStorage();
    storage->seek(0, QV::GP::IStorage::eSeekFromEnd);
    const int length = storage->getPos();
    storage->seek(0, QV::GP::IStorage::eSeekFromStart);
    if (length <= 0)
    {
        logError("XML: " + m_path + " is empty");
        return false;
    }
    m_size = static_cast<uint64_t>(length);
    return true;
}

BinInputStream* FileInput::makeStream() const
{
    return new FileBytes(m_stream, m_read, m_size);
}

bool FileInput::endedEarly(std::string& message) const
{
    if (m_read >= m_size)
        return false;
    // What did arrive would only give a partial tree.
    message = "the file holds " + std::to_string(m_read) + " of the " + std::to_string(m_size) +
              " bytes of the XML text";
    return true;
}

} // namespace QV::XML
