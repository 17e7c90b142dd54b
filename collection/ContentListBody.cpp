// The body of a list in its QRB file: the music folders, the entry count and one ENTRY element
// per item, each with the entry's own content and the list's extended data for it.
#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/ContentListManager.h"
#include "collection/Scheduler.h"
#include "collection/TrackEntryReader.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "foundation/Value.h"
#include "gp/src/FileName.h"
#include "gp/src/ShownPath.h"
#include "qvxml/src/Atom.h"
#include "qvxml/src/ElementStream.h"
#include "qvxml/src/Node.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A count announced by the file that cannot serve as the modulus of the progress index.
constexpr int kDefaultProgressTotal = 100;
// Lists nest; a list that holds itself, or a file of lists nested without end, would otherwise
// recurse until the stack runs out.
constexpr int kMaxNesting = 16;
thread_local int s_nesting = 0;

class NestingScope
{
public:
    NestingScope() { ++s_nesting; }
    ~NestingScope() { --s_nesting; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
    bool tooDeep() const { return s_nesting > kMaxNesting; }
};

void writeMusicFolders(IAppBase* app, QV::XML::Node& playlist)
{
    QV::XML::Node folders;
    playlist.addChild("MUSICFOLDERS", nullptr, &folders);
    Settings* settings = app ? app->getSettings() : nullptr;
    Value value;
    if (!settings || !settings->getEntry(String(L"Browser.Dir.Music"), value))
        return;
    std::vector<String> paths;
    value.getStringArray(paths);
    for (const String& path : paths)
    {
        if (path.isEmpty())
            continue;
        const QV::GP::FileName folder(static_cast<const char*>(path));
        QV::XML::Node entry;
        folders.addChild("MUSICFOLDER", nullptr, &entry);
        entry.addWCharAttribute(L"DIR", String(folder.getDir().c_str()).getBuffer());
    }
}

// A folder named by a wide-text attribute. A music folder is written as its directory alone;
// it is read on the volume of the list file, since a name without a volume would be taken
// relative to the working folder. Only the directories are compared later.
QV::GP::FileName readFolder(const QV::XML::Node& node, const wchar_t* attribute, const std::string& volume)
{
    std::wstring text;
    node.getWCharAttribute(attribute, text);
    std::string path(static_cast<const char*>(String(text.c_str())));
    if (!path.empty() && path.front() == ':')
        path = volume + path;
    return QV::GP::FileName(path);
}

} // namespace

int ContentList::writeHead(QV::XML::Node& node)
{
    writeMusicFolders(m_app, node);
    const int count = static_cast<int>(m_entries.size());
    QV::XML::Atom atom;
    atom.setInt(count);
    node.addAttribute("ENTRIES", atom);
    return count;
}

bool ContentList::writeEntry(QV::XML::Node& element, int index, int count, const SmartPtr<ContentList>& self,
                             int version)
{
    SmartPtr<ContentEntry> entry = m_entries[index].entry;
    if (m_pContentListManager)
        m_pContentListManager->notifyEntrySerialize(self, m_fileName, entry, true, index + 1, count);
    QV::XML::Atom atom;
    atom.setInt(entry->getEntryType());
    element.addAttribute("TYPE", atom);
    // A nested list carries its kind, so that it comes back as the kind it was.
    if (entry->getEntryType() == eContentEntryTypeList)
        element.addAttribute("MODE", ContentListManager::translateTypeEnumToString(
                                         static_cast<ContentList*>(entry.get())->getContentListType()));
    // A mix's older tick data names its tracks by these ids: they go back into the file with it.
    if (m_bLegacyIDs && entry->getEntryType() == eContentEntryTypeTrack)
        for (const auto& [id, at] : m_legacyIDMap)
            if (at == index)
            {
                atom.setInt(id);
                element.addAttribute("ID", atom);
                break;
            }
    bool ok = entry->serialize(element, true, version);
    QV::XML::Node extended;
    element.addChild("EXTDATA", nullptr, &extended);
    return serializeExtendedEntryData(extended, index, entry, true) && ok;
}

bool ContentList::serializeStream(QV::XML::ElementStream& out, QV::XML::Node& node, int depth, int version)
{
    const SmartPtr<ContentList> self(this);
    const std::uint64_t changes = m_changeCount;
    ModelLock lock(this, false);
    const int count = writeHead(node);
    // The node goes with the first recycle of the scratch elements.
    const std::string name = node.getName();
    out.startElement(node, depth);
    QV::XML::Node child(node);
    if (child.toChild())
    {
        do
            out.writeElement(child, depth + 1);
        while (child.toNext());
    }
    bool ok = true;
    for (int i = 0; i < count; ++i)
    {
        QV::XML::Node element = out.createElement("ENTRY");
        ok = writeEntry(element, i, count, self, version) && ok;
        out.writeElement(element, depth + 1);
        out.recycle();
    }
    out.endElement(name.c_str(), depth);
    if (ok)
        markWritten(changes);
    return ok;
}

