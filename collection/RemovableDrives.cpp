/*
 * Keeps two tables, one of CD volumes and one of iPod volumes, and answers queries on them by
 * index or by volume name. scanDrives rebuilds both from the volume manager under the write lock,
 * and until it has run the queries find no drive. Methods that read the tables take the read lock.
 * Access to the disc itself goes through the replaceable s_cdServices, from which loadAudioCD
 * builds the track entries of a content list.
 */
#include "collection/RemovableDrives.h"

#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "gp/src/FileManager.h"
#include "gp/src/VolumeManager.h"

#include <algorithm>
#include <cstdio>

namespace
{

// One set for the whole program, not one per instance. A service may be unset, so it is tested
// before a call: without scanCD a disc counts as having no tracks, and without ejectCD the eject
// returns false.
RemovableDrives::CDServices s_cdServices;
constexpr char kSep = QV::GP::FileName::cDIR_SEPERATOR;
constexpr unsigned kMaxDrives = 2;

int indexOf(const std::vector<std::string>& names, const char* volume)
{
    // Null matches nothing. Other names are compared exactly, so they must be spelled as the
    // volume manager gave them.
    if (!volume)
        return -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == volume)
            return int(i);
    return -1;
}

// The root of a volume as a path prefix: its name and one separator. The home entry of the volume
// list names a folder's full path, which ends with its separator already.
std::string volumeRoot(const char* volume)
{
    std::string root = volume ? volume : "";
    // The empty test has to come first, as back() is undefined on an empty string.
    if (root.empty() || root.back() != kSep)
        root += kSep;
    return root;
}

} // namespace

void RemovableDrives::setCDServices(const CDServices& services)
{
    s_cdServices = services;
}

RemovableDrives::RemovableDrives(IAppBase* app) : m_pApp(app) {}

void RemovableDrives::scanDrives()
{
    // Held across the service calls too, so queries wait until the tables are complete again.
    LockSection lock(m_lock, ReadWriteLock::eWrite);
    std::vector<unsigned> previous;
    // These are places in the earlier table, not names; a place is struck out below when a CD is
    // found for it.
    for (unsigned i = 0; i < m_vecCDVolumes.size(); ++i)
        previous.push_back(i);
    m_vecCDVolumes.clear();
    m_vecIPodVolumes.clear();
    const unsigned count = QV::GP::VolumeManager::getNumVolumes();
    for (unsigned v = 0; v < count; ++v)
    {
        QV::GP::VolumeInfo info;
        if (!QV::GP::VolumeManager::getVolumeInfo(v, info))
            continue;
        const bool cd = (info.m_nType & (QV::GP::VolumeInfo::eOPTICAL | QV::GP::VolumeInfo::eAUDIO_CD)) != 0;
        if (cd && m_vecCDVolumes.size() < kMaxDrives)
        {
            // Only the first CD volume is a drive of the table; a second one only keeps the
            // earlier drive's place.
            const unsigned k = m_vecCDVolumes.empty() ? 0u : 1u;
            if (k == 0)
            {
                // The returned track count is ignored: a disc without tracks still takes its place
                // in the table, and isAudioCDReady tells the difference.
                if (s_cdServices.scanCD)
                    s_cdServices.scanCD(info.m_strName.c_str(), true);
                m_vecCDVolumes.push_back(info.m_strName);
            }
            previous.erase(std::remove(previous.begin(), previous.end(), k), previous.end());
        }
        // The folder test comes last, so the file system is asked only about an accessible volume
        // and only while no iPod is known. The first match wins.
        if (info.isAccessible() && m_vecIPodVolumes.empty() &&
            QV::GP::FileManager::existsDir(getIPodMusicDir(info.m_strName.c_str())))
            m_vecIPodVolumes.push_back(info.m_strName);
    }
    // Place 0 is left over when the earlier scan had a CD and this one found none. A disc swapped
    // between two scans strikes 0 out, so removeCD is not called for it.
    if (std::find(previous.begin(), previous.end(), 0u) != previous.end() && s_cdServices.removeCD)
        s_cdServices.removeCD(nullptr);
}

unsigned RemovableDrives::getAudioCDDrives()
{
    LockSection lock(m_lock, ReadWriteLock::eRead);
    return std::min<unsigned>(unsigned(m_vecCDVolumes.size()), kMaxDrives);
}

const char* RemovableDrives::getVolumeAudioCD(unsigned index)
{
    LockSection lock(m_lock, ReadWriteLock::eRead);
    return index < m_vecCDVolumes.size() ? m_vecCDVolumes[index].c_str() : nullptr;
}

