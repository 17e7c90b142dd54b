/*
 * Steps a cursor through a playlist, gives the entries it reaches to four decks and logs what a
 * deck gives up in a history list. A fetch searches from m_playCursor, moves the cursor to the
 * hit, lets recordDeck deal with the deck's outgoing entry and only then stores the new one. The
 * cursor is an index, the position of the entry fetched last, with -1 standing before the first.
 * The list's callbacks shift it when entries come, go or move, so it depends on this object being
 * registered as a sink. The add and move operations work out their own cursor and write it last.
 */
#include "collection/ContentListAccessorBase.h"

#include "app/api/IAppBase.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/Log.h"
#include "foundation/ReadWriteLock.h"

#include <algorithm>
#include <cstdint>

namespace
{

// The list's model lock for writing, for a scope; re-entrant for its holder, so the list's own
// operations inside take it again.
class ListWriteLock
{
public:
    // Without a collection manager there is no lock to take, and the pointer stays null so that
    // both ends of the scope do nothing.
    explicit ListWriteLock(ContentList& list)
        : m_pLock(list.getContentCollectionManager() ? &list.getContentCollectionManager()->getRegistryLock()
                                                     : nullptr)
    {
        if (m_pLock)
            m_pLock->enterCriticalSection(ReadWriteLock::eWrite);
    }
    ~ListWriteLock()
    {
        if (m_pLock)
            m_pLock->leaveCriticalSection(ReadWriteLock::eWrite);
    }
    ListWriteLock(const ListWriteLock&) = delete;
    ListWriteLock& operator=(const ListWriteLock&) = delete;

private:
    ReadWriteLock* m_pLock;
};

} // namespace

ContentListAccessorBase::ContentListAccessorBase(IAppBase* app) : m_app(app) {}

