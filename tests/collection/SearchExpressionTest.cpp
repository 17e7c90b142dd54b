/*
 * Follows a search from its text to the entries it finds. The parser turns text into a chain of
 * comparisons, and the first tests check its verdict, the rewritten text, the message and the
 * nodes themselves. The later tests run such chains against a small collection whose tracks carry
 * the searched words in different fields, then against single tracks, a list, and a collection of
 * over 40000 entries. Expected results of the collection search are written as the letters of the
 * tracks found.
 */
#include "collection/SearchExpression.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/SearchExpressionParser.h"
#include "gp/src/FileName.h"
#include "tests/collection/TestApp.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

struct ParseCase
{
    const wchar_t* text;
    bool accepted;
    // Checked for refused text too, where it can stop at the piece that was refused:
    // "$ARTIST==red" gives back "$ARTIST ==".
    const wchar_t* normalized;
    const wchar_t* error; // when refused
    int errorPos;
};

TEST(SearchExpressionParserTest, AcceptsOrRefusesWithMessageAndPosition)
{
    // Accepted text comes back in one form: "$artist=red" becomes "$ARTIST = red", and a phrase
    // left open, as in $TITLE="red, gets its closing quote. A number may have letters after it
    // (128x), but text with no leading number (abc) is refused.
    const ParseCase cases[] = {
        {L"", true, L"", nullptr, 0},
        {L"$artist=red", true, L"$ARTIST = red", nullptr, 0},
        {L"red|blue", true, L"red | blue", nullptr, 0},
        {L"red & blue", true, L"red & blue", nullptr, 0},
        {L"$ARTIST \"red blue\"", true, L"$ARTIST \"red blue\"", nullptr, 0},
        {L"$ARTIST", true, L"$ARTIST", nullptr, 0},
        {L"$ARTIST=", true, L"$ARTIST =", nullptr, 0},
        {L"$BPM=128x", true, L"$BPM = 128x", nullptr, 0},
        {L"red & \"blue\"", true, L"red & \"blue\"", nullptr, 0},
        {L"red\"blue\"", true, L"red blue", nullptr, 0},
        {L"$TITLE=\"red", true, L"$TITLE = \"red\"", nullptr, 0},
        {L"$FOO=1", false, L"$FOO", L"Unknown Attribute !", 0},
        {L"$ARTIST==red", false, L"$ARTIST ==", L"Unknown operator !", 8},
        {L"$TITLE\"red\"", false, L"$TITLE", L"Invalid start of phrase !", 0},
        {L"\"red\"", false, L"\"red\"", L"Value specified without expression !", 1},
        {L"red \"blue\"", false, L"red \"blue\"", L"Value specified without expression !", 5},
        {L"$BPM=abc", false, L"$BPM = abc", L"Could not convert to number !", 6},
        {L"$BPM = abc", false, L"$BPM = abc", L"Could not convert to number !", 7},
        {L"$ARTIST==\"red\"", false, L"$ARTIST ==", L"Invalid start of phrase !", 8},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(String(c.text).operator const char*());
        SearchExpression root;
        // Starts at -1 and must still be -1 after accepted text, which tells success apart from an
        // error at position 0.
        int errorPos = -1;
        String normalized;
        String error;
        EXPECT_EQ(
            SearchExpressionParser::parseExpression(String(c.text), root, &errorPos, &normalized, &error),
            c.accepted);
        EXPECT_EQ(normalized, String(c.normalized));
        if (c.accepted)
        {
            EXPECT_EQ(errorPos, -1);
            EXPECT_TRUE(error.isEmpty());
        }
        else
        {
            EXPECT_EQ(error, String(c.error));
            EXPECT_EQ(errorPos, c.errorPos);
        }
    }
}

