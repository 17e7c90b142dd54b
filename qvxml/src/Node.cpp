/*
 * Gives one element interface over three kinds of tree: a Xerces DOM, a scratch tree and a
 * read-only document. Each call picks its branch by the pointer that is set; the element is then a
 * DOM node pointer, or an index into one of the other two trees. Text reaches the indexed trees as
 * UTF-8 and the DOM as UTF-16, so the narrow, wide and UTF-16 forms of a call differ mainly in
 * their conversions. The moves change the Node itself and leave it in place when they answer
 * false. Setting and adding in a DOM catch its exceptions and log them.
 */
#include "qvxml/src/Node.h"

#include "qvxml/src/Atom.h"
#include "qvxml/src/ReadOnlyDocument.h"
#include "qvxml/src/ScratchTree.h"
#include "qvxml/src/UnicodeStringConverter.h"
#include "qvxml/src/XMLLog.h"

#include <xercesc/dom/DOM.hpp>

namespace QV::XML
{

using namespace xercesc;

namespace
{

using Converter = UnicodeStringConverter;

// CDATA sections count as text, so content held in one is read and replaced just as plain text is.
bool isTextNode(const DOMNode* node)
{
    const auto type = node->getNodeType();
    return type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE;
}

// A Node need not stand on an element: toParent from a DOM root reaches the document node. The
// attribute calls then get null here and do nothing or answer false.
DOMElement* asElement(DOMNode* node)
{
    return node && node->getNodeType() == DOMNode::ELEMENT_NODE ? static_cast<DOMElement*>(node) : nullptr;
}

// The DOM throws on misuse (a name with invalid characters, a second root element, a node of
// another document); the wrapper reports it and leaves the tree as it was.
void reportDOMError(const char* operation, const DOMException& error)
{
    logError(std::string("XML: ") + operation +
             " failed: " + Converter::utf16ToNarrow(error.getMessage() ? error.getMessage() : u""));
}

std::u16string wideToUTF16(const wchar_t* text)
{
    std::u16string result;
    Converter::fromWCharToString16(text, result);
    return result;
}

// The UTF-8 form in which a ReadOnlyDocument holds a name, so that it matches what the DOM would
// match; the names the system asks for are ASCII and are taken as they stand.
std::string_view readOnlyKey(const char* name, std::string& storage)
{
    // The result is a view either of name itself or of storage, so both must stay alive and
    // unchanged while it is used.
    const std::string_view view(name);
    for (const char c : view)
        if (static_cast<unsigned char>(c) >= 0x80)
            return storage = Converter::utf16ToNarrow(Converter::narrowToUTF16(view));
    return view;
}

// Narrows while it scans: ASCII characters are appended to storage, and the first one beyond ASCII
// has the whole name converted afresh, replacing what was collected. Storage must come in empty,
// since the ASCII path only appends.
std::string_view readOnlyKey(const wchar_t* name, std::string& storage)
{
    for (const wchar_t* c = name; *c; ++c)
    {
        if (static_cast<uint32_t>(*c) >= 0x80)
            return storage = Converter::utf16ToNarrow(wideToUTF16(name));
        storage.push_back(static_cast<char>(*c));
    }
    return storage;
}

// A narrow text as a scratch tree keeps it: ASCII as it stands, anything else cleaned into buffer.
std::string_view scratchText(const char* text, std::string& buffer)
{
    // Null stands for an empty text, as it does in the DOM branches of the narrow setters.
    if (!text)
        return {};
    // One pass finds the end and whether any byte is beyond ASCII.
    unsigned char high = 0;
    const char* end = text;
    for (; *end; ++end)
        high |= static_cast<unsigned char>(*end);
    const std::string_view view(text, static_cast<size_t>(end - text));
    // The OR of the bytes reaches 0x80 exactly when one of them does. "abc" gives 0x63 and comes
    // back as a view of the caller's own text, without a copy; the bytes 0x61 0xC3 0xA9 give 0xEB
    // and are cleaned into buffer, where the view holds only until the buffer's next use.
    if (high < 0x80)
        return view;
    Converter::cleanUTF8(view, buffer);
    return buffer;
}

// The last text child wins, as in lastText for the DOM. Null means that there is no text child at
// all; an empty text gives a pointer to an empty string. A child's index refers to a text or to an
// element depending on its text flag, so the flag has to be tested first.
const std::string* lastScratchText(const ScratchTree& tree, uint32_t element)
{
    const std::string* text = nullptr;
    for (const ScratchTree::Child& child : tree.element(element).children)
        if (child.text)
            text = &tree.text(child.index);
    return text;
}

// The first text child receives the text; without one a text child is appended.
void setScratchText(ScratchTree& tree, uint32_t element, std::string_view text)
{
    for (const ScratchTree::Child& child : tree.element(element).children)
        if (child.text)
        {
            tree.text(child.index).assign(text);
            return;
        }
    tree.appendText(element, text);
}

// Widens the leading ASCII characters directly and sends only the remainder through UTF-16. The
// split cannot cut a character in two, because in UTF-8 a byte below 0x80 is always a whole
// character.
std::wstring utf8ToWide(const char* text)
{
    std::wstring result;
    const char* c = text;
    for (; *c && static_cast<unsigned char>(*c) < 0x80; ++c)
        result.push_back(static_cast<wchar_t>(*c));
    if (*c)
    {
        std::wstring rest;
        Converter::fromChar16ToWString(Converter::narrowToUTF16(c).c_str(), rest);
        result += rest;
    }
    return result;
}

} // namespace

const char* Node::readOnlyAttribute(std::string_view name) const
{
    return m_pReadOnly->findAttribute(m_uElement, name);
}

const char* Node::readOnlyText() const
{
    const uint32_t text = m_pReadOnly->element(m_uElement).text;
    return text == ReadOnlyDocument::sc_uNone ? nullptr : m_pReadOnly->text(text);
}

// Goes to the first child that is an element, passing over texts. On false the Node still stands
// on the parent, so calling toNext then would move among the parent's siblings.
bool Node::toChild()
{
    if (m_pScratch)
    {
        for (const ScratchTree::Child& child : m_pScratch->element(m_uElement).children)
            if (!child.text)
            {
                m_uElement = child.index;
                return true;
            }
        return false;
    }
    if (m_pReadOnly)
    {
        const uint32_t child = m_pReadOnly->element(m_uElement).firstChild;
        if (child == ReadOnlyDocument::sc_uNone)
            return false;
        m_uElement = child;
        return true;
    }
    if (!m_pNode)
        return false;
    for (DOMNode* child = m_pNode->getFirstChild(); child; child = child->getNextSibling())
    {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE)
        {
            m_pNode = child;
            return true;
        }
    }
    return false;
}