ContentListAccessorBase::~ContentListAccessorBase()
{
    // The decks are recorded while the history list is still attached; recordDeck writes no row
    // once m_historyList is gone.
    for (int deck = 0; deck < sc_nDecks; ++deck)
        recordDeck(deck, true);
    attachContentList(nullptr, false);
    m_historyList.reset();
    Log::logf(Log::eDebug, L"ContentListAccessorBase (%08xh) destroyed",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
}

bool ContentListAccessorBase::attachContentList(SmartPtr<ContentList> list, bool flag)
{
    // The old list has to drop this sink before the pointer is replaced, or its later changes
    // would go on shifting a cursor that belongs to the new list.
    if (m_contentList)
        m_contentList->removeCallbackSink(this);
    m_contentList = list;
    if (m_contentList)
        m_contentList->addCallbackSink(this);
    return true;
}

bool ContentListAccessorBase::attachHistoryList(SmartPtr<ContentListHistory> history)
{
    m_historyList = history;
    return true;
}

bool ContentListAccessorBase::setPlayCursor(int index)
{
    // In a list of three entries index 3 is refused, while -5 is stored as -1, so the next search
    // begins at the top.
    if (!m_contentList || index >= m_contentList->getEntryCount())
        return false;
    m_playCursor = std::max(index, -1);
    return true;
}

SmartPtr<ContentEntry> ContentListAccessorBase::getEntryFromDeck(int deck) const
{
    return isDeck(deck) ? m_deckEntries[deck] : nullptr;
}

int ContentListAccessorBase::getNextEntryIndex(EContentEntryTypes type)
{
    if (!m_contentList)
        return -1;
    const int index = m_contentList->getNext(m_playCursor, type);
    if (index >= 0 || !m_loop)
        return index;
    // The hook runs before the second search, so it is called even when that search finds nothing.
    // Peeking with looping on calls it too, as getNextEntry and fetchNextEntry share this path.
    onNoTracksLeft();
    return m_contentList->getNext(-1, type);
}

int ContentListAccessorBase::getPrevEntryIndex(EContentEntryTypes type)
{
    if (!m_contentList)
        return -1;
    // From -1 the search counts from the end, so the first step back gives the last entry.
    const int index = m_contentList->getPrev(m_playCursor, type);
    if (index >= 0 || !m_loop)
        return index;
    // Wrapping backwards does not call onNoTracksLeft.
    return m_contentList->getPrev(-1, type);
}

SmartPtr<ContentEntry> ContentListAccessorBase::getNextEntry(EContentEntryTypes type)
{
    const int index = getNextEntryIndex(type);
    // An index of zero or more implies an attached list, because getNextEntryIndex returns -1
    // without one.
    return index >= 0 ? m_contentList->getEntry(index) : nullptr;
}

SmartPtr<ContentEntry> ContentListAccessorBase::getPrevEntry(EContentEntryTypes type)
{
    const int index = getPrevEntryIndex(type);
    return index >= 0 ? m_contentList->getEntry(index) : nullptr;
}

SmartPtr<ContentEntry> ContentListAccessorBase::fetchNextEntry(int deck, EContentEntryTypes type)
{
    if (!m_contentList || !isDeck(deck))
        return nullptr;
    return fetchEntry(deck, getNextEntryIndex(type));
}

SmartPtr<ContentEntry> ContentListAccessorBase::fetchPrevEntry(int deck, EContentEntryTypes type)
{
    if (!m_contentList || !isDeck(deck))
        return nullptr;
    return fetchEntry(deck, getPrevEntryIndex(type));
}

// Relies on its callers having checked the list and the deck number. A negative index means the
// search found nothing; cursor, deck and history then stay untouched.
SmartPtr<ContentEntry> ContentListAccessorBase::fetchEntry(int deck, int index)
{
    if (index < 0)
        return nullptr;
    m_playCursor = index;
    SmartPtr<ContentEntry> entry = m_contentList->getEntry(index);
    // Must come before the deck's slot is overwritten, since it records the entry still held
    // there. It also renews the deck's load time, which the new track receives below.
    updateHistory(deck);
    m_deckEntries[deck] = entry;
    if (SmartPtr<ContentEntryTrack> track = ContentEntryTrack::fromEntry(entry))
        track->setLastLoadedTime(static_cast<int>(m_deckLoadTime[deck]));
    // Set after updateHistory, which compares the deck with the one that fetched before. Set
    // earlier, the two would be equal on each fetch and, with m_ignoreCued on, no fetch would
    // record anything.
    m_lastFetchDeck = deck;
    return entry;
}

SmartPtr<ContentEntryTrack> ContentListAccessorBase::getNextTrack()
{
    return ContentEntryTrack::fromEntry(getNextEntry(eContentEntryTypeTrack));
}

SmartPtr<ContentEntryTrack> ContentListAccessorBase::getPrevTrack()
{
    return ContentEntryTrack::fromEntry(getPrevEntry(eContentEntryTypeTrack));
}

SmartPtr<ContentEntryTrack> ContentListAccessorBase::fetchNextTrack(int deck)
{
    return ContentEntryTrack::fromEntry(fetchNextEntry(deck, eContentEntryTypeTrack));
}

SmartPtr<ContentEntryTrack> ContentListAccessorBase::fetchPrevTrack(int deck)
{
    return ContentEntryTrack::fromEntry(fetchPrevEntry(deck, eContentEntryTypeTrack));
}

void ContentListAccessorBase::updateHistory(int deck)
{
    recordDeck(deck, false);
}

void ContentListAccessorBase::recordDeck(int deck, bool atEnd)
{
    // Without the app there is neither a clock nor a play time, so the deck's stamps keep their
    // old values.
    if (!isDeck(deck) || !m_app)
        return;
    int day = 0;
    int month = 0;
    int year = 0;
    m_app->getLocalDate(day, month, year);
    const SmartPtr<ContentEntry> entry = m_deckEntries[deck];
    if (m_historyList && entry)
    {
        const float played = m_app->getDeckPlayTime(static_cast<unsigned>(deck));
        // A deck that fetches again right after its last fetch skipped a track it only cued. At
        // the end nothing is skipped: the deck that fetched last counts as well once it played.
        const bool counts = m_ignoreCued ? deck != m_lastFetchDeck || (atEnd && played > 0.0f) : played > 0.0f;
        // With m_ignoreCued on, deck 0 fetching A, deck 1 fetching B and deck 0 fetching C records
        // A at the third fetch, whatever its play time. Had deck 0 fetched twice in a row, A would
        // be left out.
        if (counts)
        {
            if (SmartPtr<ContentEntryTrack> track = ContentEntryTrack::fromEntry(entry))
            {
                track->incPlayCount();
                track->setPlayState(ContentEntryTrack::ePlayStatePlayed, true);
                track->setLastPlayedDate(day, month, year);
            }
            // The row takes the load time and date of the outgoing entry, so it has to be written
            // before the stamps are renewed below.
            const int row = m_historyList->add(entry, -1, false, true, true);
            if (row >= 0)
                m_historyList->setExtendedData(row, m_deckLoadTime[deck], m_deckLoadDate[deck], played, deck);
        }
    }
    int second = 0;
    int minute = 0;
    int hour = 0;
    m_app->getLocalTime(second, minute, hour);
    // 13:45:30 becomes 46800 + 2700 + 30 = 49530. The largest value of a day, 86399, still fits a
    // float exactly.
    m_deckLoadTime[deck] = static_cast<float>(hour * 3600 + minute * 60 + second);
    m_deckLoadDate[deck] = ContentEntryTrack::packDate(day, month, year);
}

bool ContentListAccessorBase::shallCurrentEntryPreserve(int deck)
{
    return m_contentList && m_playCursor >= 0 && isDeck(deck) && m_deckEntries[deck] && m_app &&
           m_app->getDeckPlayTime(static_cast<unsigned>(deck)) < 1.0f;
}

// With A B C, the cursor on B and B unplayed on the deck, the cursor steps back to 0 and X goes in
// at 1. The list reads A X B C, and the next fetches give X, then B.
int ContentListAccessorBase::addAsNext(SmartPtr<ContentEntry> entry, int deck)
{
    if (!m_contentList)
        return -1;
    int cursor = m_playCursor;
    bool preserve = false;
    SmartPtr<ContentEntry> held;
    if (shallCurrentEntryPreserve(deck))
    {
        held = m_deckEntries[deck];
        // The new entry takes the cursor's place and the unplayed one follows it.
        if (m_contentList->getEntry(cursor) == held)
            --cursor;
        else
            preserve = true;
    }
    const int position = cursor + 1 < m_contentList->getEntryCount() ? cursor + 1 : -1;
    const int result = m_contentList->add(entry, position, false, true, true);
    if (preserve)
    {
        // Here the held entry is not at the cursor. With A B C D, the cursor on C and A held, X
        // goes in at 3 and A is moved from 0 to 3, giving B C X A D. C has slid to index 1, hence
        // the step back of the cursor.
        const int first = m_contentList->getFirstIndex(held);
        if (first >= 0 && first < position)
        {
            m_contentList->move(first, position);
            --cursor;
        }
    }
    // The callbacks may have shifted m_playCursor during the add and the move; the value worked
    // out here replaces theirs.
    m_playCursor = cursor;
    return result;
}

int ContentListAccessorBase::moveAsNext(int index, int deck)
{
    if (!m_contentList)
        return -1;
    const int current = m_playCursor;
    int cursor = current;
    bool preserve = false;
    SmartPtr<ContentEntry> held;
    if (shallCurrentEntryPreserve(deck))
    {
        held = m_deckEntries[deck];
        if (m_contentList->getEntry(current) == held)
        {
            // The entry to move is the unplayed one itself. It is already in place, and putting
            // the cursor before it makes it next again.
            if (index == current)
            {
                m_playCursor = index - 1;
                return index;
            }
            // With A B C D, the cursor on the held C and A to be moved, taking A out shifts C down
            // by one and C must also follow A. The cursor becomes 0 and the target 1, giving B A C
            // D. Moving D instead leaves C's index alone, so one step back is enough.
            cursor = index < current ? current - 2 : current - 1;
        }
        else
        {
            preserve = true;
            if (index <= current)
                cursor = current - 1;
        }
    }
    else if (index <= current)
        cursor = current - 1;

    // In the plain case, A B C D E with the cursor on C and A to be moved, the cursor becomes 1
    // and the target 2. The result is B C A D E, with C still at the cursor and A next.
    const int target = std::min(cursor + 1, m_contentList->getEntryCount() - 1);
    if (!m_contentList->move(index, target))
    {
        m_playCursor = current;
        return -1;
    }
    if (preserve)
    {
        const int first = m_contentList->getFirstIndex(held);
        // When the moved entry is the held one, it is found at the target itself and needs no
        // second move.
        if (first >= 0 && first < target)
        {
            m_contentList->move(first, target);
            --cursor;
        }
    }
    m_playCursor = cursor;
    return target;
}

bool ContentListAccessorBase::makeNext(SmartPtr<ContentEntry> entry, int deck)
{
    if (!m_contentList)
        return false;
    // The membership test and the change that follows form one step.
    const SmartPtr<ContentList> list = m_contentList;
    // The list pointer is declared before the lock and so is released after it. The lock is
    // re-entrant, which lets addAsNext change the list inside this scope.
    ListWriteLock lock(*list);
    const int first = list->getFirstIndex(entry);
    // An entry already in the list is not moved; the cursor jumps to just before its first
    // occurrence, which for index 0 is -1.
    if (first >= 0)
        setPlayCursor(first - 1);
    else
        addAsNext(entry, deck);
    return true;
}

int ContentListAccessorBase::addAtEnd(SmartPtr<ContentEntry> entry)
{
    if (!m_contentList)
        return -1;
    return m_contentList->add(entry, -1, false, true, true);
}

int ContentListAccessorBase::moveAsEnd(int index)
{
    if (!m_contentList)
        return -1;
    const int last = m_contentList->getEntryCount() - 1;
    // The cursor needs no handling here, as onListEntryMoved adjusts it.
    return m_contentList->move(index, last) ? last : -1;
}

void ContentListAccessorBase::onListEntryAdded(const SmartPtr<ContentList>& list, int index,
                                               SmartPtr<ContentEntry>& entry)
{
    // With the cursor at 2, an insertion at 2 pushes its entry to 3 and the cursor follows. An
    // insertion at 3 leaves the cursor alone, and the new entry comes next.
    if (m_playCursor >= index)
        ++m_playCursor;
}

// With the cursor at 2, removing entry 0 gives 1, still the same entry. With the cursor at 0,
// removing entry 0 gives -1, the start position.
void ContentListAccessorBase::onListEntryRemoved(const SmartPtr<ContentList>& list, int index,
                                                 SmartPtr<ContentEntry>& entry)
{
    // Removing the entry at the cursor leaves the cursor before it, so the one after is next.
    if (m_playCursor >= index)
        --m_playCursor;
}

// With the cursor at 2, a move from 0 to 4 makes it 1 and a move from 4 to 0 makes it 3.
void ContentListAccessorBase::onListEntryMoved(const SmartPtr<ContentList>& list, int from, int to,
                                               SmartPtr<ContentEntry>& entry)
{
    // The cursor stays on its entry: the entries between the two places shift by one.
    if (m_playCursor == from)
        m_playCursor = to;
    else if (from < to && m_playCursor > from && m_playCursor <= to)
        --m_playCursor;
    else if (to < from && m_playCursor >= to && m_playCursor < from)
        ++m_playCursor;
}

void ContentListAccessorBase::onListCleared(const SmartPtr<ContentList>& list)
{
    m_playCursor = -1;
}

void ContentListAccessorBase::onListChunkOpStart(const SmartPtr<ContentList>& list)
{
    // A bulk change can reorder the list as a whole, so the entry is remembered instead of its
    // index. With the cursor at -1 nothing is remembered, and onListChunkOpEnd leaves the cursor
    // as it is.
    m_chunkOpEntry.reset();
    if (list && m_playCursor >= 0 && m_playCursor < list->getEntryCount())
        m_chunkOpEntry = list->getEntry(m_playCursor);
}

void ContentListAccessorBase::onListChunkOpEnd(const SmartPtr<ContentList>& list)
{
    if (!m_chunkOpEntry)
        return;
    // If the entry occurs more than once, the cursor lands on its first occurrence.
    m_playCursor = list ? list->getFirstIndex(m_chunkOpEntry) : -1;
    m_chunkOpEntry.reset();
}
