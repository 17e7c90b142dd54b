#include "qvxml/src/ReadOnlyDocument.h"

#include "qvxml/src/ParseSupport.h"
#include "qvxml/src/UnicodeStringConverter.h"
#include "qvxml/src/XMLLog.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>

namespace QV::XML
{

using namespace xercesc;

// Builds the arrays from the parser's events. Texts are kept the way the DOM parser keeps them,
// so that a cursor's content reads the same: adjacent character data is one text, a CDATA
// section is a text of its own, and an element, comment or instruction ends a text.
class ReadOnlyDocumentBuilder : public DefaultHandler
{
public:
    explicit ReadOnlyDocumentBuilder(ReadOnlyDocument& document) : m_document(document)
    {
        m_document.m_elements.emplace_back();
        m_document.m_names.emplace_back("#document");
        m_open.resize(1);
        m_depth = 1;
    }

    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                      const Attributes& attributes) override
    {
        if (m_depth == 1)
            m_document.m_rootPosition = m_topLevelNodes++;
        auto& elements = m_document.m_elements;
        const auto index = static_cast<uint32_t>(elements.size());
        Open& parent = m_open[m_depth - 1];
        ReadOnlyDocument::Element element;
        element.name = intern(qname);
        element.parent = parent.index;
        element.firstAttribute = static_cast<uint32_t>(m_document.m_attributes.size());
        element.attributeCount = static_cast<uint32_t>(attributes.getLength());
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
            m_document.m_attributes.push_back(
                {intern(attributes.getQName(i)), appendText(attributes.getValue(i))});
        elements.push_back(element);
        ReadOnlyDocument::Element& up = elements[parent.index];
        up.hasChildNodes = true;
        if (parent.lastChild == ReadOnlyDocument::sc_uNone)
            up.firstChild = index;
        else
            elements[parent.lastChild].nextSibling = index;
        parent.lastChild = index;
        parent.last = eOther;

        if (m_depth == m_open.size())
            m_open.emplace_back();
        Open& open = m_open[m_depth++];
        open.index = index;
        open.lastChild = ReadOnlyDocument::sc_uNone;
        open.last = eNothing;
        open.hasText = false;
        open.text.clear();
    }

    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        Open& open = m_open[--m_depth];
        if (open.hasText)
            m_document.m_elements[open.index].text = appendText(open.text.data(), open.text.size());
    }

    void characters(const XMLCh* const chars, const XMLSize_t length) override
    {
        if (m_depth < 2)
            return; // outside the root element, as the DOM has it
        Open& open = m_open[m_depth - 1];
        if (open.last != eText && open.last != eCData)
        {
            m_document.m_elements[open.index].hasChildNodes = true;
            open.text.clear();
            open.hasText = true;
            open.last = eText;
        }
        open.text.append(chars, length);
    }

    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override
    {
        characters(chars, length);
    }

    void startCDATA() override
    {
        if (m_depth < 2)
            return;
        Open& open = m_open[m_depth - 1];
        m_document.m_elements[open.index].hasChildNodes = true;
        open.text.clear();
        open.hasText = true;
        open.last = eCData;
    }

    void endCDATA() override { otherChild(); }
    void comment(const XMLCh* const, const XMLSize_t) override { otherChild(); }
    void processingInstruction(const XMLCh* const, const XMLCh* const) override { otherChild(); }
    // Comments and instructions inside the document type belong to no element.
    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        ++m_topLevelNodes;
        m_bInDTD = true;
    }
    void endDTD() override { m_bInDTD = false; }

private:
    enum Last
    {
        eNothing,
        eText,
        eCData,
        eOther,
    };
    struct Open
    {
        uint32_t index = 0;
        uint32_t lastChild = ReadOnlyDocument::sc_uNone;
        Last last = eNothing;
        bool hasText = false;
        std::u16string text;
    };
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view name) const
        {
            return std::hash<std::u16string_view>{}(name);
        }
    };

    void otherChild()
    {
        if (!m_bInDTD && m_depth == 1)
            ++m_topLevelNodes;
        if (m_bInDTD || m_depth < 2)
            return;
        Open& open = m_open[m_depth - 1];
        m_document.m_elements[open.index].hasChildNodes = true;
        open.last = eOther;
    }

    uint32_t intern(const XMLCh* name)
    {
        const std::u16string_view key(name ? name : u"");
        const auto found = m_nameIndex.find(key);
        if (found != m_nameIndex.end())
            return found->second;
        const auto index = static_cast<uint32_t>(m_document.m_names.size());
        m_document.m_names.push_back(UnicodeStringConverter::utf16ToNarrow(key));
        m_nameIndex.emplace(std::u16string(key), index);
        return index;
    }

    uint32_t appendText(const XMLCh* text)
    {
        return appendText(text, text ? std::char_traits<XMLCh>::length(text) : 0);
    }

    // UTF-8 with a closing zero byte; ASCII, nearly all of a collection, is copied directly.
    uint32_t appendText(const XMLCh* text, std::size_t length)
    {
        std::string& out = m_document.m_text;
        const auto offset = static_cast<uint32_t>(out.size());
        // Narrowed through a small buffer and appended: a resize first would clear every byte
        // that is written next.
        std::size_t ascii = 0;
        char narrow[256];
        while (ascii < length && text[ascii] < 0x80)
        {
            std::size_t n = 0;
            while (n < sizeof narrow && ascii + n < length && text[ascii + n] < 0x80)
            {
                narrow[n] = static_cast<char>(text[ascii + n]);
                ++n;
            }
            out.append(narrow, n);
            ascii += n;
        }
        if (ascii < length)
            out += UnicodeStringConverter::utf16ToNarrow(std::u16string_view(text + ascii, length - ascii));
        out.push_back('\0');
        return offset;
    }

    ReadOnlyDocument& m_document;
    std::vector<Open> m_open;
    std::size_t m_depth = 0;
    bool m_bInDTD = false;
    int m_topLevelNodes = 0;
    std::unordered_map<std::u16string, uint32_t, NameHash, std::equal_to<>> m_nameIndex;
};

