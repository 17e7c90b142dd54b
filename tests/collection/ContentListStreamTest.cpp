// The list file written an entry at a time: the same bytes as the whole-document layout, read back
// whole, and a store that fails part-way leaves the old file.
#include "ListFileTestSupport.h"

#include "collection/ContentEntryTrack.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"

#include <csignal>
#include <sys/resource.h>

namespace
{

class ContentListStreamTest : public ListFileTestBase
{
protected:
    SmartPtr<ContentEntry> streamTrack(int i)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        track->setFileName(name("music/Artist " + std::to_string(i % 7) + "/" + std::to_string(i) + ".mp3"));
        // Markup characters, a quote, a line feed and text beyond Latin-1 all need escaping.
        track->setTitle(String(("Tïtle <" + std::to_string(i) + "> & \"Ünïcode\" ♫\nline").c_str()));
        track->setPlayTime(180 + i);
        // Every child element a track writes, in some of the tracks.
        if (i % 3 == 0)
        {
            track->setArtist(String("Artist & Co"));
            track->setAlbum(String("Album"));
            track->setTrackNum(1 + i % 12);
            track->setGenre(String("R&B"));
            track->setBPM(120.5f);
            track->setPeakDB(-0.5f);
            ContentEntryTrack::CuePoint cue;
            cue.m_position = 1000.0 + i;
            cue.m_label = String("<Drop> \"1\"");
            track->setCuePoint(i % 4, cue);
            ContentEntryTrack::LoopPoint loop;
            loop.m_start = 2000.0;
            loop.m_end = 4000.0;
            track->setLoopPoint(1, loop);
        }
        return entry;
    }

    // A list long enough that the writer drops its scratch elements several times, with folders
    // and a nested list among the tracks.
    SmartPtr<ContentList> streamList(const std::string& file, int tracks)
    {
        SmartPtr<ContentList> list = manager().createContentList(eContentListTypeList, name(file));
        for (int i = 0; i < tracks; ++i)
            list->add(streamTrack(i), -1, false, false, true);
        list->add(folder("house"), 3, false, false, true);
        SmartPtr<ContentCollection> none;
        SmartPtr<ContentList> nested =
            ContentList::create(&m_app, eContentListTypeList, m_app.m_collectionManager, none);
        nested->add(folder("ambient"), -1, false, false, true);
        list->add(nested, 10, false, false, true);
        return list;
    }
};

TEST_F(ContentListStreamTest, StreamedFileIsTheWholeDocumentLayoutByteForByteAndReadsBackWhole)
{
    Value music(std::vector<String>{String(name("music/").getFull().c_str())});
    ASSERT_TRUE(m_app.m_settings.setEntry(String(L"Browser.Dir.Music"), music, true));
    SmartPtr<ContentList> list = streamList("big.qrb", 1100);
    const int count = list->getEntryCount();
    ASSERT_TRUE(manager().storeContentList(name("big.qrb"), false));
    const std::string streamed = read("big.qrb");

    QV::XML::Document document;
    QV::XML::Node root;
    ASSERT_TRUE(document.create("QRB"));
    ASSERT_TRUE(document.getRoot(root));
    ASSERT_TRUE(manager().serializeContentList(name("big.qrb"), list, root, true, false, 0, 0));
    EXPECT_TRUE(streamed == document.toText()) << "the streamed file differs from the document layout";

    if (testsupport::haveTool("xmllint"))
    {
        const auto lint = testsupport::runCommand({"xmllint", "--noout", (m_dir / "big.qrb").string()});
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
    }
    manager().removeContentList(name("big.qrb"), false);
    SmartPtr<ContentList> back = manager().getContentList(name("big.qrb"), eLoadFromFile | eLoadAsList, 0);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getEntryCount(), count);
    for (int i : {0, 4, 11, count - 1})
    {
        ASSERT_EQ(back->getEntry(i)->getEntryType(), list->getEntry(i)->getEntryType()) << i;
        if (list->getEntry(i)->getEntryType() == eContentEntryTypeTrack)
        {
            EXPECT_EQ(std::wstring(static_cast<ContentEntryTrack*>(back->getEntry(i).get())->getTitle().getBuffer()),
                      std::wstring(static_cast<ContentEntryTrack*>(list->getEntry(i).get())->getTitle().getBuffer()))
                << i;
        }
    }
}

TEST_F(ContentListStreamTest, StoreThatFailsPartWayLeavesTheOldFileAndReportsFailure)
{
    streamList("kept.qrb", 20);
    ASSERT_TRUE(manager().storeContentList(name("kept.qrb"), false));
    const std::string before = read("kept.qrb");

    // The list grows far beyond what the file size limit lets the process write: the disk is
    // "full" in the middle of the entries.
    SmartPtr<ContentList> list = manager().getContentList(name("kept.qrb"), 0, 0);
    for (int i = 20; i < 1000; ++i)
        list->add(streamTrack(i), -1, false, false, true);
    struct rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    struct rlimit limited = previous;
    limited.rlim_cur = before.size() + 16 * 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool stored = manager().storeContentList(name("kept.qrb"), false);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(stored);
    EXPECT_EQ(read("kept.qrb"), before);
    EXPECT_NE(list->getDirtyState(), eContentListDirtyStateTransient) << "the unsaved edits stay pending";
    for (const auto& item : std::filesystem::directory_iterator(m_dir.path()))
        EXPECT_EQ(item.path().filename(), "kept.qrb") << "no temporary file is left behind";
}

} // namespace