int RemovableDrives::getAudioCDDrive(const char* volume)
{
    LockSection lock(m_lock, ReadWriteLock::eRead);
    return indexOf(m_vecCDVolumes, volume);
}

bool RemovableDrives::isAudioCDReady(unsigned index)
{
    LockSection lock(m_lock, ReadWriteLock::eRead);
    if (index >= m_vecCDVolumes.size() || !s_cdServices.scanCD)
        return false;
    return s_cdServices.scanCD(m_vecCDVolumes[index].c_str(), true) > 0;
}

bool RemovableDrives::loadAudioCD(unsigned index, SmartPtr<ContentList>& list)
{
    if (!list)
        return false;
    // Cleared before the index is checked: a bad index returns false with the list already
    // emptied.
    list->clear();
    LockSection lock(m_lock, ReadWriteLock::eRead);
    if (index >= m_vecCDVolumes.size())
        return false;
    const std::string& volume = m_vecCDVolumes[index];
    const int tracks = s_cdServices.scanCD ? s_cdServices.scanCD(volume.c_str(), true) : 0;
    for (int t = 0; t < tracks; ++t)
    {
        char name[32];
        // The service counts tracks from 0, the name and number from 1: t = 0 on a disc of 12
        // gives Track01.cda, track 1 of 12.
        std::snprintf(name, sizeof name, "Track%02i.cda", t + 1);
        int seconds = 0;
        // A track without info is left out but keeps its number: if t = 2 fails, Track02.cda is
        // followed by Track04.cda.
        if (s_cdServices.getTrackInfo && s_cdServices.getTrackInfo(volume.c_str(), t, &seconds))
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(m_pApp, eContentEntryTypeTrack);
            auto* track = static_cast<ContentEntryTrack*>(entry.get());
            QV::GP::FileName file(volumeRoot(volume.c_str()) + name);
            track->setFileName(file);
            track->setTitle(String(name));
            track->setTrackNum(t + 1);
            track->setTrackNumOf(tracks);
            track->setPlayTime(seconds);
            list->add(entry, -1, false, true, true);
        }
        list->checkTrackEntries();
    }
    // True means that the drive is in the table, not that tracks were added.
    return true;
}

bool RemovableDrives::ejectAudioCD(unsigned index)
{
    // The service takes no volume and the table holds at most one CD, so index 0 is the only one
    // accepted. The table is not consulted.
    return index == 0 && s_cdServices.ejectCD && s_cdServices.ejectCD();
}

unsigned RemovableDrives::getIPodDrives()
{
    LockSection lock(m_lock, ReadWriteLock::eRead);
    return std::min<unsigned>(unsigned(m_vecIPodVolumes.size()), kMaxDrives);
}

const char* RemovableDrives::getVolumeIPod(unsigned index)
{
    LockSection lock(m_lock, ReadWriteLock::eRead);
    return index < m_vecIPodVolumes.size() ? m_vecIPodVolumes[index].c_str() : nullptr;
}

int RemovableDrives::getIPodDrive(const char* volume)
{
    LockSection lock(m_lock, ReadWriteLock::eRead);
    return indexOf(m_vecIPodVolumes, volume);
}

// Reads no table and takes no lock, which lets scanDrives call it while holding the write lock.
QV::GP::FileName RemovableDrives::getIPodMusicDir(const char* volume)
{
    QV::GP::FileName folder;
    folder.setPath(volumeRoot(volume) + "iPod_Control" + kSep + "Music" + kSep);
    return folder;
}

QV::GP::FileName RemovableDrives::getIPodMusicDir(unsigned index)
{
    LockSection lock(m_lock, ReadWriteLock::eRead);
    return index < m_vecIPodVolumes.size() ? getIPodMusicDir(m_vecIPodVolumes[index].c_str()) : QV::GP::FileName();
}

QV::GP::FileName RemovableDrives::getIPodPlaylistFile(unsigned index)
{
    LockSection lock(m_lock, ReadWriteLock::eRead);
    // An unknown index gives a default FileName; for a known one the path is built without testing
    // that the file exists.
    if (index >= m_vecIPodVolumes.size())
        return QV::GP::FileName();
    QV::GP::FileName file;
    file.setPath(volumeRoot(m_vecIPodVolumes[index].c_str()) + "iPod_Control" + kSep + "iTunes" + kSep);
    file.setName("iTunesDB");
    return file;
}
