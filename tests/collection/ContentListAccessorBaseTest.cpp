// The play cursor over a real list: next and previous, queueing, following the list's edits, and
// the history rows of a scripted play sequence.
#include "collection/ContentListAccessorBase.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "tests/collection/TestApp.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace
{

// The decks' play times and the clock are set by the test.
class DeckApp : public TestApp
{
public:
    // There are four decks; any other number reads as not played instead of reaching past the
    // array.
    float getDeckPlayTime(unsigned deck) override { return deck < 4 ? m_playTime[deck] : 0.0f; }
    bool getLocalTime(int& second, int& minute, int& hour) override
    {
        // The clock is one count of seconds since midnight: 77415 gives 15 seconds, 77415 / 60 %
        // 60 = 30 minutes and 77415 / 3600 = 21 hours.
        second = m_seconds % 60;
        minute = m_seconds / 60 % 60;
        hour = m_seconds / 3600;
        return true;
    }

    std::array<float, 4> m_playTime{};
    int m_seconds = 21 * 3600 + 30 * 60 + 15;
};

class ContentListAccessorBaseTest : public ::testing::Test
{
protected:
    ContentListAccessorBaseTest() : m_manager(new ContentCollectionManager(&m_app))
    {
        // A null collection: the lists of this test belong to none.
        SmartPtr<ContentCollection> none;
        m_list = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
        SmartPtr<ContentList> history =
            ContentList::create(&m_app, eContentListTypeProtocol, m_manager, none);
        // The factory returns the general list type; the tests need the history's own calls, such
        // as getExtendedData().
        m_history = SmartPtr<ContentListHistory>(dynamic_cast<ContentListHistory*>(history.get()));
        m_cursor = SmartPtr<ContentListAccessorBase>(new ContentListAccessorBase(&m_app));
    }
    // Letting go of the cursor writes the entries still on the decks to the history, so this must
    // happen while the history, the list and the app exist. In tests that released it themselves
    // this does nothing.
    ~ContentListAccessorBaseTest() override { m_cursor.reset(); }

    // The title repeats the name, which lets the tests write the order of a list as a string of
    // letters.
    SmartPtr<ContentEntry> makeTrack(const std::string& name)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        track->setFileName(QV::GP::FileName("Root:music:" + name + ".mp3"));
        track->setTitle(String(name.c_str()));
        return entry;
    }
    // One track per capital letter; a lower-case letter is a sub-list.
    void fill(const std::string& names)
    {
        for (char c : names)
        {
            SmartPtr<ContentEntry> entry;
            if (c >= 'a' && c <= 'z')
            {
                SmartPtr<ContentCollection> none;
                SmartPtr<ContentList> sub =
                    ContentList::create(&m_app, eContentListTypeList, m_manager, none);
                sub->setFileName(QV::GP::FileName(std::string("Root:lists:") + c + ".qrb"));
                entry = sub;
            }
            else
                entry = makeTrack(std::string(1, c));
            // On failure this leaves only fill(), not the test that called it, so later checks may
            // then fail as a consequence.
            ASSERT_GE(m_list->add(entry, -1, false, true, true), 0) << c;
        }
        // Attached after the entries are in, so a new cursor does not see them being added and
        // starts before the top.
        m_cursor->attachContentList(m_list, true);
        m_cursor->attachHistoryList(m_history);
    }
    // Turns an entry into text for comparison: "-" for none, "list" for anything that is not a
    // track, otherwise the title.
    static std::string name(const SmartPtr<ContentEntry>& entry)
    {
        if (!entry)
            return "-";
        if (entry->getEntryType() != eContentEntryTypeTrack)
            return "list";
        return static_cast<const char*>(static_cast<ContentEntryTrack*>(entry.get())->getTitle());
    }
    std::string names(const SmartPtr<ContentList>& list) const
    {
        std::string result;
        for (int i = 0; i < list->getEntryCount(); ++i)
            result += name(list->getEntry(i)).substr(0, 1);
        return result;
    }
    // Unlike getNextTrack(), this moves the cursor and puts the entry on the deck.
    std::string fetch(int deck) { return name(SmartPtr<ContentEntry>(m_cursor->fetchNextTrack(deck))); }
    // The raw pointer is good only as long as the list, or someone else, holds the entry.
    ContentEntryTrack* track(int index)
    {
        return static_cast<ContentEntryTrack*>(m_list->getEntry(index).get());
    }

    DeckApp m_app;
    SmartPtr<ContentCollectionManager> m_manager;
    SmartPtr<ContentList> m_list;
    SmartPtr<ContentListHistory> m_history;
    SmartPtr<ContentListAccessorBase> m_cursor;
};

} // namespace

