/*
 * Feeds the volume manager a made-up Linux mount table and a fixed HOME, then checks the volume
 * list, lookups and change events. The fixture installs both before VolumeManager::init(), so the
 * list does not depend on the machine running the tests. Events arise in two ways: a direct
 * onVolumeChange() call, or pollMountChanges() after the table text was replaced. Recorder objects
 * turn what listeners hear into short strings that the tests compare. The manager is static state,
 * so every test starts with init() and ends with deInit().
 */
#include "gp/src/VolumeManager.h"
#include "gp/src/FileTypeManager.h"

#include "platform/files/MountTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace QV::GP;

namespace
{

// The first number of a line is the mount id, which comes back as m_nReference. The octal escape
// \040 is a space, giving the name "DJ CD". The tmpfs line is there to be left out of the list.
const std::string cTable = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "31 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                           "40 1 8:17 / /media/dj/USBSTICK rw - vfat /dev/sdb1 rw\n"
                           "42 1 11:0 / /media/dj/DJ\\040CD ro - iso9660 /dev/sr0 ro\n"
                           "43 1 0:50 / /net/share rw - nfs4 server:/export rw\n"
                           "44 1 0:51 / /run/user/1000 rw - tmpfs tmpfs rw\n";

struct Recorder : VolumeManagerListener
{
    // An entry is the change as a number, the name and the type, so "1 USBSTICK 1" is an unmount
    // of a volume of type 1.
    std::vector<std::string> heard;
    std::function<void()> during;
    void onVolumeChange(eVolumeChange change, const VolumeInfo& v) override
    {
        heard.push_back(std::to_string(change) + " " + v.m_strName + " " + std::to_string(v.m_nType));
        if (during)
            during();
    }
};

class VolumeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        // Copied into a string because the setenv() below may invalidate the pointer that getenv()
        // returned.
        m_oldHome = home ? home : "";
        ::setenv("HOME", "/home/dj", 1);
        FileTypeManager::init();
        plat::MountTable::setSourceText(cTable);
        ASSERT_TRUE(VolumeManager::init());
    }
    void TearDown() override
    {
        VolumeManager::deInit();
        plat::MountTable::setSourcePath("");
        ::setenv("HOME", m_oldHome.c_str(), 1);
    }

    std::string m_oldHome;
};

