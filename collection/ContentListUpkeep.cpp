// Keeping a list in step with its collection, its file and its entries.
#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/ContentListManager.h"
#include "collection/MeasuredChanges.h"
#include "collection/TrackTagHandler.h"
#include "foundation/Log.h"
#include "gp/src/FileManager.h"
#include "gp/src/ShownPath.h"

#include <algorithm>
#include <cstdint>

void ContentList::onContentCollectionEntryChanged(SmartPtr<ContentEntry>& entry, EContentListDirtyState level,
                                                  EContentEntryProperties property, const Value& oldValue)
{
    {
        // The change was counted, an edit or a measurement, when the entry was changed.
        const MeasuredChanges counted;
        setDirty(level);
    }
    if (property == eContentEntryPropertyPlayTime || property == eContentEntryPropertyFileSize)
    {
        // The totals follow the track's present values rather than the reported old value: a
        // property that changed several times before this delivery arrives once per old value.
        // Changes arrive on the main thread only, so the shared lock, which keeps the editors out,
        // is enough; the caller may already hold it shared.
        ModelLock lock(this, false);
        indexPending();
        auto it = m_indexMap.find(entry);
        if (it != m_indexMap.end())
            recount(it->second, it->first);
    }
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListEntryChanged(list, entry); });
}

void ContentList::onContentCollectionEntryAdded(SmartPtr<ContentEntry>& entry)
{
    setDirty(eContentListDirtyStateEdited);
}

void ContentList::onContentCollectionEntryRemoved(SmartPtr<ContentEntry>& entry)
{
    ModelLock lock(this, true);
    if (m_bIgnoreCollectionRemovals)
        return;
    removeEntryFromLegacyIDList(entry);
    indexPending();
    for (;;)
    {
        auto it = m_indexMap.find(entry);
        if (it == m_indexMap.end() || it->second.positions.empty())
            break;
        const int position = *it->second.positions.rbegin();
        if (position == m_currentIndex)
            m_currentIndex = -1;
        remove(position, false);
    }
    setDirty(eContentListDirtyStateEdited);
}

