#include "Base/GUI/Browser/CollectionSubsets.h"

namespace Base::GUI::Browser
{

bool CaseInsensitiveLess::operator()(const String& a, const String& b) const
{
    const int n = std::min(a.getLength(), b.getLength());
    for (int i = 0; i < n; ++i)
    {
        const wchar_t x = String::toUpperChar(a[i]);
        const wchar_t y = String::toUpperChar(b[i]);
        if (x != y)
            return x < y;
    }
    return a.getLength() < b.getLength();
}

void CollectionSubsets::rebuild(const SmartPtr<ContentList>& collection)
{
    std::array<Map, 4> maps;
    if (collection)
    {
        const int count = collection->getEntryCount();
        for (int i = 0; i < count; ++i)
        {
            SmartPtr<ContentEntry> entry = collection->getEntry(i);
            if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
                continue;
            SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
            const String keys[4] = {track->getArtist(), track->getAlbum(), track->getLabel(), track->getGenre()};
            for (int kind = 0; kind < 4; ++kind)
                if (!keys[kind].isEmpty())
                    maps[size_t(kind)][keys[kind]].push_back(track);
        }
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_maps.swap(maps);
}

} // namespace Base::GUI::Browser