std::vector<std::string> listedVolumes()
{
    std::vector<std::string> out;
    VolumeInfo v;
    // Walks the indexes until the first refused one; `i` must be unsigned to pick the index
    // overload.
    for (unsigned i = 0; VolumeManager::getVolumeInfo(i, v); ++i)
        out.push_back(v.m_strName + " " + std::to_string(v.m_nType) + " " + std::to_string(v.m_nReference));
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

TEST_F(VolumeManagerTest, ListsTheHomeEntryThenTheVolumesWithTheirKinds)
{
    // HOME supplies the first entry, which has no mount and therefore reference 0. The others
    // follow in table order.
    EXPECT_EQ(listedVolumes(), (Lines{"home:dj: 64 0", "Root 1 1", "home 65 31", "USBSTICK 1 40", "DJ CD 2 42",
                               "share 16 43"}));
    EXPECT_EQ(VolumeManager::getNumVolumes(), 6u);

    VolumeInfo v;
    v.m_strName = "unchanged";
    // With six volumes the last index is 5, so 6 is the first one out of range and must leave `v`
    // as it was.
    EXPECT_FALSE(VolumeManager::getVolumeInfo(6u, v));
    EXPECT_EQ(v.m_strName, "unchanged");
    ASSERT_TRUE(VolumeManager::getVolumeInfo(std::string("DJ CD"), v));
    EXPECT_EQ(v.m_nReference, 42);
    EXPECT_FALSE(VolumeManager::getVolumeInfo(std::string("dj cd"), v));
    // A file name is looked up by its volume part, here the text before the first colon.
    ASSERT_TRUE(VolumeManager::getVolumeInfo(FileName("USBSTICK:Sets:a.mp3"), v));
    EXPECT_EQ(v.m_nReference, 40);
}

TEST_F(VolumeManagerTest, UnmountDropsTheVolumeAndTellsFilteredListeners)
{
    Recorder all, byName, byReference, other;
    VolumeManager::addListener(&all);
    VolumeManager::addListener(&byName, VolumeInfo{"USBSTICK", 0, 0});
    VolumeManager::addListener(&byReference, VolumeInfo{"", 0, 40});
    VolumeManager::addListener(&other, VolumeInfo{"share", 0, 0});
    VolumeManager::addListener(nullptr);

    // The event carries only reference 40. The manager completes it from its list before
    // filtering, which is why the listener filtered by name hears it too, with name and type
    // filled in.
    VolumeManager::onVolumeChange(eVOLUME_UNMOUNTED, VolumeInfo{"", 0, 40});
    EXPECT_EQ(VolumeManager::getNumVolumes(), 5u);
    EXPECT_EQ(all.heard, Lines{"1 USBSTICK 1"});
    EXPECT_EQ(byName.heard, Lines{"1 USBSTICK 1"});
    EXPECT_EQ(byReference.heard, Lines{"1 USBSTICK 1"});
    EXPECT_TRUE(other.heard.empty());

    // An unknown volume reaches the listeners as the event gave it.
    VolumeManager::onVolumeChange(eVOLUME_UNMOUNTED, VolumeInfo{"Gone", 0, 99});
    EXPECT_EQ(all.heard.back(), "1 Gone 0");
    VolumeManager::removeListener(&all);
    VolumeManager::onVolumeChange(eVOLUME_UNMOUNTED, VolumeInfo{"Gone", 0, 99});
    EXPECT_EQ(all.heard.size(), 2u);
}

TEST_F(VolumeManagerTest, ListenersMayChangeTheListDuringTheirCall)
{
    Recorder first, second, late;
    // Called newest first: `second` runs before `first`, removes itself and `first`, adds `late`.
    second.during = [&]
    {
        VolumeManager::removeListener(&second);
        VolumeManager::removeListener(&first);
        VolumeManager::addListener(&late);
        second.during = nullptr;
    };
    VolumeManager::addListener(&first);
    VolumeManager::addListener(&second);

    // Removing `first` in the middle of the round must keep it from being called, and `late` must
    // wait for the next event.
    VolumeManager::onVolumeChange(eVOLUME_UNMOUNTED, VolumeInfo{"", 0, 43});
    EXPECT_EQ(second.heard.size(), 1u);
    EXPECT_TRUE(first.heard.empty());
    EXPECT_TRUE(late.heard.empty());

    VolumeManager::onVolumeChange(eVOLUME_UNMOUNTED, VolumeInfo{"", 0, 42});
    EXPECT_EQ(late.heard, Lines{"1 DJ CD 2"});
    EXPECT_EQ(second.heard.size(), 1u);
}

TEST_F(VolumeManagerTest, PolledMountTableChangesBecomeEvents)
{
    Recorder all;
    VolumeManager::addListener(&all);
    std::string changed = cTable;
    changed.erase(changed.find("40 1"), changed.find("42 1") - changed.find("40 1")); // stick pulled
    changed += "50 1 8:33 / /media/dj/NEWSTICK rw - exfat /dev/sdc1 rw\n";
    plat::MountTable::setSourceText(changed);

    VolumeManager::pollMountChanges();
    // One poll reports the unmount before the mount; volumes present in both tables cause no
    // event.
    EXPECT_EQ(all.heard, (Lines{"1 USBSTICK 1", "0 NEWSTICK 1"}));
    VolumeInfo v;
    EXPECT_TRUE(VolumeManager::getVolumeInfo(std::string("NEWSTICK"), v));
    EXPECT_FALSE(VolumeManager::getVolumeInfo(std::string("USBSTICK"), v));
    // The table is unchanged since the last poll, so the count stays at 2.
    VolumeManager::pollMountChanges();
    EXPECT_EQ(all.heard.size(), 2u);
}