TEST(SearchExpressionParserTest, BuildsTheChainLeftToRight)
{
    SearchExpression root;
    // The three outputs after the root are optional; null leaves them out.
    ASSERT_TRUE(SearchExpressionParser::parseExpression(String(L"red | $BPM>126.5 $TITLE=\"\" blue"), root,
                                                        nullptr, nullptr, nullptr));
    EXPECT_EQ(root.m_text, String(L"red"));
    // The connector is stored in the comparison on its left, so this one says how "red" is joined
    // to the BPM comparison.
    EXPECT_EQ(root.m_concat, SearchExpression::eConcatOr);
    const SearchExpression* bpm = root.m_next;
    ASSERT_NE(bpm, nullptr);
    EXPECT_EQ(bpm->m_attribute, SearchExpression::eAttributeBPM);
    EXPECT_EQ(bpm->m_operator, SearchExpression::eOperatorGreater);
    EXPECT_EQ(bpm->m_valueMode, SearchExpression::eValueModeNumber);
    EXPECT_FLOAT_EQ(bpm->m_number, 126.5f);
    // Only a space stands between the two comparisons, and that means "and".
    EXPECT_EQ(bpm->m_concat, SearchExpression::eConcatAnd);
    // Two quotes in a row: the second opens a new phrase that runs to the end of the text.
    const SearchExpression* title = bpm->m_next;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->m_attribute, SearchExpression::eAttributeTitle);
    EXPECT_EQ(title->m_text, String(L" blue"));
    EXPECT_EQ(title->m_next, nullptr);

    // A numeric keyword with a phrase and no operator compares for equality; "=" means similar.
    SearchExpression exact;
    ASSERT_TRUE(
        SearchExpressionParser::parseExpression(String(L"$BPM \"128\""), exact, nullptr, nullptr, nullptr));
    EXPECT_EQ(exact.m_operator, SearchExpression::eOperatorEqual);
    SearchExpression similar;
    ASSERT_TRUE(
        SearchExpressionParser::parseExpression(String(L"$bpm~128"), similar, nullptr, nullptr, nullptr));
    EXPECT_EQ(similar.m_operator, SearchExpression::eOperatorSimilar);
    // A word after a keyword without operator turns the comparison into one over all fields.
    SearchExpression word;
    ASSERT_TRUE(
        SearchExpressionParser::parseExpression(String(L"$ARTIST red"), word, nullptr, nullptr, nullptr));
    EXPECT_EQ(word.m_attribute, SearchExpression::eAttributeAll);
    EXPECT_EQ(word.m_text, String(L"red"));
    EXPECT_EQ(word.m_next, nullptr);
}

TEST(SearchExpressionParserTest, RefusesAnOverlongChainAndFreesLongChainsWithoutRecursion)
{
    std::wstring text;
    // Each word takes two characters, so word number n, counted from zero, starts at position 2n.
    // The first word beyond the limit therefore starts at twice the limit, and the error position
    // checked below must fall within its two characters.
    for (int i = 0; i < 100000; ++i)
        text += L"w ";
    SearchExpression root;
    String error;
    int errorPos = -1;
    EXPECT_FALSE(
        SearchExpressionParser::parseExpression(String(text.c_str()), root, &errorPos, nullptr, &error));
    EXPECT_EQ(error, String(L"Too many comparisons !"));
    EXPECT_GE(errorPos, 2 * SearchExpressionParser::sc_nMaxComparisons);
    EXPECT_LT(errorPos, 2 * SearchExpressionParser::sc_nMaxComparisons + 2);

    // A chain built by hand far beyond any stack depth.
    auto* head = new SearchExpression;
    SearchExpression* last = head;
    // The new node is first linked to the old last one and then becomes the last itself.
    for (int i = 0; i < 1000000; ++i)
        last = last->m_next = new SearchExpression;
    // Deleting the head frees the whole chain. A destructor that called itself for each node would
    // need a million nested calls here.
    delete head;
}

