// The internal drag data: files dragged in from the desktop become a list of selected entries, a
// file the collection knows arrives as its known track, and anything else leaves the data as it
// was.
#include "Base/GUI/Browser/DisqoraDragDropFormat.h"
#include "collection/ContentEntryDir.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/support/TempFolderTest.h"
#include "uia/src/DragDropFileNameData.h"
#include "uia/src/DragDropManager.h"

#include <gtest/gtest.h>

using Base::GUI::Browser::DisqoraDragDropFormat;

namespace
{

// Supplies what a conversion needs: real files and folders in a temporary directory, an app with
// collection and list managers, and request events that pair a format with drag data. The tests
// pass such an event to convertDragDropFormat and then look at the return value and at the output
// object's list and flags. The events point at data living on the test's stack, so that data has
// to outlive them.
class DragDropFormatTest : public TempFolderTest
{
protected:
    // Creates the file or folder before naming it, so that a name such as crate refers to a real
    // folder when the conversion has to choose an entry type.
    QV::GP::FileName item(const std::string& name, bool folder)
    {
        const std::filesystem::path path = m_dir.path() / name;
        if (folder)
            std::filesystem::create_directories(path);
        else
            testsupport::writeFile(path, "x");
        return browsertest::colonName(path);
    }
    QV::UIA::DragDropRequestEventData event(QV::UIA::DragDropData* data, QV::UIA::DragDropFormat format)
    {
        QV::UIA::DragDropRequestEventData e;
        e.m_uFormat = format;
        e.m_pData = data;
        return e;
    }

    browsertest::CollectionApp app;
};

} // namespace

TEST(DisqoraDragDropFormat, FormatsAreDistinctAndTheExternalOneIsTheFileNamesFormat)
{
    const QV::UIA::DragDropFormat formats[] = {
        DisqoraDragDropFormat::s_hDragDropFormat, DisqoraDragDropFormat::s_hDragDropFormatExternal,
        DisqoraDragDropFormat::s_hDragDropSetupBrowserList, DisqoraDragDropFormat::s_hDragDuplicateDeck};
    // Starting j at i + 1 compares each pair once, six comparisons for four formats, and never a
    // format with itself.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            EXPECT_NE(formats[i], formats[j]);
    EXPECT_EQ(DisqoraDragDropFormat::s_hDragDropFormatExternal, uint32_t(QV::UIA::DragDropManager::eSF_FILE_NAMES));
}

TEST_F(DragDropFormatTest, DesktopFilesBecomeSelectedEntriesInDropOrder)
{
    QV::UIA::DragDropFileNameData files;
    files.m_collFileNames = {item("a.wav", false), item("b.wav", false), item("crate", true), item("c.wav", false)};
    // A file the collection knows comes as the collection's own track.
    SmartPtr<ContentEntryTrack> known = browsertest::makeTrack(&app, m_dir.path() / "b.wav", 7);
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> collection = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    // Only b.wav is put into the collection; a.wav and c.wav stay unknown to it and still have to
    // arrive as tracks.
    collection->add(SmartPtr<ContentEntry>(known.get()), -1, false, false, true);

    auto e = event(&files, DisqoraDragDropFormat::s_hDragDropFormatExternal);
    DisqoraDragDropFormat out;
    ASSERT_TRUE(DisqoraDragDropFormat::convertDragDropFormat(&app, &e, &out));
    EXPECT_TRUE(out.m_bExternal);
    EXPECT_FALSE(out.m_bFromTree);
    EXPECT_TRUE(out.m_sTreePath.isEmpty());
    SmartPtr<ContentList> list = out.getContentList();
    ASSERT_EQ(list->getEntryCount(), 4);
    // The folder sits third, between files, so a conversion that grouped folders apart from files
    // would fail here.
    const EContentEntryTypes types[] = {eContentEntryTypeTrack, eContentEntryTypeTrack, eContentEntryTypeDir,
                                        eContentEntryTypeTrack};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(list->getEntry(i)->getEntryType(), types[i]) << i;
        EXPECT_TRUE(list->getSelection(i)) << i;
    }
    // Compares addresses, not tags: a new track made for the same file would not pass.
    EXPECT_EQ(list->getEntry(1).get(), known.get());
}

TEST_F(DragDropFormatTest, AnythingButFilesLeavesTheDataAsItWas)
{
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> kept = ContentList::create(&app, eContentListTypeList, app.m_collectionManager, none);
    // Starts with a list and the tree flag set, the opposite of what a successful desktop drop
    // leaves, so a conversion that overwrote them before refusing would show.
    DisqoraDragDropFormat out(kept, false, true, String(L"$COLLECTION"));
    QV::UIA::DragDropFileNameData empty;
    QV::UIA::DragDropFileNameData files;
    files.m_collFileNames = {item("a.wav", false)};
    // Three separate reasons to refuse: no file names, no data at all, and good file names under
    // the internal format. The last one shows that the format decides, not the data alone.
    QV::UIA::DragDropRequestEventData cases[] = {
        event(&empty, DisqoraDragDropFormat::s_hDragDropFormatExternal),
        event(nullptr, DisqoraDragDropFormat::s_hDragDropFormatExternal),
        event(&files, DisqoraDragDropFormat::s_hDragDropFormat),
    };
    for (auto& e : cases)
    {
        EXPECT_FALSE(DisqoraDragDropFormat::convertDragDropFormat(&app, &e, &out));
        EXPECT_EQ(out.getContentList().get(), kept.get());
        EXPECT_TRUE(out.m_bFromTree);
    }
    // A null event or a null output is answered with false.
    EXPECT_FALSE(DisqoraDragDropFormat::convertDragDropFormat(&app, nullptr, &out));
    EXPECT_FALSE(DisqoraDragDropFormat::convertDragDropFormat(&app, &cases[0], nullptr));
    // A copy shares the list; both let go of it.
    const int held = kept->getRefCount();
    {
        // The inner block makes the copy's destructor run before the last check. Counts are
        // compared with held, not a fixed number, because kept and out already hold references:
        // one more while the copy lives, then back to held.
        DisqoraDragDropFormat copy;
        copy = out;
        EXPECT_EQ(kept->getRefCount(), held + 1);
    }
    EXPECT_EQ(kept->getRefCount(), held);
}
