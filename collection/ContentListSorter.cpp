/*
 * Orders the positions of a content list by the columns of a sort order, leaving the items where
 * they are. The constructor notes the track at each position in a Run, with null for an entry that
 * is no track. For a column shown as text, sort builds one upper-cased byte key per item and
 * compares those; otherwise it passes the Sorter itself to std::stable_sort. Ties between keys
 * also go to operator(), which asks compareEntry for each column, and that asks compareOneEntry
 * for the column and its tie-breakers. Both ways must therefore agree on the order of texts.
 * Values formatted for a comparison are kept in the Run by getValue.
 */
#include "collection/ContentListSorter.h"

#include "collection/ContentEntryTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

// Columns with a cached value; other ids all read "unknown" and share the last slot.
constexpr int kCachedColumns = eContentListColumnDeck + 2;

template <class T> int compareNumbers(T a, T b)
{
    if (a < b)
        return Sorter::eBefore;
    if (b < a)
        return Sorter::eAfter;
    return Sorter::eEqual;
}

// A BPM that is not a number sorts before every other, so the order stays strict and weak.
int compareFloats(float a, float b)
{
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    // Without this a NaN would equal every number: 120 and 130 would both tie with it and yet
    // differ from each other, which std::stable_sort does not allow.
    if (nanA || nanB)
        return nanA == nanB ? Sorter::eEqual : (nanA ? Sorter::eBefore : Sorter::eAfter);
    return compareNumbers(a, b);
}

// A set flag sorts first.
int compareFlags(bool a, bool b)
{
    if (a == b)
        return Sorter::eEqual;
    return a ? Sorter::eBefore : Sorter::eAfter;
}

// Tracks with a last played date come first, earlier dates before later ones. Equal dates are
// settled the same way by the last loaded time. The result can still be equal, as positions are
// not looked at here.
int compareLastPlayed(const ContentEntryTrack& a, const ContentEntryTrack& b)
{
    int result = compareFlags(a.hasLastPlayedDate(), b.hasLastPlayedDate());
    if (result == Sorter::eEqual)
        result = compareNumbers(a.getLastPlayedDatePacked(), b.getLastPlayedDatePacked());
    if (result == Sorter::eEqual)
        result = compareFlags(a.hasLastLoadedTime(), b.hasLastLoadedTime());
    if (result == Sorter::eEqual)
        result = compareNumbers(a.getLastLoadedTime(), b.getLastLoadedTime());
    return result;
}

// Sorts into four groups: played tracks, tracks with a deck state, the other readable ones, then
// the unreadable ones. The first two groups are ordered by compareLastPlayed, the last two by
// position. The played test comes before the deck test, so a track with both states counts as
// played.
int compareStatus(int first, ContentEntryTrack& a, int second, ContentEntryTrack& b)
{
    const bool readableA = a.isReadable(false);
    const bool readableB = b.isReadable(false);
    if (readableA != readableB)
        return readableA ? Sorter::eBefore : Sorter::eAfter;
    if (!readableA)
        return compareNumbers(first, second);
    const int played = ContentEntryTrack::ePlayStatePlayed;
    if (a.hasPlayState(played) != b.hasPlayState(played))
        return a.hasPlayState(played) ? Sorter::eBefore : Sorter::eAfter;
    if (a.hasPlayState(played))
        return compareLastPlayed(a, b);
    const int decks = ContentEntryTrack::ePlayStateDeckA | ContentEntryTrack::ePlayStateDeckB |
                      ContentEntryTrack::ePlayStateDeckC | ContentEntryTrack::ePlayStateDeckD;
    if (a.hasPlayState(decks) != b.hasPlayState(decks))
        return a.hasPlayState(decks) ? Sorter::eBefore : Sorter::eAfter;
    if (a.hasPlayState(decks))
        return compareLastPlayed(a, b);
    return compareNumbers(first, second);
}

