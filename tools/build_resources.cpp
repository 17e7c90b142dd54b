// disqora-resources: builds the resource container from the skin's sources.
//   disqora-resources <resources folder> <container file> [<font folder>]
// The font folder defaults to the DejaVu fonts the framework finds (fonts-dejavu-core).
#include "gp/src/Common/Init_GP.h"
#include "kgl/src/Lib_KGL.h"
#include "qvxml/src/Init_XML.h"
#include "tools/ResourceBuilder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr, "usage: %s <resources folder> <container file> [<font folder>]\n", argv[0]);
        return 2;
    }
    QV::GP::Lib::init(0x1050001, 69);
    QV::XML::Lib::init(0x1000002, 69);
    QV::KGL::Lib::init(QV::KGL::Lib::getCompiledVersion(), QV::KGL::Lib::getCompiledFlavour());
    int status = 0;
    {
        tools::ResourceBuilder builder(argv[1],
                                       argc == 4 ? argv[3] : tools::ResourceBuilder::defaultFontFolder());
        if (!builder.build() || !builder.write(argv[2]))
        {
            std::fprintf(stderr, "disqora-resources: %s\n", builder.error().c_str());
            status = 1;
        }
    }
    QV::KGL::Lib::deInit();
    QV::XML::Lib::deInit();
    QV::GP::Lib::deInit();
    return status;
}
