// Editable XML documents: parse, read every node, write the text back, parse that again and write
// it once more.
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
    // What the writer writes reads again, and writing that gives the same bytes: a settings or
    // collection file that is loaded and stored unchanged stays as it was.
    const std::string text = document.toText();
    QV::XML::Document again;
    if (!again.parse(text, "fuzz again") || again.toText() != text)
        __builtin_trap();
    return 0;
}