bool Node::toNext()
{
    if (m_pScratch)
    {
        const uint32_t parent = m_pScratch->element(m_uElement).parent;
        if (parent == ScratchTree::sc_uNone)
            return false;
        const auto& siblings = m_pScratch->element(parent).children;
        // Set once the loop has gone by the current element; the next element after that is the
        // answer.
        bool passed = false;
        for (const ScratchTree::Child& sibling : siblings)
        {
            if (passed && !sibling.text)
            {
                m_uElement = sibling.index;
                return true;
            }
            // Updated after the test above, so that the current element is not returned as its own
            // successor. The text flag matters because a text may carry the same index: with
            // children text 0, element 0, element 1 and the Node on element 0, text 0 is ignored,
            // element 0 sets the flag and element 1 is taken.
            passed = passed || (!sibling.text && sibling.index == m_uElement);
        }
        return false;
    }
    if (m_pReadOnly)
    {
        const uint32_t next = m_pReadOnly->element(m_uElement).nextSibling;
        if (next == ReadOnlyDocument::sc_uNone)
            return false;
        m_uElement = next;
        return true;
    }
    if (!m_pNode)
        return false;
    for (DOMNode* next = m_pNode->getNextSibling(); next; next = next->getNextSibling())
    {
        if (next->getNodeType() == DOMNode::ELEMENT_NODE)
        {
            m_pNode = next;
            return true;
        }
    }
    return false;
}

