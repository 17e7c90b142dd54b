// The folded texts a search compares: they must answer exactly as the field-by-field comparison
// does, and follow every way a track's texts and location change.
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/SearchExpression.h"
#include "collection/SearchExpressionParser.h"
#include "gp/src/FileName.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"
#include "tests/collection/TestApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The cast is unchecked and relies on create() giving a ContentEntryTrack for this type. The
// second SmartPtr is built from a raw pointer, which needs the reference count to live in the
// object and not in the pointer.
SmartPtr<ContentEntryTrack> makeTrack(IAppBase* app)
{
    SmartPtr<ContentEntry> entry = ContentEntry::create(app, eContentEntryTypeTrack);
    return SmartPtr<ContentEntryTrack>(static_cast<ContentEntryTrack*>(entry.get()));
}

// Puts c between two copies of the text, so there are ordinary letters to match on both sides of
// it: "ab" gives "ab", c, "ab". Values such as 0x7FFFFFF0 and -5 arrive intact only where wchar_t
// is signed and 32 bits wide.
String withChar(const wchar_t* text, wchar_t c)
{
    String result(text);
    result += c;
    result += String(text);
    return result;
}

// The chain the way the field-by-field comparison evaluates it.
bool referenceMatch(const ContentEntryTrack& track, const SearchExpression& expression)
{
    // Links are folded strictly from left to right with no precedence, so "A or B and C" means "(A
    // or B) and C": with A true and C false the result is false.
    bool result = track.matchSingleExpression(expression);
    // The operator stored in a link joins it to the one after it, so the last link's m_concat is
    // not read. An operator that is neither And nor Or makes the whole chain fail, whatever
    // matched before.
    for (const SearchExpression* link = &expression; link->m_next; link = link->m_next)
    {
        if (link->m_concat == SearchExpression::eConcatAnd)
            result = result && track.matchSingleExpression(*link->m_next);
        else if (link->m_concat == SearchExpression::eConcatOr)
            result = result || track.matchSingleExpression(*link->m_next);
        else
            return false;
    }
    return result;
}

// Holds one collection and asks it each question in three ways: the collection's own search, the
// track's matchRegularExpression and referenceMatch. A test that calls finds() therefore checks
// their agreement as well as the answer it expects.
class TrackSearchTextTest : public ::testing::Test
{
protected:
    // Whether the collection search finds the track for the search text.
    bool finds(const SmartPtr<ContentEntryTrack>& track, const wchar_t* text)
    {
        // A text that fails to parse is reported here but does not stop the helper, because
        // EXPECT, unlike ASSERT, carries on and so can be used in a function that returns a value.
        SearchExpression expression;
        EXPECT_TRUE(
            SearchExpressionParser::parseExpression(String(text), expression, nullptr, nullptr, nullptr));
        std::set<SmartPtr<ContentEntry>> found;
        m_collection->search(expression, found);
        // The set may hold other entries too; only the presence of this track counts.
        const bool inCollection = found.count(SmartPtr<ContentEntry>(track.get())) > 0;
        EXPECT_EQ(inCollection, track->matchRegularExpression(expression));
        EXPECT_EQ(inCollection, referenceMatch(*track, expression));
        return inCollection;
    }

    // The order of these members matters: the manager is built with the application's address and
    // the collection is made by the manager. Destruction runs the other way, so the application
    // outlives both.
    TestApp m_app;
    SmartPtr<ContentCollectionManager> m_manager{new ContentCollectionManager(&m_app)};
    SmartPtr<ContentCollection> m_collection = m_manager->createContentCollection(true);
};

