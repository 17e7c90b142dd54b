// Writes a UTF-8 document an element at a time, in exactly the layout Document::write gives the
// same tree, so that a long list never stands whole in memory. Each element is built in a small
// scratch document, written, and dropped. One thread at a time.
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

    // A new element in the scratch document, in no tree; it is filled through Node and handed to
    // one of the writes below. Valid until the next recycle.
    Node createElement(const char* name);

    // The start tag with the element's attributes; its children are not written. The writes that
    // follow at depth + 1 are its children, until endElement at the same depth. The root has depth 0.
    void startElement(const Node& element, int depth);
    // The element with all its children, as Document::write lays it out at that depth.
    void writeElement(const Node& element, int depth);
    // The end tag of the element startElement opened at that depth.
    void endElement(const char* name, int depth);

    // Frees the scratch elements once many were made: every Node that createElement answered
    // before is invalid afterwards.
    void recycle();

    // Hands the last bytes to the sink; false when the sink refused any block.
    bool finish();

private:
    class Impl;
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace QV::XML
