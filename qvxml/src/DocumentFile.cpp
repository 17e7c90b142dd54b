#include "qvxml/src/Document.h"

#include "qvxml/src/ParseSupport.h"
#include "qvxml/src/XMLLog.h"

#include "gp/src/AtomicFileStorage.h"
#include "gp/src/FileName.h"
#include "gp/src/FileStream.h"

namespace QV::XML
{

bool Document::open(const QV::GP::FileName& name)
{
    reset();
    FileInput input;
    return input.open(name) && parse(input, input.path(), &input);
}

bool Document::write(const QV::GP::FileName& name)
{
    // A temporary file in the same folder, renamed over the old one once it is on the disk: a
    // crash or a full disk never leaves a collection or playlist half-written.
    const std::string path = name.getSystemPath(false);
    QV::GP::AtomicFileStream stream;
    if (!stream.open(name))
    {
        logError("XML: cannot create " + path);
        return false;
    }
    if (!write(stream, false) || !stream.commit())
    {
        logError("XML: cannot write " + path + "; the old file is kept");
        stream.close();
        return false;
    }
    return true;
}

} // namespace QV::XML
