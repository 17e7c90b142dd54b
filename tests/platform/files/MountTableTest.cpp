/*
 * Checks how the kernel's mount table becomes a list of named volumes, and how paths are converted
 * to and from colon form with those names. Crafted tables pin down names, kinds and order; the
 * machine's own table is then compared with what findmnt reports. The path test feeds the crafted
 * table to MountTable, whose source is shared by the whole process, and sets the source again at
 * its end.
 */
#include "platform/files/MountTable.h"
#include "platform/files/ColonPath.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace plat;

namespace
{

// Lines in the format of /proc/self/mountinfo: mount id, parent id, device, root, mount point and
// options, then optional fields up to a lone dash, then file system type and source. The number of
// optional fields varies, so the type can only be found from the dash. A blank in a path is
// written as \040.
const char* cTable = R"(21 27 0:20 / /proc rw,relatime - proc proc rw
27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw
30 27 0:27 / /tmp rw,relatime - tmpfs tmpfs rw
31 27 8:1 / /home rw,relatime shared:2 master:1 - ext4 /dev/sda1 rw
40 27 8:17 / /media/dj/USBSTICK rw,nosuid - vfat /dev/sdb1 rw
41 27 8:33 / /mnt/USBSTICK rw - exfat /dev/sdc1 rw
42 27 11:0 / /media/dj/DJ\040CD ro - iso9660 /dev/sr0 ro
43 27 0:50 / /net/share rw - nfs4 server:/export rw
44 27 0:51 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw
45 27 8:49 / /mnt/a:b rw - xfs /dev/sdd1 rw
46 27 8:65 / /mnt/old rw - ext4 /dev/sde1 rw
47 27 0:52 / /mnt/old rw - tmpfs tmpfs rw
48 27 8:81 / /mnt/Root rw - btrfs /dev/sdf1 rw
49 27 0:53 / /srv/music rw - fuse.sshfs dj@host: rw
garbage line
)";

} // namespace

TEST(MountTable, CraftedTableGivesNamesKindsAndOrder)
{
    // Volumes keep the table's order and are named after the last part of the mount point, "/"
    // being Root. A name already taken gets a number, so /mnt/USBSTICK becomes "USBSTICK 2" and
    // /mnt/Root becomes "Root 2". A colon in a name turns into a slash, since the colon separates
    // the parts of a colon path.
    std::vector<MountedVolume> v = parseMountInfo(cTable, "/home/dj");
    std::vector<std::string> names;
    for (const auto& m : v)
        names.push_back(m.name);
    // /proc, /tmp, the overlay and the tmpfs stacked on /mnt/old are no volumes.
    EXPECT_EQ(names, (std::vector<std::string>{"Root", "home", "USBSTICK", "USBSTICK 2", "DJ CD", "share",
                                               "a/b", "Root 2", "music"}));

    std::map<std::string, MountedVolume> byName;
    for (const auto& m : v)
        byName[m.name] = m;
    EXPECT_EQ(byName["Root"].mountPoint, "/");
    EXPECT_EQ(byName["DJ CD"].mountPoint, "/media/dj/DJ CD");
    EXPECT_EQ(byName["DJ CD"].kind, VolumeKind::Optical);
    EXPECT_EQ(byName["share"].kind, VolumeKind::NetworkShare);
    EXPECT_EQ(byName["music"].kind, VolumeKind::NetworkShare);
    EXPECT_EQ(byName["USBSTICK"].kind, VolumeKind::LocalDisk);
    EXPECT_EQ(byName["USBSTICK 2"].mountPoint, "/mnt/USBSTICK");
    EXPECT_EQ(byName["USBSTICK"].id, 40);
    EXPECT_TRUE(byName["home"].holdsHome);
    // "/" contains /home/dj as well, but only the deepest volume around it is marked.
    EXPECT_FALSE(byName["Root"].holdsHome);
}

TEST(MountTable, TrailingSlashesNeverGiveANamelessVolume)
{
    // The slash after Crate is dropped before the name is taken, which would otherwise be empty.
    // The mount on "//" adds no third volume.
    std::vector<MountedVolume> v = parseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                  "2 1 8:2 / /media/dj/Crate/ rw - vfat /dev/sdb1 rw\n"
                                                  "3 1 0:50 / // rw - cifs //nas/music rw\n",
                                                  "/home/dj");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].name, "Root");
    EXPECT_EQ(v[1].name, "Crate");
    EXPECT_EQ(v[1].mountPoint, "/media/dj/Crate");
}