TEST_F(ContentListAccessorBaseTest, PeekingLeavesTheCursorAndFetchingStampsTheDeck)
{
    fill("ABC");
    EXPECT_EQ(name(SmartPtr<ContentEntry>(m_cursor->getNextTrack())), "A");
    EXPECT_EQ(m_cursor->getPlayCursor(), -1);
    EXPECT_EQ(fetch(0), "A");
    EXPECT_EQ(m_cursor->getPlayCursor(), 0);
    EXPECT_EQ(name(m_cursor->getEntryFromDeck(0)), "A");
    // The loading time is kept as seconds since midnight, taken from the test's clock.
    EXPECT_EQ(track(0)->getLastLoadedTime(), 21 * 3600 + 30 * 60 + 15);
    EXPECT_FALSE(m_cursor->getEntryFromDeck(4));
    // Decks are numbered 0 to 3. A refused fetch must not use up an entry, hence the check that
    // the cursor stays at 0.
    EXPECT_FALSE(m_cursor->fetchNextTrack(4)) << "no such deck";
    EXPECT_EQ(m_cursor->getPlayCursor(), 0);
}

TEST_F(ContentListAccessorBaseTest, NextAndPreviousOnATableOfCases)
{
    const struct
    {
        const char* list;
        // -1 stands before the first entry, so next gives the top of the list.
        int cursor;
        bool loop;
        const char* next;
        const char* prev;
    } cases[] = {
        {"ABC", -1, false, "A", "C"}, // from before the top, previous counts from the end
        {"ABC", 0, false, "B", "-"},  {"ABC", 2, false, "-", "B"}, {"ABC", 2, true, "A", "B"},
        {"ABC", 0, true, "B", "C"},   {"AxB", 0, false, "B", "-"}, // other kinds of entry are passed over
        {"AxB", 2, false, "-", "A"},  {"x", -1, true, "-", "-"},   {"", -1, true, "-", "-"},
    };
    for (const auto& c : cases)
    {
        m_list->clear();
        // A new cursor for each row, because the old one would still remember what the previous
        // row put on deck 1.
        m_cursor = SmartPtr<ContentListAccessorBase>(new ContentListAccessorBase(&m_app));
        fill(c.list);
        // The call stands on the left so that it runs for every row; for -1 its result does not
        // matter.
        ASSERT_TRUE(m_cursor->setPlayCursor(c.cursor) || c.cursor == -1) << c.list;
        m_cursor->setLoop(c.loop);
        EXPECT_EQ(name(SmartPtr<ContentEntry>(m_cursor->getNextTrack())), c.next)
            << c.list << " " << c.cursor;
        EXPECT_EQ(name(SmartPtr<ContentEntry>(m_cursor->getPrevTrack())), c.prev)
            << c.list << " " << c.cursor;
        // Fetching must choose the same entry as the peek did, loop and skipped sub-lists
        // included.
        const std::string fetched = name(SmartPtr<ContentEntry>(m_cursor->fetchNextTrack(1)));
        EXPECT_EQ(fetched, c.next);
        if (fetched == "-")
        {
            EXPECT_EQ(m_cursor->getPlayCursor(), c.cursor) << "a failed fetch changes nothing";
            EXPECT_FALSE(m_cursor->getEntryFromDeck(1));
        }
    }
}

