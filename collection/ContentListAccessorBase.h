// The play cursor: walks the attached playlist for the four decks, hands out the next or the
// previous entry, and writes every entry a deck is done with into the play history.
#pragma once

#include "collection/ContentEntryTrack.h"
#include "collection/ContentListHistory.h"
#include "collection/ContentListSink.h"
#include "foundation/RefCount.h"

#include <array>

// Main thread; it has no lock of its own and relies on the list's locking per call (makeNext
// holds the list's lock for its whole run). Decks are 0-3; any other deck number fails.
class ContentListAccessorBase : public RefCount, public ContentListSink
{
public:
    static constexpr int sc_nDecks = 4;

    explicit ContentListAccessorBase(IAppBase* app);
    // Records the entries still in the decks (the one the deck that fetched last holds too, once
    // it played), then leaves the list.
    ~ContentListAccessorBase() override;

    virtual int addAsNext(SmartPtr<ContentEntry> entry, int deck);
    virtual int addAtEnd(SmartPtr<ContentEntry> entry);
    virtual int moveAsNext(int index, int deck);
    virtual int moveAsEnd(int index);
    // Called when the search for the next entry starts again at the top.
    virtual void onNoTracksLeft() {}

    void onListEntryAdded(const SmartPtr<ContentList>& list, int index,
                          SmartPtr<ContentEntry>& entry) override;
    void onListEntryRemoved(const SmartPtr<ContentList>& list, int index,
                            SmartPtr<ContentEntry>& entry) override;
    void onListEntryMoved(const SmartPtr<ContentList>& list, int from, int to,
                          SmartPtr<ContentEntry>& entry) override;
    void onListEntryChanged(const SmartPtr<ContentList>& list, SmartPtr<ContentEntry>& entry) override {}
    void onListCleared(const SmartPtr<ContentList>& list) override;
    void onListChunkOpStart(const SmartPtr<ContentList>& list) override;
    void onListChunkOpEnd(const SmartPtr<ContentList>& list) override;

    // Cursor and deck data stay as they are; the flag changes nothing further.
    virtual bool attachContentList(SmartPtr<ContentList> list, bool flag);
    virtual bool attachHistoryList(SmartPtr<ContentListHistory> history);
    // Makes the entry the next one to be fetched, inserting it after the cursor when it is not
    // in the list.
    virtual bool makeNext(SmartPtr<ContentEntry> entry, int deck);
    // False without a list or for an index at or past the end; below -1 means -1.
    virtual bool setPlayCursor(int index);
    virtual int getPlayCursor() const { return m_playCursor; }
    virtual SmartPtr<ContentEntry> getEntryFromDeck(int deck) const;

    // Peeking never moves the cursor; fetching moves it and hands the entry to the deck.
    virtual int getNextEntryIndex(EContentEntryTypes type);
    virtual SmartPtr<ContentEntry> fetchNextEntry(int deck, EContentEntryTypes type);
    virtual SmartPtr<ContentEntry> getNextEntry(EContentEntryTypes type);
    virtual int getPrevEntryIndex(EContentEntryTypes type);
    virtual SmartPtr<ContentEntry> fetchPrevEntry(int deck, EContentEntryTypes type);
    virtual SmartPtr<ContentEntry> getPrevEntry(EContentEntryTypes type);

    // True when the deck holds an entry it has played for less than a second: that entry stays
    // queued after one put next.
    bool shallCurrentEntryPreserve(int deck);
    SmartPtr<ContentList> getContentList() const { return m_contentList; }
    SmartPtr<ContentListHistory> getHistoryList() const { return m_historyList; }
    SmartPtr<ContentEntryTrack> getNextTrack();
    SmartPtr<ContentEntryTrack> getPrevTrack();
    SmartPtr<ContentEntryTrack> fetchNextTrack(int deck);
    SmartPtr<ContentEntryTrack> fetchPrevTrack(int deck);
    // Records the deck's entry in the history when it counts as played, then stamps the deck
    // with the present moment.
    void updateHistory(int deck);

    // From the settings: start again at the top after the last entry; count a deck's entry as
    // played only when another deck fetched in between (otherwise: when it played at all).
    void setLoop(bool loop) { m_loop = loop; }
    bool getLoop() const { return m_loop; }
    void setIgnoreCued(bool ignore) { m_ignoreCued = ignore; }
    bool getIgnoreCued() const { return m_ignoreCued; }

private:
    static bool isDeck(int deck) { return deck >= 0 && deck < sc_nDecks; }
    // updateHistory; atEnd for the entries the decks still hold when the cursor goes.
    void recordDeck(int deck, bool atEnd);
    SmartPtr<ContentEntry> fetchEntry(int deck, int index);

    IAppBase* m_app = nullptr;
    SmartPtr<ContentList> m_contentList;
    SmartPtr<ContentListHistory> m_historyList;
    std::array<SmartPtr<ContentEntry>, sc_nDecks> m_deckEntries;
    // Seconds since midnight, local time, when the deck last took an entry.
    std::array<float, sc_nDecks> m_deckLoadTime{};
    // The packed local date of that moment; 0 when out of range.
    std::array<int, sc_nDecks> m_deckLoadDate{};
    int m_playCursor = -1;
    int m_lastFetchDeck = -1;
    bool m_loop = false;
    bool m_ignoreCued = true;
    SmartPtr<ContentEntry> m_chunkOpEntry;
};