TEST(MountTable, RootIsAVolumeWhateverItsFileSystem)
{
    // The same overlay type is passed over elsewhere in the tree, but without a root there would
    // be no volume for the remaining paths.
    std::vector<MountedVolume> v = parseMountInfo("1 0 0:1 / / rw - overlay overlay rw\n", "/root");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].name, "Root");
    EXPECT_TRUE(v[0].holdsHome);
}

TEST(MountTable, AgreesWithFindmnt)
{
    if (!testsupport::haveTool("findmnt"))
        GTEST_SKIP() << "findmnt is not installed";
    testsupport::CommandResult r = testsupport::runCommand({"findmnt", "-rn", "-o", "TARGET,FSTYPE"});
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // findmnt -r writes blanks and other specials as \xNN.
    auto unhex = [](const std::string& s)
    {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i)
        {
            // In "DJ\x20CD" the two digits after the x give 0x20, a blank; i moves on by 3 and the
            // loop adds the fourth step.
            if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x')
            {
                out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
                i += 3;
            }
            else
                out += s[i];
        }
        return out;
    };
    std::map<std::string, std::string> top; // the last mount on a point is the visible one
    size_t pos = 0;
    while (pos < r.output.size())
    {
        size_t end = r.output.find('\n', pos);
        // A last line without a line end runs to the end of the output; pos then passes the size
        // and ends the loop.
        if (end == std::string::npos)
            end = r.output.size();
        std::string line = r.output.substr(pos, end - pos);
        pos = end + 1;
        // The type is the last column and holds no blank, so the split is made from the right.
        size_t blank = line.rfind(' ');
        if (blank == std::string::npos)
            continue;
        top[unhex(line.substr(0, blank))] = line.substr(blank + 1);
    }
    // The root is expected whatever its type, so it is put in before the types are asked.
    std::set<std::string> expected{"/"};
    for (const auto& [target, fs] : top)
        if (isVolumeFsType(fs, target))
            expected.insert(target);

    MountTable::setSourcePath("");
    std::set<std::string> listed;
    for (const auto& m : MountTable::volumes())
        listed.insert(m.mountPoint);
    EXPECT_EQ(listed, expected);
}

TEST(ColonPath, ConvertsBothWaysOnTheDeepestVolume)
{
    MountTable::setSourceText(cTable);
    struct Case
    {
        const char* posix;
        const char* colon;
    } cases[] = {
        {"/", "Root"},
        {"/etc/fstab", "Root:etc:fstab"},
        {"/media/dj/USBSTICK", "USBSTICK"},
        {"/media/dj/USBSTICK/Sets/a:b.mp3", "USBSTICK:Sets:a/b.mp3"},
        {"/media/dj/DJ CD/Track 1.wav", "DJ CD:Track 1.wav"},
        {"/mnt/a:b/x", "a/b:x"},
        {"/tmp/x", "Root:tmp:x"}, // tmpfs belongs to the volume it is mounted in
        {"/home/dj/Music/Caf\xc3\xa9.flac", "home:dj:Music:Caf\xc3\xa9.flac"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(posixToColon(c.posix), c.colon) << c.posix;
        // Each pair must convert back exactly. Slash and colon trade places inside names: a:b.mp3
        // on disk is a/b.mp3 in colon form.
        EXPECT_EQ(colonToPosix(c.colon), c.posix) << c.colon;
    }
    // Checked one way only, because the trailing separator is dropped and cannot come back.
    EXPECT_EQ(posixToColon("/media/dj/USBSTICK/Sets/"), "USBSTICK:Sets");
    EXPECT_EQ(colonToPosix("USBSTICK:Sets:"), "/media/dj/USBSTICK/Sets");
    // A path that belongs to no known volume gives an empty string, in either direction.
    EXPECT_EQ(posixToColon("relative/path"), "");
    EXPECT_EQ(colonToPosix("Nowhere:file"), "");
    // A name may not climb out of the volume it names.
    EXPECT_EQ(colonToPosix("USBSTICK:..:..:etc:passwd"), "");
    MountTable::setSourcePath("");
}