TEST_F(ContentListAccessorBaseTest, TheCursorFollowsTheListsEdits)
{
    fill("ABCDE");
    const auto at = [&](int cursor) { return m_cursor->setPlayCursor(cursor); };
    ASSERT_TRUE(at(2));
    // Takes C out from under the cursor. Stepping back to 1, on B, makes D at index 2 the next
    // entry, so nothing is skipped.
    m_list->remove(2);
    EXPECT_EQ(m_cursor->getPlayCursor(), 1) << "removing the cursor's entry: the one after is next";
    ASSERT_TRUE(at(1));
    // Inserted at the cursor's own index, F pushes B from 1 to 2, and the cursor goes with B.
    m_list->add(makeTrack("F"), 1, false, true, true);
    EXPECT_EQ(m_cursor->getPlayCursor(), 2);
    ASSERT_TRUE(at(2)); // on B of A F B D E
    m_list->move(2, 4);
    EXPECT_EQ(m_cursor->getPlayCursor(), 4) << "follows its own entry";
    m_list->move(0, 4); // F D E B A: B, the cursor's entry, moves up to 3
    EXPECT_EQ(name(m_list->getEntry(m_cursor->getPlayCursor())), "B");
    m_list->move(4, 0); // A F D E B
    EXPECT_EQ(name(m_list->getEntry(m_cursor->getPlayCursor())), "B");
    m_list->move(0, 2); // F D A E B
    EXPECT_EQ(name(m_list->getEntry(m_cursor->getPlayCursor())), "B");

    // A chunk operation puts the cursor back on its entry, or before the top when it has gone.
    m_cursor->onListChunkOpStart(m_list);
    // B goes from the end to the top, then E from the end to index 1, giving B E F D A. The cursor
    // must come out at 0.
    m_list->move(4, 0);
    m_list->move(4, 1);
    m_cursor->onListChunkOpEnd(m_list);
    EXPECT_EQ(name(m_list->getEntry(m_cursor->getPlayCursor())), "B");
    m_cursor->onListChunkOpStart(m_list);
    // A plain removal steps the cursor back by one, as with C above. Inside a chunk operation the
    // entry is looked up at the end, and one that is gone sends the cursor before the top.
    m_list->remove(m_cursor->getPlayCursor());
    m_cursor->onListChunkOpEnd(m_list);
    EXPECT_EQ(m_cursor->getPlayCursor(), -1);

    ASSERT_TRUE(at(1));
    m_list->clear();
    EXPECT_EQ(m_cursor->getPlayCursor(), -1);
}

TEST_F(ContentListAccessorBaseTest, WithoutAListNothingHappens)
{
    // Without a list, calls that return an index give -1 and the others give false or no entry;
    // none of them may fail harder than that.
    EXPECT_EQ(m_cursor->getNextEntryIndex(eContentEntryTypeTrack), -1);
    EXPECT_FALSE(m_cursor->fetchPrevTrack(0));
    EXPECT_FALSE(m_cursor->setPlayCursor(0));
    EXPECT_FALSE(m_cursor->makeNext(makeTrack("A"), 0));
    EXPECT_EQ(m_cursor->addAsNext(makeTrack("A"), 0), -1);
    EXPECT_EQ(m_cursor->addAtEnd(makeTrack("A")), -1);
    EXPECT_EQ(m_cursor->moveAsNext(0, 0), -1);
    EXPECT_EQ(m_cursor->moveAsEnd(0), -1);
    fill("AB");
    // With two entries the last valid position is 1. Below the range the rule is different: any
    // negative number is accepted and becomes -1.
    EXPECT_FALSE(m_cursor->setPlayCursor(2));
    EXPECT_TRUE(m_cursor->setPlayCursor(-7));
    EXPECT_EQ(m_cursor->getPlayCursor(), -1);
}

