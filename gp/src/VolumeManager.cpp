/*
 * Keeps a list of volumes (the home folder, mounted volumes and audio CDs) and tells listeners
 * when it changes. The poll functions detect changes, update the list under m_csVolInfos, and
 * notify after leaving that lock, so a listener can query volumes without the two locks being
 * nested. Listeners have their own lock, which stays held while they are called. init must come
 * first: until then the polls and change reports do nothing and the queries find nothing.
 */
#include "gp/src/VolumeManager.h"

#include "gp/src/FileManager.h"

#include "platform/cd/AudioDisc.h"
#include "platform/files/MountTable.h"

#include <algorithm>

namespace QV::GP
{

namespace
{

// Holds a critical section for the length of a scope, so early returns leave it too.
class Section
{
public:
    explicit Section(DA::CriticalSection& cs) : m_cs(cs) { m_cs.enter(); }
    ~Section() { m_cs.leave(); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

private:
    DA::CriticalSection& m_cs;
};

} // namespace

bool VolumeManager::m_bInit = false;
std::vector<VolumeInfo> VolumeManager::m_collVolumeInfos;
std::vector<VolumeManager::Registration> VolumeManager::m_collListeners;
int VolumeManager::s_nNotifyDepth = 0;
DA::CriticalSection VolumeManager::m_csVolInfos;
DA::CriticalSection VolumeManager::m_csListeners;

bool VolumeManager::init()
{
    if (!m_csVolInfos.isInitialised())
        m_csVolInfos.init();
    if (!m_csListeners.isInitialised())
        m_csListeners.init();
    rescan();
    std::vector<plat::MountedVolume> mounted, unmounted;
    plat::MountTable::takeChanges(mounted, unmounted); // the starting point of pollMountChanges
    // Set last, so the polls stay idle until the list and their starting point exist. An empty
    // scan does not make init fail.
    m_bInit = true;
    return true;
}

void VolumeManager::deInit()
{
    if (!m_bInit)
        return;
    {
        // The inner scopes leave each section before it is torn down below.
        Section lock(m_csVolInfos);
        m_collVolumeInfos.clear();
    }
    {
        Section lock(m_csListeners);
        m_collListeners.clear();
    }
    m_csVolInfos.deInit();
    m_csListeners.deInit();
    m_bInit = false;
}

bool VolumeManager::rescan()
{
    if (!m_csVolInfos.isInitialised())
        return false;
    Section lock(m_csVolInfos);
    return rescanLocked();
}

// The caller must hold m_csVolInfos. The list is rebuilt from nothing, so an index passed to
// getVolumeInfo may name another volume afterwards.
bool VolumeManager::rescanLocked()
{
    m_collVolumeInfos.clear();
    FileName home;
    // The home folder has an entry of its own with reference 0, as it is not a mount.
    if (FileManager::getUserHomeDir(home))
        m_collVolumeInfos.push_back({home.getFull(), VolumeInfo::eHOME, 0});
    for (const plat::MountedVolume& v : plat::MountTable::volumes())
    {
        VolumeInfo info;
        info.m_strName = v.name;
        switch (v.kind)
        {
        case plat::VolumeKind::Optical:
            info.m_nType = VolumeInfo::eOPTICAL;
            break;
        case plat::VolumeKind::NetworkShare:
            info.m_nType = VolumeInfo::eNETWORK_SHARE;
            break;
        default:
            info.m_nType = VolumeInfo::eLOCAL_DISK;
            break;
        }
        // The volume that holds the home folder says so as well.
        if (v.holdsHome)
            info.m_nType |= VolumeInfo::eHOME;
        info.m_nReference = v.id;
        m_collVolumeInfos.push_back(std::move(info));
    }
    // Linux does not mount audio CDs: each drive holding one is a volume of its own, named like the
    // mounted ones with a number added on a clash.
    for (size_t disc = 0, count = plat::cd::audioDiscs().size(); disc < count; ++disc)
    {
        std::string name = "Audio CD";
        // Each disc joins the list before the next is named, so three discs become "Audio CD",
        // "Audio CD 2" and "Audio CD 3". A mounted volume already called "Audio CD" pushes the
        // first disc to 2.
        for (int n = 2; std::any_of(m_collVolumeInfos.begin(), m_collVolumeInfos.end(),
                                    [&](const VolumeInfo& v) { return v.m_strName == name; });
             ++n)
            name = "Audio CD " + std::to_string(n);
        m_collVolumeInfos.push_back({name, VolumeInfo::eAUDIO_CD, 0});
    }
    return !m_collVolumeInfos.empty();
}

unsigned VolumeManager::getNumVolumes()
{
    if (!m_csVolInfos.isInitialised())
        return 0;
    Section lock(m_csVolInfos);
    return static_cast<unsigned>(m_collVolumeInfos.size());
}

bool VolumeManager::getVolumeInfo(unsigned index, VolumeInfo& info)
{
    if (!m_csVolInfos.isInitialised())
        return false;
    Section lock(m_csVolInfos);
    if (index >= m_collVolumeInfos.size())
        return false;
    // Copied out under the lock, so the caller's data survives a later rescan.
    info = m_collVolumeInfos[index];
    return true;
}

bool VolumeManager::getVolumeInfo(const std::string& name, VolumeInfo& info)
{
    if (!m_csVolInfos.isInitialised())
        return false;
    Section lock(m_csVolInfos);
    for (const VolumeInfo& v : m_collVolumeInfos)
        if (v.m_strName == name)
        {
            info = v;
            return true;
        }
    return false;
}

bool VolumeManager::getVolumeInfo(const FileName& name, VolumeInfo& info)
{
    return getVolumeInfo(name.getVolume(), info);
}

void VolumeManager::addListener(VolumeManagerListener* listener, const VolumeInfo& filter)
{
    if (!listener || !m_csListeners.isInitialised())
        return;
    Section lock(m_csListeners);
    // Nothing stops a listener from being added twice. It is then called once per registration,
    // and each removeListener takes away one of them.
    m_collListeners.push_back({filter, listener, false});
}

void VolumeManager::addListener(VolumeManagerListener* listener)
{
    addListener(listener, VolumeInfo{"", 0xFFFF, 0});
}

void VolumeManager::removeListener(VolumeManagerListener* listener)
{
    if (!m_csListeners.isInitialised())
        return;
    Section lock(m_csListeners);
    auto it = std::find_if(m_collListeners.begin(), m_collListeners.end(),
                           [&](const Registration& r) { return r.m_pListener == listener && !r.m_bRemoved; });
    if (it == m_collListeners.end())
        return;
    // The walk holds this lock, so a depth above 0 is seen only by a call made from inside a
    // listener. Erasing then would shift the entries the walk has still to visit.
    if (s_nNotifyDepth > 0)
        it->m_bRemoved = true; // a walk is under way: indices must stay where they are
    else
        m_collListeners.erase(it);
}

void VolumeManager::onVolumeChange(eVolumeChange change, const VolumeInfo& volume)
{
    if (!m_bInit)
        return;
    VolumeInfo copy = volume;
    {
        Section lock(m_csVolInfos);
        if (change == eVOLUME_MOUNTED)
        {
            // The cached mount table is dropped first, so that the rescan can pick up the new
            // volume.
            plat::MountTable::invalidate();
            rescanLocked();
        }
        // The caller may know only the reference; pollMountChanges passes type 0. Name and type
        // are filled in from the list, and for an unmount this must happen before the entry is
        // erased. If no entry matches, listeners get the caller's values.
        auto it = std::find_if(m_collVolumeInfos.begin(), m_collVolumeInfos.end(),
                               [&](const VolumeInfo& v) { return v.m_nReference == volume.m_nReference; });
        if (it != m_collVolumeInfos.end())
        {
            copy.m_strName = it->m_strName;
            copy.m_nType = it->m_nType;
            if (change == eVOLUME_UNMOUNTED)
                m_collVolumeInfos.erase(it);
        }
    }

    notifyListeners(change, copy);
}

void VolumeManager::notifyListeners(eVolumeChange change, const VolumeInfo& volume)
{
    Section lock(m_csListeners);
    ++s_nNotifyDepth;
    // Newest first. Listeners added meanwhile lie beyond the count taken here.
    for (size_t i = m_collListeners.size(); i-- > 0;)
    {
        // A copy, because a listener that adds another may make the vector move its storage. It is
        // taken afresh at each step, so a listener removed by an earlier one is skipped.
        Registration r = m_collListeners[i];
        if (r.m_bRemoved)
            continue;
        // An empty filter name or a filter reference of 0 leaves that test out; if both are set,
        // both must match.
        if (!r.m_filter.m_strName.empty() && r.m_filter.m_strName != volume.m_strName)
            continue;
        if (r.m_filter.m_nReference != 0 && r.m_filter.m_nReference != volume.m_nReference)
            continue;
        r.m_pListener->onVolumeChange(change, volume);
    }
    // Listeners can cause nested walks. Only the outermost one erases the marked entries, as an
    // outer walk still relies on its indices.
    if (--s_nNotifyDepth == 0)
        std::erase_if(m_collListeners, [](const Registration& r) { return r.m_bRemoved; });
}

// The caller must hold m_csVolInfos.
std::vector<std::string> VolumeManager::audioDiscNamesLocked()
{
    std::vector<std::string> names;
    for (const VolumeInfo& v : m_collVolumeInfos)
        if (v.m_nType == VolumeInfo::eAUDIO_CD)
            names.push_back(v.m_strName);
    return names;
}

void VolumeManager::pollAudioDiscs(size_t discs)
{
    if (!m_bInit)
        return;
    std::vector<std::string> before, after;
    {
        Section lock(m_csVolInfos);
        before = audioDiscNamesLocked();
        // Polling is cheap while the number of discs stays the same: the list is rebuilt only when
        // it differs.
        if (discs == before.size())
            return;
        rescanLocked();
        after = audioDiscNamesLocked();
    }
    // An audio CD has no mount id: it is found again by its name.
    for (const std::string& name : before)
        if (std::find(after.begin(), after.end(), name) == after.end())
            notifyListeners(eVOLUME_UNMOUNTED, VolumeInfo{name, VolumeInfo::eAUDIO_CD, 0});
    for (const std::string& name : after)
        if (std::find(before.begin(), before.end(), name) == before.end())
            notifyListeners(eVOLUME_MOUNTED, VolumeInfo{name, VolumeInfo::eAUDIO_CD, 0});
}

void VolumeManager::pollMountChanges()
{
    std::vector<plat::MountedVolume> mounted, unmounted;
    if (!m_bInit || !plat::MountTable::takeChanges(mounted, unmounted))
        return;
    // Unmounts go first: a mount rebuilds the list, which would lose the entries from which
    // onVolumeChange takes an unmounted volume's name and type.
    for (const plat::MountedVolume& v : unmounted)
        onVolumeChange(eVOLUME_UNMOUNTED, VolumeInfo{v.name, 0, v.id});
    for (const plat::MountedVolume& v : mounted)
        onVolumeChange(eVOLUME_MOUNTED, VolumeInfo{v.name, 0, v.id});
}

} // namespace QV::GP
