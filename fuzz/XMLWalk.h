// Reads every element, attribute and text of a parsed document, depth first.
#pragma once

#include "qvxml/src/Node.h"

#include <string>

namespace fuzzinput
{

inline size_t walk(QV::XML::Node node, int depth = 0)
{
    size_t seen = 0;
    if (depth > 200)
        return seen;
    do
    {
        seen += node.getName().size() + node.getContent().size() + node.getAttribute("TYPE").size() +
                node.getWStrContent().size();
        QV::XML::Node child = node;
        if (child.toChild())
            seen += walk(child, depth + 1);
    } while (node.toNext());
    return seen;
}

} // namespace fuzzinput
