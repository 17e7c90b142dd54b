// QRB list files written and read back through the list manager, and the files it refuses.
#include "ListFileTestSupport.h"

#include "collection/ContentEntryTrack.h"

#include "gp/src/FileManager.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"
#include "tests/support/LogLines.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using QV::GP::FileName;
using QV::XML::Document;
using QV::XML::Node;

namespace
{

// The manager keeps lists by file name, so each test either works on the kept list or goes through
// load to have the file really read. Texts that the writer would not produce are put on disk
// directly with write and qrb.
class ContentListFileTest : public ListFileTestBase
{
protected:
    // A list of the kind with the given folder entries, cached under the file.
    SmartPtr<ContentList> makeList(const std::string& file, EContentListTypes kind,
                                   const std::vector<std::string>& folders)
    {
        // Nothing is on disk yet after this. Each add marks the list as edited; with no folders
        // given it stays unmarked, and a test that wants to store it has to mark it.
        SmartPtr<ContentList> list = manager().createContentList(kind, name(file));
        for (const std::string& f : folders)
            list->add(folder(f), -1, false, false, true);
        return list;
    }
    // Reads the file into a fresh list that the manager did not have before.
    SmartPtr<ContentList> load(const std::string& file, int flags = eLoadFromFile)
    {
        // The kept list has to go first, or the manager would hand it out again and the file would
        // not be read. The result is null when the file is refused.
        manager().removeContentList(name(file), false);
        return manager().getContentList(name(file), flags, 0);
    }
    // Passes over entries of other types, so the result can be shorter than the list and its
    // indices need not match.
    static std::vector<std::string> folderNames(const SmartPtr<ContentList>& list)
    {
        std::vector<std::string> names;
        for (int i = 0; i < list->getEntryCount(); ++i)
            if (list->getEntry(i)->getEntryType() == eContentEntryTypeDir)
                names.push_back(folderName(list->getEntry(i)));
        return names;
    }
    // The attributes of the root are a parameter so that a test can give an old, a newer or no
    // version at all.
    static std::string qrb(const std::string& rootAttributes, const std::string& playlist)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QRB " + rootAttributes + ">\n<HEAD/>\n" +
               playlist + "\n</QRB>\n";
    }
    // Type 2 is a folder entry. The slash added to the name makes it name a folder, and DIR holds
    // the full name.
    std::string dirEntry(const std::string& relative) const
    {
        return "<ENTRY TYPE=\"2\" DIR=\"" + name(relative + "/").getFull() + "\"><EXTDATA/></ENTRY>";
    }
};

TEST_F(ContentListFileTest, ListWrittenReadsBackWithItsFoldersAndNestedListAndPassesXmllint)
{
    // The same folder stands twice on purpose: a list of this kind keeps both, in their order.
    SmartPtr<ContentList> list =
        makeList("sets/friday.qrb", eContentListTypeList, {"house", "techno", "house"});
    SmartPtr<ContentCollection> none;
    // The nested list has no file name of its own; its entries are written inside the file of the
    // outer list.
    SmartPtr<ContentList> nested =
        ContentList::create(&m_app, eContentListTypeList, m_app.m_collectionManager, none);
    nested->add(folder("ambient"), -1, false, false, true);
    list->add(nested, -1, false, false, true);
    ASSERT_EQ(list->getDirtyState(), eContentListDirtyStateEdited);

    ASSERT_TRUE(manager().storeContentList(name("sets/friday.qrb"), false));
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateTransient);
    if (testsupport::haveTool("xmllint"))
    {
        const auto lint =
            testsupport::runCommand({"xmllint", "--noout", (m_dir / "sets/friday.qrb").string()});
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
    }

    // Without eLoadAsList the file would come back as a set, whatever mode it was written with.
    SmartPtr<ContentList> back = load("sets/friday.qrb", eLoadFromFile | eLoadAsList);
    ASSERT_TRUE(back);
    // A different object proves that the list was read from the file and is not the one the
    // manager had.
    EXPECT_NE(back.get(), list.get());
    EXPECT_EQ(back->getContentListType(), eContentListTypeList);
    EXPECT_EQ(back->getFileVersion(), 8);
    EXPECT_EQ(back->getDirtyState(), eContentListDirtyStateTransient);
    ASSERT_EQ(back->getEntryCount(), 4);
    EXPECT_EQ(folderNames(back),
              (std::vector<std::string>{name("house/").getFull(), name("techno/").getFull(),
                                        name("house/").getFull()}));
    // Folders are shared objects: the registry hands out the one it has for the path.
    EXPECT_EQ(back->getEntry(0).get(), list->getEntry(0).get());
    ASSERT_EQ(back->getEntry(3)->getEntryType(), eContentEntryTypeList);
    auto* nestedBack = static_cast<ContentList*>(back->getEntry(3).get());
    EXPECT_EQ(nestedBack->getContentListType(), eContentListTypeList);
    EXPECT_EQ(folderNames(SmartPtr<ContentList>(nestedBack)),
              (std::vector<std::string>{name("ambient/").getFull()}));
}

