/*
 * Checks the registry of file types: lookups by extension and Mac code, groups of types,
 * registrations that can be undone, and how the type of a file on disk is found. The registry is
 * reached through static functions and shared by the whole process. The fixture therefore starts
 * it before each test and stops it afterwards, so that types added by one test do not show up in
 * the next.
 */
#include "gp/src/FileTypeManager.h"
#include "gp/src/FileManager.h"
#include "gp/src/FileName.h"
#include "gp/src/FourCharCode.h"

#include "platform/files/MacCodes.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace QV::GP;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

class FileTypeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { FileTypeManager::init(); }
    void TearDown() override { FileTypeManager::deInit(); }
};

// Shortens the expectations below; the underscore keeps the name apart from namespace std.
FileTypeHandle std_(eStdFileType t)
{
    return FileTypeManager::getStdType(t);
}

} // namespace

TEST_F(FileTypeManagerTest, StandardTypesAndLookups)
{
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("wav"), std_(eFT_WAV));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("WAV"), std_(eFT_WAV));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("aiff"), std_(eFT_AIFF));
    // The two kinds of miss differ: an extension that several types share gives null, one that no
    // type has gives the unknown type.
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("*"), nullptr); // three types share it
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("xyz"), std_(eFT_UNKNOWN));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForMacMagic(fourCC("????")), std_(eFT_UNKNOWN));
    // WAV answers to two codes, ".WAV" here and "WAVE", which is its default below.
    EXPECT_EQ(FileTypeManager::getUniqueTypeForMacMagic(fourCC(".WAV")), std_(eFT_WAV));
    EXPECT_EQ(FileTypeManager::getAnyTypeForMacMagic(fourCC("????")), std_(eFT_UNKNOWN));
    EXPECT_EQ(FileTypeManager::getDefaultExtension(std_(eFT_AIFF)), "aif");
    EXPECT_EQ(FileTypeManager::getDefaultMacMagic(std_(eFT_WAV)), fourCC("WAVE"));
    EXPECT_EQ(FileTypeManager::getTypeDescrFor(nullptr).m_strSingular, "Unknown");
    EXPECT_EQ(FileTypeManager::getGroupDescrFor(nullptr).m_strPlural, "All Files");

    const FileTypeGroupDescr& audio =
        FileTypeManager::getGroupDescrFor(FileTypeManager::getStdGroup(eFG_AUDIO));
    EXPECT_EQ(audio.m_strSingular, "Audio File");
    // The order counts as well as the content: the index passed to getExtensionsOf is a place in
    // this list, so 1 means AIFF.
    EXPECT_EQ(audio.getMembers(),
              (std::vector<FileTypeHandle>{std_(eFT_WAV), std_(eFT_AIFF), std_(eFT_SD2)}));
    EXPECT_EQ(audio.getExtensionsOf(1), (std::vector<std::string>{"aif", "aiff"}));
    EXPECT_TRUE(
        FileTypeManager::isTypeInGroup(std_(eFT_MIDI), FileTypeManager::getStdGroup(eFG_MIDI_SEQUENCE)));
    // A single type converts to a group handle, and the group then carries the names of that type.
    EXPECT_EQ(FileTypeGroupHandle(std_(eFT_GIF))->m_strSingular, "GIF File");
}

TEST_F(FileTypeManagerTest, RegistrationsNestLikeAStack)
{
    EXPECT_EQ(FileTypeManager::registerGroup("G", "Gs"), FileTypeGroupHandle()); // none open

    auto first = FileTypeManager::beginRegister();
    ASSERT_TRUE(first.isValid());
    // The refused call leaves the first registration open, so the type below still joins it.
    EXPECT_FALSE(FileTypeManager::beginRegister().isValid()); // one is open
    FileTypeHandle a = FileTypeManager::registerType("A File", "A Files", "aaa", fourCC("AAAA"));
    // A new type may join a group that stays after this registration is undone.
    FileTypeManager::registerTypeInGroup(a, FileTypeManager::getStdGroup(eFG_AUDIO));
    FileTypeManager::endRegister(first);
    EXPECT_FALSE(FileTypeManager::isRegistration());

    auto second = FileTypeManager::beginRegister();
    FileTypeHandle b = FileTypeManager::registerType("B File", "B Files", "bbb", fourCC("BBBB"));
    FileTypeManager::endRegister(second);

    // The second registration lies on top of the first, so this call must change nothing; both
    // orders are tried to show that only the top one can be undone.
    FileTypeManager::unregister(first); // not the most recent: ignored
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("aaa"), a);
    FileTypeManager::unregister(second);
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("bbb"), std_(eFT_UNKNOWN));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("aaa"), a);
    (void)b;
    FileTypeManager::unregister(first);
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("aaa"), std_(eFT_UNKNOWN));
    // Undoing the registration also takes the type out of the standard group it had joined, which
    // is back to WAV, AIFF and SD2.
    EXPECT_FALSE(FileTypeManager::isTypeInGroup(a, FileTypeManager::getStdGroup(eFG_AUDIO)));
    EXPECT_EQ(FileTypeManager::getGroupDescrFor(FileTypeManager::getStdGroup(eFG_AUDIO)).getMembers().size(),
              3u);
}

TEST_F(FileTypeManagerTest, DetermineTypeByExtensionFolderThenCode)
{
    TempDir dir;
    std::string base = FileName::POSIX2HFSPath(dir.path().string()) + ":";
    writeFile(dir / "song.wav", "x");
    writeFile(dir / "noext", "x");

    FileName wav(base + "song.wav");
    // Clears any type the constructor may have set, so that determineType has to find it.
    wav.setType(nullptr);
    EXPECT_TRUE(FileTypeManager::determineType(wav));
    EXPECT_EQ(wav.getType(), std_(eFT_WAV));
    // The result tells whether the type changed, not whether it is known: here it is known and the
    // call still returns false.
    EXPECT_FALSE(FileTypeManager::determineType(wav)); // unchanged

    // A file name split before its folder appeared.
    FileName later(base + "later");
    ASSERT_EQ(later.getMode(), FileName::eMODE_FILE);
    std::filesystem::create_directory(dir / "later");
    // The name was built as a file name, so only a look at the disk can turn it into a directory.
    EXPECT_TRUE(FileTypeManager::determineType(later));
    EXPECT_EQ(later.getType(), std_(eFT_DIRECTORY));

    FileName missing(base + "missing.wav");
    // A known extension is not enough to report a change when the file does not exist.
    EXPECT_FALSE(FileTypeManager::determineType(missing));

    ASSERT_TRUE(plat::writeMacCodes((dir / "noext").string(), fourCC("AIFF"), fourCC("DSQR")));
    uint32_t type = 0, creator = 0;
    plat::readMacCodes((dir / "noext").string(), type, creator);
    // The codes are read back first, because some file systems do not keep them and a type of 0
    // shows that. The checks above have already run by then.
    if (type == 0)
        GTEST_SKIP() << "no user attributes on this file system";
    FileName noext(base + "noext");
    noext.setType(nullptr);
    EXPECT_TRUE(FileTypeManager::determineType(noext));
    // Without an extension, and not being a folder, the file gets its type from the stored code.
    EXPECT_EQ(noext.getType(), std_(eFT_AIFF));
}
