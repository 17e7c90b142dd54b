/*
 * Checks that the application's file types and groups are known to FileTypeManager after
 * registration and gone after it is undone, while the standard types stay. The fixture starts
 * FileTypeManager first and registers DisqoraFileTypes on top of it, then takes both down in
 * reverse order. The tests compare the handles held by the singleton with what FileTypeManager
 * answers for extensions, Mac codes and groups.
 */
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FourCharCode.h"

#include <gtest/gtest.h>

using namespace QV::GP;

namespace
{

class DisqoraFileTypesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FileTypeManager::init();
        ASSERT_TRUE(DisqoraFileTypes::staticInit());
        // Borrowed from the singleton, whose pointer staticDeinit() resets to null: a test must
        // not use m_types after that call.
        m_types = QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne;
        ASSERT_NE(m_types, nullptr);
    }
    void TearDown() override
    {
        DisqoraFileTypes::staticDeinit();
        FileTypeManager::deInit();
    }

    DisqoraFileTypes* m_types = nullptr;
};

} // namespace

TEST_F(DisqoraFileTypesTest, RegistersTheApplicationTypes)
{
    const DisqoraFileTypes& t = *m_types;
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("m4a"), t.m_hTypeAAC);
    EXPECT_EQ(FileTypeManager::getUniqueTypeForMacMagic(fourCC("MPG3")), t.m_hTypeMP3);
    EXPECT_EQ(FileTypeManager::getDefaultExtension(t.m_hTypeQRB), "qrb");
    EXPECT_EQ(FileTypeManager::getDefaultMacMagic(t.m_hTypeQRB), fourCC("QRB "));
    // The default extension need not be the one looked up: "m4a" finds this type above, yet the
    // type answers "mp4".
    EXPECT_EQ(FileTypeManager::getDefaultExtension(t.m_hTypeAAC), "mp4");
    EXPECT_EQ(FileTypeManager::getTypeDescrFor(t.m_hTypeFLAC).m_strPlural, "FLAC ");

    // Members are compared as vectors, so their order counts as well as their presence.
    EXPECT_EQ(t.m_hGroupTracks->getMembers(),
              (std::vector<FileTypeHandle>{t.m_hTypeMP3, t.m_hTypeAAC, t.m_hTypeAIFF, t.m_hTypeWAV,
                                           t.m_hTypeWMA, t.m_hTypeFLAC, t.m_hTypeOgg, t.m_hTypeCDA}));
    EXPECT_EQ(t.m_hGroupPlaylists->getMembers(),
              (std::vector<FileTypeHandle>{t.m_hTypeQRB, t.m_hTypeM3U, t.m_hTypeQRW}));
    EXPECT_TRUE(FileTypeManager::isTypeInGroup(t.m_hTypeWAV, t.m_hGroupTracks));
    EXPECT_FALSE(FileTypeManager::isTypeInGroup(t.m_hTypeM3U, t.m_hGroupTracks));
    EXPECT_TRUE(FileTypeManager::isTypeInGroup(t.m_hTypeQKS, t.m_hGroupQKS));
    EXPECT_EQ(t.m_hGroupQRW->getMembers(), (std::vector<FileTypeHandle>{t.m_hTypeQRW}));
    // WAV reuses the standard handle, so looking up "wav" still works once the application types
    // are gone.
    EXPECT_EQ(t.m_hTypeWAV, FileTypeManager::getStdType(eFT_WAV));
}

TEST_F(DisqoraFileTypesTest, UndoneAtTheEndLeavingTheStandardTypes)
{
    // TearDown() makes this call and FileTypeManager::deInit() again, so both must accept being
    // called twice.
    DisqoraFileTypes::staticDeinit();
    EXPECT_EQ(QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne, nullptr);
    // An extension nobody registered yields the eFT_UNKNOWN type, not null.
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("qrb"), FileTypeManager::getStdType(eFT_UNKNOWN));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("wav"), FileTypeManager::getStdType(eFT_WAV));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("aif"), FileTypeManager::getStdType(eFT_AIFF));
    // The standard registration below can now be undone as well.
    FileTypeManager::deInit();
    EXPECT_EQ(FileTypeManager::getStdType(eFT_WAV), nullptr);
}