// The trees differ at the root. The indexed ones have no parent there and answer false, while a
// DOM root has the document node as its parent, so the call succeeds once more and leaves the Node
// on something that is not an element.
bool Node::toParent()
{
    if (m_pScratch)
    {
        const uint32_t parent = m_pScratch->element(m_uElement).parent;
        if (parent == ScratchTree::sc_uNone)
            return false;
        m_uElement = parent;
        return true;
    }
    if (m_pReadOnly)
    {
        const uint32_t parent = m_pReadOnly->element(m_uElement).parent;
        if (parent == ReadOnlyDocument::sc_uNone)
            return false;
        m_uElement = parent;
        return true;
    }
    if (!m_pNode || !m_pNode->getParentNode())
        return false;
    m_pNode = m_pNode->getParentNode();
    return true;
}

// A null name matches nothing. For the DOM the node's name is converted for each comparison,
// whereas the indexed trees compare the name they already hold.
bool Node::isName(const char* name) const
{
    if (m_pScratch)
        return name && m_pScratch->element(m_uElement).name == name;
    if (m_pReadOnly)
        return name && m_pReadOnly->name(m_uElement) == name;
    return m_pNode && name && getName() == name;
}

bool Node::isName(const std::string& name) const
{
    if (m_pScratch)
        return m_pScratch->element(m_uElement).name == name;
    if (m_pReadOnly)
        return m_pReadOnly->name(m_uElement) == name;
    return m_pNode && getName() == name;
}

std::string Node::getName() const
{
    if (m_pScratch)
        return m_pScratch->element(m_uElement).name;
    if (m_pReadOnly)
        return m_pReadOnly->name(m_uElement);
    return m_pNode ? Converter::utf16ToNarrow(m_pNode->getNodeName()) : std::string();
}

// Needs a non-null m_pNode; both callers test it first. With the content "a", a child element,
// then "c", the answer is "c": texts are not joined. The pointer belongs to the DOM node, so the
// callers convert or copy it at once.
const XMLCh* Node::lastText() const
{
    const XMLCh* text = nullptr;
    for (DOMNode* child = m_pNode->getFirstChild(); child; child = child->getNextSibling())
    {
        if (isTextNode(child))
            text = child->getNodeValue();
    }
    return text;
}

// False means no child nodes at all, and content is then left as it was. An element that has only
// child elements answers true with an empty string.
bool Node::getContent(Atom& content) const
{
    if (m_pScratch)
    {
        if (m_pScratch->element(m_uElement).children.empty())
            return false;
        const std::string* text = lastScratchText(*m_pScratch, m_uElement);
        content.setString(text ? *text : std::string());
        return true;
    }
    if (m_pReadOnly)
    {
        if (!m_pReadOnly->element(m_uElement).hasChildNodes)
            return false;
        const char* text = readOnlyText();
        content.set(text ? text : "");
        return true;
    }
    if (!m_pNode || !m_pNode->hasChildNodes())
        return false;
    const XMLCh* text = lastText();
    content.setString(text ? Converter::utf16ToNarrow(text) : std::string());
    return true;
}

// Gives an empty string both for an element without child nodes and for one with an empty text;
// the form taking an Atom tells them apart.
std::string Node::getContent() const
{
    Atom content;
    return getContent(content) ? content.getString() : std::string();
}

std::u16string Node::getUTF16Content() const
{
    if (m_pReadOnly)
    {
        const char* text = readOnlyText();
        return text ? Converter::narrowToUTF16(text) : std::u16string();
    }
    if (m_pScratch)
    {
        const std::string* text = lastScratchText(*m_pScratch, m_uElement);
        return text ? Converter::narrowToUTF16(*text) : std::u16string();
    }
    const XMLCh* text = m_pNode ? lastText() : nullptr;
    return text ? std::u16string(text) : std::u16string();
}

std::wstring Node::getWStrContent() const
{
    std::wstring result;
    Converter::fromChar16ToWString(getUTF16Content().c_str(), result);
    return result;
}

