#include "collection/ContentList.h"

#include "collection/ContentEntryTrack.h"
#include "collection/ContentListSorter.h"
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

void ContentList::getEntryValue(const ContentListItem& item, int column, QV::KGL::AlphaNumericalValue& value)
{
    ContentEntryTrack& track = *item.second;
    char buffer[96];
    // The narrow copy of a String is its UTF-8 text.
    const auto text = [&value](const String& string) { value.setString(static_cast<const char*>(string)); };
    switch (column)
    {
    case eContentListColumnStatus:
    case eContentListColumnNone:
        value.setString("");
        break;
    case eContentListColumnNumber:
        value.setInt(item.first + 1);
        break;
    case eContentListColumnTitle:
        text(track.getTitle());
        break;
    case eContentListColumnArtist:
        text(track.getArtist());
        break;
    case eContentListColumnTime:
        value.setString(formatPlayTime(track.getPlayTime()));
        break;
    case eContentListColumnBPM:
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
    case eContentListColumnRelease:
        text(track.getAlbum());
        break;
    case eContentListColumnLabel:
        text(track.getLabel());
        break;
    case eContentListColumnGenre:
        text(track.getGenre());
        break;
    case eContentListColumnKey:
        value.setString(track.getKey());
        break;
    case eContentListColumnComment:
        text(track.getComment());
        break;
    case eContentListColumnLyrics:
        text(track.getKeyLyrics());
        break;
    case eContentListColumnComment2:
        text(track.getRating());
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
        text(track.getAnalyzeString());
        break;
    case eContentListColumnRemixer:
        text(track.getRemixer());
        break;
    case eContentListColumnProducer:
        text(track.getProducer());
        break;
    case eContentListColumnMix:
        text(track.getMix());
        break;
    case eContentListColumnCatalogNo:
        text(track.getCatalogNo());
        break;
    case eContentListColumnReleaseDate:
        value.setString(formatDate(track.getReleaseDatePacked()));
        break;
    case eContentListColumnBitrate:
        std::snprintf(buffer, sizeof buffer, "%d kbps", track.getBitRate() / 1000);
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
    forEachListSink([](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListChunkOpStart(list); });
    m_sortOrder = order;

    // Positions move, not items; the items are rebuilt once in the new order.
    std::vector<int> positions(m_entries.size());
    std::iota(positions.begin(), positions.end(), 0);
    Sorter(*this, m_entries, order).sort(positions);
    adjustExtendedDataOrder(positions);

    std::vector<IndexInfo> sorted;
    sorted.reserve(m_entries.size());
    std::vector<int> moved(m_entries.size());
    for (int to = 0; to < static_cast<int>(positions.size()); ++to)
    {
        sorted.push_back(IndexInfo{std::move(m_entries[positions[to]].entry), false});
        moved[positions[to]] = to;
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
    forEachListSink([](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListChunkOpEnd(list); });
    forEachListSink([&order](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListSort(list, order); });
    return true;
}