TEST_F(ContentListFileTest, DocumentHasVersionHeadModeMusicFoldersAndEndsEveryEntryWithExtData)
{
    // The second text is empty, to check that the writer skips it.
    Value music(std::vector<String>{String(name("music/").getFull().c_str()), String(L"")});
    // The writer takes the music folders from the settings, so the entry has to be there before
    // the list is stored.
    ASSERT_TRUE(m_app.m_settings.setEntry(String(L"Browser.Dir.Music"), music, true));
    makeList("a.qrb", eContentListTypeSet, {"x", "y"});
    ASSERT_TRUE(manager().storeContentList(name("a.qrb"), false));

    Document document;
    ASSERT_TRUE(document.open(name("a.qrb")));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    EXPECT_EQ(root.getAttribute("VERSION"), "8");
    // A node moves in place when it steps to a child or neighbour, so the test copies it first
    // wherever the old position is still needed.
    Node head(root);
    ASSERT_TRUE(head.toChild());
    EXPECT_TRUE(head.isName("HEAD"));
    EXPECT_EQ(head.getAttribute("PROGRAM"), "Disqora Test");
    EXPECT_FALSE(head.getAttribute("COMPANY").empty());
    Node playlist(head);
    ASSERT_TRUE(playlist.toNext());
    EXPECT_TRUE(playlist.isName("PLAYLIST"));
    EXPECT_EQ(playlist.getAttribute("MODE"), "SET");
    EXPECT_EQ(playlist.getAttribute("ENTRIES"), "2");
    // An attribute that is not there reads as empty text. A list that is not locked is written
    // without LOCKED.
    EXPECT_EQ(playlist.getAttribute("LOCKED"), "");
    Node child(playlist);
    ASSERT_TRUE(child.toChild());
    // The music folders have to stand before the entries, because a track that is read gets only
    // those that came before it.
    ASSERT_TRUE(child.isName("MUSICFOLDERS"));
    Node musicFolder(child);
    ASSERT_TRUE(musicFolder.toChild());
    EXPECT_EQ(musicFolder.getAttribute("DIR"), name("music/").getDir());
    EXPECT_FALSE(musicFolder.toNext()) << "an empty folder text is not written";
    int entries = 0;
    while (child.toNext())
    {
        ASSERT_TRUE(child.isName("ENTRY"));
        EXPECT_EQ(child.getAttribute("TYPE"), "2");
        Node last(child);
        ASSERT_TRUE(last.toChild());
        // The empty loop steps to the last child and relies on a failed toNext leaving the node
        // where it was.
        while (last.toNext())
        {
        }
        EXPECT_TRUE(last.isName("EXTDATA"));
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

TEST_F(ContentListFileTest, EmptyListIsWrittenWithZeroEntriesAndEmptyMusicFolders)
{
    makeList("empty.qrb", eContentListTypeSet, {});
    // No add has marked this list as edited, so it is done by hand. Without eLoadFromFile the call
    // returns the list the manager already has.
    manager().getContentList(name("empty.qrb"), 0, 0)->setDirty(eContentListDirtyStateEdited);
    ASSERT_TRUE(manager().storeContentList(name("empty.qrb"), false));
    const std::string text = read("empty.qrb");
    EXPECT_NE(text.find("ENTRIES=\"0\""), std::string::npos) << text;
    EXPECT_NE(text.find("<MUSICFOLDERS/>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<ENTRY"), std::string::npos) << text;
    SmartPtr<ContentList> back = load("empty.qrb");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getEntryCount(), 0);
}

TEST_F(ContentListFileTest, ModeAndLoadFlagsDecideTheKind)
{
    struct Case
    {
        const char* mode;
        int flags;
        EContentListTypes kind;
    };
    // The mode in the file has no say in any of these rows: the flag alone decides, so even
    // MODE="LIST" comes back as a set without it.
    const Case cases[] = {
        {"MODE=\"SET\"", 0, eContentListTypeSet},
        {"MODE=\"SET\"", eLoadAsList, eContentListTypeList},
        {"MODE=\"LIST\"", 0, eContentListTypeSet},
        {"MODE=\"LIST\"", eLoadAsList, eContentListTypeList},
        {"MODE=\"SMART\"", 0, eContentListTypeSet},
        {"MODE=\"SMART\"", eLoadAsList, eContentListTypeList},
        {"", 0, eContentListTypeSet},
        {"", eLoadAsList, eContentListTypeList},
    };
    for (const Case& c : cases)
    {
        write("kind.qrb", qrb("VERSION=\"8\"", std::string("<PLAYLIST ") + c.mode + " ENTRIES=\"1\">" +
                                                   dirEntry("one") + "</PLAYLIST>"));
        SmartPtr<ContentList> list = load("kind.qrb", eLoadFromFile | c.flags);
        ASSERT_TRUE(list) << c.mode;
        EXPECT_EQ(list->getContentListType(), c.kind) << c.mode << " flags " << c.flags;
        EXPECT_EQ(list->getEntryCount(), 1);
    }
}

TEST_F(ContentListFileTest, VersionsOlderFilesAndBaseDirComeBackDirty)
{
    struct Case
    {
        const char* root;
        const char* playlistAttributes;
        int flags;
        bool read;
        EContentListDirtyState dirty;
    };
    // An older version or a BASE_DIR attribute still loads, but marks the list so that it gets
    // stored in the present form. A newer version is refused unless the flag accepts it, and then
    // the list is not marked. A file without a version is refused.
    const Case cases[] = {
        {"VERSION=\"8\"", "", 0, true, eContentListDirtyStateTransient},
        {"VERSION=\"7\"", "", 0, true, eContentListDirtyStateUsage},
        {"VERSION=\"8\"", " BASE_DIR=\"Root:old:\"", 0, true, eContentListDirtyStateUsage},
        {"VERSION=\"9\"", "", 0, false, eContentListDirtyStateTransient},
        {"VERSION=\"9\"", "", eLoadAcceptNewer, true, eContentListDirtyStateTransient},
        {"", "", 0, false, eContentListDirtyStateTransient},
    };
    for (const Case& c : cases)
    {
        write("v.qrb", qrb(c.root, std::string("<PLAYLIST MODE=\"SET\" ENTRIES=\"1\"") +
                                       c.playlistAttributes + ">" + dirEntry("one") + "</PLAYLIST>"));
        SmartPtr<ContentList> list = load("v.qrb", eLoadFromFile | c.flags);
        ASSERT_EQ(static_cast<bool>(list), c.read) << c.root << c.playlistAttributes;
        if (list)
        {
            EXPECT_EQ(list->getDirtyState(), c.dirty) << c.root << c.playlistAttributes;
            EXPECT_EQ(list->getEntryCount(), 1);
        }
    }
}

TEST_F(ContentListFileTest, StoreAfterBaseDirWritesMusicFoldersInstead)
{
    write("base.qrb", qrb("VERSION=\"8\"", "<PLAYLIST MODE=\"SET\" BASE_DIR=\"Root:old:\">" +
                                               dirEntry("one") + "</PLAYLIST>"));
    // No setDirty is needed here: reading BASE_DIR has marked the list already, which is what
    // makes the store below write the file.
    ASSERT_TRUE(load("base.qrb"));
    ASSERT_TRUE(manager().storeContentList(name("base.qrb"), false));
    const std::string text = read("base.qrb");
    EXPECT_EQ(text.find("BASE_DIR"), std::string::npos) << text;
    EXPECT_NE(text.find("MUSICFOLDERS"), std::string::npos) << text;
}

TEST_F(ContentListFileTest, RefusedFilesLeaveNoListAndAreNeverWrittenOver)
{
    // An external entity that points at a file of the test must never be read into a list.
    write("secret.txt", "the secret");
    // The entity stands in the DIR attribute of a folder entry, so a reader that resolved it would
    // turn the text of the other file into a folder name.
    const std::string entity =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE QRB [<!ENTITY ext SYSTEM \"file://" +
        (m_dir / "secret.txt").string() +
        "\">]>\n<QRB VERSION=\"8\"><PLAYLIST MODE=\"SET\"><ENTRY TYPE=\"2\" DIR=\"&ext;\"/>"
        "</PLAYLIST></QRB>\n";
    const std::string good =
        qrb("VERSION=\"8\"", "<PLAYLIST MODE=\"SET\">" + dirEntry("one") + "</PLAYLIST>");
    // The first five texts fail while they are parsed. The last three are well-formed XML and have
    // to be refused for what they hold: the missing or newer version and the absent playlist.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"malformed", "<QRB VERSION=\"8\"><PLAYLIST></QRB>"},
        {"not xml", "ENTRIES=0"},
        {"empty", ""},
        {"external entity", entity},
        {"no version", qrb("", "<PLAYLIST MODE=\"SET\">" + dirEntry("one") + "</PLAYLIST>")},
        {"newer version", qrb("VERSION=\"9\"", "<PLAYLIST MODE=\"SET\">" + dirEntry("one") + "</PLAYLIST>")},
        {"no playlist", qrb("VERSION=\"8\"", "<OTHER/>")},
    };
    for (const auto& [what, text] : files)
    {
        write("bad.qrb", text);
        // The cast gives both values the type int, which the braced list needs. Each text is tried
        // with a direct and with a queued load.
        for (int flags : {int(eLoadFromFile), eLoadFromFile | eLoadAsync})
        {
            manager().removeContentList(name("bad.qrb"), false);
            SmartPtr<ContentList> list = manager().getContentList(name("bad.qrb"), flags, 0);
            // Runs the queued load. In that case the manager may have handed out a list before the
            // file was read, so both no list and an empty list are accepted.
            manager().workerFunc();
            EXPECT_TRUE(!list || list->getEntryCount() == 0) << what;
            if (list)
            {
                // The added entry is a change that flush would want to store. Storage must be off
                // for this list, or one folder would replace whatever the unreadable file still
                // held.
                list->add(folder("added"), -1, false, false, true);
                EXPECT_FALSE(list->isStorageEnabled()) << what;
            }
            manager().flush();
            // Compared as a whole: even a file that could not be read has to keep its exact text.
            EXPECT_EQ(read("bad.qrb"), text) << what;
        }
    }
}

TEST_F(ContentListFileTest, AbsurdCountsAndIdsAreHarmless)
{
    // Zero, a negative number, one too large for 32 bits and a text that is no number. The
    // attribute only announces a count, so both entries must be read each time.
    for (const char* entries : {"0", "-3", "99999999999", "x"})
    {
        RecordingManagerSink sink;
        manager().addCallbackSink(&sink);
        write("count.qrb", qrb("VERSION=\"8\"", std::string("<PLAYLIST MODE=\"LIST\" ENTRIES=\"") + entries +
                                                    "\">" + dirEntry("a") + dirEntry("b") + "</PLAYLIST>"));
        SmartPtr<ContentList> list = load("count.qrb", eLoadFromFile | eLoadAsList);
        // The sink lives for one round of the loop while the manager holds its address, so it has
        // to be taken out before the round ends.
        manager().removeCallbackSink(&sink);
        ASSERT_TRUE(list) << entries;
        EXPECT_EQ(list->getEntryCount(), 2) << entries;
        ASSERT_EQ(sink.m_entries.size(), 2u);
        // The second number is the total of the progress report. It has to be positive even for
        // these counts, since the first number is taken modulo the total.
        EXPECT_GT(sink.m_entries.back().second, 0) << entries;
    }
}

TEST_F(ContentListFileTest, ProgressWhileReadingRunsModuloTheAnnouncedCount)
{
    RecordingManagerSink sink;
    manager().addCallbackSink(&sink);
    write("p.qrb", qrb("VERSION=\"8\"", "<PLAYLIST MODE=\"LIST\" ENTRIES=\"2\">" + dirEntry("a") +
                                            dirEntry("b") + dirEntry("c") + "</PLAYLIST>"));
    ASSERT_TRUE(load("p.qrb", eLoadFromFile | eLoadAsList));
    // The file announces two entries but holds three, so the reports are 1 % 2, 2 % 2 and 3 % 2,
    // that is 1, 0 and 1, each with the total 2.
    EXPECT_EQ(sink.m_entries, (std::vector<std::pair<int, int>>{{1, 2}, {0, 2}, {1, 2}}));
    sink.m_entries.clear();
    manager().getContentList(name("p.qrb"), 0, 0)->setDirty(eContentListDirtyStateEdited);
    ASSERT_TRUE(manager().storeContentList(name("p.qrb"), false));
    // Writing knows the real number of entries, so the count runs from 1 to 3 without starting
    // over.
    EXPECT_EQ(sink.m_entries, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    manager().removeCallbackSink(&sink);
}

TEST_F(ContentListFileTest, LockedAttributeIsTheListsOwnStateAndNeverChangesTheFile)
{
    struct Case
    {
        const char* locked;
        bool readOnlyFile;
        bool expectLocked;
    };
    // The attribute wins over the permissions of the file in both directions. Only where it is
    // missing does a read-only file make the list locked.
    const Case cases[] = {
        {" LOCKED=\"1\"", false, true},
        {" LOCKED=\"0\"", true, false},
        {"", true, true},
        {"", false, false},
    };
    for (const Case& c : cases)
    {
        // The file is made writable again before each case, since the case before may have left it
        // read-only and the new text could then not be written. In the first round there is no
        // file yet and the chmod has no effect.
        const std::string path = (m_dir / "lock.qrb").string();
        ::chmod(path.c_str(), 0600);
        const std::string text = qrb("VERSION=\"8\"", std::string("<PLAYLIST MODE=\"SET\"") + c.locked + ">" +
                                                          dirEntry("a") + "</PLAYLIST>");
        write("lock.qrb", text);
        ::chmod(path.c_str(), c.readOnlyFile ? 0400 : 0600);
        SmartPtr<ContentList> list = load("lock.qrb");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->isLocked(), c.expectLocked) << c.locked << c.readOnlyFile;
        struct stat st = {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask leaves the permission bits alone. Loading must not change them, whether or not
        // the list ends up locked.
        EXPECT_EQ(st.st_mode & 0777, c.readOnlyFile ? 0400u : 0600u) << c.locked;

        // A locked list is not written over its file; as the lock asks for just that, the store
        // succeeds and nothing is reported as an error.
        list->add(folder("b"), -1, false, false, true);
        // Created after the load, so that it gathers what the store logs.
        LogLines log;
        EXPECT_TRUE(manager().storeContentList(name("lock.qrb"), false)) << c.locked;
        // The added folder makes sure that a stored file differs from the old text, so an equal
        // text means that nothing was written. The row with LOCKED="0" is written although its
        // file is read-only.
        if (c.expectLocked)
            EXPECT_EQ(read("lock.qrb"), text);
        else
            EXPECT_NE(read("lock.qrb"), text);
        for (const std::string& line : log.m_lines)
            EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
        manager().removeContentList(name("lock.qrb"), false);
    }
    ::chmod((m_dir / "lock.qrb").c_str(), 0600);
}

TEST_F(ContentListFileTest, VerifyFlagQueuesAVerifyingJobForTheList)
{
    write("v.qrb", qrb("VERSION=\"8\"", "<PLAYLIST MODE=\"SET\">" + dirEntry("a") + "</PLAYLIST>"));
    SmartPtr<ContentList> list = load("v.qrb", eLoadFromFile | eLoadQueueVerify);
    ASSERT_TRUE(list);
    bool found = false;
    // Looks for a job for this very list, so that jobs for other entries do not count. The type,
    // the priority of -1 and the preempt mark all have to be on the same job.
    for (const RecordingScheduler::Job& job : m_app.m_scheduler.getJobs())
        found = found || (job.entry.get() == list.get() && job.type == eJobTypeVerifying &&
                          job.priority == -1 && job.preempt);
    EXPECT_TRUE(found);
}

TEST_F(ContentListFileTest, StoringCreatesMissingFoldersAndReportsAFolderThatCannotBeMade)
{
    // None of the three folders exists yet; makeList has built the list in memory only.
    makeList("one/two/three/deep.qrb", eContentListTypeSet, {"a"});
    EXPECT_TRUE(manager().storeContentList(name("one/two/three/deep.qrb"), false));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "one/two/three/deep.qrb"));

    // A file stands where the folder would have to be.
    write("blocker", "x");
    // The path runs through blocker, which is a regular file, so no folder can be made below it.
    makeList("blocker/x/list.qrb", eContentListTypeSet, {"a"});
    RecordingManagerSink sink;
    manager().addCallbackSink(&sink);
    EXPECT_FALSE(manager().storeContentList(name("blocker/x/list.qrb"), false));
    manager().removeCallbackSink(&sink);
    // Stops here when nothing was reported, as back() on an empty vector is undefined.
    ASSERT_FALSE(sink.m_reports.empty());
    EXPECT_TRUE(sink.m_reports.back().writing);
    EXPECT_FALSE(sink.m_reports.back().success);
}

