// The collection's four subsets: for each artist, release, label and genre the collection tracks
// that carry it, keyed case-insensitively (two spellings that differ only in case are one key).
// Built on the user-interface thread from the collection list; the tree reads it under its lock.
#pragma once

#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "foundation/String.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace Base::GUI::Browser
{

struct CaseInsensitiveLess
{
    bool operator()(const String& a, const String& b) const;
};

class CollectionSubsets
{
public:
    enum EKind
    {
        eArtists = 0,
        eReleases = 1,
        eLabels = 2,
        eGenres = 3,
    };
    using Map = std::map<String, std::vector<SmartPtr<ContentEntryTrack>>, CaseInsensitiveLess>;

    // Reads every track of the list again, unless the list is the one read last and its
    // collection's change count has not moved since: a selection or a repaint with an unchanged
    // collection keeps the subsets as they are.
    void rebuild(const SmartPtr<ContentList>& collection);
    const Map& get(EKind kind) const { return m_maps[kind]; }
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }

    // The subset kind of a head or entry category (4 to 11).
    static EKind kindOfCategory(int category) { return EKind((category - 4) / 2); }

private:
    std::array<Map, 4> m_maps;
    std::recursive_mutex m_lock;
    // What the maps were read from: the list, its collection and the collection's change count.
    SmartPtr<ContentList> m_source;
    const ContentCollection* m_sourceCollection = nullptr;
    std::uint64_t m_sourceChangeCount = 0;
};

} // namespace Base::GUI::Browser