void ContentList::onContentCollectionEntryReplace(SmartPtr<ContentEntry>& oldEntry,
                                                  SmartPtr<ContentEntry>& replacement)
{
    ModelLock lock(this, true);
    Log::logf(Log::eTrace, L"Replacing ContentEntry in list 0x%08x.",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
    indexPending();
    const int kept = m_bSet ? getFirstIndex(replacement) : -1;
    for (int i = static_cast<int>(m_entries.size()) - 1; i >= 0; --i)
    {
        if (m_entries[i].entry != oldEntry)
            continue;
        if (kept < 0)
            m_entries[i].entry = replacement;
        else
            remove(i);
    }
    auto it = m_indexMap.find(oldEntry);
    if (kept < 0 && it != m_indexMap.end())
    {
        const EntryIndex moved = it->second;
        // Take the old entry's contribution away and count the positions again for the
        // replacement's present values.
        addContribution(moved, -static_cast<int>(moved.positions.size()));
        m_indexMap.erase(it);
        auto [target, isNew] = m_indexMap.try_emplace(replacement);
        EntryIndex& index = target->second;
        if (isNew)
        {
            index.isTrack = replacement->getEntryType() == eContentEntryTypeTrack;
            index.positions = moved.positions;
            index.countedPlayTime = index.countedSizeKB = -1;
            if (index.isTrack)
            {
                const auto* track = static_cast<const ContentEntryTrack*>(replacement.get());
                index.countedPlayTime = track->getPlayTime();
                index.countedSizeKB = track->getKnownFileSize();
            }
            addContribution(index, static_cast<int>(index.positions.size()));
        }
        else
        {
            recount(index, replacement);
            index.positions.insert(moved.positions.begin(), moved.positions.end());
            addContribution(index, static_cast<int>(moved.positions.size()));
        }
    }
    setDirty(eContentListDirtyStateEdited);
}

bool ContentList::setFileName(const QV::GP::FileName& file)
{
    ModelLock lock(this, true);
    String path(file.getFull().c_str());
    path.toLower();
    setPrimaryKey(ContentEntryPrimaryKey(eContentEntryTypeList, path));
    m_fileName = file;
    return true;
}

void ContentList::setPrimaryKey(const ContentEntryPrimaryKey& key)
{
    ModelLock lock(this, true);
    if (key.isValid() && hasPrimaryKey() && !(key == getPrimaryKey()))
        setDirty(eContentListDirtyStateEdited);
    ContentEntry::setPrimaryKey(key);
}

bool ContentList::isFileLocked(const QV::GP::FileName& file)
{
    QV::GP::FileAttributes attributes;
    return QV::GP::FileManager::getFileAttributes(file, attributes) &&
           (attributes.m_nFlags & QV::GP::FileAttributes::eREAD_ONLY) != 0;
}

bool ContentList::setLocked(bool lock, bool storeFirst)
{
    if (!lock)
    {
        if (isFileLocked(m_fileName) &&
            !QV::GP::FileManager::setFileAccess(m_fileName, QV::GP::FileManager::eWRITABLE))
            return false;
        m_lockedCopy.reset();
        return true;
    }
    // Storing first needs the list manager that caches the list; a list nobody caches has
    // nothing to store it with, and is locked as it stands on disk. A list that is locked already
    // keeps the file it locked. A store that fails leaves the list unlocked: the file would not
    // hold what the lock keeps.
    if (storeFirst && m_pContentListManager && !isLocked())
    {
        setDirty(eContentListDirtyStateUsage);
        if (!m_pContentListManager->storeContentList(m_fileName, false))
        {
            Log::logf(Log::eError, L"ContentList %ls is not locked: it could not be stored first.",
                      String(QV::GP::shownPath(m_fileName).c_str()).getBuffer());
            return false;
        }
    }
    if (!isFileLocked(m_fileName) &&
        !QV::GP::FileManager::setFileAccess(m_fileName, QV::GP::FileManager::eREAD_ONLY))
        return false;
    m_lockedCopy = copy(false);
    return true;
}

void ContentList::restoreLockedState()
{
    if (!m_lockedCopy)
        return;
    clear();
    addContentList(m_lockedCopy, -1, false, false, false);
}

std::vector<SmartPtr<ContentEntry>> ContentList::getDistinctEntries(bool selectedOnly) const
{
    std::vector<SmartPtr<ContentEntry>> entries;
    ModelLock lock(this, false);
    indexPending();
    for (const auto& [entry, index] : m_indexMap)
        if (!selectedOnly || std::any_of(index.positions.begin(), index.positions.end(),
                                         [&](int i) { return m_entries[i].selected; }))
            entries.push_back(entry);
    return entries;
}

// The passes run outside the model lock: a tag or analysis run over a long list takes minutes,
// and the editors on the main thread must not wait for it.
bool ContentList::analyze(bool selectedOnly, bool force, const std::atomic<bool>* abort)
{
    bool result = true;
    for (const SmartPtr<ContentEntry>& entry : getDistinctEntries(selectedOnly))
        result = entry->analyze(force, abort) && result;
    return result;
}

bool ContentList::readFileTag(bool selectedOnly, bool extendedOnly)
{
    bool result = true;
    for (const SmartPtr<ContentEntry>& entry : getDistinctEntries(selectedOnly))
        if (entry->getEntryType() == eContentEntryTypeTrack)
            result =
                static_cast<ContentEntryTrack*>(entry.get())->readFileTag(extendedOnly) == eTagResultDone &&
                result;
    return result;
}

bool ContentList::writeFileTag(bool selectedOnly, bool extendedOnly)
{
    bool result = true;
    for (const SmartPtr<ContentEntry>& entry : getDistinctEntries(selectedOnly))
        if (entry->getEntryType() == eContentEntryTypeTrack)
            result =
                static_cast<ContentEntryTrack*>(entry.get())->writeFileTag(extendedOnly) == eTagResultDone &&
                result;
    return result;
}

bool ContentList::isAnalyzed()
{
    ModelLock lock(this, false);
    indexPending();
    for (const auto& entry : m_indexMap)
        if (!entry.first->isAnalyzed())
            return false;
    return true;
}

bool ContentList::checkTrackEntries()
{
    ModelLock lock(this, true);
    bool result = true;
    for (const IndexInfo& item : std::vector<IndexInfo>(m_entries))
        if (item.entry->getEntryType() == eContentEntryTypeTrack)
            result = item.entry->isReadable(true) && result;
    return result;
}

void ContentList::checkAndRelocateTrackEntries(const QV::GP::FileName& listFile)
{
    ModelLock lock(this, true);
    // A relocated track whose new key meets another registered entry is merged into it; the
    // removal notice that follows must not take the items out of this list (the replacement
    // notice has already put the survivor in their place).
    m_bIgnoreCollectionRemovals = true;
    std::vector<SmartPtr<ContentEntry>> tracks;
    for (const IndexInfo& item : m_entries)
        if (item.entry->getEntryType() == eContentEntryTypeTrack)
            tracks.push_back(item.entry);
    for (const SmartPtr<ContentEntry>& track : tracks)
        static_cast<ContentEntryTrack*>(track.get())->checkFile(&listFile);
    m_bIgnoreCollectionRemovals = false;
}

bool ContentList::isReadable(bool relocate)
{
    if (relocate)
        checkAndRelocateTrackEntries(m_fileName);
    return true;
}

int ContentList::getIndexByID(int id) const
{
    if (!m_bLegacyIDs)
        return -1;
    ModelLock lock(this, false);
    auto it = m_legacyIDMap.find(id);
    return it == m_legacyIDMap.end() ? -1 : it->second;
}

std::map<int, int> ContentList::getLegacyIDs() const
{
    if (!m_bLegacyIDs)
        return {};
    ModelLock lock(this, false);
    return m_legacyIDMap;
}

void ContentList::removeEntryFromLegacyIDList(SmartPtr<ContentEntry> entry)
{
    if (!m_bLegacyIDs)
        return;
    ModelLock lock(this, true);
    indexPending();
    auto positions = m_indexMap.find(entry);
    if (positions == m_indexMap.end())
        return;
    for (auto it = m_legacyIDMap.begin(); it != m_legacyIDMap.end();)
        if (positions->second.positions.count(it->second) != 0)
            it = m_legacyIDMap.erase(it);
        else
            ++it;
}