class SearchTest : public ::testing::Test
{
protected:
    // The manager and the collection are set up by their member initialisers, so both are ready
    // when this body runs.
    SearchTest()
    {
        // Name, artist, title, bpm, bit rate; then the odd fields.
        add("A", L"Red Hot", L"M1", 128.0f, 320);
        add("B", L"", L"Mz", 125.5f, 192);
        add("C", L"Blue", L"m", 130.5f, 128);
        // Together with C at 130.5 this marks the edge of the similar comparison: $BPM~128 finds
        // C, 2.5 away, but not D, 2.6 away.
        add("D", L"Green", L"Aab", 130.6f, 0);
        add("E", L"Yellow", L"", 126.0f, 0);
        m_tracks["A"]->setGenre(String(L"House"));
        TrackID id;
        // The three letters stand next to each other in the ID, which lets $ID=QRS find them as
        // one piece.
        id.set(2, 'Q'), id.set(3, 'R'), id.set(4, 'S');
        m_tracks["A"]->setID(id);
        m_tracks["B"]->setComment(String(L"blue sky"));
        m_tracks["B"]->setRating(String(L"five"));
        m_tracks["C"]->setGenre(String(L"green"));
        m_tracks["D"]->setMix(String(L"red edit"));
        m_tracks["D"]->setComment(String(L"Blue note"));
        // Holds "128" as text. "$BPM 128" turns into a word search over all fields, so it finds
        // this track and not A, whose tempo is the number 128.
        m_tracks["E"]->setCatalogNo(String(L"CAT128"));
        SmartPtr<ContentEntry> dir = ContentEntry::create(&m_app, eContentEntryTypeDir);
        // The path contains the words searched for below, yet those searches must not return the
        // folder; only the empty search does.
        dir->setPrimaryKey(ContentEntryPrimaryKey(eContentEntryTypeDir, String(L"root:red blue green:")));
        m_collection->add(dir, false, false);
    }

    // The one-letter name is both the map key and the file name, as in "Root:music:A.mp3", so
    // results can be compared as letters.
    void add(const char* name, const wchar_t* artist, const wchar_t* title, float bpm, int bitRate)
    {
        SmartPtr<ContentEntryTrack> track = ContentEntryTrack::fromEntry(ContentEntry::create(&m_app, eContentEntryTypeTrack));
        track->setFileName(QV::GP::FileName(std::string("Root:music:") + name + ".mp3"));
        track->setArtist(String(artist));
        track->setTitle(String(title));
        track->setBPM(bpm);
        track->setBitRate(bitRate);
        m_collection->add(SmartPtr<ContentEntry>(track.get()), false, false);
        m_tracks[name] = track;
    }

    // The entries the collection search finds.
    std::set<ContentEntry*> search(const wchar_t* text)
    {
        SearchExpression expression;
        EXPECT_TRUE(
            SearchExpressionParser::parseExpression(String(text), expression, nullptr, nullptr, nullptr));
        std::set<SmartPtr<ContentEntry>> found;
        const int count = m_collection->search(expression, found);
        EXPECT_EQ(count, static_cast<int>(found.size()));
        // Bare pointers are enough for comparing, because the collection goes on holding the
        // entries.
        std::set<ContentEntry*> raw;
        for (const SmartPtr<ContentEntry>& entry : found)
            raw.insert(entry.get());
        return raw;
    }

    // The names of the tracks the collection search finds, "dir" for the folder.
    std::string find(const wchar_t* text)
    {
        const std::set<ContentEntry*> found = search(text);
        std::string names;
        // The map runs in order of its keys, so the letters come out sorted whatever order the
        // search found them in.
        for (const auto& [name, track] : m_tracks)
            if (found.count(track.get()))
                names += name;
        // Each name is one letter, so the length of the text is the number of tracks found.
        // Anything found beyond that is the folder.
        if (names.size() < found.size())
            names += "+dir";
        return names;
    }

    TestApp m_app;
    // Members are initialised in this order: the manager needs the app, and the collection comes
    // from the manager.
    SmartPtr<ContentCollectionManager> m_manager{new ContentCollectionManager(&m_app)};
    SmartPtr<ContentCollection> m_collection = m_manager->createContentCollection(true);
    std::map<std::string, SmartPtr<ContentEntryTrack>> m_tracks;
};

