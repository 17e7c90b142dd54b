/*
 * Imports a real temporary folder into a content list and checks both the resulting rows and the
 * sequence of callbacks the list sends while it walks. The fixture creates the files, the list and
 * a recording sink; addDirectory() then drives the sink, whose log shows how progress reports and
 * insertions interleave. The sink can also ask for the walk to stop. File types are registered
 * once for the whole suite, and this must come before any import, because the track group used as
 * filter is read from that registration.
 */
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/collection/TestApp.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Records the chunk brackets, every item walked and every insertion; can stop the walk.
class ImportRecorder : public ContentListSink
{
public:
    void onListEntryAdded(const SmartPtr<ContentList>&, int index, SmartPtr<ContentEntry>&) override
    {
        m_calls.push_back("added " + std::to_string(index));
    }
    // The item is logged before the stop is decided, so the item that ends the walk is still in
    // the log. The prefix is cut off by length, so it has to be set before an import starts.
    void onProgress(const QV::GP::FileName& file, bool& abort) override
    {
        // Below the imported folder, so that a folder shows its name too.
        m_calls.push_back("item " + file.getFull().substr(m_prefix.size()));
        // Counts this item first: with a limit of 1 the very first item stops the walk. The count
        // carries over between imports unless a test resets it.
        abort = ++m_items >= m_abortAfter;
    }
    void onListChunkOpStart(const SmartPtr<ContentList>&) override { m_calls.push_back("start"); }
    void onListChunkOpEnd(const SmartPtr<ContentList>&) override { m_calls.push_back("end"); }

    std::string m_prefix;
    std::vector<std::string> m_calls;
    int m_items = 0;
    // Far more items than a test folder holds, so by default nothing is stopped.
    int m_abortAfter = 1 << 30;
};

class ContentListImportTest : public ::testing::Test
{
protected:
    // The file type manager comes up before the types are registered, and the teardown runs in the
    // reverse order.
    static void SetUpTestSuite()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
    }
    static void TearDownTestSuite()
    {
        DisqoraFileTypes::staticDeinit();
        QV::GP::FileTypeManager::deInit();
    }

    ContentListImportTest()
    {
        // One track at the top, one file outside the track group and one track in a sub folder:
        // enough to tell filtering and recursion apart.
        for (const char* file : {"a.mp3", "b.txt", "Sub/c.mp3"})
        {
            std::filesystem::create_directories((m_dir.path() / file).parent_path());
            testsupport::writeFile(m_dir.path() / file, "audio");
        }
        SmartPtr<ContentCollection> none;
        m_list = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
        m_list->addCallbackSink(&m_recorder);
        m_recorder.m_prefix = folder().getFull();
    }
    // The list holds a plain pointer to the recorder, and the recorder, declared last, is
    // destroyed before the list. It is therefore unhooked first.
    ~ContentListImportTest() override { m_list->removeCallbackSink(&m_recorder); }

    QV::GP::FileName folder() const
    {
        // FileName takes colon-separated paths, and the colon at the end marks the path as a
        // folder.
        return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":");
    }
    static QV::GP::FileTypeGroupHandle tracks()
    {
        return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne->m_hGroupTracks;
    }
    SmartPtr<ContentEntry> makeTrack(const std::string& colonPath, const wchar_t* title)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())->setFileName(QV::GP::FileName(colonPath));
        static_cast<ContentEntryTrack*>(entry.get())->setTitle(String(title));
        return entry;
    }
    String titleAt(int index) const
    {
        return static_cast<ContentEntryTrack*>(m_list->getEntry(index).get())->getTitle();
    }

    testsupport::TempDir m_dir;
    TestApp m_app;
    SmartPtr<ContentCollectionManager> m_manager{new ContentCollectionManager(&m_app)};
    SmartPtr<ContentList> m_list;
    ImportRecorder m_recorder;
};

// The files a folder's walk finds are there: they are readable, and the list knows their sizes
// (the Explorer's info line sums them).
TEST_F(ContentListImportTest, AFoldersFilesAreReadableAndTheirSizesKnown)
{
    // Replaces the five bytes from the fixture with 300 KB; the size check accepts 292 to 308.
    testsupport::writeFile(m_dir.path() / "a.mp3", std::string(300 * 1024, 'x'));
    ASSERT_EQ(m_list->addDirectory(folder(), -1, false, tracks()), 1);
    auto* track = static_cast<ContentEntryTrack*>(m_list->getEntry(0).get());
    EXPECT_TRUE(track->isReadable(false));
    EXPECT_EQ(m_list->getUnknownSizeCount(), 0);
    EXPECT_NEAR(double(m_list->getTotalSizeKB()), 300.0, 8.0);
}

