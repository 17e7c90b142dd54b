/*
 * Keeps a play record for each row of the list in m_extendedData, where the record at a position
 * belongs to the row at the same position. An edit first runs in the base class and then makes the
 * matching change to the records, so the two sequences stay aligned. fitRecords settles the length
 * after most edits, but it cannot repair a wrong order. Records read from a file pass through the
 * valid functions at the top, while setExtendedData stores what it is given.
 */
#include "collection/ContentListHistory.h"

#include "collection/ContentEntryTrack.h"
#include "collection/ContentListColumns.h"
#include "kgl/src/Value_KGL.h"
#include "qvxml/src/Atom.h"
#include "qvxml/src/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace
{

// A time or duration from a file: seconds, never negative and never NaN.
float validSeconds(float seconds)
{
    // Infinity becomes 0 as well: 12.5 stays 12.5, while -3 and infinity both give 0.
    return std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

int validDate(int packed)
{
    // The date is taken apart and put together again, so the stored value is one that packDate has
    // produced.
    int day = 0;
    int month = 0;
    int year = 0;
    ContentEntryTrack::unpackDate(packed, day, month, year);
    return ContentEntryTrack::packDate(day, month, year);
}

int validDeck(int deck)
{
    // Deck 2 stays 2, while 7 becomes -1, the value for no deck.
    return deck >= 0 && deck <= 3 ? deck : -1;
}

} // namespace

ContentListHistory::ContentListHistory(IAppBase* app, bool set, SmartPtr<ContentCollectionManager>& manager,
                                       SmartPtr<ContentCollection>& collection)
    : ContentList(app, set, manager, collection)
{
    // Rows that exist after the base constructor get default records.
    fitRecords();
}

ContentListHistory::~ContentListHistory() = default;

ContentEntry& ContentListHistory::operator=(const ContentEntry& other)
{
    if (&other == this)
        return *this;
    ContentList::operator=(other);
    ModelLock lock(this, true);
    // Only another history has records to give; the cast yields null for other kinds of list.
    if (const auto* history = dynamic_cast<const ContentListHistory*>(&other))
        m_extendedData = history->m_extendedData;
    fitRecords();
    return *this;
}

void ContentListHistory::fitRecords()
{
    // Works at the end only: with 5 rows and 3 records, the last two rows get default records. An
    // edit in the middle must therefore place or erase its own record before calling this.
    m_extendedData.resize(m_entries.size());
}

bool ContentListHistory::getExtendedData(int index, float& startTime, int& startDate, float& duration,
                                         int& deck) const
{
    ModelLock lock(this, false);
    // Both lengths are tested because they can differ for a moment: clear empties the rows first
    // and the records under a later lock.
    if (index < 0 || index >= static_cast<int>(m_entries.size()) ||
        index >= static_cast<int>(m_extendedData.size()))
        return false;
    const DataExt& record = m_extendedData[index];
    startTime = record.m_startTime;
    startDate = record.m_startDate;
    duration = record.m_duration;
    deck = record.m_deck;
    return true;
}

bool ContentListHistory::setExtendedData(int index, float startTime, int startDate, float duration, int deck)
{
    ModelLock lock(this, true);
    if (index < 0 || index >= static_cast<int>(m_entries.size()) ||
        index >= static_cast<int>(m_extendedData.size()))
        return false;
    // The values are stored unchecked, unlike those read from a file, so getEntryValue has to cope
    // with odd dates, durations and decks.
    m_extendedData[index] = DataExt{startTime, startDate, duration, deck};
    return true;
}

void ContentListHistory::getEntryValue(const ContentListItem& item, int column,
                                       QV::KGL::AlphaNumericalValue& value)
{
    if (column != eContentListColumnStartTime && column != eContentListColumnDuration &&
        column != eContentListColumnDeck)
    {
        ContentList::getEntryValue(item, column, value);
        return;
    }
    // A position without a record shows as the start of the day on deck A.
    DataExt record{0.0f, 0, 0.0f, 0};
    if (item.first >= 0 && item.first < static_cast<int>(m_extendedData.size()))
        record = m_extendedData[item.first];
    char text[96];
    if (column == eContentListColumnStartTime)
    {
        int day = 0;
        int month = 0;
        int year = 0;
        ContentEntryTrack::unpackDate(record.m_startDate, day, month, year);
        char date[48] = "";
        // Date 0 leaves the date text empty, and only the time is shown after the blank.
        if (record.m_startDate != 0)
        {
            // A packed 2024 << 16 | 5 << 8 | 17 shows as 2024/5/17; a month of 13 or a year of 0
            // shows as dashes.
            if (year == 0 || month > 12 || day > 31)
                std::snprintf(date, sizeof date, "---");
            else
                std::snprintf(date, sizeof date, "%d/%d/%d", year, month, day);
        }
        // The fraction is cut off: 45296.7 becomes 45296 and shows as 12:34:56.
        const int seconds = static_cast<int>(record.m_startTime);
        std::snprintf(text, sizeof text, "%s %d:%02d:%02d", date, seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    }
    else if (column == eContentListColumnDuration)
    {
        const int seconds = static_cast<int>(record.m_duration);
        // 225 seconds show as 03:45 and 3725 as 1:02:05. The hour appears only from 3600 on.
        if (seconds < 0)
            std::snprintf(text, sizeof text, "---");
        else if (seconds < 3600)
            std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
        else
            std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    else if (record.m_deck >= 0 && record.m_deck <= 15)
        std::snprintf(text, sizeof text, "Deck %c", 'A' + record.m_deck);
    else
        text[0] = 0;
    // Deck 2 has become "Deck C" here, and a deck outside 0 to 15, such as -1, an empty text.
    value.setString(text);
}

bool ContentListHistory::serializeExtendedEntryData(QV::XML::Node& node, int index,
                                                    SmartPtr<ContentEntry>& entry, bool writing)
{
    // The row and its record must exist before its element is read, since reading fills the record
    // in place.
    if (index < 0 || index >= static_cast<int>(m_extendedData.size()))
        return false;
    DataExt& record = m_extendedData[index];
    QV::XML::Atom atom;
    if (writing)
    {
        atom.setFloat(record.m_startTime);
        node.addAttribute("STARTTIME", atom);
        atom.setInt(record.m_startDate);
        node.addAttribute("STARTDATE", atom);
        atom.setFloat(record.m_duration);
        node.addAttribute("DURATION", atom);
        atom.setInt(record.m_deck);
        node.addAttribute("DECK", atom);
        return true;
    }
    // An attribute that the file lacks leaves the record's present value, which for a new row is
    // the default.
    if (node.getAttribute("STARTTIME", atom))
        record.m_startTime = validSeconds(atom.getFloat());
    if (node.getAttribute("STARTDATE", atom))
        record.m_startDate = validDate(atom.getInt());
    if (node.getAttribute("DURATION", atom))
        record.m_duration = validSeconds(atom.getFloat());
    if (node.getAttribute("DECK", atom))
        record.m_deck = validDeck(atom.getInt());
    return true;
}

void ContentListHistory::adjustExtendedDataOrder(const std::vector<int>& order)
{
    ModelLock lock(this, true);
    // order holds the old position for each new one: records a, b, c with order 2, 0, 1 become c,
    // a, b. They are collected in a second vector because the old one is still being read. A
    // position out of range gives a default record.
    std::vector<DataExt> records;
    records.reserve(order.size());
    for (int old : order)
        records.push_back(old >= 0 && old < static_cast<int>(m_extendedData.size()) ? m_extendedData[old]
                                                                                    : DataExt());
    m_extendedData = std::move(records);
    fitRecords();
}

void ContentListHistory::copyExtendedData(int index, SmartPtr<ContentList>& source, int sourceIndex)
{
    if (!source || source->getContentListType() != eContentListTypeProtocol)
        return;
    const auto* history = dynamic_cast<const ContentListHistory*>(source.get());
    if (!history)
        return;
    // The record travels through a local copy, so the source's lock is released before
    // setExtendedData takes this list's lock.
    DataExt record;
    if (!history->getExtendedData(sourceIndex, record.m_startTime, record.m_startDate, record.m_duration,
                                  record.m_deck))
        return;
    setExtendedData(index, record.m_startTime, record.m_startDate, record.m_duration, record.m_deck);
}

int ContentListHistory::add(SmartPtr<ContentEntry> entry, int index, bool overwrite, bool importNew,
                            bool useRegistered)
{
    ModelLock lock(this, true);
    const size_t before = m_entries.size();
    const int position = ContentList::add(entry, index, overwrite, importNew, useRegistered);
    // The growth in rows decides, not the position alone: an add that yields a position without a
    // new row leaves the records as they are. An insert at 1 moves the old records from 1 onwards
    // up by one, like the rows.
    if (position >= 0 && m_entries.size() > before)
    {
        // Inserting past the end of the vector would be undefined, so the position is limited to
        // its length.
        const size_t at = std::min(static_cast<size_t>(position), m_extendedData.size());
        m_extendedData.insert(m_extendedData.begin() + static_cast<std::ptrdiff_t>(at),
                              m_entries.size() - before, DataExt());
    }
    fitRecords();
    return position;
}

int ContentListHistory::addEntries(const std::vector<SmartPtr<ContentEntry>>& entries, bool importNew,
                                   bool useRegistered, std::vector<int>* positions)
{
    // One at a time, each row with its record.
    ModelLock lock(this, true);
    const size_t before = m_entries.size();
    // Every entry starts as -1, so positions has one element per input entry from the beginning.
    if (positions != nullptr)
        positions->assign(entries.size(), -1);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const int position = add(entries[i], -1, false, importNew, useRegistered);
        if (positions != nullptr)
            (*positions)[i] = position;
    }
    // Counts the rows gained, which can be fewer than the entries given.
    return static_cast<int>(m_entries.size() - before);
}

bool ContentListHistory::remove(int index)
{
    ModelLock lock(this, true);
    const bool removed = ContentList::remove(index);
    if (removed && index < static_cast<int>(m_extendedData.size()))
        m_extendedData.erase(m_extendedData.begin() + index);
    fitRecords();
    return removed;
}

bool ContentListHistory::move(int from, int to)
{
    ModelLock lock(this, true);
    const bool moved = ContentList::move(from, to);
    const int count = static_cast<int>(m_extendedData.size());
    if (moved && from != to && from < count && to < count)
    {
        // The record is copied before the erase shifts its place. The target counts after the
        // erase: moving 0 to 2 turns a, b, c, d into b, c, a, d, as with the rows.
        const DataExt record = m_extendedData[from];
        m_extendedData.erase(m_extendedData.begin() + from);
        m_extendedData.insert(m_extendedData.begin() + to, record);
    }
    return moved;
}

bool ContentListHistory::clear()
{
    // The list calls its sinks outside the lock around clearing; the records follow afterwards.
    const bool cleared = ContentList::clear();
    ModelLock lock(this, true);
    m_extendedData.clear();
    // Rows added between the clearing and this lock get default records.
    fitRecords();
    return cleared;
}

void ContentListHistory::onContentCollectionEntryRemoved(SmartPtr<ContentEntry>& entry)
{
    ModelLock lock(this, true);
    // Copied because the list's own index set can change once the base class takes rows out.
    // Records go from the highest position down: with rows 1 and 4, erasing 1 first would shift
    // the other to 3.
    std::set<int> positions;
    if (const std::set<int>* indices = getIndices(entry))
        positions = *indices;
    const size_t before = m_entries.size();
    ContentList::onContentCollectionEntryRemoved(entry);
    // The list takes out exactly these rows (the highest first) or, while it ignores the
    // collection's removals, none.
    if (before - m_entries.size() == positions.size())
        for (auto it = positions.rbegin(); it != positions.rend(); ++it)
            if (*it < static_cast<int>(m_extendedData.size()))
                m_extendedData.erase(m_extendedData.begin() + *it);
    fitRecords();
}