void Node::setUTF16(const std::u16string& text)
{
    if (!m_pNode)
        return;
    try
    {
        for (DOMNode* child = m_pNode->getFirstChild(); child; child = child->getNextSibling())
        {
            if (isTextNode(child))
            {
                child->setNodeValue(text.c_str());
                return;
            }
        }
        // A new text node has to come from the document that owns the element, since the DOM
        // refuses to append a node of another document.
        DOMDocument* document = m_pNode->getOwnerDocument();
        if (document)
            m_pNode->appendChild(document->createTextNode(text.c_str()));
    }
    catch (const DOMException& error)
    {
        reportDOMError("setting a text", error);
    }
}

void Node::setContent(const char* text)
{
    if (m_pScratch)
        return setScratchText(*m_pScratch, m_uElement, scratchText(text, m_pScratch->valueBuffer()));
    setUTF16(Converter::narrowToUTF16(text ? text : ""));
}

void Node::setContent(const Atom& text)
{
    setContent(text.get());
}

void Node::setUTF16Content(const XMLCh* text)
{
    if (m_pScratch)
    {
        // The value buffer belongs to the tree and is overwritten by the next conversion, so the
        // text is stored in the element straight away.
        Converter::utf16ToUTF8(text ? text : u"", m_pScratch->valueBuffer());
        return setScratchText(*m_pScratch, m_uElement, m_pScratch->valueBuffer());
    }
    setUTF16(text ? std::u16string(text) : std::u16string());
}

void Node::setWStrContent(const wchar_t* text)
{
    if (m_pScratch)
    {
        Converter::wideToUTF8(text, m_pScratch->valueBuffer());
        return setScratchText(*m_pScratch, m_uElement, m_pScratch->valueBuffer());
    }
    setUTF16(wideToUTF16(text));
}

// Serves scratch and DOM elements only; the callers deal with a read-only document before they
// come here. On false, value is unchanged.
bool Node::findAttribute(const std::u16string& name, std::u16string& value) const
{
    if (m_pScratch)
    {
        Converter::utf16ToUTF8(name, m_pScratch->nameBuffer());
        const std::string* found = m_pScratch->findAttribute(m_uElement, m_pScratch->nameBuffer());
        if (!found)
            return false;
        value = Converter::narrowToUTF16(*found);
        return true;
    }
    DOMElement* element = asElement(m_pNode);
    if (!element)
        return false;
    // Asks for the attribute node, not its value, because the DOM's getAttribute gives an empty
    // string for a missing attribute and so could not tell it from an empty one.
    const DOMAttr* attribute = element->getAttributeNode(name.c_str());
    if (!attribute)
        return false;
    value = attribute->getValue();
    return true;
}

bool Node::getAttribute(const char* name, Atom& value) const
{
    if (m_pReadOnly)
    {
        // Lives outside the conditional expression because the key may be a view into it during
        // the lookup.
        std::string storage;
        const char* text = name ? readOnlyAttribute(readOnlyKey(name, storage)) : nullptr;
        if (!text)
            return false;
        value.set(text);
        return true;
    }
    if (m_pScratch)
    {
        const std::string* found =
            name ? m_pScratch->findAttribute(m_uElement, scratchText(name, m_pScratch->nameBuffer())) : nullptr;
        if (!found)
            return false;
        value.setString(*found);
        return true;
    }
    std::u16string text;
    if (!name || !findAttribute(Converter::narrowToUTF16(name), text))
        return false;
    value.setString(Converter::utf16ToNarrow(text));
    return true;
}

std::string Node::getAttribute(const char* name) const
{
    Atom value;
    return getAttribute(name, value) ? value.getString() : std::string();
}

bool Node::getUTF16Attribute(const XMLCh* name, std::u16string& value) const
{
    if (m_pReadOnly)
    {
        const char* text = name ? readOnlyAttribute(Converter::utf16ToNarrow(name)) : nullptr;
        if (!text)
            return false;
        value = Converter::narrowToUTF16(text);
        return true;
    }
    return name && findAttribute(name, value);
}

