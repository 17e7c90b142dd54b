// The collection's four subsets: for each artist, release, label and genre the collection tracks
// that carry it, keyed case-insensitively (two spellings that differ only in case are one key).
// Built on the user-interface thread from the collection list; the tree reads it under its lock.
#pragma once

#include "collection/ContentCollection.h"
#include "collection/ContentCollectionSink.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "foundation/String.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Base::GUI::Browser
{

struct CaseInsensitiveLess
{
    bool operator()(const String& a, const String& b) const;
};

class CollectionSubsets : private ContentCollectionSink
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

    CollectionSubsets() = default;
    CollectionSubsets(const CollectionSubsets&) = delete;
    CollectionSubsets& operator=(const CollectionSubsets&) = delete;
    ~CollectionSubsets() override;

    // Reads every track of the list again, unless the list is the one read last and its
    // collection's change count has not moved since: a selection or a repaint with an unchanged
    // collection keeps the subsets as they are. When the count moved by the edits of entries
    // alone (which the subsets hear from the collection) and the list still holds the items
    // read last, only the edited tracks are read again and moved between keys: the subsets
    // come out as a full reading would give them.
    void rebuild(const SmartPtr<ContentList>& collection);
    const Map& get(EKind kind) const { return m_maps[kind]; }
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }

    // The subset kind of a head or entry category (4 to 11).
    static EKind kindOfCategory(int category) { return EKind((category - 4) / 2); }

private:
    // Where a key's tracks are: its map entry and its folded text.
    struct Group
    {
        Map::iterator at;
        std::wstring folded;
        bool live = false;
    };
    struct Kind
    {
        std::vector<Group> groups;
        std::unordered_map<std::wstring, int> byFolded;
    };

    void readAll(const SmartPtr<ContentList>& collection);
    // False when the edited entries cannot be placed from what was read last.
    bool readEdits(const SmartPtr<ContentList>& collection, const std::vector<SmartPtr<ContentEntry>>& edited);
    void moveTrack(size_t kind, int position, ContentEntryTrack* track, const String& text);
    void subscribe(const SmartPtr<ContentCollection>& collection);

    void onContentCollectionEntryAdded(SmartPtr<ContentEntry>&) override {}
    void onContentCollectionEntryRemoved(SmartPtr<ContentEntry>&) override {}
    void onContentCollectionEntryReplace(SmartPtr<ContentEntry>&, SmartPtr<ContentEntry>&) override {}
    void onContentCollectionEntryChanged(SmartPtr<ContentEntry>& entry, EContentListDirtyState level,
                                         EContentEntryProperties property, const Value& oldValue) override;

    std::array<Map, 4> m_maps;
    std::recursive_mutex m_lock;
    // What the maps were read from: the list, its collection and the collection's change count.
    SmartPtr<ContentList> m_source;
    const ContentCollection* m_sourceCollection = nullptr;
    std::uint64_t m_sourceChangeCount = 0;
    // The list's items as read, and for each item its group of every kind (-1: none).
    std::vector<const ContentEntry*> m_items;
    std::vector<std::array<int, 4>> m_itemGroups;
    std::array<Kind, 4> m_kinds;
    // The collection heard from, and the entries it reported edited since the last reading
    // (each one raised its change count by one).
    SmartPtr<ContentCollection> m_heard;
    std::mutex m_editsLock;
    std::vector<SmartPtr<ContentEntry>> m_edited;
};

} // namespace Base::GUI::Browser