// Runs 22 words against 6 attributes and 4 operators, which is 528 searches over 11 tracks, and
// compares each answer with referenceMatch. No expected result is written down, so the test fixes
// agreement and not what a given odd character should match.
TEST_F(TrackSearchTextTest, AgreesWithTheFieldByFieldComparisonOnAwkwardTexts)
{
    // Case mappings that are not one letter to its twin, characters of every UTF-8 length and
    // beyond Unicode, a lone surrogate, and characters the folded form cannot hold (zero and
    // negative values), in fields and in the words searched for.
    const std::vector<String> texts = {
        String(L"Stra\u00DFe \u00C4rger"),
        String(L"\u0131\u0130 i\u0307"),
        String(L"\u03C3\u03C2\u03A3 \u01C5"),
        String(L"\U0001F600 smile"),
        withChar(L"ab", 0xD800),
        withChar(L"ab", 0x7FFFFFF0),
        withChar(L"ab", 0),
        withChar(L"ab", -5),
        String(L"Red"),
        String(L"Hot"),
        String(),
    };
    // Each track has its own location: the collection keeps one track per location.
    const std::vector<std::string> paths = {
        "Root:M\xC3\xBAsica:\xC3\x91u",
        "Root:music:redhot",
        "Root:bad\xFF\xC3:x",
    };
    std::vector<SmartPtr<ContentEntryTrack>> tracks;
    // The texts rotate through the fields, so each one appears once as artist, title, comment and
    // catalogue number. Track 8 gets "Red" as artist and "Hot" as title, next to each other.
    for (size_t i = 0; i < texts.size(); ++i)
    {
        SmartPtr<ContentEntryTrack> track = makeTrack(&m_app);
        // The index keeps locations apart when a path is used again: tracks 0 and 3 share paths[0]
        // and end in "0.mp3" and "3.mp3". The third path holds bytes that are not valid UTF-8.
        track->setFileName(QV::GP::FileName(paths[i % paths.size()] + std::to_string(i) + ".mp3"));
        track->setArtist(texts[i]);
        track->setTitle(texts[(i + 1) % texts.size()]);
        track->setComment(texts[(i + 2) % texts.size()]);
        track->setCatalogNo(texts[(i + 5) % texts.size()]);
        m_collection->add(SmartPtr<ContentEntry>(track.get()), false, false);
        tracks.push_back(track);
    }

    std::vector<String> words = {
        String(L"i"),        String(L"I"),           String(L"\u0131"),
        String(L"\u0130"),   String(L"SS"),          String(L"\u00DF"),
        String(L"\u03C3"),   String(L"\u03C2"),      String(L"\u01C6"),
        String(L"\u00E4RG"), String(L"\U0001F600"),  String(L"redhot"),
        String(L"d h"),      String(L"SIC:\u00F1"),  String(L"\u00FF"),
        String(L"X.MP3"),    withChar(L"b", 0xD800), withChar(L"b", 0x7FFFFFF0),
        withChar(L"b", 0),   withChar(L"b", -5),     String(L"b"),
        String(L"Re"),
    };
    const int attributes[] = {SearchExpression::eAttributeAll,       SearchExpression::eAttributeArtist,
                              SearchExpression::eAttributeTitle,     SearchExpression::eAttributeFile,
                              SearchExpression::eAttributeCatalogNo, SearchExpression::eAttributeID};
    const int operators[] = {SearchExpression::eOperatorEqual, SearchExpression::eOperatorNotEqual,
                             SearchExpression::eOperatorGreater, SearchExpression::eOperatorLess};
    for (size_t w = 0; w < words.size(); ++w)
        for (int attribute : attributes)
            for (int op : operators)
            {
                // The expression is filled in by hand, so the word reaches the search without
                // passing through the parser, which has its own rules for spaces and tokens.
                SearchExpression expression;
                expression.m_attribute = attribute;
                expression.m_operator = op;
                expression.m_text = words[w];
                std::set<SmartPtr<ContentEntry>> found;
                // One search covers the whole collection, and its result is then checked for each
                // track, so a wrong hit shows up as well as a missing one.
                m_collection->search(expression, found);
                for (const SmartPtr<ContentEntryTrack>& track : tracks)
                {
                    // Names the failing combination by its indexes and values, since many of these
                    // words would not print readably.
                    SCOPED_TRACE(testing::Message()
                                 << "word " << w << " attribute " << attribute << " operator " << op);
                    const bool expected = referenceMatch(*track, expression);
                    EXPECT_EQ(track->matchRegularExpression(expression), expected);
                    EXPECT_EQ(found.count(SmartPtr<ContentEntry>(track.get())) > 0, expected);
                }
            }
}

