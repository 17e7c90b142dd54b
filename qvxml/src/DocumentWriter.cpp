#include "qvxml/src/DocumentWriter.h"
#include "qvxml/src/ElementStream.h"

#include "qvxml/src/ScratchTree.h"
#include "qvxml/src/UnicodeStringConverter.h"
#include "qvxml/src/XMLLog.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace QV::XML
{

using namespace xercesc;

namespace
{

// XML 1.0 has no way to carry these at all, not even as references; a control character from
// a tag would otherwise make the whole file unreadable on the next start.
bool isXMLChar(char16_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

bool isWhiteSpace(std::string_view text)
{
    return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

std::string_view withoutLayout(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1);
}

// Whether UTF-8 names sort as their UTF-16 units do: their bytes' order differs only where a
// character beyond U+FFFF (lead byte 0xF0 to 0xF4) meets one from U+E000 to U+FFFF (0xEE, 0xEF).
bool sortsByBytes(const std::string& name)
{
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0xEE)
            return false;
    return true;
}

// What the escaping does to each ASCII byte of a scratch element's text: 0 keeps it, 1 asks.
constexpr std::array<unsigned char, 128> sc_asciiEscapes = []
{
    std::array<unsigned char, 128> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = 1;
    for (const char c : {'&', '<', '>', '"'})
        table[static_cast<unsigned char>(c)] = 1;
    return table;
}();

bool isWhiteSpace(const XMLCh* text)
{
    for (; text && *text; ++text)
    {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    }
    return true;
}

// Text between child elements is written on a line of its own, indented; the blanks and line
// breaks around it are the writer's layout, not content, so they are left out. Otherwise each
// read and write would wrap the text in one more layer of layout.
std::u16string_view withoutLayout(const XMLCh* text)
{
    std::u16string_view view(text ? text : u"");
    const size_t first = view.find_first_not_of(u" \t\n\r");
    if (first == std::u16string_view::npos)
        return {};
    return view.substr(first, view.find_last_not_of(u" \t\n\r") - first + 1);
}

// Text goes to the formatter a slice at a time, so that a large collection is never held whole in
// memory, once as UTF-16 and again as its encoded bytes.
class Writer
{
public:
    // With a UTF-8 target the text is encoded here, which is what the formatter's transcoder would
    // give for well-formed UTF-16 at a fraction of its cost.
    Writer(XMLFormatter& formatter, XMLFormatTarget* utf8Target)
        : m_formatter(formatter), m_pUTF8Target(utf8Target)
    {
        m_out.reserve(sc_slice + 1024);
        m_utf8.reserve(sc_slice + 64 * 1024);
    }

    void declaration(const std::u16string& encoding);
    void document(const DOMDocument& document);
    void element(const DOMElement& element, int depth);
    // An element's tags around children that are written separately.
    void startTag(const DOMElement& element, int depth);
    // The same layouts for an element of a scratch tree, whose UTF-8 goes out as it stands.
    void element(const ScratchTree& tree, uint32_t index, int depth);
    void startTag(const ScratchTree& tree, uint32_t index, int depth);
    void endTag(const std::u16string& name, int depth);
    void flush();

private:
    static constexpr size_t sc_slice = 64 * 1024;

    // Called between markup items only; a slice never ends inside a surrogate pair. The text of
    // the scratch elements and the UTF-16 text wait in buffers of their own: each hands its text
    // on before the other takes more, so that the document keeps its order.
    void drain()
    {
        if (!m_utf8.empty())
            flushUTF8();
        if (m_out.size() >= sc_slice)
            flush16();
    }
    void drainUTF8()
    {
        if (!m_out.empty())
            flush16();
        if (m_utf8.size() >= sc_slice)
            flushUTF8();
    }
    void flush16();
    void flushUTF8();
    void indentUTF8(int depth) { m_utf8.append(static_cast<size_t>(depth) * 2, ' '); }
    void escapedUTF8(std::string_view text, bool attribute);
    void indent(int depth) { m_out.append(static_cast<size_t>(depth) * 2, u' '); }
    void escaped(const XMLCh* text, bool attribute);
    void escaped(std::u16string_view text, bool attribute);
    void openTag(const DOMElement& element, int depth);
    void attributes(const DOMElement& element);
    void openTag(const ScratchTree& tree, uint32_t index, int depth);
    void attribute(const XMLCh* name, const XMLCh* value);
    void inlineNode(const DOMNode& node);
    void markupLine(const DOMNode& node, int depth);
    void doctype(const DOMDocumentType& type);

    XMLFormatter& m_formatter;
    XMLFormatTarget* m_pUTF8Target;
    std::u16string m_out;
    std::string m_utf8;
    std::string m_bytes;
    std::vector<const ScratchTree::Attribute*> m_sorted;
};

// False at a lone surrogate, whose handling is left to the formatter.
bool encodeUTF8(std::u16string_view text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        if (c < 0x80)
        {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF)
        {
            if (c > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        }
        else if (c < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        if (c >= 0x80)
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return true;
}

void Writer::flush()
{
    flushUTF8();
    flush16();
}

void Writer::flushUTF8()
{
    if (m_utf8.empty())
        return;
    if (m_pUTF8Target)
        m_pUTF8Target->writeChars(reinterpret_cast<const XMLByte*>(m_utf8.data()), m_utf8.size(), nullptr);
    else
    {
        const std::u16string text = UnicodeStringConverter::narrowToUTF16(m_utf8);
        m_formatter.formatBuf(text.c_str(), text.size());
    }
    m_utf8.clear();
}

void Writer::flush16()
{
    size_t count = m_out.size();
    // A high surrogate waits for its partner in the next slice.
    if (count && m_out[count - 1] >= 0xD800 && m_out[count - 1] <= 0xDBFF)
        --count;
    if (m_pUTF8Target && encodeUTF8(std::u16string_view(m_out).substr(0, count), m_bytes))
        m_pUTF8Target->writeChars(reinterpret_cast<const XMLByte*>(m_bytes.data()), m_bytes.size(), nullptr);
    else
        m_formatter.formatBuf(m_out.c_str(), count);
    m_out.erase(0, count);
}

void Writer::declaration(const std::u16string& encoding)
{
    m_out += u"<?xml version=\"1.0\" encoding=\"";
    m_out += encoding;
    m_out += u"\" standalone=\"no\" ?>\n";
}

void Writer::escaped(const XMLCh* text, bool attribute)
{
    if (text)
        escaped(std::u16string_view(text), attribute);
}

void Writer::escaped(std::u16string_view view, bool attribute)
{
    for (size_t i = 0; i < view.size(); ++i)
    {
        const char16_t c = view[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < view.size() && view[i + 1] >= 0xDC00 &&
            view[i + 1] <= 0xDFFF)
        {
            m_out.push_back(c);
            m_out.push_back(view[++i]);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF)
        {
            m_out.push_back(0xFFFD);
            continue;
        }
        switch (c)
        {
        case u'&':
            m_out += u"&amp;";
            break;
        case u'<':
            m_out += u"&lt;";
            break;
        case u'>':
            // Written unchanged, except where it would close "]]>", which text may not contain.
            if (!attribute && i >= 2 && view[i - 1] == u']' && view[i - 2] == u']')
                m_out += u"&gt;";
            else
                m_out.push_back(c);
            break;
        case u'"':
            if (attribute)
                m_out += u"&quot;";
            else
                m_out.push_back(c);
            break;
        case u'\r':
            // A raw carriage return would be read back as a line feed.
            m_out += u"&#xD;";
            break;
        case u'\n':
        case u'\t':
            // Attribute values lose raw line feeds and tabs to blanks when they are read back.
            if (attribute)
                m_out += c == u'\n' ? u"&#xA;" : u"&#x9;";
            else
                m_out.push_back(c);
            break;
        default:
            m_out.push_back(isXMLChar(c) ? c : char16_t(0xFFFD));
        }
    }
}

// The UTF-16 escaping of escaped() on UTF-8 text that is already clean (no malformed sequence, no
// surrogate): only ASCII bytes and the two non-characters U+FFFE and U+FFFF ask for more than a copy.
void Writer::escapedUTF8(std::string_view text, bool attribute)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* run = begin;
    for (const char* p = begin; p < end; ++p)
    {
        const auto c = static_cast<unsigned char>(*p);
        const char* replacement = nullptr;
        if (c >= 0x80)
        {
            if (c == 0xEF && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xBF &&
                (static_cast<unsigned char>(p[2]) & 0xFE) == 0xBE)
            {
                m_utf8.append(run, p);
                m_utf8 += "\xEF\xBF\xBD";
                p += 2;
                run = p + 1;
            }
            continue;
        }
        if (!sc_asciiEscapes[c])
            continue;
        switch (c)
        {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            if (!attribute && p - begin >= 2 && p[-1] == ']' && p[-2] == ']')
                replacement = "&gt;";
            break;
        case '"':
            if (attribute)
                replacement = "&quot;";
            break;
        case '\r':
            replacement = "&#xD;";
            break;
        case '\n':
            if (attribute)
                replacement = "&#xA;";
            break;
        case '\t':
            if (attribute)
                replacement = "&#x9;";
            break;
        default:
            replacement = "\xEF\xBF\xBD";
        }
        if (!replacement)
            continue;
        m_utf8.append(run, p);
        m_utf8 += replacement;
        run = p + 1;
    }
    m_utf8.append(run, end);
}

void Writer::attributes(const DOMElement& element)
{
    const DOMNamedNodeMap* map = element.getAttributes();
    if (!map)
        return;
    std::vector<const DOMNode*> sorted;
    for (XMLSize_t i = 0; i < map->getLength(); ++i)
        sorted.push_back(map->item(i));
    // Ascending order of the names compared as 16-bit units, whatever order they were added in.
    std::sort(sorted.begin(), sorted.end(),
              [](const DOMNode* a, const DOMNode* b)
              { return std::u16string_view(a->getNodeName()) < std::u16string_view(b->getNodeName()); });
    for (const DOMNode* attribute : sorted)
        this->attribute(attribute->getNodeName(), attribute->getNodeValue());
}

void Writer::attribute(const XMLCh* name, const XMLCh* value)
{
    m_out += u' ';
    m_out += name;
    m_out += u"=\"";
    escaped(value, true);
    m_out += u'"';
}

// A text or CDATA section written where it stands.
void Writer::inlineNode(const DOMNode& node)
{
    if (node.getNodeType() == DOMNode::CDATA_SECTION_NODE)
    {
        m_out += u"<![CDATA[";
        m_out += node.getNodeValue();
        m_out += u"]]>";
    }
    else
    {
        escaped(node.getNodeValue(), false);
    }
}

// Comments and processing instructions stand on a line of their own.
void Writer::markupLine(const DOMNode& node, int depth)
{
    indent(depth);
    if (node.getNodeType() == DOMNode::COMMENT_NODE)
    {
        m_out += u"<!--";
        m_out += node.getNodeValue();
        m_out += u"-->";
    }
    else
    {
        const auto& pi = static_cast<const DOMProcessingInstruction&>(node);
        m_out += u"<?";
        m_out += pi.getTarget();
        if (pi.getData() && *pi.getData())
        {
            m_out += u' ';
            m_out += pi.getData();
        }
        m_out += u"?>";
    }
    m_out += u'\n';
}

void Writer::openTag(const DOMElement& element, int depth)
{
    drain();
    if (depth == 1)
        m_out += u'\n';
    indent(depth);
    m_out += u'<';
    m_out += element.getNodeName();
    attributes(element);
}

void Writer::startTag(const DOMElement& element, int depth)
{
    openTag(element, depth);
    m_out += u">\n";
}

// Names and texts hold no NUL: the scratch tree takes them up to one, as the DOM does.
void Writer::openTag(const ScratchTree& tree, uint32_t index, int depth)
{
    drainUTF8();
    if (depth == 1)
        m_utf8 += '\n';
    indentUTF8(depth);
    m_utf8 += '<';
    const ScratchTree::Element& element = tree.element(index);
    m_utf8 += element.name;
    m_sorted.clear();
    bool byBytes = true;
    for (uint32_t i = 0; i < element.attributeCount; ++i)
    {
        m_sorted.push_back(&element.attributes[i]);
        byBytes = byBytes && sortsByBytes(element.attributes[i].name);
    }
    if (byBytes)
        std::sort(m_sorted.begin(), m_sorted.end(),
                  [](const ScratchTree::Attribute* a, const ScratchTree::Attribute* b) { return a->name < b->name; });
    else
        std::sort(m_sorted.begin(), m_sorted.end(),
                  [](const ScratchTree::Attribute* a, const ScratchTree::Attribute* b)
                  {
                      return UnicodeStringConverter::narrowToUTF16(a->name) <
                             UnicodeStringConverter::narrowToUTF16(b->name);
                  });
    for (const ScratchTree::Attribute* attribute : m_sorted)
    {
        m_utf8 += ' ';
        m_utf8 += attribute->name;
        m_utf8 += "=\"";
        escapedUTF8(attribute->value, true);
        m_utf8 += '"';
    }
}

void Writer::startTag(const ScratchTree& tree, uint32_t index, int depth)
{
    openTag(tree, index, depth);
    m_utf8 += ">\n";
}

void Writer::element(const ScratchTree& tree, uint32_t index, int depth)
{
    openTag(tree, index, depth);
    const ScratchTree::Element& element = tree.element(index);
    bool hasMarkupChildren = false;
    bool hasText = false;
    for (const ScratchTree::Child& child : element.children)
    {
        if (child.text)
            hasText = hasText || !isWhiteSpace(tree.text(child.index));
        else
            hasMarkupChildren = true;
    }
    if (element.children.empty())
    {
        m_utf8 += "/>\n";
        return;
    }
    m_utf8 += '>';
    if (!hasMarkupChildren)
    {
        if (hasText)
        {
            for (const ScratchTree::Child& child : element.children)
                escapedUTF8(tree.text(child.index), false);
        }
    }
    else
    {
        m_utf8 += '\n';
        for (const ScratchTree::Child& child : element.children)
        {
            if (!child.text)
            {
                this->element(tree, child.index, depth + 1);
            }
            else if (!isWhiteSpace(tree.text(child.index)))
            {
                indentUTF8(depth + 1);
                escapedUTF8(withoutLayout(tree.text(child.index)), false);
                m_utf8 += '\n';
            }
        }
        if (depth == 0)
            m_utf8 += '\n';
        indentUTF8(depth);
    }
    m_utf8 += "</";
    m_utf8 += element.name;
    m_utf8 += ">\n";
}

void Writer::endTag(const std::u16string& name, int depth)
{
    drain();
    if (depth == 0)
        m_out += u'\n';
    indent(depth);
    m_out += u"</";
    m_out += name;
    m_out += u">\n";
}

void Writer::element(const DOMElement& element, int depth)
{
    openTag(element, depth);

    bool hasMarkupChildren = false;
    bool hasText = false;
    for (const DOMNode* child = element.getFirstChild(); child; child = child->getNextSibling())
    {
        const auto type = child->getNodeType();
        if (type == DOMNode::TEXT_NODE)
            hasText = hasText || !isWhiteSpace(child->getNodeValue());
        else if (type == DOMNode::CDATA_SECTION_NODE)
            hasText = true;
        else
            hasMarkupChildren = true;
    }

    if (!element.hasChildNodes())
    {
        m_out += u"/>\n";
        return;
    }
    m_out += u'>';
    if (!hasMarkupChildren)
    {
        // Text only: start tag, text and end tag on one line; white space alone is dropped.
        if (hasText)
        {
            for (const DOMNode* child = element.getFirstChild(); child; child = child->getNextSibling())
                inlineNode(*child);
        }
    }
    else
    {
        m_out += u'\n';
        for (const DOMNode* child = element.getFirstChild(); child; child = child->getNextSibling())
        {
            switch (child->getNodeType())
            {
            case DOMNode::ELEMENT_NODE:
                this->element(static_cast<const DOMElement&>(*child), depth + 1);
                break;
            case DOMNode::TEXT_NODE:
            case DOMNode::CDATA_SECTION_NODE:
                if (child->getNodeType() == DOMNode::CDATA_SECTION_NODE)
                {
                    indent(depth + 1);
                    inlineNode(*child);
                    m_out += u'\n';
                }
                else if (!isWhiteSpace(child->getNodeValue()))
                {
                    indent(depth + 1);
                    escaped(withoutLayout(child->getNodeValue()), false);
                    m_out += u'\n';
                }
                break;
            case DOMNode::COMMENT_NODE:
            case DOMNode::PROCESSING_INSTRUCTION_NODE:
                markupLine(*child, depth + 1);
                break;
            default:
                break;
            }
        }
        if (depth == 0)
            m_out += u'\n';
        indent(depth);
    }
    m_out += u"</";
    m_out += element.getNodeName();
    m_out += u">\n";
}

void Writer::doctype(const DOMDocumentType& type)
{
    m_out += u"<!DOCTYPE ";
    m_out += type.getName();
    const XMLCh* publicId = type.getPublicId();
    const XMLCh* systemId = type.getSystemId();
    if (publicId && *publicId)
    {
        m_out += u" PUBLIC \"";
        m_out += publicId;
        m_out += u"\" \"";
        m_out += systemId ? systemId : u"";
        m_out += u'"';
    }
    else if (systemId && *systemId)
    {
        m_out += u" SYSTEM \"";
        m_out += systemId;
        m_out += u'"';
    }
    if (type.getInternalSubset() && *type.getInternalSubset())
    {
        m_out += u" [";
        m_out += type.getInternalSubset();
        m_out += u']';
    }
    m_out += u">\n";
}

void Writer::document(const DOMDocument& document)
{
    for (const DOMNode* child = document.getFirstChild(); child; child = child->getNextSibling())
    {
        switch (child->getNodeType())
        {
        case DOMNode::ELEMENT_NODE:
            element(static_cast<const DOMElement&>(*child), 0);
            break;
        case DOMNode::DOCUMENT_TYPE_NODE:
            doctype(static_cast<const DOMDocumentType&>(*child));
            break;
        case DOMNode::COMMENT_NODE:
        case DOMNode::PROCESSING_INSTRUCTION_NODE:
            markupLine(*child, 0);
            break;
        default:
            break;
        }
    }
}

// The encoding the document declared. Without a declaration the text was UTF-8 or UTF-16, and the
// name the parser sensed for it ("UTF-16 (LE)") is one it refuses in a declaration: such documents
// are written as UTF-8, which carries every character.
std::u16string encodingOf(const DOMDocument& document)
{
    const XMLCh* name = document.getXmlEncoding();
    if (name && *name)
        return name;
    return u"UTF-8";
}

// Bytes collected into large blocks before they reach the sink.
class BlockFormatTarget : public XMLFormatTarget
{
public:
    explicit BlockFormatTarget(const std::function<bool(const char*, size_t)>& sink) : m_sink(sink)
    {
        m_block.reserve(sc_block);
    }

    void writeChars(const XMLByte* const bytes, const XMLSize_t count, XMLFormatter* const) override
    {
        if (m_block.size() + count > sc_block)
            flush();
        m_block.append(reinterpret_cast<const char*>(bytes), count);
    }

    void flush() override
    {
        if (!m_block.empty() && m_ok)
            m_ok = m_sink(m_block.data(), m_block.size());
        m_block.clear();
    }

    bool ok() const { return m_ok; }

private:
    static constexpr size_t sc_block = 1 << 20;

    const std::function<bool(const char*, size_t)>& m_sink;
    std::string m_block;
    bool m_ok = true;
};

std::unique_ptr<XMLFormatter> makeFormatter(std::u16string& encoding, XMLFormatTarget& target)
{
    try
    {
        return std::make_unique<XMLFormatter>(encoding.c_str(), &target, XMLFormatter::NoEscapes,
                                              XMLFormatter::UnRep_CharRef);
    }
    catch (const XMLException&)
    {
        logWarning("XML: cannot write the encoding " + UnicodeStringConverter::utf16ToNarrow(encoding) +
                   ", writing UTF-8 instead");
        encoding = u"UTF-8";
        return std::make_unique<XMLFormatter>(encoding.c_str(), &target, XMLFormatter::NoEscapes,
                                              XMLFormatter::UnRep_CharRef);
    }
}

} // namespace

bool writeDocument(const DOMDocument& document, const std::function<bool(const char*, size_t)>& sink)
{
    std::u16string encoding = encodingOf(document);
    BlockFormatTarget target(sink);
    {
        std::unique_ptr<XMLFormatter> formatter = makeFormatter(encoding, target);
        const bool utf8 = XMLString::compareIString(encoding.c_str(), u"UTF-8") == 0 ||
                          XMLString::compareIString(encoding.c_str(), u"UTF8") == 0;
        Writer writer(*formatter, utf8 ? &target : nullptr);
        writer.declaration(encoding);
        writer.document(document);
        writer.flush();
    }
    target.flush();
    return target.ok();
}

std::string writeDocumentText(const DOMDocument& document)
{
    std::string text;
    writeDocument(document,
                  [&text](const char* bytes, size_t count)
                  {
                      text.append(bytes, count);
                      return true;
                  });
    return text;
}

class ElementStream::Impl
{
public:
    explicit Impl(std::function<bool(const char*, size_t)> sink)
        : m_sink(std::move(sink)), m_target(m_sink), m_encoding(u"UTF-8"),
          m_pFormatter(makeFormatter(m_encoding, m_target)), m_writer(*m_pFormatter, &m_target)
    {
        m_writer.declaration(m_encoding);
    }
    Node createElement(const char* name)
    {
        UnicodeStringConverter::cleanUTF8(name ? name : "", m_scratch.nameBuffer());
        return Node(&m_scratch, m_scratch.newElement(m_scratch.nameBuffer()));
    }

    bool owns(const Node& node) const { return node.getScratchTree() == &m_scratch; }

    // A node of a Document is written from its tree.
    static const DOMElement* elementOf(const Node& node)
    {
        const DOMNode* dom = node.getDOMNode();
        return dom && dom->getNodeType() == DOMNode::ELEMENT_NODE ? static_cast<const DOMElement*>(dom) : nullptr;
    }

    // The pools keep their memory: the next elements are made in it.
    void recycle() { m_scratch.clear(); }

    bool finish()
    {
        m_writer.flush();
        m_target.flush();
        return m_target.ok();
    }

    Writer& writer() { return m_writer; }
    const ScratchTree& scratch() const { return m_scratch; }

private:

    std::function<bool(const char*, size_t)> m_sink;
    BlockFormatTarget m_target;
    std::u16string m_encoding;
    std::unique_ptr<XMLFormatter> m_pFormatter;
    Writer m_writer;
    ScratchTree m_scratch;
};

ElementStream::ElementStream(std::function<bool(const char*, size_t)> sink)
    : m_pImpl(std::make_unique<Impl>(std::move(sink)))
{
}

ElementStream::~ElementStream() = default;

Node ElementStream::createElement(const char* name)
{
    return m_pImpl->createElement(name);
}

void ElementStream::startElement(const Node& element, int depth)
{
    if (m_pImpl->owns(element))
        m_pImpl->writer().startTag(m_pImpl->scratch(), element.getScratchElement(), depth);
    else if (const DOMElement* dom = Impl::elementOf(element))
        m_pImpl->writer().startTag(*dom, depth);
}

void ElementStream::writeElement(const Node& element, int depth)
{
    if (m_pImpl->owns(element))
        m_pImpl->writer().element(m_pImpl->scratch(), element.getScratchElement(), depth);
    else if (const DOMElement* dom = Impl::elementOf(element))
        m_pImpl->writer().element(*dom, depth);
}

void ElementStream::endElement(const char* name, int depth)
{
    m_pImpl->writer().endTag(UnicodeStringConverter::narrowToUTF16(name), depth);
}

void ElementStream::recycle()
{
    m_pImpl->recycle();
}

bool ElementStream::finish()
{
    return m_pImpl->finish();
}

} // namespace QV::XML