TEST_F(SearchTest, CollectionSearchFindsTheMatchingTracks)
{
    // Connectors apply strictly from left to right. "red | blue & green" first gathers A, B, C and
    // D, then keeps those with green, C and D; if "and" bound tighter, A would be found too. Words
    // may match in different fields: D has red in its mix and blue in its comment. For numbers "="
    // means similar, so $BPM=128 takes B at 125.5, while a quoted value without operator is exact
    // and finds only A. "<>" is the opposite of exact, so B, C and E satisfy both $BPM=128 and
    // $BPM<>128.
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"", "ABCDE+dir"},
        {L"red", "AD"},
        {L"red blue", "D"},
        {L"red|blue", "ABCD"},
        {L"red | blue & green", "CD"},
        {L"$ARTIST red", "AD"},
        {L"$ARTIST \"red hot\"", "A"},
        {L"$ARTIST \"red blue\"", ""},
        {L"$ARTIST=", "B"},
        {L"$ARTIST<>", "ACDE"},
        {L"$BPM>126", "ACD"},
        {L"$BPM=128", "ABCE"},
        {L"$BPM~128", "ABCE"},
        {L"$BPM \"128\"", "A"},
        {L"$BPM<>128", "BCDE"},
        {L"$BPM 128", "E"},
        {L"$BITRATE<200", "BCDE"},
        {L"$TITLE>m", "AB"},
        {L"$TITLE<m", "DE"},
        {L"$TITLE=\"\"", "E"},
        {L"$ARTIST=\"\" hot", "A"}, // the value is " hot", leading space included
        {L"ab", "D"},
        {L"$ALL<>red", "BCE"},
        {L"$file=MUSIC:C.MP3", "C"},
        {L"$ID=QRS", "A"},
        {L"$COMMENT2=five", "B"},
        {L"$GENRE=house | $GENRE=green", "AC"},
    };
    // Order comparisons are strict and ignore case: $TITLE>m finds "M1" and "Mz" but not "m"
    // itself, and $BPM>126 leaves out E at 126.0. An empty title sorts before "m", so E is found
    // by $TITLE<m. A bit rate of 0 counts as a number like the others and passes $BITRATE<200.
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(String(text).operator const char*());
        EXPECT_EQ(find(text), expected);
    }
}

TEST_F(SearchTest, MatchingFollowsTheForwardingChainAndStopsAtAnUnknownConnector)
{
    SearchExpression red;
    red.m_text = String(L"red");
    // Has no fields of its own that match; once it forwards to A, the word is found in A's artist.
    SmartPtr<ContentEntryTrack> shell = ContentEntryTrack::fromEntry(ContentEntry::create(&m_app, eContentEntryTypeTrack));
    ASSERT_TRUE(shell->setThis(m_tracks["A"].get()));
    EXPECT_TRUE(shell->matchRegularExpression(red));

    red.m_next = new SearchExpression; // an empty comparison: "a field is empty"
    // Neither of the two known connectors. The result is false although "red" on its own matches
    // A, so an unknown connector refuses the whole chain.
    red.m_concat = 2;
    EXPECT_FALSE(m_tracks["A"]->matchRegularExpression(red));
    red.m_concat = SearchExpression::eConcatOr;
    EXPECT_TRUE(m_tracks["A"]->matchRegularExpression(red));
}

TEST_F(SearchTest, FilePathsOutsideAsciiCompareIgnoringCaseToo)
{
    SmartPtr<ContentEntryTrack> track = ContentEntryTrack::fromEntry(ContentEntry::create(&m_app, eContentEntryTypeTrack));
    // The escapes are the UTF-8 bytes of an accented u and of a capital N with tilde.
    track->setFileName(QV::GP::FileName(std::string("Root:M\xC3\xBAsica:\xC3\x91u.mp3")));
    // Case is ignored for accented letters, but the accent itself counts, so MUSICA with a plain U
    // does not match. "<>" holds when the path does not contain the value: true for zebra, false
    // for a part that is there in the other case.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"$FILE=m\u00FAsica:\u00F1U", true},
        {L"$FILE=root", true},
        {L"$FILE=MUSICA", false},
        // A letter outside ASCII does not end an operator token, so a space comes first.
        {L"$FILE<> \u00D1u", false},
        {L"$FILE<>zebra", true},
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(String(text).operator const char*());
        SearchExpression expression;
        ASSERT_TRUE(
            SearchExpressionParser::parseExpression(String(text), expression, nullptr, nullptr, nullptr));
        EXPECT_EQ(track->matchRegularExpression(expression), expected);
    }
}