// The byte whose unsigned order is that of AlphaNumericalValue::compareText: the byte taken as a
// signed number, upper-cased as the C locale does, moved up by 128.
unsigned char keyByte(char c)
{
    // The cast gives the same result whether plain char is signed or not. Both 'a' and 'A' become
    // 65 + 128 = 193, while the byte 0xC3 is -61 and becomes 67, so bytes above 127 sort before
    // all ASCII.
    int v = static_cast<signed char>(c);
    if (v >= 'a' && v <= 'z')
        v -= 'a' - 'A';
    return static_cast<unsigned char>(v + 128);
}

// The first 16 key bytes, big end first, so that comparing the two words compares the bytes.
struct KeyHead
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

KeyHead headOf(const unsigned char* key, size_t length)
{
    KeyHead head;
    for (size_t i = 0; i < 16; ++i)
    {
        // Byte 0 is shifted by 56 bits and byte 7 by none; byte 8 starts again at 56 in the low
        // word. A short key is filled up with zeros, which look like a real key byte 0 (from the
        // text byte 0x80), so equal heads do not prove equal keys.
        const std::uint64_t byte = i < length ? key[i] : 0;
        if (i < 8)
            head.high |= byte << (8 * (7 - i));
        else
            head.low |= byte << (8 * (15 - i));
    }
    return head;
}

// A track's sort key: its first bytes, where its bytes lie among all keys, and its position.
struct Keyed
{
    KeyHead head;
    // An offset and not a pointer, since the shared key buffer may move in memory while it grows.
    std::uint32_t offset;
    std::uint32_t length;
    int position;
};

// Item i is the entry at list position i. The count and each entry are read under separate locks;
// an index that has since gone out of range gives a null entry, which is then treated as no track.
std::vector<ContentList::IndexInfo> itemsOf(const ContentList& list)
{
    std::vector<ContentList::IndexInfo> items(size_t(list.getEntryCount()));
    for (size_t i = 0; i < items.size(); ++i)
        items[i].entry = list.getEntry(int(i));
    return items;
}

} // namespace

Sorter::Sorter(ContentList& list, const std::vector<ContentList::IndexInfo>& items, const ContentListSortOrder& order)
    : m_run(std::make_shared<Run>())
{
    // The Run is shared because std::stable_sort copies its comparator: all copies then fill and
    // read one cache instead of each starting with an empty one.
    m_run->list = &list;
    m_run->order = order;
    m_run->tracks.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        ContentEntry* entry = items[i].entry.get();
        // The type is checked before the cast. Anything else stays null, and the tests for null
        // elsewhere rely on that to keep such entries away from the track comparisons.
        if (entry != nullptr && entry->getEntryType() == eContentEntryTypeTrack)
            m_run->tracks[i] = static_cast<ContentEntryTrack*>(entry);
    }
    m_run->values.resize(kCachedColumns);
}

Sorter::Sorter(ContentList& list, const ContentListSortOrder& order)
    : Sorter(list, itemsOf(list), order)
{
}

// Position must be that of a track, since getEntryValue dereferences it unchecked; operator()
// makes sure of that before comparing.
const QV::KGL::AlphaNumericalValue& Sorter::getValue(int position, int column) const
{
    const int slot = column >= 0 && column < kCachedColumns ? column : kCachedColumns - 1;
    auto& values = m_run->values[size_t(slot)];
    // A column gets its cells when it is first asked for, and each cell is filled once, so a value
    // is formatted once per track and not once per comparison. The cells are not resized again, so
    // two references from the same column can be held together.
    if (values.empty())
        values.resize(m_run->tracks.size());
    std::optional<QV::KGL::AlphaNumericalValue>& value = values[size_t(position)];
    if (!value)
    {
        value.emplace();
        m_run->list->getEntryValue(
            ContentListItem(position, SmartPtr<ContentEntryTrack>(m_run->tracks[size_t(position)])), column, *value);
    }
    return *value;
}

