// Editable XML documents: parse, read every node, write the text back and parse that again.
#include "fuzz/XMLWalk.h"

#include "qvxml/src/Document.h"
#include "qvxml/src/Init_XML.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_inited =
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
    (void)s_inited;
    QV::XML::Document document;
    if (!document.parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz"))
        return 0;
    QV::XML::Node root;
    if (document.getRoot(root))
        fuzzinput::walk(root);
    const std::string text = document.toText();
    QV::XML::Document again;
    again.parse(text, "fuzz again");
    return 0;
}