TEST_F(ContentListFileTest, FailingEntryKeepsTheListDirty)
{
    SmartPtr<ContentList> list = makeList("f.qrb", eContentListTypeList, {"a"});
    // A folder without a name has nothing to write.
    list->add(ContentEntry::create(&m_app, eContentEntryTypeDir), -1, false, false, true);
    // The store counts as done although one entry could not be written. The list stays marked as
    // edited, so the loss is not taken for a finished save.
    ASSERT_TRUE(manager().storeContentList(name("f.qrb"), false));
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateEdited);
    SmartPtr<ContentList> back = load("f.qrb", eLoadFromFile | eLoadAsList);
    ASSERT_TRUE(back);
    // Only the folder with a name reached the file; the entry that failed left no empty element
    // that would be read back.
    EXPECT_EQ(back->getEntryCount(), 1);
}

TEST_F(ContentListFileTest, ListsNestedWithoutEndAreCutOffNotFollowed)
{
    std::string nested = dirEntry("leaf");
    // Wraps from the inside out: the leaf folder ends up below 200 lists of type 4, each holding
    // just the next one.
    for (int level = 0; level < 200; ++level)
        nested = "<ENTRY TYPE=\"4\" MODE=\"LIST\">" + nested + "<EXTDATA/></ENTRY>";
    write("deep.qrb",
          qrb("VERSION=\"8\"", "<PLAYLIST MODE=\"SET\">" + dirEntry("top") + nested + "</PLAYLIST>"));
    SmartPtr<ContentList> list = load("deep.qrb");
    ASSERT_TRUE(list);
    EXPECT_EQ(folderNames(list), (std::vector<std::string>{name("top/").getFull()}));
    int depth = 0;
    // Goes down through the last entry of each level for as long as that is a list. The entry
    // count is checked first because the last index of an empty list would be -1.
    for (SmartPtr<ContentList> level = list;
         level->getEntryCount() > 0 &&
         level->getEntry(level->getEntryCount() - 1)->getEntryType() == eContentEntryTypeList;
         ++depth)
        level = SmartPtr<ContentList>(
            static_cast<ContentList*>(level->getEntry(level->getEntryCount() - 1).get()));
    // The bounds are loose on purpose of the check: some nesting must survive and the full 200
    // levels must not, without tying the test to the exact limit.
    EXPECT_GT(depth, 1);
    EXPECT_LT(depth, 200);
}