TEST_F(ContentListAccessorBaseTest, TheHistoryRecordsWhatTheDecksPlayed)
{
    fill("ABCD");
    SmartPtr<ContentEntry> a = m_list->getEntry(0);
    SmartPtr<ContentEntry> b = m_list->getEntry(1);
    EXPECT_EQ(fetch(0), "A");
    m_app.m_seconds = 22 * 3600; // B is taken at 22:00
    EXPECT_EQ(fetch(0), "B");
    EXPECT_EQ(m_history->getEntryCount(), 0) << "a deck fetching twice in a row skipped A";
    m_app.m_seconds += 60;
    // C goes to deck 1, so deck 0 is no longer the one that fetched last. That is what lets B
    // count later on.
    EXPECT_EQ(fetch(1), "C");
    EXPECT_EQ(m_history->getEntryCount(), 0) << "deck 1 held nothing";
    m_app.m_playTime[0] = 250.0f;
    m_app.m_seconds += 200;
    // Replacing B on deck 0 is the moment B gets its history row. Between B and D another deck has
    // fetched, so B was not merely cued.
    EXPECT_EQ(fetch(0), "D");
    ASSERT_EQ(m_history->getEntryCount(), 1);
    EXPECT_EQ(m_history->getEntry(0), b);
    float start = 0.0f, duration = 0.0f;
    int date = 0, deck = -1;
    ASSERT_TRUE(m_history->getExtendedData(0, start, date, duration, deck));
    // The row starts at 22:00, when B was fetched, and not at 22:04:20, when it was replaced and
    // the row was written.
    EXPECT_EQ(start, 22.0f * 3600.0f);
    EXPECT_EQ(date, ContentEntryTrack::packDate(14, 3, 2026));
    EXPECT_EQ(duration, 250.0f);
    EXPECT_EQ(deck, 0);
    auto* played = static_cast<ContentEntryTrack*>(b.get());
    EXPECT_EQ(played->getPlayCount(), 1);
    EXPECT_TRUE(played->hasPlayState(ContentEntryTrack::ePlayStatePlayed));
    EXPECT_EQ(played->getLastPlayedDatePacked(), ContentEntryTrack::packDate(14, 3, 2026));
    // A was skipped, so it gets neither a row nor a play.
    EXPECT_EQ(static_cast<ContentEntryTrack*>(a.get())->getPlayCount(), 0);

    // Letting go of the cursor records what the decks still hold: C on deck 1 (deck 0 fetched
    // last, so deck 1's entry counts) and not D, which deck 0 only cued.
    m_app.m_playTime[0] = 0.0f;
    m_cursor.reset();
    ASSERT_EQ(m_history->getEntryCount(), 2);
    EXPECT_EQ(name(m_history->getEntry(1)), "C");
}

// At the end of a run nothing skips the last deck's entry: once it played it is history too.
TEST_F(ContentListAccessorBaseTest, AtTheEndTheEntryFetchedLastCountsOnceItPlayed)
{
    // A counts because deck 1 fetched after it, although deck 0 shows no play time. B was fetched
    // last and counts only for its 30 seconds.
    fill("AB");
    fetch(0);
    fetch(1);
    m_app.m_playTime[1] = 30.0f;
    m_cursor.reset();
    ASSERT_EQ(names(SmartPtr<ContentList>(m_history.get())), "AB");
    float start = 0.0f, duration = 0.0f;
    int date = 0, deck = -1;
    ASSERT_TRUE(m_history->getExtendedData(1, start, date, duration, deck));
    EXPECT_EQ(duration, 30.0f);
    EXPECT_EQ(deck, 1);
}

TEST_F(ContentListAccessorBaseTest, WithoutTheCuedRuleAnEntryCountsWhenItPlayed)
{
    fill("ABC");
    // From here the play time decides instead of the order in which the decks fetched.
    m_cursor->setIgnoreCued(false);
    fetch(0);
    fetch(0);
    EXPECT_EQ(m_history->getEntryCount(), 0) << "A did not play";
    // Half a second is enough for the history. The third fetch replaces B and records it, even
    // though the same deck has fetched every time.
    m_app.m_playTime[0] = 0.5f;
    fetch(0);
    ASSERT_EQ(m_history->getEntryCount(), 1);
    EXPECT_EQ(name(m_history->getEntry(0)), "B");
}

