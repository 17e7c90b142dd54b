#include "collection/ContentList.h"

#include "collection/ContentEntryTrack.h"
#include "collection/ContentListSorter.h"
#include "foundation/Utf8.h"
#include "kgl/src/Value_KGL.h"

#include <cstdio>
#include <map>
#include <set>
#include <numeric>

namespace
{

// "%d/%d/%d" with year, month and day; "---" for a date without a year or out of range.
std::string formatDate(int packed)
{
    int day = 0;
    int month = 0;
    int year = 0;
    ContentEntryTrack::unpackDate(packed, day, month, year);
    if (year == 0 || month < 0 || month > 12 || day < 0 || day > 31)
        return "---";
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d", year, month, day);
    return buffer;
}

std::string formatPlayTime(int seconds)
{
    char buffer[48];
    if (seconds < 0)
        return "---";
    if (seconds > 3599)
        std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", seconds / 60, seconds % 60);
    return buffer;
}

} // namespace

bool textFieldOfColumn(int column, ContentEntryTrack::ETextField& field)
{
    switch (column)
    {
    case eContentListColumnTitle: field = ContentEntryTrack::eTextTitle; return true;
    case eContentListColumnArtist: field = ContentEntryTrack::eTextArtist; return true;
    case eContentListColumnRelease: field = ContentEntryTrack::eTextAlbum; return true;
    case eContentListColumnLabel: field = ContentEntryTrack::eTextLabel; return true;
    case eContentListColumnGenre: field = ContentEntryTrack::eTextGenre; return true;
    case eContentListColumnComment: field = ContentEntryTrack::eTextComment; return true;
    case eContentListColumnLyrics: field = ContentEntryTrack::eTextKeyLyrics; return true;
    case eContentListColumnComment2: field = ContentEntryTrack::eTextRating; return true;
    case eContentListColumnRemixer: field = ContentEntryTrack::eTextRemixer; return true;
    case eContentListColumnProducer: field = ContentEntryTrack::eTextProducer; return true;
    case eContentListColumnMix: field = ContentEntryTrack::eTextMix; return true;
    case eContentListColumnCatalogNo: field = ContentEntryTrack::eTextCatalogNo; return true;
    default: return false;
    }
}

void appendNarrow(const String& text, std::string& out)
{
    const size_t start = out.size();
    out.resize(start + QV::GP::utf8EncodedSize(text.getBuffer(), text.getLength()));
    QV::GP::utf8Encode(text.getBuffer(), text.getLength(), out.data() + start);
    // A zero character ends the narrow copy as a C string.
    const size_t zero = out.find('\0', start);
    if (zero != std::string::npos)
        out.resize(zero);
}

void ContentList::getEntryValue(const ContentListItem& item, int column, QV::KGL::AlphaNumericalValue& value)
{
    ContentEntryTrack& track = *item.second;
    char buffer[96];
    // The narrow copy of a String is its UTF-8 text; a plain text field is read in place.
    if (ContentEntryTrack::ETextField field; textFieldOfColumn(column, field))
    {
        std::string narrow;
        track.readTextInPlace(field, [&narrow](const String& string) { appendNarrow(string, narrow); });
        value.setString(narrow);
        return;
    }
    switch (column)
    {
    case eContentListColumnStatus:
    case eContentListColumnNone:
        value.setString("");
        break;
    case eContentListColumnNumber:
        value.setInt(item.first + 1);
        break;
    case eContentListColumnTime:
        value.setString(formatPlayTime(track.getPlayTime()));
        break;
    case eContentListColumnBPM:
        // A track without tempo data (never analysed, no tempo in its tag) shows the list's mark
        // of an unknown value, as the time and the dates do.
        if (track.getBPM() <= 0.0f && track.getBPMQuality() <= 0.0f)
        {
            value.setString("---");
            break;
        }
        std::snprintf(buffer, sizeof buffer, "%1.3f (%1.0f%%)", track.getBPM(),
                      track.getBPMQuality() * 100.0);
        value.setString(buffer);
        break;
    case eContentListColumnTrack:
        if (track.hasTrackNum() && track.hasTrackNumOf())
            std::snprintf(buffer, sizeof buffer, "%3d of %3d", track.getTrackNum(), track.getTrackNumOf());
        else if (track.hasTrackNum())
            std::snprintf(buffer, sizeof buffer, "%3d", track.getTrackNum());
        else
            buffer[0] = 0;
        value.setString(buffer);
        break;
    case eContentListColumnKey:
        value.setString(track.getKey());
        break;
    case eContentListColumnFile:
    {
        // The path as the DJ's file manager and shell show it; the stored colon path only for a
        // file on a volume that is not mounted now.
        const QV::GP::FileName& file = track.getFileName();
        const std::string path = file.getSystemPath(false);
        value.setString(path.empty() ? file.getFull() : path);
        break;
    }
    case eContentListColumnAnalyzed:
        value.setString(static_cast<const char*>(track.getAnalyzeString()));
        break;
    case eContentListColumnReleaseDate:
        value.setString(formatDate(track.getReleaseDatePacked()));
        break;
    case eContentListColumnBitrate:
        // An unknown rate stays blank rather than reading "0 kbps".
        if (track.hasBitRate())
            std::snprintf(buffer, sizeof buffer, "%d kbps", track.getBitRate() / 1000);
        else
            buffer[0] = '\0';
        value.setString(buffer);
        break;
    case eContentListColumnRating:
    {
        const int ranking = track.getRanking();
        value.setString(ranking < 0 ? std::string("---")
                                    : std::string(static_cast<size_t>(ranking / 51), '*'));
        break;
    }
    case eContentListColumnPlayCount:
        value.setInt(track.getPlayCount());
        break;
    case eContentListColumnLastPlayed:
        value.setString(formatDate(track.getLastPlayedDatePacked()));
        break;
    case eContentListColumnImportDate:
        value.setString(formatDate(track.getImportDatePacked()));
        break;
    default:
        value.setString("unknown");
        break;
    }
}

