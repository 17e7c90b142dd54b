#include "qvxml/src/DocumentWriter.h"

#include "qvxml/src/UnicodeStringConverter.h"
#include "qvxml/src/XMLLog.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <memory>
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

bool isWhiteSpace(const XMLCh* text)
{
    for (; text && *text; ++text)
    {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    }
    return true;
}

class Writer
{
public:
    explicit Writer(std::u16string& out) : m_out(out) {}

    void document(const DOMDocument& document);

private:
    void indent(int depth) { m_out.append(static_cast<size_t>(depth) * 2, u' '); }
    void escaped(const XMLCh* text, bool attribute);
    void element(const DOMElement& element, int depth);
    void attributes(const DOMElement& element);
    void inlineNode(const DOMNode& node);
    void markupLine(const DOMNode& node, int depth);
    void doctype(const DOMDocumentType& type);

    std::u16string& m_out;
};

void Writer::escaped(const XMLCh* text, bool attribute)
{
    if (!text)
        return;
    const std::u16string_view view(text);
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
    {
        m_out += u' ';
        m_out += attribute->getNodeName();
        m_out += u"=\"";
        escaped(attribute->getNodeValue(), true);
        m_out += u'"';
    }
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

void Writer::element(const DOMElement& element, int depth)
{
    if (depth == 1)
        m_out += u'\n';
    indent(depth);
    m_out += u'<';
    m_out += element.getNodeName();
    attributes(element);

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
                if (child->getNodeType() == DOMNode::CDATA_SECTION_NODE ||
                    !isWhiteSpace(child->getNodeValue()))
                {
                    indent(depth + 1);
                    inlineNode(*child);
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

std::u16string encodingOf(const DOMDocument& document)
{
    for (const XMLCh* name : {document.getXmlEncoding(), document.getInputEncoding()})
    {
        if (name && *name)
            return name;
    }
    return u"UTF-8";
}

} // namespace

std::string writeDocumentText(const DOMDocument& document)
{
    std::u16string encoding = encodingOf(document);
    MemBufFormatTarget target(1023);
    std::unique_ptr<XMLFormatter> formatter;
    try
    {
        formatter = std::make_unique<XMLFormatter>(encoding.c_str(), &target, XMLFormatter::NoEscapes,
                                                   XMLFormatter::UnRep_CharRef);
    }
    catch (const XMLException&)
    {
        logWarning("XML: cannot write the encoding " + UnicodeStringConverter::utf16ToNarrow(encoding) +
                   ", writing UTF-8 instead");
        encoding = u"UTF-8";
        formatter = std::make_unique<XMLFormatter>(encoding.c_str(), &target, XMLFormatter::NoEscapes,
                                                   XMLFormatter::UnRep_CharRef);
    }

    std::u16string text = u"<?xml version=\"1.0\" encoding=\"" + encoding + u"\" standalone=\"no\" ?>\n";
    Writer(text).document(document);
    formatter->formatBuf(text.c_str(), text.size());
    return std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
}

} // namespace QV::XML