TEST_F(TrackSearchTextTest, FollowsEveryChangeOfTheTexts)
{
    SmartPtr<ContentEntryTrack> track = makeTrack(&m_app);
    track->setFileName(QV::GP::FileName(std::string("Root:start.mp3")));
    m_collection->add(SmartPtr<ContentEntry>(track.get()), false, false);

    using Setter = void (ContentEntryTrack::*)(const String&);
    // Each setter is paired with the search keyword that reads its field. The names do not always
    // correspond: setAlbum goes with $RELEASE, setKeyLyrics with $LYRICS and setRating with
    // $COMMENT2.
    const std::pair<Setter, const wchar_t*> setters[] = {
        {&ContentEntryTrack::setArtist, L"$ARTIST"},    {&ContentEntryTrack::setTitle, L"$TITLE"},
        {&ContentEntryTrack::setGenre, L"$GENRE"},      {&ContentEntryTrack::setAlbum, L"$RELEASE"},
        {&ContentEntryTrack::setLabel, L"$LABEL"},      {&ContentEntryTrack::setComment, L"$COMMENT"},
        {&ContentEntryTrack::setKeyLyrics, L"$LYRICS"}, {&ContentEntryTrack::setRating, L"$COMMENT2"},
        {&ContentEntryTrack::setRemixer, L"$REMIXER"},  {&ContentEntryTrack::setProducer, L"$PRODUCER"},
        {&ContentEntryTrack::setMix, L"$MIX"},          {&ContentEntryTrack::setCatalogNo, L"$CATALOG_NO"},
    };
    for (const auto& [setter, keyword] : setters)
    {
        SCOPED_TRACE(String(keyword).operator const char*());
        const std::wstring attribute(keyword);
        ((*track).*setter)(String(L"Longer first value"));
        // The inner quotes keep the two words together as one search text.
        EXPECT_TRUE(finds(track, (attribute + L"=\"first value\"").c_str()));
        ((*track).*setter)(String(L"Zwei"));
        // "Zwei" is shorter than the 18 characters it replaces, so a leftover tail of the old
        // value would still contain "first". Both the single field and the search over all fields
        // must have forgotten it.
        EXPECT_FALSE(finds(track, (attribute + L"=first").c_str()));
        EXPECT_FALSE(finds(track, L"first"));
        EXPECT_TRUE(finds(track, (attribute + L"=zwei").c_str()));
        EXPECT_TRUE(finds(track, L"ZWEI"));
        ((*track).*setter)(String());
        // Emptying the field also prepares the next round. If "Zwei" stayed behind, the
        // unqualified search for it would succeed there even if the next setter had no effect on
        // the searched text.
        EXPECT_FALSE(finds(track, L"zwei"));
    }

    track->setFileName(QV::GP::FileName(std::string("Root:Old place:a.mp3")));
    // The match is in the folder part, so $FILE covers the location and not just the file name,
    // which stays "a.mp3" through the next change.
    EXPECT_TRUE(finds(track, L"$FILE=\"old place\""));
    track->setFileName(QV::GP::FileName(std::string("Root:New place:a.mp3")));
    EXPECT_FALSE(finds(track, L"old"));
    EXPECT_TRUE(finds(track, L"new"));
    // Resetting the track empties its texts but does not take it out of the collection; the
    // searches after the assignment below still find it there.
    track->reset();
    EXPECT_FALSE(finds(track, L"$FILE=new"));

    // Assignment and copy take the other track's texts; the location is the track's own.
    SmartPtr<ContentEntryTrack> other = makeTrack(&m_app);
    // This track is never added to the collection, so hits on its texts below can only come from
    // the track they were assigned to.
    other->setFileName(QV::GP::FileName(std::string("Root:Other:b.mp3")));
    other->setArtist(String(L"Copied Artist"));
    other->setMix(String(L"Club Mix"));
    // Gives the target a title that the source lacks, to show that assignment also replaces a text
    // with an empty one.
    track->setTitle(String(L"Gone"));
    *track = *other;
    EXPECT_TRUE(finds(track, L"$ARTIST=copied"));
    EXPECT_TRUE(finds(track, L"$MIX=club"));
    EXPECT_TRUE(finds(track, L"$FILE=other"));
    EXPECT_FALSE(finds(track, L"gone"));
}