TEST_F(ContentListImportTest, WalksTheFolderAndOptionallyItsSubFolders)
{
    EXPECT_EQ(m_list->addDirectory(folder(), -1, false, tracks()), 1);
    // The sub folder is reported even when it is not entered. A track is inserted before its own
    // progress call, so "added 0" belongs to a.mp3, while b.txt is reported without being added.
    EXPECT_EQ(m_recorder.m_calls,
              (std::vector<std::string>{"start", "item Sub:", "added 0", "item a.mp3", "item b.txt", "end"}));
    EXPECT_EQ(titleAt(0), String(L"a"));

    // Both the list and the log are emptied so that the second run starts again at index 0.
    m_list->clear();
    m_recorder.m_calls.clear();
    EXPECT_EQ(m_list->addDirectory(folder(), -1, true, tracks()), 2);
    EXPECT_EQ(m_recorder.m_calls, (std::vector<std::string>{"start", "item Sub:", "added 0", "item Sub:c.mp3",
                                                            "added 1", "item a.mp3", "item b.txt", "end"}));
    EXPECT_EQ(titleAt(0), String(L"c"));
    EXPECT_EQ(titleAt(1), String(L"a"));
}

TEST_F(ContentListImportTest, InsertsAtThePositionInWalkOrderAndKeepsKnownTitles)
{
    for (int i = 0; i < 5; ++i)
        m_list->add(makeTrack("Root:old:" + std::to_string(i) + ".mp3", std::to_wstring(i).c_str()), -1,
                    false, false, true);
    // The collection already knows a.mp3 under another title.
    const std::string known = QV::GP::FileName::POSIX2HFSPath((m_dir.path() / "a.mp3").string());
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> other = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
    // Adding the track to another list under the same manager is enough for the import to find it
    // and keep its title instead of one made from the file name.
    other->add(makeTrack(known, L"Known"), -1, false, false, true);

    // The insert position advances with each track: c lands at 2 and the known track at 3, pushing
    // the old rows 2 to 4 down to 4 to 6.
    EXPECT_EQ(m_list->addDirectory(folder(), 2, true, tracks()), 2);
    std::vector<std::wstring> titles;
    for (int i = 0; i < m_list->getEntryCount(); ++i)
        titles.emplace_back(titleAt(i).getBuffer());
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"0", L"1", L"c", L"Known", L"2", L"3", L"4"}));
}

TEST_F(ContentListImportTest, StopsWhenASinkAbortsAndStillClosesTheChunk)
{
    m_recorder.m_abortAfter = 1;
    EXPECT_EQ(m_list->addDirectory(folder(), -1, true, tracks()), 0); // the first item is the folder
    EXPECT_EQ(m_recorder.m_calls, (std::vector<std::string>{"start", "item Sub:", "end"}));

    // Without this reset the count from the first run would stop the second one at the folder
    // again. Now the second item, c.mp3, stops it, and since a track is inserted before it is
    // reported, that row stays and is counted.
    m_recorder.m_items = 0;
    m_recorder.m_abortAfter = 2;
    EXPECT_EQ(m_list->addDirectory(folder(), -1, true, tracks()), 1);
    EXPECT_EQ(m_list->getEntryCount(), 1);
}

// Names the collection file cannot keep as they are (bytes that are not UTF-8, control bytes other
// than tabs and line breaks) are refused with a log line naming the file; every other file is
// imported.
TEST_F(ContentListImportTest, NamesThatAreNotTextAreRefusedWithALogLine)
{
    // In order: a lone byte that is not valid UTF-8, an escape character, a line break and a
    // two-byte accented letter. The last two are accepted and join a.mp3, which makes three.
    for (const char* name : {"Latin\xe9.mp3", "esc\x1b[31m.mp3", "line\nbreak.mp3", "caf\xc3\xa9.mp3"})
        testsupport::writeFile(m_dir.path() / name, "audio");
    // Created before the import so that the refusals are caught in its lines.
    LogLines log;
    EXPECT_EQ(m_list->addDirectory(folder(), -1, false, tracks()), 3);
    ASSERT_EQ(m_list->getEntryCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // Turning the stored name back into a system path must lead to an existing file, which
        // shows that the line break and the accented letter survived the conversion.
        const std::string path = static_cast<ContentEntryTrack*>(m_list->getEntry(i).get())->getFileName().getSystemPath(false);
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    // The log spells the offending byte as a backslash, x and two hex digits, so the doubled
    // backslash here looks for that text and not for the byte. Reason and name must stand in the
    // same line.
    for (const char* shown : {"Latin\\xE9.mp3", "esc\\x1B[31m.mp3"})
    {
        bool named = false;
        for (const std::string& line : log.m_lines)
            named |= line.find("not UTF-8 text or holds control characters") != std::string::npos &&
                     line.find(shown) != std::string::npos;
        EXPECT_TRUE(named) << shown;
    }
}

TEST_F(ContentListImportTest, AMissingFolderAddsNothing)
{
    QV::GP::FileName missing(QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":Nothing:");
    EXPECT_EQ(m_list->addDirectory(missing, -1, true, tracks()), 0);
    // The chunk is opened and closed even when there is nothing to walk, so a sink can rely on the
    // pair.
    EXPECT_EQ(m_recorder.m_calls, (std::vector<std::string>{"start", "end"}));
}

} // namespace
