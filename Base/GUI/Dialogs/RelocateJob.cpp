/*
 * Finds files again for the tracks of a list that cannot be read. relocateInPlace first lets each
 * missing track check the search folder on its own; if that brings them all back, the work ends
 * there. Otherwise run scans the folder into a separate list and reads the tags of what it found,
 * and matchFound pairs those files with the tracks still missing through FoundIndex. Tracks are
 * changed under a write lock that TrackStep takes for one track at a time, which lets other users
 * of the lock in between. A cancel takes effect between tracks, and those already relocated keep
 * their new file.
 */
#include "Base/GUI/Dialogs/RelocateJob.h"

#include "app/api/IAppBase.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/ReadWriteLock.h"

#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace Base::GUI::Dialogs
{

namespace
{

// The write lock of the manager the list's tracks belong to, for one track's step.
class TrackStep
{
public:
    // A list without a manager has no lock to take, and the step then runs without one.
    explicit TrackStep(const SmartPtr<ContentList>& list) : m_manager(list->getContentCollectionManager())
    {
        if (m_manager)
            m_scope.emplace(m_manager->getRegistryLock(), ReadWriteLock::eWrite);
    }

private:
    // Declared before the scope, so it is destroyed after it: the lock is released while the
    // manager that owns it is still held.
    SmartPtr<ContentCollectionManager> m_manager;
    std::optional<ReadWriteLockScope> m_scope;
};

// Gives null for an entry that is no track and for a track whose file is readable, so callers need
// a single test.
ContentEntryTrack* missingTrack(const SmartPtr<ContentEntry>& entry)
{
    if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
        return nullptr;
    auto* track = static_cast<ContentEntryTrack*>(entry.get());
    return track->isReadable(false) ? nullptr : track;
}

// Titles and artists compare as the search language's "=" does: without regard to case.
std::string folded(const String& text)
{
    std::string value = static_cast<const char*>(text);
    for (char& c : value)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return value;
}

std::string idKey(const TrackID& id)
{
    // The length is given because the ID is raw bytes, and a zero byte among them would otherwise
    // end the key early.
    return std::string(id.getBytes(), size_t(TrackID::sc_nSize));
}

// The found files by what a missing track is matched with; each file is taken once.
class FoundIndex
{
public:
    explicit FoundIndex(const SmartPtr<ContentList>& found)
    {
        for (int i = 0; i < found->getEntryCount(); ++i)
        {
            SmartPtr<ContentEntry> entry = found->getEntry(i);
            if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
                continue;
            auto* track = static_cast<ContentEntryTrack*>(entry.get());
            // The maps and m_taken hold bare pointers; this reference keeps the tracks alive for
            // as long as the index exists.
            m_entries.push_back(entry);
            if (track->hasID())
                m_byID.emplace(idKey(track->getID()), track);
            const std::string title = folded(track->getTitle());
            const std::string artist = folded(track->getArtist());
            // The zero byte keeps the two parts apart: without it, title "ab" with artist "c" and
            // title "a" with artist "bc" would share the key "abc".
            m_byTitleArtist.emplace(title + '\0' + artist, track);
            m_byTitle.emplace(title, track);
            m_byArtist.emplace(artist, track);
        }
    }
    using Map = std::multimap<std::string, ContentEntryTrack*>;
    // The first file under the key that is not taken and that no other track stands for.
    ContentEntryTrack* take(const Map& map, const std::string& key, ContentCollectionManager* manager,
                            const ContentEntryTrack& missing)
    {
        // Equal keys keep their order of insertion in a multimap, so among several candidates the
        // one scanned first wins.
        for (auto [it, end] = map.equal_range(key); it != end; ++it)
        {
            ContentEntryTrack* candidate = it->second;
            if (m_taken.count(candidate) != 0)
                continue;
            // If the manager already knows another entry under this key, the file belongs to that
            // track, and handing it out would leave two tracks on one file. An owner that is the
            // missing track itself is no obstacle.
            SmartPtr<ContentEntry> owner =
                manager != nullptr ? manager->resolveContentEntry(candidate->getPrimaryKey()) : nullptr;
            if (owner && owner.get() != &missing)
                continue;
            m_taken.insert(candidate);
            return candidate;
        }
        return nullptr;
    }
    // Tries the strongest evidence first: the ID, then the tags. A track with both title and
    // artist must match on both; missing "Intro" by "A" does not accept "Intro" by "B". Title or
    // artist alone counts only when the track lacks the other.
    ContentEntryTrack* match(const ContentEntryTrack& missing, ContentCollectionManager* manager)
    {
        ContentEntryTrack* found = nullptr;
        if (missing.hasID())
            found = take(m_byID, idKey(missing.getID()), manager, missing);
        const bool title = missing.hasTitle();
        const bool artist = missing.hasArtist();
        if (found == nullptr && title && artist)
            found = take(m_byTitleArtist, folded(missing.getTitle()) + '\0' + folded(missing.getArtist()), manager,
                         missing);
        else if (found == nullptr && title)
            found = take(m_byTitle, folded(missing.getTitle()), manager, missing);
        else if (found == nullptr && artist)
            found = take(m_byArtist, folded(missing.getArtist()), manager, missing);
        return found;
    }

private:
    std::vector<SmartPtr<ContentEntry>> m_entries;
    Map m_byID;
    Map m_byTitleArtist;
    Map m_byTitle;
    Map m_byArtist;
    std::set<const ContentEntryTrack*> m_taken;
};

} // namespace

RelocateJob::RelocateJob(IAppBase* app, const QV::GP::FileName& folder, SmartPtr<ContentList> list,
                         QV::GP::FileTypeGroupHandle group)
    : m_pApp(app), m_searchFolder(folder), m_pList(std::move(list)), m_hGroup(group)
{
}

bool RelocateJob::run(::ProgressDialog& dialog)
{
    FileProgress progress(dialog);
    progress.setPrefix("Scanning ... ");
    progress.onFileAction(m_searchFolder);
    if (!m_pList || m_pList->getEntryCount() == 0)
        return false;
    // False covers a cancel and also the case where every track is readable again, as the scan
    // then has nothing left to look for.
    if (relocateInPlace(progress) || dialog.isCancelled())
        return false;

    // Nothing found joins the user's collection: the scan has a manager and a collection of its own.
    SmartPtr<ContentCollectionManager> noManager;
    SmartPtr<ContentCollection> noCollection;
    SmartPtr<ContentList> found = ContentList::create(m_pApp, eContentListTypeSet, noManager, noCollection);
    // The scan list is a set of its own, and a folder without matching files, or a failed scan,
    // ends the job here.
    if (!found || found->addDirectory(m_searchFolder, -1, true, m_hGroup) <= 0)
        return false;
    progress.setPrefix("Searching ... ");
    for (int i = 0; i < found->getEntryCount(); ++i)
    {
        SmartPtr<ContentEntry> entry = found->getEntry(i);
        if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
            continue;
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        {
            TrackStep step(m_pList);
            // All tags: the title and artist to match by are among the standard ones.
            track->readFileTag(false);
        }
        if (progress.onFileAction(track->getFileName()))
            return true;
    }
    progress.setPrefix("Matching ... ");
    // setPrefix only stores the text. The empty name differs from the last folder shown, which
    // makes onFileAction renew the label at once.
    progress.onFileAction(QV::GP::FileName());
    matchFound(progress, found);
    return true;
}

// True only when no track is left missing; a cancel gives false, so the caller has to ask the
// dialog as well.
bool RelocateJob::relocateInPlace(FileProgress& progress)
{
    bool allFound = true;
    const int count = m_pList->getEntryCount();
    for (int i = 0; i < count; ++i)
    {
        SmartPtr<ContentEntry> entry = m_pList->getEntry(i);
        ContentEntryTrack* track = missingTrack(entry);
        if (track == nullptr)
            continue;
        {
            TrackStep step(m_pList);
            track->checkFile(&m_searchFolder);
            // Asked again after checkFile, because this is how the step learns whether the folder
            // held the file.
            if (!track->isReadable(false))
                allFound = false;
        }
        if (progress.dialog().isCancelled())
            return false;
    }
    return allFound;
}

void RelocateJob::matchFound(FileProgress& progress, const SmartPtr<ContentList>& found)
{
    FoundIndex index(found);
    SmartPtr<ContentCollectionManager> manager = m_pList->getContentCollectionManager();
    const int count = m_pList->getEntryCount();
    for (int i = 0; i < count; ++i)
    {
        SmartPtr<ContentEntry> entry = m_pList->getEntry(i);
        if (!entry)
            continue;
        {
            TrackStep step(m_pList);
            // The test is made under the lock, so that no other holder of it can change the track
            // between the test and the new file name.
            if (ContentEntryTrack* track = missingTrack(entry))
            {
                if (ContentEntryTrack* file = index.match(*track, manager.get()))
                {
                    const QV::GP::FileName name = file->getFileName();
                    track->setFileName(name);
                    progress.onFileAction(name);
                    // The scan has just listed this file, so the track is marked readable
                    // directly. missingTrack then passes over it if the list holds it a second
                    // time.
                    track->setReadable(true);
                }
                progress.dialog().progress();
            }
        }
        if (progress.dialog().isCancelled())
            return;
    }
}

// Without an app or its file types the group handle is null, and it is passed on to the scan as it
// is.
RelocateProgressDialog::RelocateProgressDialog(IAppBase* app, const QV::GP::FileName& folder,
                                               SmartPtr<ContentList> list)
    : ProgressDialog(0, nullptr),
      m_job(app, folder, std::move(list),
            app != nullptr && app->getFileTypes() != nullptr ? app->getFileTypes()->m_hGroupTracks : nullptr)
{
    enableProgressBar(100);
    enableCancelButton(true);
}

void RelocateProgressDialog::run()
{
    // True means that the scan turned up files; it does not say that a track was matched, and a
    // cancel during tag reading or matching gives true too.
    m_bFound = m_job.run(*this);
}

} // namespace Base::GUI::Dialogs