// Writes a track to XML text, reads it into a fresh track and searches that one, so texts filled
// in by reading, and not by the setters, must be searchable too.
TEST_F(TrackSearchTextTest, FollowsTheTextsReadFromAListFile)
{
    SmartPtr<ContentEntryTrack> written = makeTrack(&m_app);
    written->setFileName(QV::GP::FileName(std::string("Root:Crates:\xC3\x9C"
                                                      "ber.mp3")));
    written->setArtist(String(L"Caf\u00E9 Band"));
    written->setAlbum(String(L"Long Player"));
    written->setRemixer(String(L"Someone Else"));

    QV::XML::Document document;
    ASSERT_TRUE(document.create("QRB"));
    QV::XML::Node root;
    ASSERT_TRUE(document.getRoot(root));
    QV::XML::Node entry;
    root.addChild("ENTRY", nullptr, &entry);
    entry.addAttribute("TYPE", "1");
    // The second argument chooses the direction, true to write and false to read. The third must
    // be the same for both.
    ASSERT_TRUE(written->serialize(entry, true, 8));

    QV::XML::Document parsed;
    // Going through text means that the reader sees only what was really written, not the nodes
    // still in memory.
    ASSERT_TRUE(parsed.parse(document.toText()));
    QV::XML::Node read;
    ASSERT_TRUE(parsed.getRoot(read));
    // Steps from the root down to the ENTRY node, which is the node serialize was given when
    // writing.
    ASSERT_TRUE(read.toChild());
    SmartPtr<ContentEntryTrack> track = makeTrack(&m_app);
    // The flag is raised just for the reading and lowered before the track joins the collection.
    track->setSerializing(true);
    ASSERT_TRUE(track->serialize(read, false, 8));
    track->setSerializing(false);
    m_collection->add(SmartPtr<ContentEntry>(track.get()), false, false);

    EXPECT_TRUE(finds(track, L"$ARTIST=CAF\u00C9"));
    EXPECT_TRUE(finds(track, L"$RELEASE=player"));
    EXPECT_TRUE(finds(track, L"$REMIXER=else"));
    // A letter outside ASCII does not end an operator token, so a space comes first.
    EXPECT_TRUE(finds(track, L"$FILE= \u00FCber"));
    EXPECT_TRUE(finds(track, L"crates"));
}