void ReadOnlyDocument::reset()
{
    m_elements.clear();
    m_attributes.clear();
    m_names.clear();
    m_text.clear();
    m_rootPosition = -1;
}

bool ReadOnlyDocument::open(const QV::GP::FileName& name)
{
    reset();
    FileInput input;
    return input.open(name) && parse(input, input.path(), &input, input.size());
}

bool ReadOnlyDocument::parse(std::string_view text, const std::string& source)
{
    MemBufInputSource input(reinterpret_cast<const XMLByte*>(text.data()), text.size(), u"XMLParser", false);
    // The text outlives the parse: the parser reads it where it is instead of copying it.
    input.setCopyBufToStream(false);
    return parse(input, source, nullptr, text.size());
}

bool ReadOnlyDocument::parse(const InputSource& input, const std::string& source, const FileInput* file,
                             std::size_t bytes)
{
    reset();
    // The texts take at most as many bytes as the input: one reservation instead of many copies.
    // The element and attribute arrays get room for a markup-dense file (a collection has an
    // element in about every hundred bytes and an attribute in every thirty), so that they do not
    // copy themselves while growing; pages that stay unused are never touched.
    m_text.reserve(bytes);
    m_elements.reserve(bytes / 64 + 2);
    m_attributes.reserve(bytes / 16 + 1);
    ParseErrors errors;
    RefuseExternalEntities resolver(errors);
    SecurityManager security;
    security.setEntityExpansionLimit(sc_nEntityExpansionLimit);

    try
    {
        ReadOnlyDocumentBuilder builder(*this);
        // The implementation itself: only it takes the resolver that sees every entity.
        auto reader = std::make_unique<SAX2XMLReaderImpl>();
        reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
        reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(XMLUni::fgXercesSchema, false);
        reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
        reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
        reader->setXMLEntityResolver(&resolver);
        reader->setErrorHandler(&errors);
        reader->setProperty(XMLUni::fgXercesSecurityManager, &security);
        reader->setContentHandler(&builder);
        reader->setLexicalHandler(&builder);
        reader->parse(input);
    }
    catch (const XMLException& error)
    {
        errors.fail(narrowText(error.getMessage()));
    }
    catch (const SAXException& error)
    {
        errors.fail(narrowText(error.getMessage()));
    }
    catch (const OutOfMemoryException&)
    {
        errors.fail("out of memory");
    }
    catch (const std::bad_alloc&)
    {
        errors.fail("out of memory");
    }
    catch (...)
    {
        errors.fail("unknown failure");
    }

    std::string shortRead;
    if (file && file->endedEarly(shortRead))
        errors.failInstead(shortRead);
    if (!errors.failed() && isEmpty())
        errors.fail("no root element");
    if (errors.failed())
    {
        // Never a partial tree: a file broken in the middle would otherwise load half its entries
        // and be written back that way.
        logError("XML: cannot read " + source + ", " + errors.message());
        reset();
        return false;
    }
    return true;
}

bool ReadOnlyDocument::getRoot(Node& node) const
{
    if (isEmpty())
        return false;
    node = Node(this, m_elements.front().firstChild);
    return true;
}

bool ReadOnlyDocument::getRoot(Node& node, int index) const
{
    if (index == -1)
        return getRoot(node);
    if (isEmpty() || index != m_rootPosition)
        return false;
    node = Node(this, m_elements.front().firstChild);
    return true;
}

const char* ReadOnlyDocument::findAttribute(uint32_t index, std::string_view name) const
{
    const Element& element = m_elements[index];
    for (uint32_t i = 0; i < element.attributeCount; ++i)
    {
        const Attribute& attribute = m_attributes[element.firstAttribute + i];
        if (m_names[attribute.name] == name)
            return m_text.data() + attribute.value;
    }
    return nullptr;
}

} // namespace QV::XML
