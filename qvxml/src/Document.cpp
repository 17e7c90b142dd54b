/*
 * Builds, loads and saves one XML tree, with Xerces doing the parsing. A tree comes either from a
 * named root or from parsed text; stream input is first collected into memory and then takes the
 * same parse path as text given directly. Each of these ways in empties the Document first, so a
 * failure leaves it empty instead of holding the previous tree. Output goes through the document
 * writer, either straight to a stream or as one text behind a small header. Two static helpers
 * turn bytes into unpadded Base64 and back.
 */
#include "qvxml/src/Document.h"

#include "qvxml/src/DocumentWriter.h"
#include "qvxml/src/ParseSupport.h"
#include "qvxml/src/UnicodeStringConverter.h"
#include "qvxml/src/XMLLog.h"

#include "gp/src/IStorage.h"
#include "gp/src/Stream.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/Base64.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace QV::XML
{

using namespace xercesc;

namespace
{

using Converter = UnicodeStringConverter;

} // namespace

Document::~Document()
{
    reset();
}

// The tree has one owner at a time: the parser if there is one, otherwise this Document. Releasing
// the tree as well as deleting its parser would free it twice.
void Document::reset()
{
    if (m_pParser)
        delete m_pParser; // frees the tree it parsed
    else if (m_pDocument)
        m_pDocument->release();
    // With both pointers null, a repeated call does nothing, so the destructor can follow any
    // earlier reset.
    m_pParser = nullptr;
    m_pDocument = nullptr;
}

bool Document::create(const char* rootName)
{
    reset();
    DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(u"Core");
    if (!implementation)
        return false;
    try
    {
        m_pDocument = implementation->createDocument(
            nullptr, Converter::narrowToUTF16(rootName ? rootName : "").c_str(), nullptr);
    }
    catch (const DOMException& error)
    {
        // The assignment never happened when createDocument throws, so m_pDocument is still null
        // from the reset above.
        logError("XML: cannot create a document with the root \"" + std::string(rootName ? rootName : "") +
                 "\": " + narrowText(error.getMessage()));
        return false;
    }
    return m_pDocument != nullptr;
}

bool Document::parse(std::string_view text, const std::string& source)
{
    MemBufInputSource input(reinterpret_cast<const XMLByte*>(text.data()), text.size(), u"XMLParser", false);
    // The text outlives the parse: the parser reads it where it is instead of copying it.
    input.setCopyBufToStream(false);
    return parse(input, source, nullptr);
}

bool Document::parse(const InputSource& input, const std::string& source, const FileInput* file)
{
    reset();
    ParseErrors errors;
    RefuseExternalEntities resolver(errors);
    SecurityManager security;
    // Bounds how often entities may expand, so a short text with nested entities cannot grow
    // without limit in memory.
    security.setEntityExpansionLimit(sc_nEntityExpansionLimit);

    auto* parser = new XercesDOMParser();
    parser->setValidationScheme(XercesDOMParser::Val_Never);
    parser->setDoNamespaces(false);
    parser->setDoSchema(false);
    parser->setLoadExternalDTD(false);
    // References are expanded into plain text. The writer skips entity reference nodes, so text
    // left inside them would be lost on the next save.
    parser->setCreateEntityReferenceNodes(false);
    parser->setDisableDefaultEntityResolution(true);
    parser->setXMLEntityResolver(&resolver);
    parser->setErrorHandler(&errors);
    parser->setSecurityManager(&security);

    try
    {
        parser->parse(input);
    }
    catch (const XMLException& error)
    {
        errors.fail(narrowText(error.getMessage()));
    }
    catch (const DOMException& error)
    {
        errors.fail(narrowText(error.getMessage()));
    }
    catch (const OutOfMemoryException&)
    {
        errors.fail("out of memory");
    }
    catch (...)
    {
        errors.fail("unknown failure");
    }
    // These three helpers are locals of this call, while a parser that succeeds lives on in
    // m_pParser. It must not keep pointers to them.
    parser->setXMLEntityResolver(nullptr);
    parser->setErrorHandler(nullptr);
    parser->setSecurityManager(nullptr);

    // A file that stopped early usually also causes a syntax error at the cut; the short read is
    // the real cause, so it replaces that message.
    std::string shortRead;
    if (file && file->endedEarly(shortRead))
        errors.failInstead(shortRead);
    if (!errors.failed() && !parser->getDocument()->getDocumentElement())
        errors.fail("no root element");
    if (errors.failed())
    {
        // Never a partial tree: a file broken in the middle would otherwise load half its entries
        // and be written back that way.
        logError("XML: cannot read " + source + ", " + errors.message());
        delete parser;
        return false;
    }
    // From here the parser owns the tree, and reset() deletes the parser instead of releasing the
    // document.
    m_pParser = parser;
    m_pDocument = parser->getDocument();
    return true;
}

bool Document::read(QV::GP::Stream& stream, uint32_t size)
{
    return read(stream, size, "XMLParser");
}

bool Document::read(QV::GP::Stream& stream, uint32_t size, const std::string& source)
{
    reset();
    if (size == 0)
    {
        const uint32_t tag = stream.readU32();
        const uint32_t version = stream.readU32();
        size = stream.readU32();
        // Checked before the tag and version are judged, so that a header cut short is reported as
        // such and not as an unknown version.
        const QV::GP::IStorage* storage = stream.getStorage();
        if (!storage || !storage->isUsable())
        {
            logError("XML: " + source + " ends before the XML block's header");
            return false;
        }
        if (tag != sc_uFrameTag || version > sc_uFrameVersion)
        {
            logError("XML: " + source + " holds no XML block of a known version (tag " + std::to_string(tag) +
                     ", version " + std::to_string(version) + ")");
            return false;
        }
    }
    // Read in slices, so that a corrupt length cannot make us allocate gigabytes up front.
    constexpr uint32_t kSlice = 1 << 20;
    // Grows only as data arrives: a size of 2,621,440 is read as two slices of 1,048,576 bytes and
    // one of 524,288. If the stream ends sooner, at most one slice was allocated in vain.
    std::vector<char> buffer;
    while (buffer.size() < size)
    {
        const uint32_t want = std::min<uint32_t>(kSlice, size - static_cast<uint32_t>(buffer.size()));
        const size_t at = buffer.size();
        buffer.resize(at + want);
        const uint32_t got = stream.readRaw(buffer.data() + at, want);
        if (got != want)
        {
            // Parsing what did arrive would only give a partial tree.
            logError("XML: " + source + " holds " + std::to_string(at + got) + " of the " +
                     std::to_string(size) + " bytes of the XML text");
            return false;
        }
    }
    return parse(std::string_view(buffer.data(), buffer.size()), source);
}

bool Document::write(QV::GP::Stream& stream, bool framed)
{
    // Stays true for an empty Document without a frame, which writes nothing and succeeds; with a
    // frame it still gets a header, with length 0.
    bool complete = true;
    if (framed)
    {
        // The frame carries the length up front, so the text is made whole first.
        const std::string text = toText();
        const auto length = static_cast<uint32_t>(text.size());
        // The chain stops at the first field that is not taken whole, and the text is then not
        // attempted.
        complete = stream.writeU32(sc_uFrameTag) == 4 && stream.writeU32(sc_uFrameVersion) == 4 &&
                   stream.writeU32(length) == 4;
        if (complete && length)
            complete = stream.writeRaw(text.data(), length) == length;
    }
    else if (m_pDocument)
    {
        complete = writeDocument(*m_pDocument,
                                 [&stream](const char* bytes, size_t count)
                                 {
                                     // Once this returns false, the block target hands over no
                                     // further blocks and writeDocument returns false.
                                     const auto length = static_cast<uint32_t>(count);
                                     return stream.writeRaw(bytes, length) == length;
                                 });
    }
    if (!complete)
        logError("XML: the stream did not take the whole document");
    return complete;
}

std::string Document::toText() const
{
    return m_pDocument ? writeDocumentText(*m_pDocument) : std::string();
}

// Index -1 asks for the root element. Other indexes count every top-level node, so after a leading
// comment the root is at 1, and 0 gives false. On false, node is left unchanged.
bool Document::getRoot(Node& node, int index) const
{
    if (!m_pDocument)
        return false;
    DOMNode* child = nullptr;
    if (index == -1)
        child = m_pDocument->getDocumentElement();
    else if (index >= 0)
        child = m_pDocument->getChildNodes()->item(static_cast<XMLSize_t>(index));
    if (!child || child->getNodeType() != DOMNode::ELEMENT_NODE)
        return false;
    node = Node(child);
    return true;
}

Node Document::importNode(const Node& node, bool deep)
{
    if (!m_pDocument || !node.getDOMNode())
        return Node();
    try
    {
        // The copy belongs to this document but has no parent; it appears in the output only after
        // it is inserted somewhere.
        return Node(m_pDocument->importNode(node.getDOMNode(), deep));
    }
    catch (const DOMException& error)
    {
        logError("XML: cannot import a node: " + narrowText(error.getMessage()));
        return Node();
    }
}

std::string Document::binaryToBase64(const unsigned char* bytes, int count)
{
    if (!bytes || count <= 0)
        return std::string();
    // The standard alphabet without line breaks; of the padding nothing is written: for the
    // 256-byte track identifier that is the final "==".
    static constexpr char sc_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const int rest = count % 3;
    // One leftover byte needs two characters and two leftover bytes need three. For 256 bytes that
    // is 85 * 4 + 2 = 342 characters.
    std::string text(static_cast<size_t>(count / 3) * 4 + (rest == 0 ? 0 : rest + 1), '\0');
    char* out = text.data();
    int i = 0;
    for (; i + 3 <= count; i += 3)
    {
        // Three bytes form 24 bits, cut into four 6-bit indexes from the top: 4D 61 6E gives 19,
        // 22, 5, 46, which is "TWFu".
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        *out++ = sc_alphabet[group >> 18];
        *out++ = sc_alphabet[(group >> 12) & 0x3F];
        *out++ = sc_alphabet[(group >> 6) & 0x3F];
        *out++ = sc_alphabet[group & 0x3F];
    }
    if (rest != 0)
    {
        // Missing bytes count as zero bits: 4D alone gives "TQ", and 4D 61 gives "TWE". bytes[i +
        // 1] is read only when it exists.
        const uint32_t group = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
        *out++ = sc_alphabet[group >> 18];
        *out++ = sc_alphabet[(group >> 12) & 0x3F];
        if (rest == 2)
            *out = sc_alphabet[(group >> 6) & 0x3F];
    }
    return text;
}

bool Document::base64ToBinary(const std::string& text, unsigned char* buffer, int size)
{
    if (text.empty() || !buffer || size < 0)
        return false;
    std::string padded = text;
    // The decoder expects groups of four: 342 characters get two "=", while text that already has
    // its padding stays as it is.
    while (padded.size() % 4 != 0)
        padded.push_back('=');
    XMLSize_t length = 0;
    XMLByte* decoded = Base64::decode(reinterpret_cast<const XMLByte*>(padded.c_str()), &length,
                                      XMLPlatformUtils::fgMemoryManager);
    if (!decoded)
        return false;
    // A shorter result is accepted too: the rest of the buffer keeps its old content and the
    // caller is not told the length. A longer one copies nothing.
    const bool fits = length <= static_cast<XMLSize_t>(size);
    if (fits)
        std::memcpy(buffer, decoded, length);
    // The decoder allocated the result from this memory manager, so it goes back there whether or
    // not it fitted.
    XMLPlatformUtils::fgMemoryManager->deallocate(decoded);
    return fits;
}

} // namespace QV::XML