// Clears value when the attribute is missing or name is null, unlike getAttribute and
// getUTF16Attribute, which leave it untouched.
bool Node::getWCharAttribute(const wchar_t* name, std::wstring& value) const
{
    if (m_pReadOnly)
    {
        std::string storage;
        const char* text = name ? readOnlyAttribute(readOnlyKey(name, storage)) : nullptr;
        if (!text)
        {
            value.clear();
            return false;
        }
        value = utf8ToWide(text);
        return true;
    }
    std::u16string text;
    if (!name || !findAttribute(wideToUTF16(name), text))
    {
        value.clear();
        return false;
    }
    Converter::fromChar16ToWString(text.c_str(), value);
    return true;
}

// The DOM's setAttribute replaces the value of an attribute that already exists, so adding the
// same name twice leaves one attribute with the later value.
void Node::addAttributeUTF16(const std::u16string& name, const std::u16string& value)
{
    DOMElement* element = asElement(m_pNode);
    if (!element)
        return;
    try
    {
        element->setAttribute(name.c_str(), value.c_str());
    }
    catch (const DOMException& error)
    {
        reportDOMError("adding an attribute", error);
    }
}

// Name and value go through two different buffers because both views must be valid together when
// setAttribute runs. A null value is stored as an empty one; a null name does nothing.
void Node::addAttribute(const char* name, const char* value)
{
    if (name && m_pScratch)
        m_pScratch->setAttribute(m_uElement, scratchText(name, m_pScratch->nameBuffer()),
                                 scratchText(value, m_pScratch->valueBuffer()));
    else if (name)
        addAttributeUTF16(Converter::narrowToUTF16(name), Converter::narrowToUTF16(value ? value : ""));
}

void Node::addAttribute(const char* name, const Atom& value)
{
    addAttribute(name, value.get());
}

void Node::addUTF16Attribute(const XMLCh* name, const XMLCh* value)
{
    if (name && m_pScratch)
    {
        Converter::utf16ToUTF8(name, m_pScratch->nameBuffer());
        Converter::utf16ToUTF8(value ? value : u"", m_pScratch->valueBuffer());
        m_pScratch->setAttribute(m_uElement, m_pScratch->nameBuffer(), m_pScratch->valueBuffer());
    }
    else if (name)
        addAttributeUTF16(name, value ? std::u16string(value) : std::u16string());
}

void Node::addWCharAttribute(const wchar_t* name, const wchar_t* value)
{
    if (name && m_pScratch)
    {
        Converter::wideToUTF8(name, m_pScratch->nameBuffer());
        Converter::wideToUTF8(value, m_pScratch->valueBuffer());
        m_pScratch->setAttribute(m_uElement, m_pScratch->nameBuffer(), m_pScratch->valueBuffer());
    }
    else if (name)
        addAttributeUTF16(wideToUTF16(name), wideToUTF16(value));
}

// A null text creates no text node, while an empty one creates an empty node: getContent with an
// Atom answers false for the first and true for the second. When the DOM throws, child keeps its
// old value.
void Node::addChildUTF16(const std::u16string& name, const std::u16string* text, Node* child)
{
    if (!m_pNode)
        return;
    DOMDocument* document = m_pNode->getOwnerDocument();
    if (!document)
        return;
    try
    {
        DOMElement* element = document->createElement(name.c_str());
        if (text)
            element->appendChild(document->createTextNode(text->c_str()));
        // The element is linked in last, already holding its text, so an exception from an invalid
        // name or a refused append leaves nothing half built under m_pNode.
        m_pNode->appendChild(element);
        if (child)
            *child = Node(element);
    }
    catch (const DOMException& error)
    {
        reportDOMError("adding an element", error);
    }
}

