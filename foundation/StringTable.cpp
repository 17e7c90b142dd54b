/*
 * Fills a process-wide map of keys to texts from XML resources and looks texts up in it. init
 * stores the module that add reads from; add measures the resource and passes its stream to
 * loadTable, which walks the elements into the map. exists and get consult only that map, and
 * deInit empties it. Nothing here takes a lock.
 */
#include "foundation/StringTable.h"

#include "foundation/Log.h"
#include "gp/src/ResourceStorage.h"
#include "gp/src/Stream.h"
#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"

bool StringTable::s_bInited = false;
void* StringTable::s_pModule = nullptr;
std::map<std::string, String> StringTable::s_StringTable;
const String StringTable::s_sNotFound("???");

bool StringTable::init(void* module)
{
    s_pModule = module;
    s_bInited = true;
    return true;
}

void StringTable::deInit()
{
    if (!s_bInited)
        return;
    s_bInited = false;
    // The module usually goes with the caller that named it: never read from it again.
    s_pModule = nullptr;
    s_StringTable.clear();
}

bool StringTable::add(unsigned int id, bool replace)
{
    QV::GP::ResourceStream stream;
    if (!stream.init(s_pModule, id, "STAB"))
    {
        Log::logf(Log::eError, L"String table %u is missing", id);
        return false;
    }
    // The size comes from seeking to the end; the stream must be back at the start before the
    // document is read.
    QV::GP::IStorage* storage = stream.getStorage();
    storage->seek(0, QV::GP::IStorage::eSeekFromEnd);
    const int size = storage->getPos();
    storage->seek(0, QV::GP::IStorage::eSeekFromStart);
    if (size <= 0)
        return false;
    return loadTable(stream, static_cast<unsigned int>(size), replace);
}

bool StringTable::loadTable(QV::GP::Stream& stream, unsigned int size, bool)
{
    QV::XML::Document document;
    if (!document.read(stream, size))
        return false;
    QV::XML::Node root;
    if (!document.getRoot(root))
        return false;
    QV::XML::Atom version;
    QV::XML::Node table = root;
    if (!root.getAttribute("VERSION", version) || !table.toChild())
        return false;
    do
    {
        QV::XML::Node entry = table;
        // continue goes to the loop condition, so a skipped element still moves on to the next
        // one.
        if (!table.isName("TABLE") || !entry.toChild())
            continue;
        do
        {
            QV::XML::Atom key;
            if (!entry.isName("STRING") || !entry.getAttribute("ID", key))
                continue;
            QV::XML::Node text = entry;
            if (text.toChild() && text.isName("p"))
                s_StringTable[key.getString()] = String(text.getContent().c_str());
        } while (entry.toNext());
    } while (table.toNext());
    return true;
}

bool StringTable::exists(const char* key)
{
    return key && s_StringTable.count(key) != 0;
}

// The reference points into the map, so it must not be used after deInit.
const String& StringTable::get(const char* key)
{
    if (!key)
        return s_sNotFound;
    const auto found = s_StringTable.find(key);
    return found != s_StringTable.end() ? found->second : s_sNotFound;
}
