// The collection's copy of the folded texts, brought up to date after edits by copying only the
// edited tracks' texts: it must hold exactly what a fresh copy of every text holds, and a search
// must find what the tracks themselves answer.
#include "collection/SearchTextIndex.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/SearchExpression.h"
#include "collection/SearchExpressionParser.h"
#include "collection/TrackSearchText.h"
#include "gp/src/FileName.h"
#include "tests/collection/TestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{

using Tracks = std::vector<SmartPtr<ContentEntryTrack>>;

// Each field follows from the number alone, so a failure repeats exactly. Track 9 gets artist
// "Soul Artist 9" (9 % 6 is 3), title "Night Fire" (9 / 6 is 1, 9 % 5 is 4), a comment because 9
// divides by 3, and 109 BPM. Small moduli make many tracks share words, so most searches have
// several hits and several misses.
SmartPtr<ContentEntryTrack> makeTrack(IAppBase* app, int number)
{
    SmartPtr<ContentEntry> entry = ContentEntry::create(app, eContentEntryTypeTrack);
    // The downcast is valid because the entry was just created as eContentEntryTypeTrack.
    SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
    const std::wstring words[] = {L"Love", L"Night", L"Deep", L"Soul", L"Fire", L"Dub"};
    track->setFileName(QV::GP::FileName("Root:Music:" + std::to_string(number) + ".mp3"));
    track->setArtist(String((words[number % 6] + L" Artist " + std::to_wstring(number % 17)).c_str()));
    track->setTitle(String((words[(number / 6) % 6] + L" " + words[number % 5]).c_str()));
    if (number % 3 == 0)
        track->setComment(String(L"Ripped from vinyl"));
    track->setBPM(static_cast<float>(100 + number % 40));
    return track;
}

Tracks makeTracks(IAppBase* app, int count)
{
    Tracks tracks;
    for (int i = 0; i < count; ++i)
        tracks.push_back(makeTrack(app, i));
    return tracks;
}

// The result holds plain pointers and owns nothing, so the Tracks must outlive it and every index
// filled from it. The inserted null shifts positions: track 2 stays at 2, track 3 stands at 4, and
// 300 tracks give 301 places. At least three tracks are needed for the insertion point to exist.
std::vector<const ContentEntryTrack*> pointers(const Tracks& tracks)
{
    std::vector<const ContentEntryTrack*> result;
    for (const SmartPtr<ContentEntryTrack>& track : tracks)
        result.push_back(track.get());
    // A place without a track, as a folder in the collection has.
    result.insert(result.begin() + 3, nullptr);
    return result;
}

String repeated(const wchar_t* word, int count)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += word;
    return String(text.c_str());
}

// One step of the update test. Rounds share the same tracks and the same index, so each starts
// from what the earlier ones left behind.
struct Round
{
    // Shown in the failure trace, to tell which round broke.
    const char* name;
    // Receives the pass number so that a repeated edit can set a different text each time.
    std::function<void(Tracks&, int pass)> edit;
    // Edits and updates in a row, each update checked.
    int passes;
    // Whether every update copies the edited texts alone (else one asks for a full copy).
    bool inPlace;
};

// The order matters: track 5's title first grows and then shrinks, so the shorter text replaces a
// longer one that an update has already copied.
const Round kRounds[] = {
    {"nothing changed", [](Tracks&, int) {}, 1, true},
    {"a title grows",
     [](Tracks& t, int) { t[5]->setTitle(String(L"A much longer title than it had before")); }, 1, true},
    {"a title shrinks", [](Tracks& t, int) { t[5]->setTitle(String(L"Hi")); }, 1, true},
    {"artists and comments of a few tracks",
     [](Tracks& t, int)
     {
         t[0]->setArtist(String(L"Someone New"));
         // makeTrack gives track 40 no comment (40 % 3 is 1), so here a text appears where there
         // was none. The last track, edited below, covers the end of the copy.
         t[40]->setComment(String(L"Played at the opening"));
         t[41]->setComment(String());
         t.back()->setArtist(String(L"Last One"));
     },
     1, true},
    {"one track edited twice between searches",
     [](Tracks& t, int)
     {
         t[7]->setTitle(String(L"First edit"));
         // Both edits fall before a single update, which must end up with the second text and not
         // the first.
         t[7]->setTitle(String(L"Second, longer edit of the title"));
     },
     1, true},
    {"a location",
     [](Tracks& t, int) { t[9]->setFileName(QV::GP::FileName(std::string("Root:Elsewhere:9.mp3"))); }, 1,
     true},
    {"a text the folded form cannot hold, and back",
     [](Tracks& t, int pass)
     {
         // Pass 0 puts a character into the text that the folded form has no place for, and pass 1
         // replaces it with an ordinary text. The unheld() comparison in the test must follow the
         // change both ways.
         String text(L"ab");
         text += wchar_t(-5);
         t[11]->setMix(pass == 0 ? text : String(L"Club Mix"));
     },
     2, true},
    {"one track grows at every search",
     [](Tracks& t, int pass) { t[13]->setKeyLyrics(repeated(L"la ", 20 * (pass + 1))); }, 30, false},
    {"every track",
     [](Tracks& t, int pass)
     {
         // With all 300 titles changed at once, update() is expected to decline and leave the work
         // to fill().
         for (const SmartPtr<ContentEntryTrack>& track : t)
             track->setTitle(String(pass % 2 == 0 ? L"All the same" : L"All changed"));
     },
     1, false},
};