TEST_F(ContentListAccessorBaseTest, AnUnplayedEntryStaysQueuedAfterOnePutNext)
{
    fill("ABC");
    EXPECT_EQ(fetch(0), "A");
    EXPECT_EQ(fetch(0), "B");
    m_app.m_playTime[0] = 0.5f;
    // B has played for less than a second, so N goes in at index 1, in front of it, and the cursor
    // steps back to A. The next fetches give N and then B again.
    EXPECT_EQ(m_cursor->addAsNext(makeTrack("N"), 0), 1);
    EXPECT_EQ(names(m_list), "ANBC");
    EXPECT_EQ(m_cursor->getPlayCursor(), 0);
    EXPECT_EQ(fetch(0), "N");
    EXPECT_EQ(fetch(0), "B");

    // After a second of play the deck's entry is done with: the new one simply comes next.
    m_app.m_playTime[0] = 1.0f;
    // B at index 2 now counts as played, so M goes in behind it at 3 and the cursor stays.
    EXPECT_EQ(m_cursor->addAsNext(makeTrack("M"), 0), 3);
    EXPECT_EQ(names(m_list), "ANBMC");
    EXPECT_EQ(fetch(0), "M");

    // Appending past the end of the list.
    EXPECT_EQ(fetch(0), "C");
    // The cursor is on C, the last of five entries, so index 5 is the end of the list.
    EXPECT_EQ(m_cursor->addAsNext(makeTrack("O"), 0), 5);
    EXPECT_EQ(fetch(0), "O");
}

TEST_F(ContentListAccessorBaseTest, MakeNextMoveAsNextAndMoveAsEnd)
{
    fill("ABCDE");
    ASSERT_TRUE(m_cursor->setPlayCursor(1));
    // D is already in the list, so nothing is inserted: the cursor moves to 2, just before it.
    // Deck 0 holds no entry here, so the rule about unplayed entries plays no part.
    EXPECT_TRUE(m_cursor->makeNext(m_list->getEntry(3), 0));
    EXPECT_EQ(m_cursor->getPlayCursor(), 2);
    EXPECT_EQ(name(SmartPtr<ContentEntry>(m_cursor->getNextTrack())), "D");
    // N is not in the list yet, so it is inserted behind the cursor, at 3.
    EXPECT_TRUE(m_cursor->makeNext(makeTrack("N"), 0));
    EXPECT_EQ(names(m_list), "ABCNDE");
    EXPECT_EQ(name(SmartPtr<ContentEntry>(m_cursor->getNextTrack())), "N");

    // On C (2): move E (5) next, then A (0) next.
    EXPECT_EQ(m_cursor->moveAsNext(5, 0), 3);
    EXPECT_EQ(names(m_list), "ABCEND");
    EXPECT_EQ(name(SmartPtr<ContentEntry>(m_cursor->getNextTrack())), "E");
    // Taking A from in front of the cursor shifts C from 2 to 1. A therefore lands at 2, and the
    // result is its index after the move.
    EXPECT_EQ(m_cursor->moveAsNext(0, 0), 2);
    EXPECT_EQ(names(m_list), "BCAEND");
    EXPECT_EQ(name(SmartPtr<ContentEntry>(m_cursor->getNextTrack())), "A");
    EXPECT_EQ(m_cursor->moveAsNext(9, 0), -1);
    EXPECT_EQ(m_cursor->getPlayCursor(), 1);

    // B leaves index 0, so C and the cursor move to 0 while B ends up at 5. This is why A, at 1,
    // is the next track at the end of the test.
    EXPECT_EQ(m_cursor->moveAsEnd(0), 5);
    EXPECT_EQ(names(m_list), "CAENDB");
    EXPECT_EQ(m_cursor->moveAsEnd(5), 5);
    EXPECT_EQ(m_cursor->moveAsEnd(6), -1);
    EXPECT_EQ(m_cursor->addAtEnd(makeTrack("Z")), 6);
    EXPECT_EQ(name(SmartPtr<ContentEntry>(m_cursor->getNextTrack())), "A");
}

TEST_F(ContentListAccessorBaseTest, MoveAsNextKeepsTheDecksUnplayedEntryQueued)
{
    fill("ABCD");
    EXPECT_EQ(fetch(0), "A");
    EXPECT_EQ(fetch(0), "B"); // deck 0 holds B, unplayed
    // D is put at index 1, in front of the unplayed B, and the cursor steps back to A, just as
    // when a new entry is added.
    EXPECT_EQ(m_cursor->moveAsNext(3, 0), 1);
    EXPECT_EQ(names(m_list), "ADBC");
    EXPECT_EQ(fetch(0), "D");
    EXPECT_EQ(fetch(0), "B");
    // The deck's own entry put next again: it simply comes next.
    EXPECT_EQ(m_cursor->moveAsNext(2, 0), 2);
    EXPECT_EQ(names(m_list), "ADBC");
    EXPECT_EQ(fetch(0), "B");
}
