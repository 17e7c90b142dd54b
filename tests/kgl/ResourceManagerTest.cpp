/*
 * Builds small resource tables and pictures, commits them, and checks how the picture and resource
 * managers load, share, merge and drop them. A typical test adds its resources, calls commit, runs
 * init on a manager, then pairs allocResource with releaseResource. Requests are counted per id,
 * even when no picture is found. The import offset and the skin file are set through static calls,
 * so they reach beyond a single manager object.
 */
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "kgl/src/ResourceRef_KGL.h"
#include "kgl/src/SkinStream_KGL.h"
#include "tests/kgl/KglTestSupport.h"

using namespace kgltest;
using QV::KGL::PictureManager;
using QV::KGL::ResourceManager;
using QV::UIA::Picture;

namespace
{

class ResourceManagerTest : public KglTest
{
protected:
    // The height of 6 matters to the animation tests: split into 2 animations it gives 3 rows
    // each, into 3 it gives 2.
    void addRedPicture(uint32_t id, uint32_t colour = 0xFFFF0000)
    {
        Picture picture;
        fill(picture, 4, 6, colour);
        addPicture(id, picture);
    }
};

TEST_F(ResourceManagerTest, OldTableVersionGivesAnEmptyTableWithoutReadingEntries)
{
    Bytes table;
    // The first value is the version. At 2 the five well-formed entries are skipped and init still
    // succeeds, unlike a damaged table, which makes it fail.
    table.u32(2).s32(5);
    for (uint32_t id = 1; id <= 5; ++id)
        table.u32(id).properties(true, 1, 3, 0, 0, 0, 0, 0);
    add("PM  ", 1, table.str());
    commit();
    PictureManager manager;
    ASSERT_TRUE(manager.init(1));
    EXPECT_EQ(manager.getEntryCount(), 0u);
}

TEST_F(ResourceManagerTest, SharedPictureLivesUntilTheLastRelease)
{
    addRedPicture(7);
    commit();
    PictureManager manager;
    ASSERT_TRUE(manager.init(0));
    Picture* first = manager.allocResource(7, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(manager.allocResource(7, false), first);
    EXPECT_EQ(manager.allocResource(7, false), first);
    // Three requests raised the count to 3, so the first two releases leave holders and answer
    // false. Only the third, from 1 to 0, deletes the picture and answers true.
    EXPECT_FALSE(manager.releaseResource(7));
    EXPECT_FALSE(manager.releaseResource(7));
    EXPECT_NE(manager.findEntry(7)->getResource(), nullptr);
    EXPECT_TRUE(manager.releaseResource(7));
    EXPECT_EQ(manager.findEntry(7)->getResource(), nullptr);
    // A release with no holder left deletes nothing new; unknown ids release as done.
    EXPECT_TRUE(manager.releaseResource(7));
    EXPECT_TRUE(manager.releaseResource(99));
    Picture* again = manager.allocResource(7, false);
    ASSERT_NE(again, nullptr);
    // A count of 1 shows that the surplus release above did not take the count below zero.
    EXPECT_EQ(manager.findEntry(7)->getRefCount(), 1u);
    manager.releaseResource(7);
}

TEST_F(ResourceManagerTest, MissingPictureStillCountsItsRequest)
{
    commit();
    PictureManager manager;
    ASSERT_TRUE(manager.init(0));
    // A failed load still creates an entry with a count of 1, so the caller owes a release even
    // after getting null.
    EXPECT_EQ(manager.allocResource(42, false), nullptr);
    EXPECT_EQ(manager.findEntry(42)->getRefCount(), 1u);
    EXPECT_TRUE(manager.releaseResource(42));
}

TEST_F(ResourceManagerTest, MergedTableRereadsAnEntryAndKeepsItsPicture)
{
    // Both tables list id 7 and differ only in the number of animations, 1 against 2, so the later
    // record can be told from the earlier.
    add("PM  ", 1, Bytes().u32(3).s32(1).u32(7).properties(false, 1, 1, 0, 0, 0, 0, 0).str());
    add("PM  ", 2, Bytes().u32(3).s32(1).u32(7).properties(false, 1, 2, 0, 0, 0, 0, 0).str());
    addRedPicture(7);
    commit();
    PictureManager manager;
    ASSERT_TRUE(manager.init(1));
    Picture* picture = manager.allocResource(7, false);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(manager.addResources(2));
    // The picture still has a holder, so merging must leave the pointer unchanged while the entry
    // takes the new values.
    EXPECT_EQ(manager.findEntry(7)->getResource(), picture);
    EXPECT_EQ(manager.findEntry(7)->getNumAnimations(), 2u);
    // The new record reaches a picture only when it is next loaded.
    manager.releaseResource(7);
    // Loaded afresh under the merged record: 6 rows over 2 animations make 3.
    EXPECT_EQ(manager.allocResource(7, false)->getAnimationHeight(), 3);
    manager.releaseResource(7);
}

TEST_F(ResourceManagerTest, DamagedTablesFailWithoutReadingPastTheirEnd)
{
    add("PM  ", 1, Bytes().u32(3).s32(-1).u32(7).str()); // huge count
    // The count promises two entries, but the second ends after its id 8, with no properties.
    add("PM  ", 2,
        Bytes().u32(3).s32(2).u32(7).properties(true, 1, 1, 0, 0, 0, 0, 0).u32(8).str()); // cut short
    add("FM  ", 3, Bytes().u32(3).s32(0x10000000).str());
    commit();
    PictureManager manager;
    EXPECT_FALSE(manager.init(1));
    EXPECT_FALSE(manager.init(2));
    // The entries read before the damage stay.
    EXPECT_NE(manager.findEntry(7), nullptr);
    ResourceManager resources;
    // The font table claims 0x10000000 entries and holds none. Its failure fails the whole init,
    // so not even a picture manager is left to fetch.
    EXPECT_FALSE(resources.init(0, 3));
    EXPECT_FALSE(resources.isInitialized());
    EXPECT_EQ(resources.getPictureManager(), nullptr);
}

TEST_F(ResourceManagerTest, ImportOffsetShiftsOnlyNonZeroReferenceIds)
{
    // The offset is added while a reference is read, so 7 becomes 1007 and stays so after the
    // reset. The reset is needed because the static offset would otherwise carry over into later
    // reads.
    ResourceManager::setResourceImportOffset(1000);
    QV::KGL::DETAIL::ResourceRef<Picture, PictureManager> seven;
    QV::KGL::DETAIL::ResourceRef<Picture, PictureManager> none;
    ReadStream a(Bytes().ref(7).str());
    ReadStream b(Bytes().ref(0).str());
    EXPECT_TRUE(seven.read(a.get()));
    EXPECT_TRUE(none.read(b.get()));
    ResourceManager::setResourceImportOffset(0);
    EXPECT_EQ(seven.getID(), 1007u);
    EXPECT_EQ(none.getID(), 0u);
}

TEST_F(ResourceManagerTest, ResourceManagerInitAndMerge)
{
    add("PM  ", 1, Bytes().u32(3).s32(0).str());
    add("FM  ", 1, Bytes().u32(3).s32(0).str());
    add("PM  ", 2, Bytes().u32(3).s32(1).u32(9).properties(false, 1, 1, 0, 0, 0, 0, 0).str());
    commit();
    ResourceManager resources;
    EXPECT_FALSE(resources.addResources(2, 0)); // not initialised
    // A failed init leaves the object uninitialised, so the correct call that follows can still
    // succeed.
    EXPECT_FALSE(resources.init(1, 77));        // missing font table
    ASSERT_TRUE(resources.init(1, 1));
    EXPECT_TRUE(resources.init(5, 5)); // already initialised: tables not read again
    // An id of 0 means no table of that kind: two zeros leave nothing to add and fail, while 2
    // with 0 merges just the picture table.
    EXPECT_FALSE(resources.addResources(0, 0));
    EXPECT_TRUE(resources.addResources(2, 0));
    EXPECT_FALSE(resources.addResources(3, 0));
    EXPECT_NE(resources.getPictureManager()->findEntry(9), nullptr);
    EXPECT_NE(resources.getResource(1, "FM  "), nullptr);
    EXPECT_EQ(resources.getResource(1, "FRM "), nullptr);
    resources.deInit();
    EXPECT_EQ(resources.getFontManager(), nullptr);
}

TEST_F(ResourceManagerTest, AlphaComesFromTheDataOnlyWithoutTableRecord)
{
    Picture translucent;
    fill(translucent, 2, 2, 0xFFFFFFFF);
    translucent.getPixels()[3] = 0x80FFFFFF;
    // The table lists picture 5 and not 4. Both have the same pixels, one of them half
    // transparent, but for 5 the record's false overrides what the data shows.
    add("PM  ", 1, Bytes().u32(3).s32(1).u32(5).properties(false, 1, 1, 0, 0, 0, 0, 0).str());
    add("XTGA", 4, tgaOf(translucent));
    add("XTGA", 5, tgaOf(translucent));
    commit();
    PictureManager manager;
    ASSERT_TRUE(manager.init(1));
    Picture* fromData = manager.allocResource(4, false);
    Picture* fromRecord = manager.allocResource(5, false);
    ASSERT_NE(fromData, nullptr);
    ASSERT_NE(fromRecord, nullptr);
    EXPECT_TRUE(fromData->hasAlphaChannel());
    EXPECT_FALSE(fromRecord->hasAlphaChannel());
    EXPECT_FALSE(manager.findEntry(4)->isAlphaFromData());
    manager.releaseResource(4);
    // The entry does not report alpha from data after the first load, yet a reload must still give
    // picture 4 its alpha channel.
    EXPECT_TRUE(manager.allocResource(4, false)->hasAlphaChannel());
    manager.releaseResource(4);
    manager.releaseResource(5);
}

TEST_F(ResourceManagerTest, EntryPropertiesReachLoadedAndLaterPictures)
{
    addRedPicture(3);
    commit();
    PictureManager manager;
    ASSERT_TRUE(manager.init(0));
    Picture* picture = manager.allocResource(3, false);
    QV::KGL::DETAIL::PictureEntry* entry = manager.findEntry(3);
    // Unlike a merged table, a setter on the entry changes the loaded picture at once: 6 rows over
    // 3 animations make 2.
    entry->setNumAnimations(3);
    EXPECT_EQ(picture->getAnimationHeight(), 2);
    manager.releaseResource(3);
    // No picture is loaded at this point. The entry outlives the release and hands the value to
    // the next load.
    entry->setFixedTop(2);
    EXPECT_EQ(manager.allocResource(3, false)->getFixedTop(), 2);
    manager.releaseResource(3);
}

TEST_F(ResourceManagerTest, SkinFileReplacesPicturesUnlessTheFlagAsksForTheModule)
{
    addRedPicture(6, 0xFF0000FF);
    addRedPicture(9, 0xFF0000FF);
    commit();
    Picture skinPicture;
    fill(skinPicture, 3, 3, 0xFF00FF00);
    const std::string tga = tgaOf(skinPicture);
    auto chunk = [](const char* tag, uint32_t id, const std::string& payload)
    {
        Bytes b;
        // The length counts what follows it: 8 bytes for the two numbers, then the payload.
        b.raw(std::string(tag, 3)).u32(static_cast<uint32_t>(8 + payload.size())).u32(0).u32(id).raw(payload);
        return b.str();
    };
    // Picture 9 sits behind another picture and a chunk with an unknown tag, so the search must
    // step over both by their lengths to find it.
    std::string skin =
        chunk("PIC", 5, tga) + Bytes().raw("XYZ").u32(3).raw("abc").str() + chunk("PIC", 9, tga);
    testsupport::writeFile(m_dir / "skin.bin", skin);
    const std::string path = QV::GP::FileName::POSIX2HFSPath((m_dir / "skin.bin").string());
    ASSERT_TRUE(PictureManager::setSkinFile(path));
    EXPECT_TRUE(PictureManager::setSkinFile(path));
    PictureManager manager;
    ASSERT_TRUE(manager.init(0));
    Picture* nine = manager.allocResource(9, false);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->getPixel(1, 1), 0xFF00FF00u);
    // The skin has no picture 6, and without the flag there is no fallback to the module's copy.
    EXPECT_EQ(manager.allocResource(6, false), nullptr);
    // The failed request was counted too, so it is released before picture 6 is asked for again.
    manager.releaseResource(6);
    Picture* six = manager.allocResource(6, true);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(six->getPixel(0, 0), 0xFF0000FFu);
    manager.releaseResource(6);
    manager.releaseResource(9);
    EXPECT_FALSE(PictureManager::setSkinFile(""));
}

TEST_F(ResourceManagerTest, SkinStreamFindsFormsAndThePictureManagerChunk)
{
    std::string skin = Bytes().raw("PIC").u32(9).u32(0).u32(4).u8(1).str();
    skin += Bytes().raw("FRM").u32(12).u32(0).u32(40).u32(0xABCD).str();
    skin += Bytes().raw("PMA").u32(8).u32(1).u32(2).str();
    skin += Bytes().raw("FRM").u32(0xFFFFFF00).str(); // a length beyond the file ends the search
    QV::GP::MemoryStorage storage;
    storage.init(QV::GP::IStorage::eAccessRead, skin.data(), static_cast<uint32_t>(skin.size()));
    QV::KGL::SkinStream stream(&storage);
    ASSERT_TRUE(stream.seekToForm(40));
    // The search stops just past the form's id, so the next read yields the first value of its
    // payload.
    EXPECT_EQ(stream.readU32(), 0xABCDu);
    EXPECT_TRUE(stream.seekToPictureManager());
    EXPECT_FALSE(stream.seekToForm(41));
    EXPECT_FALSE(stream.seekToPicture(5));
}

} // namespace