// Columns whose shown text would mislead are compared by their raw numbers: as text, "1000 kbps"
// would come before "320 kbps". The rest go through the cached values.
int Sorter::compareOneEntry(int first, int second, int column) const
{
    ContentEntryTrack& a = track(first);
    ContentEntryTrack& b = track(second);
    switch (column)
    {
    case eContentListColumnStatus:
        return compareStatus(first, a, second, b);
    case eContentListColumnTime:
        return compareNumbers(a.getPlayTime(), b.getPlayTime());
    case eContentListColumnBPM:
        return compareFloats(a.getBPM(), b.getBPM());
    case eContentListColumnReleaseDate:
    {
        // The flag comes first, so undated tracks follow the dated ones whatever their packed
        // value. A descending sort turns this round, as operator() mirrors the whole result.
        const int result = compareFlags(a.hasReleaseDate(), b.hasReleaseDate());
        if (result != eEqual)
            return result;
        return compareNumbers(a.getReleaseDatePacked(), b.getReleaseDatePacked());
    }
    case eContentListColumnBitrate:
        return compareNumbers(a.getBitRate(), b.getBitRate());
    case eContentListColumnRating:
        return compareNumbers(a.getRanking(), b.getRanking());
    case eContentListColumnLastPlayed:
        return compareLastPlayed(a, b);
    case eContentListColumnImportDate:
        return compareNumbers(a.getImportDatePacked(), b.getImportDatePacked());
    default:
    {
        const QV::KGL::AlphaNumericalValue& valueA = getValue(first, column);
        const QV::KGL::AlphaNumericalValue& valueB = getValue(second, column);
        if (valueA < valueB)
            return eBefore;
        if (valueB < valueA)
            return eAfter;
        return eEqual;
    }
    }
}

// Compares by one column, then by its chain of further columns, and last by position. Two
// different positions are therefore never equal, except under the status column, where played
// tracks or tracks with a deck state can tie. Only such a tie lets operator() go on to the next
// column of the order.
int Sorter::compareEntry(int first, int second, int column) const
{
    int result = compareOneEntry(first, second, column);
    if (result != eEqual)
        return result;

    // Two tracks of one artist are ordered by release date, then release, then track. The chain is
    // run through compareOneEntry, so a release inside it does not start its own chain.
    static constexpr int kArtistChain[] = {eContentListColumnReleaseDate, eContentListColumnRelease,
                                           eContentListColumnTrack};
    static constexpr int kGenreChain[] = {eContentListColumnLabel, eContentListColumnReleaseDate,
                                          eContentListColumnRelease, eContentListColumnTrack};
    static constexpr int kReleaseChain[] = {eContentListColumnTrack};
    static constexpr int kReleaseDateChain[] = {eContentListColumnRelease, eContentListColumnTrack};
    const int* chain = nullptr;
    size_t length = 0;
    switch (column)
    {
    case eContentListColumnStatus:
    case eContentListColumnNumber:
        return result;
    case eContentListColumnArtist:
    case eContentListColumnLabel:
    case eContentListColumnRemixer:
        chain = kArtistChain, length = std::size(kArtistChain);
        break;
    case eContentListColumnGenre:
        chain = kGenreChain, length = std::size(kGenreChain);
        break;
    case eContentListColumnRelease:
        chain = kReleaseChain, length = std::size(kReleaseChain);
        break;
    case eContentListColumnReleaseDate:
        chain = kReleaseDateChain, length = std::size(kReleaseDateChain);
        break;
    default:
        break;
    }
    for (size_t i = 0; i < length && result == eEqual; ++i)
        result = compareOneEntry(first, second, chain[i]);
    // The result is mirrored for a descending sort, tie-breakers included, so tracks equal in
    // everything then come with the higher position first.
    if (result == eEqual)
        result = compareNumbers(first, second);
    return result;
}

