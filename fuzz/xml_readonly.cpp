// Read-only XML documents (the collection's large files): parse and read every node.
#include "fuzz/XMLWalk.h"

#include "qvxml/src/Init_XML.h"
#include "qvxml/src/ReadOnlyDocument.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static local is initialised once, so the library starts up on the first input and later
    // inputs reuse it.
    static const bool s_inited =
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
    (void)s_inited;
    QV::XML::ReadOnlyDocument document;
    // Bytes that do not parse are an ordinary outcome, so the run ends here.
    if (!document.parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz"))
        return 0;
    QV::XML::Node root;
    if (document.getRoot(root))
        fuzzinput::walk(root);
    return 0;
}
