#include "qvxml/src/Document.h"

#include "qvxml/src/XMLLog.h"

#include "gp/src/AtomicFileStorage.h"
#include "gp/src/FileName.h"
#include "gp/src/FileStream.h"

namespace QV::XML
{

bool Document::open(const QV::GP::FileName& name)
{
    reset();
    const std::string path = name.getSystemPath(false);
    QV::GP::FileStream stream;
    if (!stream.open(name, QV::GP::IStorage::eAccessRead))
    {
        logError("XML: cannot open " + path);
        return false;
    }
    QV::GP::IStorage* storage = stream.getStorage();
    storage->seek(0, QV::GP::IStorage::eSeekFromEnd);
    const int size = storage->getPos();
    storage->seek(0, QV::GP::IStorage::eSeekFromStart);
    if (size <= 0)
    {
        logError("XML: " + path + " is empty");
        return false;
    }
    const bool ok = read(stream, static_cast<uint32_t>(size), path);
    stream.close();
    return ok;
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
