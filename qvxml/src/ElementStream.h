// Writes a UTF-8 document an element at a time, in exactly the layout Document::write gives the
// same tree, so that a long list never stands whole in memory. Each element is built in a scratch
// tree, written, and dropped; the scratch tree keeps its memory for the next ones, so a long list
// is written without an allocation per element. One thread at a time.
#pragma once

#include "qvxml/src/Node.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace QV::XML
{

class ElementStream
{
public:
    // The sink takes the bytes in blocks as they are made; it answers false when it could not.
    explicit ElementStream(std::function<bool(const char*, size_t)> sink);
    ~ElementStream();
    ElementStream(const ElementStream&) = delete;
    ElementStream& operator=(const ElementStream&) = delete;

    // A new element in the scratch tree, without a parent; it is filled through Node and handed
    // to one of the writes below (which also take an element of a Document). Valid until the next
    // recycle.
    Node createElement(const char* name);

    // The start tag with the element's attributes; its children are not written. The writes that
    // follow at depth + 1 are its children, until endElement at the same depth. The root has depth 0.
    void startElement(const Node& element, int depth);
    // The element with all its children, as Document::write lays it out at that depth.
    void writeElement(const Node& element, int depth);
    // The end tag of the element startElement opened at that depth.
    void endElement(const char* name, int depth);

    // Drops the scratch elements: every Node that createElement answered before is invalid
    // afterwards, and their memory serves the next ones.
    void recycle();

    // Hands the last bytes to the sink; false when the sink refused any block.
    bool finish();

private:
    class Impl;
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace QV::XML
