/*
 * Totals up the lists of a consistency check and takes entries out of them. No state is kept
 * between calls; the lists handed in are read or changed directly. Both removing methods ask each
 * track again whether it is readable, since a file may have turned up after the missing list was
 * filled. removeMissing matches entries by address, so the collection and the missing list must
 * hand out the same entry objects.
 */
#include "Base/GUI/Dialogs/CollectionReport.h"

#include "collection/ContentEntryTrack.h"
#include "gp/src/VolumeManager.h"

#include <set>

namespace Base::GUI::Dialogs
{

namespace
{

// The returned pointer is borrowed from hold and must not outlive it. A null entry or one of
// another type gives nullptr; the type check is what makes the static_cast valid.
ContentEntryTrack* trackAt(const SmartPtr<ContentList>& list, int index, SmartPtr<ContentEntry>& hold)
{
    hold = list->getEntry(index);
    return hold && hold->getEntryType() == eContentEntryTypeTrack ? static_cast<ContentEntryTrack*>(hold.get())
                                                                  : nullptr;
}

bool onMountedVolume(const ContentEntryTrack& track)
{
    QV::GP::VolumeInfo info;
    return QV::GP::VolumeManager::getVolumeInfo(track.getFileName(), info);
}

} // namespace

CollectionReport::Summary CollectionReport::summarize(const SmartPtr<ContentList>& collection,
                                                      const SmartPtr<ContentList>& missing,
                                                      const SmartPtr<ContentList>& analyze)
{
    Summary summary;
    summary.total = collection ? collection->getEntryCount() : 0;
    summary.missing = missing ? missing->getEntryCount() : 0;
    summary.toAnalyze = analyze ? analyze->getEntryCount() : 0;
    // Splits toAnalyze by track id: of 5 tracks, 2 of them with an id, missingStripe becomes 2 and
    // notAnalyzed 3. An entry that is no track counts in toAnalyze alone.
    for (int i = 0; i < summary.toAnalyze; ++i)
    {
        SmartPtr<ContentEntry> hold;
        if (ContentEntryTrack* track = trackAt(analyze, i, hold))
            ++(track->hasID() ? summary.missingStripe : summary.notAnalyzed);
    }
    return summary;
}

int CollectionReport::removeMissing(const SmartPtr<ContentList>& collection, const SmartPtr<ContentList>& missing,
                                    const Ask& ask)
{
    if (!collection || !missing || missing->getEntryCount() == 0)
        return 0;
    // Raw pointers are enough while the missing list holds the entries. As a set, it counts a
    // track listed twice once in the question.
    std::set<ContentEntry*> removable;
    int unmounted = 0;
    for (int i = 0; i < missing->getEntryCount(); ++i)
    {
        SmartPtr<ContentEntry> hold;
        ContentEntryTrack* track = trackAt(missing, i, hold);
        if (track == nullptr || track->isReadable(false))
            continue;
        if (onMountedVolume(*track))
            removable.insert(track);
        else
            ++unmounted;
    }
    const std::string kept =
        unmounted > 0 ? std::to_string(unmounted) + (unmounted == 1 ? " missing track lies" : " missing tracks lie") +
                            " on a volume that is not mounted and is kept in the collection."
                      : std::string();
    // With nothing to remove, the user is still told about tracks kept on unmounted volumes; the
    // answer to that text is ignored.
    if (removable.empty())
    {
        if (unmounted > 0 && ask)
            ask(kept, false);
        return 0;
    }
    const std::string question = "Remove " + std::to_string(removable.size()) +
                                 (removable.size() == 1 ? " missing track" : " missing tracks") +
                                 " from the collection?" + (kept.empty() ? std::string() : " " + kept);
    if (!ask || !ask(question, true))
        return 0;
    int removed = 0;
    // Walks from the end, because a removal shifts the entries behind it and a forward walk would
    // skip one. The returned count covers the collection, not the missing list.
    for (int i = collection->getEntryCount() - 1; i >= 0; --i)
        if (removable.count(collection->getEntry(i).get()) != 0 && collection->remove(i, true))
            ++removed;
    for (int i = missing->getEntryCount() - 1; i >= 0; --i)
        if (removable.count(missing->getEntry(i).get()) != 0)
            missing->remove(i, false);
    return removed;
}

// Asks nothing and leaves the collection alone: a track found again just stops being listed as
// missing.
void CollectionReport::dropFound(const SmartPtr<ContentList>& missing)
{
    if (!missing)
        return;
    for (int i = missing->getEntryCount() - 1; i >= 0; --i)
    {
        SmartPtr<ContentEntry> hold;
        ContentEntryTrack* track = trackAt(missing, i, hold);
        if (track != nullptr && track->isReadable(false))
            missing->remove(i, false);
    }
}

} // namespace Base::GUI::Dialogs
