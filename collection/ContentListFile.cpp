// The QRB list file: the document with its version, head and PLAYLIST element, read and written
// through the XML wrapper. The list body is ContentList::serialize.
#include "app/api/IAppBase.h"
#include "collection/ContentList.h"
#include "collection/ContentListFileLog.h"
#include "collection/ContentListManager.h"
#include "collection/Scheduler.h"
#include "foundation/Log.h"
#include "gp/src/FileManager.h"
#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/ElementStream.h"
#include "gp/src/AtomicFileStorage.h"
#include "qvxml/src/Node.h"
#include "qvxml/src/ReadOnlyDocument.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Readers ignore the maker's domain; it only tells a person who wrote the file.
constexpr const wchar_t* kCompany = L"www.orvanelabs.com";

} // namespace

const char* ContentListManager::translateTypeEnumToString(EContentListTypes type)
{
    switch (type)
    {
    case eContentListTypeSet:
        return "SET";
    case eContentListTypeList:
        return "LIST";
    case eContentListTypeProtocol:
        return "PROTOCOL";
    case eContentListTypeSmart:
        return "SMART";
    default:
        return "UNKNOWN";
    }
}

EContentListTypes ContentListManager::translateTypeStringToEnum(const char* text)
{
    if (!text)
        return eContentListTypeSet;
    for (EContentListTypes type :
         {eContentListTypeSet, eContentListTypeList, eContentListTypeProtocol, eContentListTypeSmart})
        if (std::strcmp(text, translateTypeEnumToString(type)) == 0)
            return type;
    return eContentListTypeSet;
}

bool ContentListManager::serializeHead(QV::XML::Node& head, bool writing)
{
    if (writing)
    {
        head.addWCharAttribute(L"COMPANY", kCompany);
        head.addWCharAttribute(L"PROGRAM", m_app ? m_app->getApplicationTitle().getBuffer() : L"");
    }
    return true;
}

SmartPtr<ContentList> ContentListManager::serializeContentList(const QV::GP::FileName& file,
                                                               SmartPtr<ContentList> list, bool writing,
                                                               bool headOnly, int flags, unsigned listFlags)
{
    if (writing)
        return writeListFile(file, list) ? list : nullptr;
    return readListFile(file, list, headOnly, flags, listFlags);
}

bool ContentListManager::writeContentListCopy(const QV::GP::FileName& file, SmartPtr<ContentList> list)
{
    return writeListFile(file, list, false);
}

bool ContentListManager::writeListFile(const QV::GP::FileName& file, SmartPtr<ContentList>& list, bool giveName)
{
    if (!list)
        return false;
    logListFile(Log::eInfo, L"Storing ContentList to %1%.", file);
    if (giveName)
        giveFileName(list, file);

    if (!ensureFolder(file))
        logListFile(Log::eError, L"Cannot create the folder of %1%.", file);
    QV::GP::FileName target(file);
    target.setType(0);
    EContentListDirtyState before = eContentListDirtyStateTransient;
    {
        ModelReadLock lock(list);
        before = list->getDirtyState();
    }
    // The file is written as it is made, an entry at a time, into a temporary file that replaces
    // the old one only once it is whole on the disk: a large collection never stands in memory as
    // a tree, and a failed store leaves the old file as it was.
    QV::GP::AtomicFileStream stream;
    if (!stream.open(target))
    {
        logListFile(Log::eError, L"Cannot create %1%.", file);
        return false;
    }
    QV::XML::ElementStream out(
        [&stream](const char* bytes, size_t count)
        {
            const auto length = static_cast<uint32_t>(count);
            return stream.writeRaw(bytes, length) == length;
        });
    QV::XML::Node root = out.createElement("QRB");
    QV::XML::Atom atom;
    atom.setInt(sc_nQRBVersion);
    root.addAttribute("VERSION", atom);
    out.startElement(root, 0);
    QV::XML::Node head = out.createElement("HEAD");
    serializeHead(head, true);
    out.writeElement(head, 1);
    QV::XML::Node playlist = out.createElement("PLAYLIST");
    playlist.addAttribute("MODE", translateTypeEnumToString(list->getContentListType()));
    list->serializeStream(out, playlist, 1, sc_nQRBVersion);
    out.endElement("QRB", 0);
    if (!out.finish() || !stream.commit())
    {
        logListFile(Log::eError, L"Cannot write %1%; the old file is kept.", file);
        stream.close();
        // The edits are not on the disk: the list stays due for storing.
        list->setDirty(before);
        return false;
    }
    logListFile(Log::eInfo, L"ContentList successfully stored to %1%.", file);
    return true;
}

