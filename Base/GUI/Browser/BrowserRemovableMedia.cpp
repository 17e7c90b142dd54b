// The lists behind the removable media's nodes: one per audio-CD drive, kept in step with mounts
// and unmounts, and one per playlist of the connected music player, which the tree fills.
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/RemovableDrives.h"
#include "collection/Scheduler.h"

namespace Base::GUI::Browser
{

namespace
{

bool isCDVolume(const QV::GP::VolumeInfo& volume)
{
    return (volume.m_nType & (QV::GP::VolumeInfo::eOPTICAL | QV::GP::VolumeInfo::eAUDIO_CD)) != 0;
}

} // namespace

RemovableDrives* BrowserFormBase::removableDrives() const
{
    return m_pApp != nullptr ? m_pApp->getRemovableDrives() : nullptr;
}

void BrowserFormBase::initAudioCDIndices()
{
    m_mapAudioCDIndices.clear();
    RemovableDrives* drives = removableDrives();
    if (drives == nullptr)
        return;
    const unsigned count = std::min(drives->getAudioCDDrives(), kAudioCDLists);
    for (unsigned i = 0; i < count; ++i)
        if (const char* volume = drives->getVolumeAudioCD(i))
            m_mapAudioCDIndices.emplace(String(volume), int(i));
}

int BrowserFormBase::getAudioCDIndexFromVolume(const QV::GP::FileName& file) const
{
    const auto found = m_mapAudioCDIndices.find(String(file.getVolume().c_str()));
    return found != m_mapAudioCDIndices.end() ? found->second : -1;
}

void BrowserFormBase::loadAudioCDLists()
{
    RemovableDrives* drives = removableDrives();
    if (drives == nullptr)
        return;
    const unsigned count = std::min(drives->getAudioCDDrives(), kAudioCDLists);
    for (unsigned i = 0; i < count; ++i)
        drives->loadAudioCD(i, m_spContentListAudioCD[i]);
}

void BrowserFormBase::onVolumeChange(QV::GP::eVolumeChange change, const QV::GP::VolumeInfo& volume)
{
    RemovableDrives* drives = removableDrives();
    if (isCDVolume(volume) && drives != nullptr)
    {
        const String name(volume.m_strName.c_str());
        if (change == QV::GP::eVOLUME_MOUNTED)
        {
            // Only the first two drives have a list; a drive further down the table gets none.
            const int index = drives->getAudioCDDrive(volume.m_strName.c_str());
            if (index >= 0 && index < int(kAudioCDLists) && m_mapAudioCDIndices.count(name) == 0)
            {
                m_mapAudioCDIndices.emplace(name, index);
                drives->loadAudioCD(unsigned(index), m_spContentListAudioCD[index]);
            }
        }
        else if (change == QV::GP::eVOLUME_UNMOUNTED)
        {
            const auto found = m_mapAudioCDIndices.find(name);
            if (found != m_mapAudioCDIndices.end())
            {
                const int index = found->second;
                m_mapAudioCDIndices.erase(found);
                // The tracks are marked unreadable wherever else they are held, then the list goes.
                if (SmartPtr<ContentList>& list = m_spContentListAudioCD[index])
                {
                    list->checkTrackEntries();
                    list->clear();
                }
            }
        }
    }
    if (m_pTree != nullptr)
        m_pTree->onVolumeChange(change, volume);
}

SmartPtr<ContentList> BrowserFormBase::createIPodContentlist(unsigned iPod, const String& path)
{
    if (iPod >= kAudioCDLists)
        return SmartPtr<ContentList>();
    auto& lists = m_mapIPodPlaylists[iPod];
    auto found = lists.find(path);
    if (found == lists.end())
    {
        SmartPtr<ContentCollection> none;
        SmartPtr<ContentList> list = ContentList::create(m_pApp, eContentListTypeList, m_spCollectionManager, none);
        if (!list)
            return list;
        found = lists.emplace(path, list).first;
    }
    return found->second;
}

void BrowserFormBase::removeIPodPlaylist(unsigned iPod)
{
    if (iPod >= kAudioCDLists)
        return;
    // A player's tracks leave the queue with their lists: a job would only wake a drive that is
    // gone. Tag writing the user asked for stays.
    if (Scheduler* scheduler = m_pApp != nullptr ? m_pApp->getScheduler() : nullptr)
        for (auto& [path, list] : m_mapIPodPlaylists[iPod])
            for (int i = list->getFirstTrack(); i >= 0; i = list->getNextTrack(i))
                for (EJobType type : {eJobTypeVerifying, eJobTypeReadingTag, eJobTypeAnalyzing, eJobTypeDeterminingTime})
                    scheduler->removeJob(list->getEntry(i), type, false);
    // As for an ejected disc: the tracks of a player that went are marked unreadable wherever else
    // they are held, and its lists are emptied, so a list still shown lists nothing of it. A player
    // that is still there is read again into new lists, which the tree shows.
    for (auto& [path, list] : m_mapIPodPlaylists[iPod])
    {
        list->checkTrackEntries();
        list->clear();
    }
    m_mapIPodPlaylists[iPod].clear();
}

} // namespace Base::GUI::Browser