// Repeats one search after each change to the collection, so a result or text kept from an earlier
// search would show up as a missing or stale entry.
TEST_F(TrackSearchTextTest, CollectionSearchSeesEntriesAddedAndRemovedSinceTheLastSearch)
{
    SearchExpression common;
    ASSERT_TRUE(
        SearchExpressionParser::parseExpression(String(L"common"), common, nullptr, nullptr, nullptr));
    auto search = [&]
    {
        std::set<SmartPtr<ContentEntry>> found;
        // The returned count must equal the size of the set, which starts empty on each call.
        const int count = m_collection->search(common, found);
        EXPECT_EQ(count, static_cast<int>(found.size()));
        return found;
    };
    SmartPtr<ContentEntry> first(makeTrack(&m_app).get());
    SmartPtr<ContentEntry> second(makeTrack(&m_app).get());
    int i = 0;
    // The list copies the smart pointers, not the tracks, so these edits reach first and second.
    // They get "Root:track1.mp3" and "Root:track2.mp3", since two tracks at one location could not
    // both stay in the collection.
    for (const SmartPtr<ContentEntry>& entry : {first, second})
    {
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        track->setFileName(QV::GP::FileName("Root:track" + std::to_string(++i) + ".mp3"));
        track->setTitle(String(L"Common"));
    }

    m_collection->add(first, false, false);
    EXPECT_EQ(search(), (std::set<SmartPtr<ContentEntry>>{first}));
    m_collection->add(second, false, false);
    EXPECT_EQ(search(), (std::set<SmartPtr<ContentEntry>>{first, second}));
    m_collection->remove(first, false);
    EXPECT_EQ(search(), (std::set<SmartPtr<ContentEntry>>{second}));
    // The first argument leaves and the second takes its place. The entry named first is free to
    // return because it was removed just above.
    m_collection->replaceContentEntry(second, first);
    EXPECT_EQ(search(), (std::set<SmartPtr<ContentEntry>>{first}));
    m_collection->clear();
    EXPECT_TRUE(search().empty());
}

// Two threads search while one changes titles and another adds and removes an entry. During the
// run only the bounds of a result can be checked; the exact count is checked once all have
// finished.
TEST_F(TrackSearchTextTest, ConcurrentSearchesEditsAndAdditionsKeepTheResultsWhole)
{
    std::vector<SmartPtr<ContentEntryTrack>> tracks;
    for (int i = 0; i < 200; ++i)
    {
        SmartPtr<ContentEntryTrack> track = makeTrack(&m_app);
        track->setFileName(QV::GP::FileName("Root:many:" + std::to_string(i) + ".mp3"));
        track->setTitle(String(L"Alpha"));
        m_collection->add(SmartPtr<ContentEntry>(track.get()), false, false);
        tracks.push_back(track);
    }
    SmartPtr<ContentEntryTrack> extra = makeTrack(&m_app);
    extra->setFileName(QV::GP::FileName(std::string("Root:extra.mp3")));
    extra->setTitle(String(L"Alpha"));

    SearchExpression alpha;
    // This fatal check has to come before the threads start: returning from the test with a thread
    // still joinable would end the program.
    ASSERT_TRUE(
        SearchExpressionParser::parseExpression(String(L"$TITLE=alpha"), alpha, nullptr, nullptr, nullptr));
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int searcher = 0; searcher < 2; ++searcher)
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < 30; ++round)
                {
                    std::set<SmartPtr<ContentEntry>> found;
                    const int count = m_collection->search(alpha, found);
                    // Titles are in flux, so any number of matches is possible up to 201, the 200
                    // fixed tracks plus the extra one. More than that, or a count unlike the set's
                    // size, means a damaged result.
                    if (count != static_cast<int>(found.size()) || count > 201)
                        failed = true;
                }
            });
    // Titles change on one thread, the collection's entries on another, while both search.
    threads.emplace_back(
        [&]
        {
            // Even rounds take "Alpha" away and odd rounds put it back. The last round is 9, so
            // all 200 titles match again at the end.
            for (int round = 0; round < 10; ++round)
                for (const SmartPtr<ContentEntryTrack>& track : tracks)
                    track->setTitle(
                        String(round % 2 == 0 ? L"Some much longer title than before" : L"Alpha"));
        });
    threads.emplace_back(
        [&]
        {
            // Every addition is followed by its removal, so the extra track is out of the
            // collection when this thread ends.
            for (int round = 0; round < 30; ++round)
            {
                m_collection->add(SmartPtr<ContentEntry>(extra.get()), false, false);
                m_collection->remove(SmartPtr<ContentEntry>(extra.get()), false);
            }
        });
    // The threads use this function's locals by reference, so they must finish before those go out
    // of scope and before the final state is read.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(failed);

    std::set<SmartPtr<ContentEntry>> found;
    EXPECT_EQ(m_collection->search(alpha, found), 200);
}

} // namespace