void Sorter::sort(std::vector<int>& positions) const
{
    // An empty order gives -1 and so the plain comparison, in which tracks all tie and keep their
    // order while the other entries move behind them.
    const auto column = m_run->order.empty() ? -1 : static_cast<int>(m_run->order.front().first);
    // Columns compared by their numbers, and the "unknown" slot, keep the plain comparison.
    const bool textColumn = column >= 0 && column < kCachedColumns - 1 && column != eContentListColumnStatus &&
                            column != eContentListColumnTime && column != eContentListColumnBPM &&
                            column != eContentListColumnReleaseDate && column != eContentListColumnBitrate &&
                            column != eContentListColumnRating && column != eContentListColumnLastPlayed &&
                            column != eContentListColumnImportDate;
    // The keys of the last sort on this thread lend their memory to the next: fresh memory of
    // some megabytes costs a page fault per page, more than filling it. Taken out while in use,
    // so a sort inside a sort gets its own.
    thread_local std::vector<Keyed> spareKeyed;
    thread_local std::vector<unsigned char> spareKeys;
    struct Borrowed
    {
        std::vector<Keyed> keyed;
        std::vector<unsigned char> keys;
        Borrowed()
        {
            // Swapping leaves the spares empty for a nested sort, and clearing drops the old
            // contents but keeps the capacity.
            keyed.swap(spareKeyed);
            keys.swap(spareKeys);
            keyed.clear();
            keys.clear();
        }
        // Gives the memory back on every way out, including the early return below and an
        // exception.
        ~Borrowed()
        {
            keyed.swap(spareKeyed);
            keys.swap(spareKeys);
        }
    } borrowed;
    std::vector<Keyed>& keyed = borrowed.keyed;
    std::vector<unsigned char>& keys = borrowed.keys;
    bool usable = textColumn;
    if (usable)
    {
        keyed.reserve(positions.size());
        // Read into one cell rather than kept per item: the cells are only read again for ties.
        // A plain text field is read in place, into one buffer.
        QV::KGL::AlphaNumericalValue value;
        ContentEntryTrack::ETextField field{};
        const bool inPlace = textFieldOfColumn(column, field);
        std::string narrow;
        constexpr size_t kAhead = 12;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            // The tracks lie apart in memory: each is asked for some items ahead of its reading.
            if (i + kAhead < positions.size())
            {
                const int ahead = positions[i + kAhead];
                if (ahead >= 0 && size_t(ahead) < m_run->tracks.size() && m_run->tracks[size_t(ahead)] != nullptr)
                {
                    if (inPlace)
                        m_run->tracks[size_t(ahead)]->prefetchText(field);
                    else
                        m_run->tracks[size_t(ahead)]->prefetchForSearch(true, false);
                }
            }
            const int position = positions[i];
            // The offset is taken before the item's bytes are appended. An entry that is no track
            // adds none and keeps length 0.
            Keyed item{{}, static_cast<std::uint32_t>(keys.size()), 0, position};
            if (position >= 0 && size_t(position) < m_run->tracks.size() && m_run->tracks[size_t(position)] != nullptr &&
                inPlace)
            {
                // appendNarrow adds to the end of the buffer, so the previous track's text must go
                // first.
                narrow.clear();
                m_run->tracks[size_t(position)]->readTextInPlace(field, [&narrow](const String& text)
                                                          { appendNarrow(text, narrow); });
                const size_t start = keys.size();
                keys.resize(start + narrow.size());
                std::transform(narrow.begin(), narrow.end(), keys.begin() + std::ptrdiff_t(start), keyByte);
                item.length = static_cast<std::uint32_t>(keys.size() - item.offset);
            }
            else if (position >= 0 && size_t(position) < m_run->tracks.size() &&
                     m_run->tracks[size_t(position)] != nullptr)
            {
                m_run->list->getEntryValue(
                    ContentListItem(position, SmartPtr<ContentEntryTrack>(m_run->tracks[size_t(position)])), column,
                    value);
                // The number and play count columns pass the textColumn test, but getEntryValue
                // stores them as integers. The first value that is not text ends the key building
                // and leaves the work to the plain comparison.
                if (!value.isText())
                {
                    usable = false;
                    break;
                }
                for (char c : value.getString())
                    keys.push_back(keyByte(c));
                item.length = static_cast<std::uint32_t>(keys.size() - item.offset);
            }
            keyed.push_back(item);
        }
        // Offsets have 32 bits, so with more key bytes than that they would have wrapped round and
        // point to the wrong text.
        usable = usable && keys.size() <= std::numeric_limits<std::uint32_t>::max();
    }
    if (!usable)
    {
        // The positions have not been touched so far, so this starts from the caller's order.
        std::stable_sort(positions.begin(), positions.end(), *this);
        return;
    }
    // The key buffer no longer grows from here on, so pointers into it hold. Texts that differ
    // within their first 16 bytes are then ordered by two words, without reading the buffer.
    for (Keyed& item : keyed)
        item.head = headOf(keys.data() + item.offset, item.length);
    const bool descending = m_run->order.front().second == eListSortDescending;
    const int count = static_cast<int>(m_run->tracks.size());
    auto isTrack = [&](int position)
    { return position >= 0 && position < count && m_run->tracks[size_t(position)] != nullptr; };
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const Keyed& a, const Keyed& b)
                     {
                         // Both must be tracks: the empty key of any other entry would otherwise
                         // sort first like an empty text, while operator() puts it last.
                         if (isTrack(a.position) && isTrack(b.position))
                         {
                             int result = 0;
                             if (a.head.high != b.head.high)
                                 result = a.head.high < b.head.high ? -1 : 1;
                             else if (a.head.low != b.head.low)
                                 result = a.head.low < b.head.low ? -1 : 1;
                             else
                             {
                                 const std::uint32_t common = std::min(a.length, b.length);
                                 // Empty texts leave no key bytes at all, and no block to compare.
                                 if (common > 0)
                                     result = std::memcmp(keys.data() + a.offset, keys.data() + b.offset, common);
                                 // When one text is the beginning of the other, the shorter one
                                 // sorts first. The zero filling of the heads already decides this
                                 // for many short texts; here it settles longer ones.
                                 if (result == 0 && a.length != b.length)
                                     result = a.length < b.length ? -1 : 1;
                             }
                             // Only a real difference is mirrored here. A tie is left to
                             // operator(), which applies the direction itself.
                             if (result != 0)
                                 return descending ? result > 0 : result < 0;
                         }
                         // Equal texts, or an entry that is no track: the whole comparison.
                         return (*this)(a.position, b.position);
                     });
    // The keyed items now stand in sorted order, one for each position given, so writing back
    // their positions completes the sort.
    for (size_t i = 0; i < keyed.size(); ++i)
        positions[i] = keyed[i].position;
}

// Tracks come before all other entries, and those stay in order of position. This is decided ahead
// of the direction, so they are last in a descending sort too.
bool Sorter::operator()(const int& first, const int& second) const
{
    const int count = static_cast<int>(m_run->tracks.size());
    const bool a = first >= 0 && first < count && m_run->tracks[size_t(first)] != nullptr;
    const bool b = second >= 0 && second < count && m_run->tracks[size_t(second)] != nullptr;
    if (!a || !b)
    {
        if (a)
            return true;
        if (b)
            return false;
        return first < second;
    }
    for (const auto& [column, direction] : m_run->order)
    {
        const int result = compareEntry(first, second, static_cast<int>(column));
        // Descending tests for eAfter rather than negating the ascending answer, so that equal
        // entries are never before each other in either direction.
        if (result != eEqual)
            return direction == eListSortDescending ? result == eAfter : result == eBefore;
    }
    return false;
}
