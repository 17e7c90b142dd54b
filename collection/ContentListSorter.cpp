#include "collection/ContentListSorter.h"

#include "collection/ContentEntryTrack.h"

#include <cmath>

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

int comparePositions(const ContentListItem& first, const ContentListItem& second)
{
    return compareNumbers(first.first, second.first);
}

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

int compareStatus(const ContentListItem& first, const ContentListItem& second)
{
    ContentEntryTrack& a = *first.second;
    ContentEntryTrack& b = *second.second;
    const bool readableA = a.isReadable(false);
    const bool readableB = b.isReadable(false);
    if (readableA != readableB)
        return readableA ? Sorter::eBefore : Sorter::eAfter;
    if (!readableA)
        return comparePositions(first, second);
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
    return comparePositions(first, second);
}

} // namespace

Sorter::Sorter(ContentList& list, const ContentListSortOrder& order) : m_run(std::make_shared<Run>())
{
    m_run->list = &list;
    m_run->order = order;
    const int count = list.getEntryCount();
    m_run->tracks.resize(count);
    for (int i = 0; i < count; ++i)
    {
        SmartPtr<ContentEntry> entry = list.getEntry(i);
        if (entry && entry->getEntryType() == eContentEntryTypeTrack)
            m_run->tracks[i] = SmartPtr<ContentEntryTrack>(static_cast<ContentEntryTrack*>(entry.get()));
    }
    m_run->values.resize(kCachedColumns);
}

const QV::KGL::AlphaNumericalValue& Sorter::getValue(const ContentListItem& item, int column,
                                                     QV::KGL::AlphaNumericalValue& scratch) const
{
    const int position = item.first;
    const bool known = position >= 0 && position < static_cast<int>(m_run->tracks.size()) &&
                       m_run->tracks[position] == item.second;
    if (!known)
    {
        m_run->list->getEntryValue(item, column, scratch);
        return scratch;
    }
    const int slot = column >= 0 && column < kCachedColumns ? column : kCachedColumns - 1;
    auto& values = m_run->values[slot];
    if (values.empty())
        values.resize(m_run->tracks.size());
    std::optional<QV::KGL::AlphaNumericalValue>& value = values[position];
    if (!value)
    {
        value.emplace();
        m_run->list->getEntryValue(item, column, *value);
    }
    return *value;
}

int Sorter::compareOneEntry(const ContentListItem& first, const ContentListItem& second, int column) const
{
    const ContentEntryTrack& a = *first.second;
    const ContentEntryTrack& b = *second.second;
    switch (column)
    {
    case eContentListColumnStatus:
        return compareStatus(first, second);
    case eContentListColumnTime:
        return compareNumbers(a.getPlayTime(), b.getPlayTime());
    case eContentListColumnBPM:
        return compareFloats(a.getBPM(), b.getBPM());
    case eContentListColumnReleaseDate:
    {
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
        QV::KGL::AlphaNumericalValue scratchA;
        QV::KGL::AlphaNumericalValue scratchB;
        const QV::KGL::AlphaNumericalValue& valueA = getValue(first, column, scratchA);
        const QV::KGL::AlphaNumericalValue& valueB = getValue(second, column, scratchB);
        if (valueA < valueB)
            return eBefore;
        if (valueB < valueA)
            return eAfter;
        return eEqual;
    }
    }
}

int Sorter::compareEntry(const ContentListItem& first, const ContentListItem& second, int column) const
{
    int result = compareOneEntry(first, second, column);
    if (result != eEqual)
        return result;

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
    if (result == eEqual)
        result = comparePositions(first, second);
    return result;
}

bool Sorter::operator()(const int& first, const int& second) const
{
    const int count = static_cast<int>(m_run->tracks.size());
    const SmartPtr<ContentEntryTrack> none;
    const SmartPtr<ContentEntryTrack>& a = first >= 0 && first < count ? m_run->tracks[first] : none;
    const SmartPtr<ContentEntryTrack>& b = second >= 0 && second < count ? m_run->tracks[second] : none;
    if (!a || !b)
    {
        if (a)
            return true;
        if (b)
            return false;
        return first < second;
    }
    const ContentListItem itemA(first, a);
    const ContentListItem itemB(second, b);
    for (const auto& [column, direction] : m_run->order)
    {
        const int result = compareEntry(itemA, itemB, static_cast<int>(column));
        if (result != eEqual)
            return direction == eListSortDescending ? result == eAfter : result == eBefore;
    }
    return false;
}