TEST_F(ContentListFileTest, ClearingALoadedListMarksItChangedSoTheEmptyListIsStored)
{
    makeList("c.qrb", eContentListTypeSet, {"a", "b"});
    ASSERT_TRUE(manager().storeContentList(name("c.qrb"), false));
    SmartPtr<ContentList> list = load("c.qrb");
    ASSERT_TRUE(list);
    // A freshly loaded list counts as unchanged, so the mark checked after the clear can only come
    // from the clear itself.
    ASSERT_EQ(list->getDirtyState(), eContentListDirtyStateTransient);
    list->clear();
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateEdited);
    ASSERT_TRUE(manager().storeContentList(name("c.qrb"), false));
    // Read from the file again: had the store been skipped, the two old entries would come back.
    EXPECT_EQ(load("c.qrb")->getEntryCount(), 0);
}

// A list long enough to be read on several threads takes its tracks in file order, merges a track
// that stands twice, keeps the folder entries between them, and gives each track the music folders
// that stand before it in the file; stored and read again, it stores the same bytes.
TEST_F(ContentListFileTest, LongListReadsLikeAShortOneInFileOrderWithTheFoldersBeforeEachTrack)
{
    constexpr int kTracks = 3000;
    constexpr int kFolderAt = 1200;
    // An entry without a TYPE is read as a track. The title carries the number, and the tempo
    // repeats every 50 tracks, so track 1201 has 101 BPM; a value given to the wrong track shows
    // up.
    auto track = [](int i)
    {
        return "<ENTRY TITLE=\"T" + std::to_string(i) +
               "\"><LOCATION VOLUME=\"Root\" DIR=\"/music/a/\" FILE=\"t" + std::to_string(i) +
               ".mp3\"/><TEMPO BPM=\"" + std::to_string(100 + i % 50) + "\"/><EXTDATA/></ENTRY>";
    };
    // Announces 3000 entries while the file holds 3002, counting the repeated track and the
    // folder. The reader must not stop at the announced number.
    std::string body = "<PLAYLIST MODE=\"SET\" ENTRIES=\"" + std::to_string(kTracks) + "\">";
    for (int i = 0; i < kTracks; ++i)
    {
        if (i == kFolderAt)
            body += "<MUSICFOLDERS><MUSICFOLDER DIR=\"Root:music:\"/></MUSICFOLDERS>" + dirEntry("d");
        body += track(i);
        // The second copy of track 3 stands after track 10. A set keeps the first one, so it adds
        // nothing to the count and track 3 stays in its place.
        if (i == 10)
            body += track(3); // the same file again
    }
    write("long.qrb", qrb("VERSION=\"8\"", body + "</PLAYLIST>"));

    SmartPtr<ContentList> list = load("long.qrb");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->getEntryCount(), kTracks + 1);
    std::string firstRelative;
    // Here i is the place in the list and t the number of the track. They part at the folder
    // entry: place 1200 is the folder, and place 1201 holds track 1200.
    for (int i = 0, t = 0; i < list->getEntryCount(); ++i)
    {
        SmartPtr<ContentEntry> entry = list->getEntry(i);
        if (i == kFolderAt)
        {
            EXPECT_EQ(entry->getEntryType(), eContentEntryTypeDir);
            continue;
        }
        ASSERT_EQ(entry->getEntryType(), eContentEntryTypeTrack) << i;
        auto* read = static_cast<ContentEntryTrack*>(entry.get());
        EXPECT_EQ(std::string(static_cast<const char*>(read->getTitle())), "T" + std::to_string(t)) << i;
        EXPECT_FLOAT_EQ(read->getBPM(), static_cast<float>(100 + t % 50)) << i;
        const std::string relative(static_cast<const char*>(read->getRelativePath()));
        // Tracks before the music folders have no folder to be relative to and give a bare colon.
        // The later ones are compared with the first of them, so the test need not spell out the
        // path.
        if (t < kFolderAt)
            EXPECT_EQ(relative, ":") << i;
        else
        {
            if (firstRelative.empty())
                firstRelative = relative;
            EXPECT_EQ(relative, firstRelative) << i;
        }
        ++t;
    }
    // The comparisons above would also hold if every track had a bare colon; this one shows that
    // the music folder was really applied.
    EXPECT_NE(firstRelative, ":");

    list->setDirty(eContentListDirtyStateEdited);
    ASSERT_TRUE(manager().storeContentList(name("long.qrb"), false));
    const std::string stored = read("long.qrb");
    // Replaces the list in the manager with one read from the stored file, so the second store
    // works from what was written and not from the first list.
    ASSERT_TRUE(load("long.qrb"));
    manager().getContentList(name("long.qrb"), 0, 0)->setDirty(eContentListDirtyStateEdited);
    ASSERT_TRUE(manager().storeContentList(name("long.qrb"), false));
    // Equal bytes mean that a round of storing and reading neither loses nor adds anything and
    // keeps the order.
    EXPECT_EQ(read("long.qrb"), stored);
}

} // namespace
