#include "Base/GUI/Browser/CollectionSubsets.h"

#include <algorithm>

namespace Base::GUI::Browser
{

namespace
{

// String::toUpperChar, with ASCII, which most keys are, mapped without the call.
wchar_t upperChar(wchar_t c)
{
    if (c >= 0 && c < 0x80)
        return (c >= L'a' && c <= L'z') ? c - (L'a' - L'A') : c;
    return String::toUpperChar(c);
}

void fold(const String& key, std::wstring& folded)
{
    folded.resize(size_t(key.getLength()));
    for (int c = 0; c < key.getLength(); ++c)
        folded[size_t(c)] = upperChar(key[c]);
}

constexpr ContentEntryTrack::ETextField kFields[4] = {ContentEntryTrack::eTextArtist, ContentEntryTrack::eTextAlbum,
                                                      ContentEntryTrack::eTextLabel, ContentEntryTrack::eTextGenre};

// Edits heard beyond this many are not kept: so many tracks are cheaper read all again.
constexpr size_t kMaxEdits = 1000;

} // namespace

bool CaseInsensitiveLess::operator()(const String& a, const String& b) const
{
    const int n = std::min(a.getLength(), b.getLength());
    for (int i = 0; i < n; ++i)
    {
        const wchar_t x = upperChar(a[i]);
        const wchar_t y = upperChar(b[i]);
        if (x != y)
            return x < y;
    }
    return a.getLength() < b.getLength();
}

CollectionSubsets::~CollectionSubsets()
{
    if (m_heard)
        m_heard->removeCallbackSink(this);
}

void CollectionSubsets::rebuild(const SmartPtr<ContentList>& collection)
{
    // The count is taken before the reading: a change made meanwhile is read at the next call.
    SmartPtr<ContentCollection> source = collection ? collection->getContentCollection() : SmartPtr<ContentCollection>();
    const std::uint64_t changeCount = source ? source->getChangeCount() : 0;
    const bool sameSource = collection && collection == m_source && source.get() == m_sourceCollection;
    if (sameSource && changeCount == m_sourceChangeCount)
        return;
    std::vector<SmartPtr<ContentEntry>> edited;
    {
        std::lock_guard guard(m_editsLock);
        edited.swap(m_edited);
    }
    // Each edit heard raised the count by one: when they account for the whole rise, nothing
    // else (an entry added or removed, a clear) happened.
    if (sameSource && m_heard == source && changeCount - m_sourceChangeCount == edited.size() &&
        readEdits(collection, edited))
    {
        m_sourceChangeCount = changeCount;
        return;
    }
    subscribe(source);
    readAll(collection);
    m_source = collection;
    m_sourceCollection = source.get();
    m_sourceChangeCount = changeCount;
}

void CollectionSubsets::readAll(const SmartPtr<ContentList>& collection)
{
    // The tracks are gathered by their folded key in a hash map first, so that the ordered map's
    // case-insensitive comparisons run once per key and not once per track. A key keeps the
    // spelling it was first met with, and its tracks their order in the collection.
    struct Gathered
    {
        String key;
        std::vector<SmartPtr<ContentEntryTrack>> tracks;
    };
    std::array<std::vector<Gathered>, 4> gathered;
    std::array<Kind, 4> kinds;
    std::vector<const ContentEntry*> items;
    std::vector<std::array<int, 4>> itemGroups;
    std::wstring folded;
    if (collection)
    {
        const int count = collection->getEntryCount();
        items.assign(size_t(count), nullptr);
        itemGroups.assign(size_t(count), {-1, -1, -1, -1});
        for (int i = 0; i < count; ++i)
        {
            SmartPtr<ContentEntry> entry = collection->getEntry(i);
            items[size_t(i)] = entry.get();
            if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
                continue;
            SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
            for (size_t kind = 0; kind < 4; ++kind)
            {
                // Read in place: only the first spelling of a key is copied.
                track->readTextInPlace(kFields[kind],
                                       [&](const String& key)
                                       {
                                           if (key.isEmpty())
                                               return;
                                           fold(key, folded);
                                           const auto [at, added] = kinds[kind].byFolded.try_emplace(
                                               folded, int(gathered[kind].size()));
                                           if (added)
                                               gathered[kind].push_back(Gathered{key, {}});
                                           gathered[kind][size_t(at->second)].tracks.push_back(track);
                                           itemGroups[size_t(i)][kind] = at->second;
                                       });
            }
        }
    }
    std::array<Map, 4> maps;
    for (size_t kind = 0; kind < 4; ++kind)
    {
        kinds[kind].groups.resize(gathered[kind].size());
        for (const auto& [key, id] : kinds[kind].byFolded)
            kinds[kind].groups[size_t(id)].folded = key;
        for (size_t id = 0; id < gathered[kind].size(); ++id)
        {
            Group& group = kinds[kind].groups[id];
            group.at = maps[kind].emplace(std::move(gathered[kind][id].key), std::move(gathered[kind][id].tracks)).first;
            group.live = true;
        }
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_maps.swap(maps);
    m_kinds.swap(kinds);
    m_items.swap(items);
    m_itemGroups.swap(itemGroups);
}

bool CollectionSubsets::readEdits(const SmartPtr<ContentList>& collection,
                                  const std::vector<SmartPtr<ContentEntry>>& edited)
{
    // The edited entries are found at the positions read last: the list must hold the same
    // items in the same order, each once.
    if (collection->getContentListType() != eContentListTypeSet || collection->getEntryPointers() != m_items)
        return false;
    std::vector<std::pair<int, ContentEntryTrack*>> tracks;
    for (const SmartPtr<ContentEntry>& entry : edited)
    {
        if (!entry)
            continue;
        const int position = collection->getFirstIndex(entry);
        if (position < 0 || m_items[size_t(position)] != entry.get())
            return false;
        if (entry->getEntryType() == eContentEntryTypeTrack)
            tracks.emplace_back(position, static_cast<ContentEntryTrack*>(entry.get()));
    }
    std::sort(tracks.begin(), tracks.end());
    tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (const auto& [position, track] : tracks)
        for (size_t kind = 0; kind < 4; ++kind)
        {
            String text;
            track->readTextInPlace(kFields[kind], [&text](const String& value) { text = value; });
            moveTrack(kind, position, track, text);
        }
    return true;
}

void CollectionSubsets::moveTrack(size_t kind, int position, ContentEntryTrack* track, const String& text)
{
    Kind& groups = m_kinds[kind];
    Map& map = m_maps[kind];
    // A key is spelled as its first track spells it; a spelling of another key is never taken.
    const auto respell = [&](int id, const String& spelling)
    {
        Group& group = groups.groups[size_t(id)];
        std::wstring folded;
        fold(spelling, folded);
        if (folded != group.folded || group.at->first == spelling)
            return;
        auto node = map.extract(group.at);
        node.key() = spelling;
        group.at = map.insert(std::move(node)).position;
    };
    std::wstring folded;
    fold(text, folded);
    int now = -1;
    if (!text.isEmpty())
        if (const auto found = groups.byFolded.find(folded); found != groups.byFolded.end())
            now = found->second;
    const int before = m_itemGroups[size_t(position)][kind];
    // Unchanged: the same key, or no key before and none now. A text whose key is not there
    // yet finds no group, as a track without a key has none: it makes its key below.
    if (before == now && (now >= 0 || text.isEmpty()))
    {
        if (now >= 0 && groups.groups[size_t(now)].at->second.front().get() == track)
            respell(now, text);
        return;
    }
    if (before >= 0)
    {
        Group& group = groups.groups[size_t(before)];
        auto& members = group.at->second;
        const auto at = std::find_if(members.begin(), members.end(),
                                     [track](const SmartPtr<ContentEntryTrack>& member) { return member.get() == track; });
        const bool wasFirst = at == members.begin();
        if (at != members.end())
            members.erase(at);
        if (members.empty())
        {
            map.erase(group.at);
            groups.byFolded.erase(group.folded);
            group = Group{};
        }
        else if (wasFirst)
        {
            String spelling;
            members.front()->readTextInPlace(kFields[kind], [&spelling](const String& value) { spelling = value; });
            respell(before, spelling);
        }
    }
    if (now >= 0)
    {
        // The tracks of a key stand in the list's order.
        auto& members = groups.groups[size_t(now)].at->second;
        const auto where = std::lower_bound(members.begin(), members.end(), position,
                                            [this](const SmartPtr<ContentEntryTrack>& member, int at)
                                            { return m_source->getFirstIndex(SmartPtr<ContentEntry>(member.get())) < at; });
        const bool first = where == members.begin();
        members.insert(where, SmartPtr<ContentEntryTrack>(track));
        if (first)
            respell(now, text);
    }
    else if (!text.isEmpty())
    {
        now = int(groups.groups.size());
        const auto at = map.emplace(text, std::vector<SmartPtr<ContentEntryTrack>>{SmartPtr<ContentEntryTrack>(track)}).first;
        groups.groups.push_back(Group{at, folded, true});
        groups.byFolded.emplace(folded, now);
    }
    m_itemGroups[size_t(position)][kind] = now;
}

void CollectionSubsets::subscribe(const SmartPtr<ContentCollection>& collection)
{
    if (m_heard == collection)
        return;
    if (m_heard)
        m_heard->removeCallbackSink(this);
    m_heard = collection;
    if (m_heard)
        m_heard->addCallbackSink(this);
}

void CollectionSubsets::onContentCollectionEntryChanged(SmartPtr<ContentEntry>& entry, EContentListDirtyState level,
                                                        EContentEntryProperties, const Value&)
{
    // A transient change leaves the collection's change count as it is.
    if (level == eContentListDirtyStateTransient)
        return;
    std::lock_guard guard(m_editsLock);
    if (m_edited.size() < kMaxEdits)
        m_edited.push_back(entry);
}

} // namespace Base::GUI::Browser