bool ContentListManager::ensureFolder(const QV::GP::FileName& file)
{
    // Missing folders are made one level at a time, outermost first; a level that cannot be made
    // (a file in its place, no permission) ends the attempt.
    auto folderOf = [](const std::string& path)
    {
        QV::GP::FileName folder;
        folder.setPath(path + QV::GP::FileName::cDIR_SEPERATOR);
        return folder;
    };
    std::string path = file.getPath();
    if (!path.empty() && path.back() == QV::GP::FileName::cDIR_SEPERATOR)
        path.pop_back();
    std::vector<std::string> missing;
    while (!path.empty() && !QV::GP::FileManager::existsDir(folderOf(path)))
    {
        missing.push_back(path);
        const std::size_t cut = path.rfind(QV::GP::FileName::cDIR_SEPERATOR);
        if (cut == std::string::npos)
            return false;
        path.resize(cut);
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level)
        if (!QV::GP::FileManager::createDir(folderOf(*level)))
            return false;
    return true;
}

SmartPtr<ContentList> ContentListManager::readListFile(const QV::GP::FileName& file,
                                                       SmartPtr<ContentList> list, bool headOnly, int flags,
                                                       unsigned listFlags)
{
    logListFile(Log::eInfo,
                headOnly ? L"Creating ContentList from %1% for asynchroneous loading."
                         : L"Loading ContentList from %1%.",
                file);
    // The XML wrapper refuses malformed and truncated documents and any external entity, and
    // logs where it stopped; nothing of such a file reaches a list. Reading never edits the tree,
    // so the compact read-only form serves, at a fraction of a DOM's cost for a large collection.
    QV::XML::ReadOnlyDocument document;
    QV::XML::Node root;
    if (!document.open(file) || !document.getRoot(root))
    {
        logListFile(Log::eError, L"ContentList file %1% cannot be read; it is left as it is.", file);
        return nullptr;
    }
    SmartPtr<ContentList> result = serializeContentList(file, list, root, false, headOnly, flags, listFlags);
    if (!result)
    {
        logListFile(Log::eError, L"ContentList file %1% holds no list this version can read.", file);
        return nullptr;
    }
    giveFileName(result, file);
    if (headOnly)
        logListFile(Log::eInfo, L"ContentList successfully created from %1% (%2%).", file,
                    listKindText(result));
    else
    {
        logListFile(Log::eInfo, L"ContentList successfully loaded from %1% (%2%).", file,
                    listKindText(result));
        Log::logf(Log::eInfo, L"  - contains %d entries", result->getEntryCount());
    }
    return result;
}

SmartPtr<ContentList> ContentListManager::serializeContentList(const QV::GP::FileName& file,
                                                               SmartPtr<ContentList> list,
                                                               QV::XML::Node& root, bool writing,
                                                               bool headOnly, int flags, unsigned listFlags)
{
    QV::XML::Atom atom;
    if (writing)
    {
        if (!list)
            return nullptr;
        atom.setInt(sc_nQRBVersion);
        root.addAttribute("VERSION", atom);
        QV::XML::Node head;
        root.addChild("HEAD", nullptr, &head);
        serializeHead(head, true);
        QV::XML::Node playlist;
        root.addChild("PLAYLIST", nullptr, &playlist);
        playlist.addAttribute("MODE", translateTypeEnumToString(list->getContentListType()));
        list->serialize(playlist, true, sc_nQRBVersion);
        return list;
    }

    if (!root.getAttribute("VERSION", atom))
        return nullptr;
    const int version = atom.getInt();
    if (version > sc_nQRBVersion && (flags & eLoadAcceptNewer) == 0)
        return nullptr;
    QV::XML::Node child(root);
    if (!child.toChild())
        return nullptr;
    do
    {
        if (!child.isName("PLAYLIST"))
            continue;
        EContentListTypes kind = (flags & eLoadAsList) != 0 ? eContentListTypeList : eContentListTypeSet;
        if (child.getAttribute("MODE", atom) && std::strcmp(atom.get(), "PROTOCOL") == 0)
            kind = eContentListTypeProtocol;
        SmartPtr<ContentList> target = list;
        if (!target)
            target = createContentListInternal(kind, file, true, flags);
        if (!target)
            continue;
        target->setFlags(listFlags);
        target->setFileVersion(version);
        if (headOnly)
            return target;
        target->serialize(child, false, version);
        if ((flags & eLoadQueueVerify) != 0 && m_app && m_app->getScheduler())
            m_app->getScheduler()->addJob(target, eJobTypeVerifying, -1, true);
        if (version <= 7)
            target->setDirty(eContentListDirtyStateUsage);
        return target;
    } while (child.toNext());
    return list;
}