bool ContentList::holdsLockedItems() const
{
    if (!m_lockedCopy || m_lockedCopy->m_entries.size() != m_entries.size())
        return false;
    std::map<ContentEntry*, int> counts;
    for (const IndexInfo& item : m_entries)
        ++counts[item.entry.get()];
    for (const IndexInfo& item : m_lockedCopy->m_entries)
        if (--counts[item.entry.get()] < 0)
            return false;
    return true;
}

bool ContentList::sort(const ContentListSortOrder& order)
{
    ModelLock lock(this, true);
    // Sorting a changed locked list by "#" brings back the order of its file. Only when the
    // list holds the kept items, though: an added or removed item is never thrown away.
    if (m_lockedCopy && m_dirtyState != eContentListDirtyStateTransient && !order.empty() &&
        order.front().first == eContentListColumnNumber && static_cast<int>(order.front().second) != 2 &&
        holdsLockedItems())
    {
        restoreLockedState();
        return true;
    }
    // Positions move, not items.
    std::vector<int> positions(m_entries.size());
    std::iota(positions.begin(), positions.end(), 0);
    Sorter(*this, m_entries, order).sort(positions);
    applyOrder(positions, order);
    return true;
}

bool ContentList::reorder(const std::vector<int>& order, const ContentListSortOrder& sortOrder)
{
    ModelLock lock(this, true);
    if (order.size() != m_entries.size())
        return false;
    std::vector<bool> seen(order.size(), false);
    for (int position : order)
    {
        if (position < 0 || size_t(position) >= order.size() || seen[size_t(position)])
            return false;
        seen[size_t(position)] = true;
    }
    applyOrder(order, sortOrder);
    return true;
}

void ContentList::applyOrder(const std::vector<int>& order, const ContentListSortOrder& sortOrder)
{
    indexPending();
    forEachListSink([](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListReorderStart(list); });
    const ContentListSortOrder previous = m_sortOrder;
    m_sortOrder = sortOrder;
    adjustExtendedDataOrder(order);

    // The items are rebuilt once in the new order.
    std::vector<IndexInfo> sorted;
    sorted.reserve(m_entries.size());
    std::vector<int> moved(m_entries.size());
    for (int to = 0; to < static_cast<int>(order.size()); ++to)
    {
        sorted.push_back(IndexInfo{std::move(m_entries[order[to]].entry), false});
        moved[order[to]] = to;
    }
    m_entries.swap(sorted);
    // Each entry's positions renumbered in place: the set nodes are reused, so a big list is
    // neither looked up entry by entry nor allocated again.
    std::vector<std::set<int>::node_type> nodes;
    for (auto& [entry, index] : m_indexMap)
    {
        nodes.clear();
        while (!index.positions.empty())
            nodes.push_back(index.positions.extract(index.positions.begin()));
        for (auto& node : nodes)
        {
            node.value() = moved[node.value()];
            index.positions.insert(std::move(node));
        }
    }

    setDirty(eContentListDirtyStateUsage);
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListReorderEnd(list, order, previous); });
    forEachListSink([&sortOrder](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListSort(list, sortOrder); });
}