// Searched for in the folded form: "before" stood in a title that shrank, "la" in lyrics that moved.
const std::string kFoldedWords[] = {"LOVE", "E", "BEFORE", "ROOT:MUSIC:9.MP3", "LA LA", "AB", "ZEBRA"};

// One long-lived index goes through all rounds by update(), with fill() only when update()
// declines. After each pass it is compared, place by place and then by scans, with an index filled
// from nothing at the same generation.
TEST(SearchTextIndexTest, AnUpdatedCopyHoldsWhatAFreshCopyHolds)
{
    TestApp app;
    Tracks tracks = makeTracks(&app, 300);
    const std::vector<const ContentEntryTrack*> order = pointers(tracks);
    SearchTextIndex index;
    index.fill(order, TrackSearchText::generation());
    for (const Round& round : kRounds)
    {
        SCOPED_TRACE(round.name);
        bool inPlace = true;
        for (int pass = 0; pass < round.passes; ++pass)
        {
            round.edit(tracks, pass);
            // Read after the edit, so that the number covers it. The same value then serves
            // update(), fill() and the fresh copy, which makes the two copies comparable.
            const std::uint64_t generation = TrackSearchText::generation();
            const bool updated = index.update(generation);
            // A false answer means the copy was not brought up to date, so it must be filled
            // before anything reads it. The refill also gives the next pass a current starting
            // point.
            if (!updated)
                index.fill(order, generation);
            // One declined update is enough to make this false for the rest of the round.
            inPlace = inPlace && updated;
            EXPECT_EQ(index.getGeneration(), generation);
            SearchTextIndex fresh;
            fresh.fill(order, generation);
            // Stops the test on a mismatch, since the loop below reads both copies with the same
            // positions.
            ASSERT_EQ(index.size(), fresh.size());
            for (size_t i = 0; i < fresh.size(); ++i)
            {
                ASSERT_EQ(index.text(i), fresh.text(i)) << "track " << i << " pass " << pass;
                ASSERT_EQ(index.unheld(i), fresh.unheld(i)) << "track " << i << " pass " << pass;
            }
            // A scan over many tracks' texts answers as each track's own; no bytes left behind
            // by an edit are read. A range that starts and ends inside the copy as well.
            for (const std::string& word : kFoldedWords)
                for (const auto& [first, last] :
                     {std::pair<size_t, size_t>{0, order.size()}, {4, order.size() - 2}})
                {
                    // The places start at 7 so that one which containsAnywhere() leaves unwritten
                    // does not pass for an answer of 0. Answers count from the start of the range:
                    // with the range 4 to 299, answers[0] belongs to position 4.
                    std::vector<std::int8_t> answers(last - first, 7);
                    index.containsAnywhere(first, last, word, answers.data());
                    for (size_t i = first; i < last; ++i)
                        ASSERT_EQ(answers[i - first], fresh.contains(i, TrackSearchText::eSlotAll, word))
                            << word << " track " << i << " pass " << pass;
                }
        }
        // Checked both ways: a round marked false fails if every update succeeded, just as a round
        // marked true fails if one declined.
        EXPECT_EQ(inPlace, round.inPlace);
    }
}

// An index left alone while 60 passes change all 300 titles, 18000 edits in all, must refuse to
// update rather than return with texts missing.
TEST(SearchTextIndexTest, ACopyBehindMoreChangesThanAreKeptIsFilledAgain)
{
    TestApp app;
    Tracks tracks = makeTracks(&app, 300);
    const std::vector<const ContentEntryTrack*> order = pointers(tracks);
    SearchTextIndex behind;
    behind.fill(order, TrackSearchText::generation());
    // Another copy made after each pass lets every next edit raise the generation again.
    SearchTextIndex other;
    for (int pass = 0; pass < 60; ++pass)
    {
        // Alternating the two words makes each pass a real change from the one before.
        for (const SmartPtr<ContentEntryTrack>& track : tracks)
            track->setTitle(String(pass % 2 == 0 ? L"Even" : L"Odd"));
        other.fill(order, TrackSearchText::generation());
    }
    // One more edit after the last fill of the other copy, so the final generation is read with a
    // change pending since then.
    tracks[0]->setTitle(String(L"The last one"));
    EXPECT_FALSE(behind.update(TrackSearchText::generation()));
}