TEST_F(SearchTest, ListSearchGivesEveryPositionOfEachMatch)
{
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> list = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
    // A stands at positions 0, 2 and 4, and each of them has to be reported.
    for (const char* name : {"A", "B", "A", "C", "A"})
        list->add(SmartPtr<ContentEntry>(m_tracks[name].get()), -1, false, false, true);

    SearchExpression red;
    ASSERT_TRUE(
        SearchExpressionParser::parseExpression(String(L"$ARTIST=red"), red, nullptr, nullptr, nullptr));
    // The old content shows that the search replaces the list of positions and does not add to it.
    std::vector<int> positions = {7};
    EXPECT_EQ(list->search(red, positions), 3);
    EXPECT_EQ(positions, (std::vector<int>{0, 2, 4}));

    SearchExpression all;
    // A default expression compares nothing and matches all five positions.
    EXPECT_EQ(list->search(all, positions), 5);
}

// A collection large enough to be searched on several threads finds exactly the tracks one
// thread finds, with the folder among them, whichever slice each stands in.
TEST_F(SearchTest, LargeCollectionFindsEveryMatchOfEverySlice)
{
    constexpr int kMore = 40000;
    // Bare pointers to tracks that the collection holds, so they stay valid after the loop's own
    // pointer is gone.
    std::set<ContentEntry*> blue;
    std::set<ContentEntry*> fast;
    for (int i = 0; i < kMore; ++i)
    {
        SmartPtr<ContentEntryTrack> track =
            ContentEntryTrack::fromEntry(ContentEntry::create(&m_app, eContentEntryTypeTrack));
        track->setFileName(QV::GP::FileName("Root:more:" + std::to_string(i) + ".mp3"));
        // A match every 997 tracks, and at both ends of the collection.
        const bool match = i % 997 == 0 || i == kMore - 1;
        track->setTitle(String(match ? L"Deep Blue" : L"Deep Red"));
        track->setBPM(static_cast<float>(100 + i % 60));
        m_collection->add(SmartPtr<ContentEntry>(track.get()), false, false);
        if (match)
            blue.insert(track.get());
        // The tempos run from 100 to 159, so 151 to 159 qualify. The fixture's own tracks end at
        // 130.6 and add none.
        if (100 + i % 60 > 150)
            fast.insert(track.get());
    }
    SearchExpression word;
    ASSERT_TRUE(SearchExpressionParser::parseExpression(String(L"blue"), word, nullptr, nullptr, nullptr));
    // The fixture's tracks are asked one at a time, which gives the expected set without using the
    // collection search under test.
    for (const auto& [name, track] : m_tracks)
        if (track->matchRegularExpression(word))
            blue.insert(track.get());
    // The multiples of 997 from 0 to 39880 are 41 tracks, and the last track, 39999, makes 42,
    // which is 40000 / 997 + 2. The fixture's own matches come on top.
    ASSERT_GE(blue.size(), static_cast<size_t>(kMore / 997 + 2));
    std::set<ContentEntry*> found = search(L"blue");
    std::erase_if(found, [](ContentEntry* entry) { return entry->getEntryType() != eContentEntryTypeTrack; });
    EXPECT_EQ(found, blue);
    // Compared without filtering out folders, so a comparison by number must not return the
    // folder.
    EXPECT_EQ(search(L"$BPM>150"), fast);
}

} // namespace