bool ContentList::serialize(QV::XML::Node& node, bool writing, int version)
{
    const SmartPtr<ContentList> self(this);
    const NestingScope nesting;
    if (nesting.tooDeep())
    {
        Log::logf(Log::eError, L"ContentList %ls: lists nested deeper than %d levels are left out.",
                  String(QV::GP::shownPath(m_fileName).c_str()).getBuffer(), kMaxNesting);
        return false;
    }
    QV::XML::Atom atom;
    if (writing)
    {
        const std::uint64_t changes = m_changeCount;
        ModelLock lock(this, false);
        const int count = writeHead(node);
        bool ok = true;
        for (int i = 0; i < count; ++i)
        {
            QV::XML::Node element;
            node.addChild("ENTRY", nullptr, &element);
            ok = writeEntry(element, i, count, self, version) && ok;
        }
        if (ok)
            markWritten(changes);
        return ok;
    }

    ModelLock lock(this, true);
    const bool wasLoading = m_bLoading;
    m_bLoading = true;
    clear();

    bool locked = false;
    if (node.getAttribute("LOCKED", atom))
        locked = atom.getInt() != 0;
    else
        locked = isFileLocked(m_fileName);
    int total = kDefaultProgressTotal;
    if (node.getAttribute("ENTRIES", atom) && atom.getInt() > 0)
        total = atom.getInt();
    const bool hadBaseDir = node.getAttribute("BASE_DIR", atom);
    // The folders a track's relative path is taken against, in the order the file names them.
    std::vector<QV::GP::FileName> baseFolders;
    if (hadBaseDir)
        baseFolders.push_back(readFolder(node, L"BASE_DIR", m_fileName.getVolume()));

    // The tracks are built first, on a few threads for a long list, each with the music folders
    // that stand before it in the file; the loop below takes them in in file order.
    auto typeOf = [&atom](const QV::XML::Node& element)
    { return element.getAttribute("TYPE", atom) ? atom.getInt() : int(eContentEntryTypeTrack); };
    std::vector<TrackEntryReader::Item> tracks;
    QV::XML::Node child(node);
    for (bool more = child.toChild(); more; more = child.toNext())
    {
        if (child.isName("MUSICFOLDERS"))
        {
            QV::XML::Node folder(child);
            for (bool found = folder.toChild(); found; found = folder.toNext())
                if (folder.isName("MUSICFOLDER") && folder.getAttribute("DIR", atom))
                    baseFolders.push_back(readFolder(folder, L"DIR", m_fileName.getVolume()));
        }
        else if (child.isName("ENTRY") && typeOf(child) == eContentEntryTypeTrack)
            tracks.push_back({child, baseFolders.size()});
    }
    TrackEntryReader::read(tracks, m_app, version, baseFolders,
                           [&](size_t built, size_t all)
                           {
                               if (m_pContentListManager)
                                   m_pContentListManager->notifyTracksBuilt(self, m_fileName, built, all);
                           });
    size_t nextTrack = 0;

    bool ok = true;
    int k = 0;
    child = node;
    bool more = child.toChild();
    for (; more; more = child.toNext())
    {
        if (!child.isName("ENTRY"))
            continue;
        const int type = typeOf(child);
        SmartPtr<ContentEntry> entry;
        if (type == eContentEntryTypeList && s_nesting >= kMaxNesting)
        {
            Log::logf(Log::eError, L"ContentList %ls: lists nested deeper than %d levels are left out.",
                      String(QV::GP::shownPath(m_fileName).c_str()).getBuffer(), kMaxNesting);
            ok = false;
            continue;
        }
        bool entryOk = false;
        if (type == eContentEntryTypeTrack)
        {
            TrackEntryReader::Item& item = tracks[nextTrack++];
            if (!item.entry)
                TrackEntryReader::readOne(item, m_app, version, baseFolders);
            entry = std::move(item.entry);
            entryOk = item.ok;
            if (!entry)
                continue;
        }
        else
        {
            if (type == eContentEntryTypeList)
            {
                // A nested list is built on this list's collection manager; it reads its own body
                // from the ENTRY element, where the outer EXTDATA is an element it skips.
                EContentListTypes kind = eContentListTypeSet;
                if (child.getAttribute("MODE", atom) && std::strcmp(atom.get(), "LIST") == 0)
                    kind = eContentListTypeList;
                SmartPtr<ContentCollection> none;
                entry = ContentList::create(m_app, kind, m_collectionManager, none);
            }
            else
                entry = ContentEntry::create(m_app, static_cast<EContentEntryTypes>(type));
            if (!entry)
                continue;
            entry->setSerializing(true);
            entryOk = entry->serialize(child, false, version);
            entry->setSerializing(false);
        }
        int id = 0;
        if (type == eContentEntryTypeTrack && child.getAttribute("ID", atom))
            id = atom.getInt();
        ok = entryOk && ok;
        // A nested list keeps what it could read, like the list that holds it.
        if (!entryOk && type != eContentEntryTypeList)
            continue;

        const int index = add(entry, -1, false, false, true);
        if (index < 0)
        {
            ok = false;
            continue;
        }
        entry = getEntry(index);
        if (entry->getEntryType() == eContentEntryTypeTrack &&
            static_cast<ContentEntryTrack*>(entry.get())
                ->hasPersistentFlag(ContentEntryTrack::ePersistFlagTagToRead) &&
            m_app && m_app->getScheduler())
            m_app->getScheduler()->addJob(entry, eJobTypeReadingTag, 230, true);

        QV::XML::Node extended(child);
        for (bool found = extended.toChild(); found; found = extended.toNext())
            if (extended.isName("EXTDATA"))
                ok = serializeExtendedEntryData(extended, index, entry, false) && ok;
        if (id > 0)
            m_legacyIDMap.try_emplace(id, index);

        k = (k + 1) % total;
        if (m_pContentListManager)
            m_pContentListManager->notifyEntrySerialize(self, m_fileName, entry, false, k, total);
    }

    // The lock read from the file is the list's own state; reading never changes the file's
    // access on disk.
    m_lockedCopy = locked ? copy(false) : nullptr;
    m_bLoading = wasLoading;
    if (ok)
        m_dirtyState = hadBaseDir ? eContentListDirtyStateUsage : eContentListDirtyStateTransient;
    return ok;
}
