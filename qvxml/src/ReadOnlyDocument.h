// A parsed document kept for reading only: its elements, attribute values and texts in a few flat
// arrays, built in one streaming pass. Reading a large file (a collection of 100,000 tracks) this
// way takes a fraction of the time and memory of a Document's DOM tree, and the Node cursors on it
// read exactly as they read a Document; edits through them are ignored. The same safety as
// Document::parse: no external entity or DTD is ever loaded, and a text that does not parse is
// refused as a whole. Belongs to one thread at a time.
#pragma once

#include "qvxml/src/Node.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QV::GP
{
class FileName;
} // namespace QV::GP

XERCES_CPP_NAMESPACE_BEGIN
class InputSource;
XERCES_CPP_NAMESPACE_END

namespace QV::XML
{

class FileInput;

class ReadOnlyDocument
{
public:
    static constexpr uint32_t sc_uNone = UINT32_MAX;

    // One element; index 0 is the document itself, whose only element child is the root.
    struct Element
    {
        uint32_t name = 0;
        uint32_t parent = sc_uNone;
        uint32_t firstChild = sc_uNone; // elements only, like the cursor's moves
        uint32_t nextSibling = sc_uNone;
        uint32_t firstAttribute = 0;
        uint32_t attributeCount = 0;
        uint32_t text = sc_uNone;   // the last text child, as the DOM would hold it
        bool hasChildNodes = false; // any child: element, text, comment or instruction
    };

    ReadOnlyDocument() = default;
    ReadOnlyDocument(const ReadOnlyDocument&) = delete;
    ReadOnlyDocument& operator=(const ReadOnlyDocument&) = delete;

    // As Document::open and Document::parse; the log names the source and position of a failure.
    bool open(const QV::GP::FileName& name);
    bool parse(std::string_view text, const std::string& source = "XMLParser");

    bool getRoot(Node& node) const;
    // As Document::getRoot with an index: the document's top-level node at that position
    // (document type, comments and instructions count), which must be the root element. The
    // parser reports no document type that has neither an identifier nor an internal subset
    // ("<!DOCTYPE plist>"), so such a one is not counted.
    bool getRoot(Node& node, int index) const;
    void reset();
    bool isEmpty() const { return m_elements.size() < 2; }

    // What the cursors read. Texts are UTF-8 and end with a zero byte.
    const Element& element(uint32_t index) const { return m_elements[index]; }
    const std::string& name(uint32_t index) const { return m_names[m_elements[index].name]; }
    const char* findAttribute(uint32_t index, std::string_view name) const; // null when absent
    const char* text(uint32_t offset) const { return m_text.data() + offset; }

private:
    friend class ReadOnlyDocumentBuilder;

    // file, when set, is the input, and a file that ended early is the failure reported; bytes is
    // the length of the input.
    bool parse(const xercesc::InputSource& input, const std::string& source, const FileInput* file,
               std::size_t bytes);

    struct Attribute
    {
        uint32_t name;
        uint32_t value; // offset into m_text
    };

    std::vector<Element> m_elements;
    std::vector<Attribute> m_attributes;
    std::vector<std::string> m_names;
    std::string m_text;
    // The root element's position among the document's top-level nodes.
    int m_rootPosition = -1;
};

} // namespace QV::XML
