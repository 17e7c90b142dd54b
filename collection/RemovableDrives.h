// The table of the mounted iPod and audio-CD volumes, rebuilt from the volume manager on every
// mount or unmount, and the audio CD as a list of track entries "Track01.cda"...
#pragma once

#include "foundation/ReadWriteLock.h"
#include "foundation/SmartPtr.h"
#include "gp/src/FileName.h"

#include <string>
#include <vector>

class IAppBase;
class ContentList;

// The scan runs on the main thread; queries come from the main thread and the iPod import
// thread. A volume name returned by getVolumeAudioCD or getVolumeIPod stays valid until the next
// scan unless the caller holds a read LockSection for that time.
class RemovableDrives
{
public:
    // The audio-CD reader as the table uses it; the application installs the reader's functions
    // (the reader's library sits above this one). Without them no CD is scanned or listed.
    struct CDServices
    {
        int (*scanCD)(const char* volume, bool wait) = nullptr;
        bool (*getTrackInfo)(const char* volume, int trackIndex, int* seconds) = nullptr;
        void (*removeCD)(const char* volume) = nullptr;
        bool (*ejectCD)() = nullptr;
    };
    static void setCDServices(const CDServices& services);

    class LockSection
    {
    public:
        LockSection(ReadWriteLock& lock, ReadWriteLock::eBlockWhat what) : m_lock(lock), m_what(what)
        {
            m_lock.enterCriticalSection(m_what);
        }
        ~LockSection() { m_lock.leaveCriticalSection(m_what); }
        LockSection(const LockSection&) = delete;
        LockSection& operator=(const LockSection&) = delete;

    private:
        ReadWriteLock& m_lock;
        ReadWriteLock::eBlockWhat m_what;
    };

    explicit RemovableDrives(IAppBase* app);

    void scanDrives();

    unsigned getAudioCDDrives();
    const char* getVolumeAudioCD(unsigned index);
    int getAudioCDDrive(const char* volume);
    bool isAudioCDReady(unsigned index);
    // Fills the list with the CD's tracks; false for a null list or an index naming no CD drive.
    bool loadAudioCD(unsigned index, SmartPtr<ContentList>& list);
    // Only drive 0; the reader refuses while a CD track is loaded in a deck.
    bool ejectAudioCD(unsigned index);

    unsigned getIPodDrives();
    const char* getVolumeIPod(unsigned index);
    int getIPodDrive(const char* volume);
    static QV::GP::FileName getIPodMusicDir(const char* volume);
    QV::GP::FileName getIPodMusicDir(unsigned index);
    QV::GP::FileName getIPodPlaylistFile(unsigned index);

    ReadWriteLock& getLock() { return m_lock; }

private:
    IAppBase* m_pApp;
    std::vector<std::string> m_vecCDVolumes;
    std::vector<std::string> m_vecIPodVolumes;
    ReadWriteLock m_lock;
};
