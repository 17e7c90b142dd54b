// A cursor onto one element of a Document's tree, or of a ReadOnlyDocument's, where it reads the
// same and ignores every edit, or of the scratch elements of an ElementStream, where it reads and
// edits the same; valid only while that tree lives.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <string>
#include <string_view>

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace QV::XML
{

class Atom;
class ReadOnlyDocument;
class ScratchTree;

class Node
{
public:
    Node() = default;
    explicit Node(xercesc::DOMNode* node) : m_pNode(node) {}
    Node(const ReadOnlyDocument* document, uint32_t element) : m_pReadOnly(document), m_uElement(element) {}
    Node(ScratchTree* tree, uint32_t element) : m_pScratch(tree), m_uElement(element) {}
    Node(const Node&) = default;
    Node& operator=(const Node&) = default;

    bool isValid() const { return m_pNode != nullptr || m_pReadOnly != nullptr || m_pScratch != nullptr; }
    xercesc::DOMNode* getDOMNode() const { return m_pNode; } // null on the other trees
    // The scratch tree and the element in it; null when the node is on another tree.
    ScratchTree* getScratchTree() const { return m_pScratch; }
    uint32_t getScratchElement() const { return m_uElement; }

    // Moves skip every node that is not an element; a failed move leaves the cursor unchanged.
    bool toChild();
    bool toNext();
    bool toParent(); // from the root element to the document node, whose toChild leads back

    bool isName(const char* name) const;
    bool isName(const std::string& name) const;
    std::string getName() const;

    // The text of the last text child; false (Atom unchanged) when the element has no children.
    bool getContent(Atom& content) const;
    std::string getContent() const;
    std::u16string getUTF16Content() const;
    std::wstring getWStrContent() const;

    // The first text child receives the text; without one a text child is appended.
    void setContent(const char* text);
    void setContent(const Atom& text);
    void setUTF16Content(const XMLCh* text);
    void setWStrContent(const wchar_t* text);

    bool getAttribute(const char* name, Atom& value) const;
    std::string getAttribute(const char* name) const;
    bool getUTF16Attribute(const XMLCh* name, std::u16string& value) const;
    bool getWCharAttribute(const wchar_t* name, std::wstring& value) const; // missing: emptied

    // Replaces an attribute of the same name; a null value gives an empty value.
    void addAttribute(const char* name, const char* value);
    void addAttribute(const char* name, const Atom& value);
    void addUTF16Attribute(const XMLCh* name, const XMLCh* value);
    void addWCharAttribute(const wchar_t* name, const wchar_t* value);

    // Appends an element as the last child; a null text gives an empty-element tag, an empty
    // text a start tag directly followed by its end tag.
    void addChild(const char* name, const char* text = nullptr, Node* child = nullptr);
    void addChild(const char* name, const Atom& text, Node* child = nullptr);
    void removeChild(Node& child); // child points nowhere afterwards
    Node cloneNode() const;        // deep copy, not in the tree
    Node appendChild(const Node& node);

private:
    const XMLCh* lastText() const;
    void setUTF16(const std::u16string& text);
    bool findAttribute(const std::u16string& name, std::u16string& value) const;
    void addAttributeUTF16(const std::u16string& name, const std::u16string& value);
    void addChildUTF16(const std::u16string& name, const std::u16string* text, Node* child);

    // On a ReadOnlyDocument: the attribute's UTF-8 value, null when it is absent.
    const char* readOnlyAttribute(std::string_view name) const;
    const char* readOnlyText() const;

    xercesc::DOMNode* m_pNode = nullptr;
    const ReadOnlyDocument* m_pReadOnly = nullptr;
    ScratchTree* m_pScratch = nullptr;
    uint32_t m_uElement = 0;
};

} // namespace QV::XML