// After every round of changes the collection search finds what the tracks themselves answer,
// and the list search gives the positions of those tracks in lists of either order.
TEST(SearchTextIndexTest, SearchesAfterEachRoundOfChangesFindWhatTheTracksAnswer)
{
    TestApp app;
    SmartPtr<ContentCollectionManager> manager(new ContentCollectionManager(&app));
    SmartPtr<ContentCollection> collection = manager->createContentCollection(true);
    // Tracks 0 to 299 go into the collection now, 300 to 349 in a later round, and 350 to 399
    // never. The vector holds on to all 400, so a track removed from the collection can still be
    // edited.
    Tracks tracks = makeTracks(&app, 400);
    for (size_t i = 0; i < 300; ++i)
        collection->add(SmartPtr<ContentEntry>(tracks[i].get()), false, false);

    // Words over every field, single fields, and chains that read the tracks' own fields.
    const wchar_t* texts[] = {L"love",  L"e",        L"$TITLE=deep | $COMMENT=vinyl", L"$ARTIST<>soul",
                              L"zebra", L"$TITLE>m", L"love | deep & $BPM>120",       L"$ALL<>zebra"};
    std::vector<SearchExpression> expressions(std::size(texts));
    for (size_t i = 0; i < expressions.size(); ++i)
        ASSERT_TRUE(SearchExpressionParser::parseExpression(String(texts[i]), expressions[i], nullptr,
                                                            nullptr, nullptr));

    // The changes run in this order and add up. Each captures the tracks and the collection by
    // reference and is checked before the next one runs.
    const std::pair<const char*, std::function<void()>> rounds[] = {
        {"titles",
         [&]
         {
             // No track made by makeTrack contains "zebra", so this edit gives that search its
             // first hit. The next line covers a title that becomes empty.
             tracks[1]->setTitle(String(L"Zebra crossing"));
             tracks[2]->setTitle(String(L""));
         }},
        {"an artist", [&] { tracks[3]->setArtist(String(L"Soulful Love")); }},
        {"a comment", [&] { tracks[4]->setComment(String(L"Deep vinyl cut, played often")); }},
        {"tracks added",
         [&]
         {
             for (size_t i = 300; i < 350; ++i)
                 collection->add(SmartPtr<ContentEntry>(tracks[i].get()), false, false);
         }},
        {"an added track edited", [&] { tracks[320]->setTitle(String(L"Love Zebra")); }},
        {"tracks removed",
         [&]
         {
             // Takes out 43 tracks, numbers 0 to 294 in steps of 7, leaving gaps throughout the
             // collection and not only at its end.
             for (size_t i = 0; i < 300; i += 7)
                 collection->remove(SmartPtr<ContentEntry>(tracks[i].get()), false);
         }},
        {"many edits",
         [&]
         {
             // Edits 200 tracks, among them some just removed, such as 14, and some never added,
             // such as 350. Their new texts match several searches but must not appear in the
             // results.
             for (size_t i = 0; i < 400; i += 2)
                 tracks[i]->setTitle(String(i % 4 == 0 ? L"Soul zebra" : L"Deep"));
         }},
        {"a track not in the collection", [&] { tracks[399]->setTitle(String(L"Love love")); }},
    };
    for (const auto& [name, change] : rounds)
    {
        SCOPED_TRACE(name);
        change();
        // Taken after the change, so that the expected results and both lists describe the
        // collection as it now is.
        const std::vector<SmartPtr<ContentEntry>> entries = collection->getEntries();
        SmartPtr<ContentCollection> none;
        SmartPtr<ContentList> forward = ContentList::create(&app, eContentListTypeList, manager, none);
        SmartPtr<ContentList> backward = ContentList::create(&app, eContentListTypeList, manager, none);
        for (size_t i = 0; i < entries.size(); ++i)
        {
            forward->add(entries[i], -1, false, false, true);
            // With n entries, entry k stands at position n - 1 - k, so list positions cannot be
            // confused with the collection's own order.
            backward->add(entries[entries.size() - 1 - i], -1, false, false, true);
        }
        for (size_t e = 0; e < expressions.size(); ++e)
        {
            // The temporary String lives to the end of the statement, by which time the trace has
            // made its own copy of the text.
            SCOPED_TRACE(String(texts[e]).operator const char*());
            std::set<SmartPtr<ContentEntry>> expected;
            // The expected set comes from asking each entry by itself, without going through the
            // collection's search.
            for (const SmartPtr<ContentEntry>& entry : entries)
                if (entry->matchRegularExpression(expressions[e]))
                    expected.insert(entry);
            std::set<SmartPtr<ContentEntry>> found;
            // The returned count is compared as well as the set, because a set would hide an entry
            // counted twice.
            EXPECT_EQ(collection->search(expressions[e], found), static_cast<int>(expected.size()));
            EXPECT_EQ(found, expected);

            for (const SmartPtr<ContentList>& list : {forward, backward})
            {
                std::vector<int> positions;
                std::vector<int> expectedPositions;
                // Collected from the front, so the comparison below also demands ascending
                // positions from the list search.
                for (int i = 0; i < list->getEntryCount(); ++i)
                    if (expected.count(list->getEntry(i)) > 0)
                        expectedPositions.push_back(i);
                EXPECT_EQ(list->search(expressions[e], positions),
                          static_cast<int>(expectedPositions.size()));
                EXPECT_EQ(positions, expectedPositions);
            }
        }
    }
}

} // namespace
