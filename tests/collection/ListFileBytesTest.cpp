// The bytes of a stored list file: stored collections and other readers rely on every byte of the
// format, so a list holding every attribute a track, a folder, a nested list and a history row
// write, markup to escape, text beyond Latin-1 and odd file names is stored and compared with the
// file the format's reference bytes give (tests/collection/data/StoredList.qrb, .history.qrb).
#include "ListFileTestSupport.h"
#include "TrackIDFixture.h"

#include "collection/ContentEntryTrack.h"
#include "collection/ContentListHistory.h"

#include <filesystem>

namespace
{

class ListFileBytesTest : public ListFileTestBase
{
protected:
    SmartPtr<ContentEntryTrack> track(const std::string& location)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        EXPECT_TRUE(track->setFileName(QV::GP::FileName(location)));
        return SmartPtr<ContentEntryTrack>(track);
    }

    // Every field a track writes, each text with something to escape or beyond ASCII.
    SmartPtr<ContentEntryTrack> fullTrack()
    {
        SmartPtr<ContentEntryTrack> t = track("Root:Users:dj:Music:Caf\xC3\xA9 & Co:Disc/1:01 <Intro>.mp3");
        t->setID(seededTrackID(7));
        t->setTitle(String(L"T\u00eftle \"quoted\" <b> & 'apos'"));
        t->setArtist(String(L"\u00c5rtist \U0001F3B5 \u266B"));
        t->setAlbum(String(L"Album\ttab\nline\rreturn"));
        t->setTrackNumOf(12);
        t->setTrackNum(3);
        t->setBitRate(320000);
        t->setGenre(String(L"R&B"));
        t->setLabel(String(L"Label ]]> end"));
        t->setComment(String(L"A comment with \u4e2d\u6587 and \u0416"));
        t->setKeyLyrics(String(L"lyrics"));
        t->setRating(String(L"*****"));
        t->setRemixer(String(L"Remixer"));
        t->setProducer(String(L"Producer"));
        t->setMix(String(L"Extended Mix"));
        t->setCatalogNo(String(L"CAT-001"));
        t->setKey("F#m");
        t->setPlayCount(42);
        t->setPlayTime(431);
        t->setRanking(255);
        t->setImportDate(14, 3, 2025);
        t->setLastPlayedDate(2, 1, 2026);
        t->setReleaseDate(31, 12, 1999);
        t->setPersistentFlags(ContentEntryTrack::ePersistFlagTagToRead);
        t->setFileSize(9876);
        t->setLastPlayedTime(1735689600);
        t->setTrackstoreID(String(L"ts-123"));
        t->setSubGenre(String(L"Deep"));
        t->setColor(0xFF8000);
        t->setArtwork(String(L"art.jpg"));
        t->setVinylTrack(String(L"A1"));
        t->setISRCCode(String(L"GBAYE0000001"));
        t->setBPM(127.998f);
        t->setBPMQuality(0.875f);
        t->setPeakDB(-0.25f);
        t->setPerceivedDB(-11.125f);
        ContentEntryTrack::CuePoint cue;
        cue.m_position = 1234.5678;
        cue.m_label = String(L"<Drop> \"1\" & \u00fc");
        cue.m_type = 0;
        t->setCuePoint(0, cue);
        cue.m_position = 98765432.25;
        cue.m_label = String(L"");
        cue.m_type = 4;
        t->setCuePoint(7, cue);
        ContentEntryTrack::LoopPoint loop;
        loop.m_start = 2000.0;
        loop.m_end = 4000.125;
        loop.m_repeats = 0;
        t->setLoopPoint(1, loop);
        loop.m_start = 0.0;
        loop.m_end = 1e9 / 3;
        loop.m_repeats = 16;
        t->setLoopPoint(9, loop);
        return t;
    }

    SmartPtr<ContentEntry> crate(const std::string& folder)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeDir);
        static_cast<ContentEntryDir*>(entry.get())->setFileName(QV::GP::FileName("Root:Crates:" + folder + ":"));
        return entry;
    }

    // The store of the list to a fresh file, as the application stores it.
    std::string stored(const SmartPtr<ContentList>& list, const std::string& file)
    {
        EXPECT_TRUE(manager().writeContentListCopy(name(file), list));
        return read(file);
    }

    static std::string reference(const std::string& file)
    {
        return testsupport::readFile(std::filesystem::path(DISQORA_SOURCE_DIR) / "tests" / "collection" / "data" / file);
    }
};

TEST_F(ListFileBytesTest, StoredListKeepsTheFormatsBytes)
{
    Value music(std::vector<String>{String("Root:Users:dj:Music:"), String(L"Root:Users:dj:M\u00fcsik & <Co>:")});
    ASSERT_TRUE(m_app.m_settings.setEntry(String(L"Browser.Dir.Music"), music, true));

    SmartPtr<ContentList> list = manager().createContentList(eContentListTypeList, name("list.qrb"));
    list->add(fullTrack(), -1, false, false, true);
    // Odd file names: a slash and a colon inside folder names, a tab, markup, a leading blank,
    // text beyond the Basic Multilingual Plane.
    SmartPtr<ContentEntryTrack> odd = track("Root: lead:AC/DC:a\tb & \"c\" <d>:\U0001F3B5 na\u00efve 'x'.flac");
    odd->setTitle(String(L"]]>"));
    // Characters XML cannot carry, which are written as U+FFFD: controls, a non-character and a
    // lone surrogate; then a surrogate pair, which is one character.
    const wchar_t unusable[] = {L'a', 0x01, L'b', 0x1F, L'c', 0xFFFE, L'd', 0xD800, L'e', 0xD83C, 0xDFB5, 0};
    odd->setComment(String(unusable));
    odd->setBPM(0.001f);
    odd->setPlayTime(0);
    list->add(odd, -1, false, false, true);
    // Numbers at their edges: negative, zero, and the largest integers.
    SmartPtr<ContentEntryTrack> edges = track("Vol:x.wav");
    edges->setTrackNum(-1);
    edges->setPlayCount(2147483647);
    edges->setBitRate(-2147483647 - 1);
    edges->setPeakDB(-144.0f);
    edges->setPerceivedDB(3.4e10f);
    list->add(edges, -1, false, false, true);
    list->add(crate("house & <garage>"), -1, false, false, true);
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> nested = ContentList::create(&m_app, eContentListTypeList, m_app.m_collectionManager, none);
    nested->add(crate("ambient"), -1, false, false, true);
    list->add(nested, -1, false, false, true);

    const std::string bytes = stored(list, "list.qrb");
    EXPECT_TRUE(bytes == reference("StoredList.qrb")) << bytes;
}

TEST_F(ListFileBytesTest, StoredHistoryKeepsTheFormatsBytes)
{
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> list = ContentList::create(&m_app, eContentListTypeProtocol, m_app.m_collectionManager, none);
    auto* history = dynamic_cast<ContentListHistory*>(list.get());
    ASSERT_NE(history, nullptr);
    const int first = history->add(fullTrack(), -1, false, true, true);
    history->setExtendedData(first, 3723.5f, 20260102, 431.25f, 2);
    const int second = history->add(track("Root:b.mp3"), -1, false, true, true);
    history->setExtendedData(second, 0.0f, 0, 0.0f, 0);

    const std::string bytes = stored(list, "history.qrb");
    EXPECT_TRUE(bytes == reference("StoredList.history.qrb")) << bytes;
}

} // namespace