void Node::addChild(const char* name, const char* text, Node* child)
{
    if (!name)
        return;
    if (m_pScratch)
    {
        // The new element starts without a place in the tree; it gets its text first and is then
        // appended to this one.
        const uint32_t element = m_pScratch->newElement(scratchText(name, m_pScratch->nameBuffer()));
        if (text)
            m_pScratch->appendText(element, scratchText(text, m_pScratch->valueBuffer()));
        m_pScratch->appendElement(m_uElement, element);
        if (child)
            *child = Node(m_pScratch, element);
        return;
    }
    if (text)
    {
        const std::u16string content = Converter::narrowToUTF16(text);
        addChildUTF16(Converter::narrowToUTF16(name), &content, child);
    }
    else
    {
        addChildUTF16(Converter::narrowToUTF16(name), nullptr, child);
    }
}

void Node::addChild(const char* name, const Atom& text, Node* child)
{
    addChild(name, text.get(), child);
}

// The caller's Node is reset in every case, even when it was not a child of this element and
// nothing was removed.
void Node::removeChild(Node& child)
{
    if (m_pScratch && child.m_pScratch == m_pScratch && m_pScratch->element(child.m_uElement).parent == m_uElement)
    {
        auto& children = m_pScratch->element(m_uElement).children;
        const uint32_t index = child.m_uElement;
        // Only the link is cut: the element and its subtree stay in the scratch tree without a
        // parent, which lets appendChild use this call to move an element.
        std::erase_if(children, [index](const ScratchTree::Child& c) { return !c.text && c.index == index; });
        m_pScratch->element(index).parent = ScratchTree::sc_uNone;
    }
    // In a DOM the removed subtree is released, so other Nodes that point into it must not be used
    // afterwards.
    if (m_pNode && child.m_pNode && child.m_pNode->getParentNode() == m_pNode)
        m_pNode->removeChild(child.m_pNode)->release();
    child = Node();
}

// Copies the element with its attributes, texts and descendants. The copy has no parent and
// belongs to the same tree or document, so appendChild can put it in place there.
Node Node::cloneNode() const
{
    if (m_pScratch)
    {
        ScratchTree& tree = *m_pScratch;
        // Takes itself as the parameter self because a lambda has no name by which to call itself;
        // the recursion goes as deep as the element's tree.
        auto copy = [&tree](auto& self, uint32_t from) -> uint32_t
        {
            // Names, attributes, child entries and texts are copied out, and element(from) is
            // looked up anew each time, so no reference into the tree is held while the calls here
            // add to it.
            const uint32_t to = tree.newElement(std::string(tree.element(from).name));
            for (uint32_t i = 0; i < tree.element(from).attributeCount; ++i)
            {
                const ScratchTree::Attribute attribute = tree.element(from).attributes[i];
                tree.setAttribute(to, attribute.name, attribute.value);
            }
            for (size_t i = 0; i < tree.element(from).children.size(); ++i)
            {
                const ScratchTree::Child child = tree.element(from).children[i];
                if (child.text)
                    tree.appendText(to, std::string(tree.text(child.index)));
                else
                    tree.appendElement(to, self(self, child.index));
            }
            return to;
        };
        return Node(m_pScratch, copy(copy, m_uElement));
    }
    return Node(m_pNode ? m_pNode->cloneNode(true) : nullptr);
}

// Moves the node when it already has a parent. An empty Node is the answer when the append is
// refused, for instance for an element of another scratch tree.
Node Node::appendChild(const Node& node)
{
    if (m_pScratch)
    {
        if (node.m_pScratch != m_pScratch)
            return Node();
        // removeChild resets the Node it is given, so it gets this copy while node keeps its index
        // for the append below.
        Node moved(node);
        // Without this step the element would stand in the child lists of both parents. The DOM
        // branch needs no such step, as the DOM's appendChild detaches an attached node itself.
        if (const uint32_t parent = m_pScratch->element(node.m_uElement).parent; parent != ScratchTree::sc_uNone)
            Node(m_pScratch, parent).removeChild(moved);
        m_pScratch->appendElement(m_uElement, node.m_uElement);
        return Node(m_pScratch, node.m_uElement);
    }
    if (!m_pNode || !node.m_pNode)
        return Node();
    try
    {
        return Node(m_pNode->appendChild(node.m_pNode));
    }
    catch (const DOMException& error)
    {
        reportDOMError("appending an element", error);
        return Node();
    }
}

} // namespace QV::XML
