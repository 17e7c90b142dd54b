// The process-wide list of the volumes the user can browse, and the listeners that hear of
// mounts and unmounts. The volume list and the listener list each have their own recursive
// lock; listeners are called on the thread that reports the change (the main thread).
#pragma once

#include "gp/src/DACriticalSection.h"
#include "gp/src/FileName.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV::GP
{

struct VolumeInfo
{
    enum eType : uint32_t
    {
        eLOCAL_DISK = 1,
        eOPTICAL = 2,
        eNETWORK_SHARE = 16,
        eAUDIO_CD = 32,
        eHOME = 64,
    };

    std::string m_strName; // colon name; the home entry carries the home folder's full colon path
    uint32_t m_nType = 0;
    int32_t m_nReference = 0; // the kernel's mount id; 0 for the home entry and unknown volumes

    bool isAccessible() const { return true; }
};

enum eVolumeChange
{
    eVOLUME_MOUNTED = 0,
    eVOLUME_UNMOUNTED = 1,
};

class VolumeManagerListener
{
public:
    virtual ~VolumeManagerListener() = default;
    virtual void onVolumeChange(eVolumeChange change, const VolumeInfo& volume) = 0;
};

class VolumeManager
{
public:
    static bool init();
    static void deInit();
    static bool rescan();

    static unsigned getNumVolumes();
    static bool getVolumeInfo(unsigned index, VolumeInfo& info);
    static bool getVolumeInfo(const std::string& name, VolumeInfo& info);
    static bool getVolumeInfo(const FileName& name, VolumeInfo& info);

    // A listener may add or remove listeners, itself included, from within its call; one
    // added during a notification is not called for it, one removed is not called any more.
    static void addListener(VolumeManagerListener* listener, const VolumeInfo& filter);
    static void addListener(VolumeManagerListener* listener);
    static void removeListener(VolumeManagerListener* listener);

    static void onVolumeChange(eVolumeChange change, const VolumeInfo& volume);

    // Asks the kernel's mount table what changed since the last call and reports each
    // mounted and unmounted volume through onVolumeChange. For the framework's timer.
    static void pollMountChanges();
    // Audio CDs are never mounted on Linux: given the number of drives holding one now (asking
    // the drives takes a while, so the caller does it away from the main thread), reports each
    // audio-CD volume that came or went since the last call as mounted or unmounted.
    static void pollAudioDiscs(size_t discs);

private:
    struct Registration
    {
        VolumeInfo m_filter;
        VolumeManagerListener* m_pListener = nullptr;
        bool m_bRemoved = false;
    };

    static bool rescanLocked();
    static void notifyListeners(eVolumeChange change, const VolumeInfo& volume);
    static std::vector<std::string> audioDiscNamesLocked();

    static bool m_bInit;
    static std::vector<VolumeInfo> m_collVolumeInfos;
    static std::vector<Registration> m_collListeners;
    static int s_nNotifyDepth; // notifications under way; removals are only marked meanwhile
    static DA::CriticalSection m_csVolInfos;
    static DA::CriticalSection m_csListeners;
};

} // namespace QV::GP
