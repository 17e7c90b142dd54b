/*
 * Tests how audio discs show up among the mounted volumes. The fixture writes a small disc image,
 * and each test feeds the mount table a text and points the CD layer at a cue file before
 * VolumeManager::init builds the list. Swapping the cue path then plays the part of inserting or
 * removing a disc, which a rescan or a poll has to notice. The mount text, the image path and the
 * volume list are global state, so TearDown resets them.
 */
#include "gp/src/FileTypeManager.h"
#include "gp/src/VolumeManager.h"

#include "platform/cd/AudioDisc.h"
#include "platform/files/MountTable.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace QV::GP;

namespace
{

std::vector<std::string> listedCDs()
{
    std::vector<std::string> out;
    VolumeInfo v;
    // Indexes run from 0 without gaps, and the first one that getVolumeInfo refuses ends the list.
    for (unsigned i = 0; VolumeManager::getVolumeInfo(i, v); ++i)
        if (v.m_nType != VolumeInfo::eHOME) // the home folder's entry
            out.push_back(v.m_strName);
    return out;
}

class AudioCDVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One audio track of ten silent sectors.
        testsupport::writeFile(m_dir / "disc.bin", std::string(10 * 2352, '\0'));
        testsupport::writeFile(m_dir / "disc.cue",
                               "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        FileTypeManager::init();
    }
    void TearDown() override
    {
        VolumeManager::deInit();
        plat::MountTable::setSourcePath("");
        plat::cd::useImage("");
    }

    testsupport::TempDir m_dir;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(AudioCDVolumeTest, AnInsertedAudioCDIsAVolumeOfItsOwn)
{
    plat::MountTable::setSourceText("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    plat::cd::useImage((m_dir / "disc.cue").string());
    ASSERT_TRUE(VolumeManager::init());
    EXPECT_EQ(listedCDs(), (Lines{"Root", "Audio CD"}));
    VolumeInfo v;
    ASSERT_TRUE(VolumeManager::getVolumeInfo(std::string("Audio CD"), v));
    EXPECT_EQ(v.m_nType, VolumeInfo::eAUDIO_CD);

    // Taken out: the next rescan no longer lists it.
    plat::cd::useImage((m_dir / "none.cue").string());
    ASSERT_TRUE(VolumeManager::rescan());
    EXPECT_EQ(listedCDs(), (Lines{"Root"}));
}

TEST_F(AudioCDVolumeTest, NameClashWithAMountedVolumeGetsANumber)
{
    // The mount table escapes a space as octal 040, so this path ends in "Audio CD" and takes that
    // name before the disc gets one. The disc then becomes "Audio CD 2".
    plat::MountTable::setSourceText("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                    "40 1 8:17 / /media/dj/Audio\\040CD rw - vfat /dev/sdb1 rw\n");
    plat::cd::useImage((m_dir / "disc.cue").string());
    ASSERT_TRUE(VolumeManager::init());
    EXPECT_EQ(listedCDs(), (Lines{"Root", "Audio CD", "Audio CD 2"}));
    VolumeInfo v;
    ASSERT_TRUE(VolumeManager::getVolumeInfo(std::string("Audio CD 2"), v));
    EXPECT_EQ(v.m_nType, VolumeInfo::eAUDIO_CD);
}

TEST_F(AudioCDVolumeTest, PollingTheDrivesReportsADiscThatCameOrWentOnce)
{
    struct Listener : VolumeManagerListener
    {
        void onVolumeChange(eVolumeChange change, const VolumeInfo& volume) override
        {
            // An event reads as sign, name and numeric type, so the expected "+Audio CD 32" means
            // that a volume of type 32 was mounted.
            events.push_back((change == eVOLUME_MOUNTED ? "+" : "-") + volume.m_strName + " " +
                             std::to_string(volume.m_nType));
        }
        Lines events;
    } listener;
    plat::MountTable::setSourceText("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    plat::cd::useImage((m_dir / "none.cue").string());
    ASSERT_TRUE(VolumeManager::init());
    VolumeManager::addListener(&listener);
    // The disc count passed in is 0 here, which matches what init found, so no event is due.
    VolumeManager::pollAudioDiscs(plat::cd::audioDiscs().size());
    EXPECT_TRUE(listener.events.empty());

    plat::cd::useImage((m_dir / "disc.cue").string());
    VolumeManager::pollAudioDiscs(plat::cd::audioDiscs().size());
    // The second poll sees the same single disc and must stay silent; otherwise the event list
    // below would hold two "+" entries.
    VolumeManager::pollAudioDiscs(plat::cd::audioDiscs().size());
    EXPECT_EQ(listedCDs(), (Lines{"Root", "Audio CD"}));

    plat::cd::useImage((m_dir / "none.cue").string());
    VolumeManager::pollAudioDiscs(plat::cd::audioDiscs().size());
    // The home entry, which has no mount id either, stays.
    VolumeInfo home;
    EXPECT_TRUE(VolumeManager::getVolumeInfo(0, home));
    EXPECT_EQ(home.m_nType, unsigned(VolumeInfo::eHOME));
    EXPECT_EQ(listener.events, (Lines{"+Audio CD 32", "-Audio CD 32"}));
    // The listener lives on this stack frame while TearDown calls VolumeManager::deInit later, so
    // it has to be unregistered before the test returns.
    VolumeManager::removeListener(&listener);
}
