#include "Base/GUI/Browser/CollectionSubsets.h"

#include <string>
#include <unordered_map>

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

void CollectionSubsets::rebuild(const SmartPtr<ContentList>& collection)
{
    // The count is taken before the reading: a change made meanwhile is read at the next call.
    const ContentCollection* source = collection ? collection->getContentCollection().get() : nullptr;
    const std::uint64_t changeCount = source != nullptr ? source->getChangeCount() : 0;
    if (collection && collection == m_source && source == m_sourceCollection && changeCount == m_sourceChangeCount)
        return;
    // The tracks are gathered by their folded key in a hash map first, so that the ordered map's
    // case-insensitive comparisons run once per key and not once per track. A key keeps the
    // spelling it was first met with, and its tracks their order in the collection.
    struct Group
    {
        String key;
        std::vector<SmartPtr<ContentEntryTrack>> tracks;
    };
    std::array<std::vector<Group>, 4> groups;
    std::array<std::unordered_map<std::wstring, size_t>, 4> index;
    std::wstring folded;
    static constexpr ContentEntryTrack::ETextField kFields[4] = {
        ContentEntryTrack::eTextArtist, ContentEntryTrack::eTextAlbum, ContentEntryTrack::eTextLabel,
        ContentEntryTrack::eTextGenre};
    if (collection)
    {
        const int count = collection->getEntryCount();
        for (int i = 0; i < count; ++i)
        {
            SmartPtr<ContentEntry> entry = collection->getEntry(i);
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
                                           folded.resize(size_t(key.getLength()));
                                           for (int c = 0; c < key.getLength(); ++c)
                                               folded[size_t(c)] = upperChar(key[c]);
                                           const auto [at, added] =
                                               index[kind].try_emplace(folded, groups[kind].size());
                                           if (added)
                                               groups[kind].push_back(Group{key, {}});
                                           groups[kind][at->second].tracks.push_back(track);
                                       });
            }
        }
    }
    std::array<Map, 4> maps;
    for (size_t kind = 0; kind < 4; ++kind)
        for (Group& group : groups[kind])
            maps[kind].emplace(std::move(group.key), std::move(group.tracks));
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_maps.swap(maps);
    m_source = collection;
    m_sourceCollection = source;
    m_sourceChangeCount = changeCount;
}

} // namespace Base::GUI::Browser
