// A set of distinct entries with case-insensitive artist, album, label and genre lookups.
#pragma once

#include "collection/ContentCollectionSink.h"
#include "collection/ContentEntry.h"
#include "collection/Scheduler.h"
#include "collection/SinkSet.h"
#include "foundation/ReadWriteLock.h"
#include "foundation/RefCount.h"
#include "foundation/SmartPtr.h"
#include "foundation/String.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class ContentCollectionManager;
class ContentEntryTrack;
class ContentList;
class IAppBase;
class Scheduler;
class SearchTextIndex;

// Holds the object the collection manager has registered for each key, so every collection that
// contains a file holds the same object. The entry set is guarded by the manager's registry lock;
// the four lookup maps by the collection's own hash-set lock, always taken after the registry
// lock (see ContentCollectionManager.h for the lock order of the model).
//
// add, remove and replaceContentEntry run on any thread; onEntryChanged, the maps and
// getHashList on the main thread.
class ContentCollection : public RefCount
{
public:
    enum HashType
    {
        eHashArtists = 0,
        eHashAlbums = 1,
        eHashLabels = 2,
        eHashGenres = 3,
    };

    // Character by character after towupper, compared as signed 32-bit values; a prefix first.
    // Two texts that differ only in letter case are the same key.
    static bool lessStringLowercase(const String& a, const String& b);
    struct LessStringLowercase
    {
        bool operator()(const String& a, const String& b) const { return lessStringLowercase(a, b); }
    };
    using HashMap = std::map<String, std::vector<SmartPtr<ContentEntryTrack>>, LessStringLowercase>;

    ContentCollection(IAppBase* app, ContentCollectionManager* manager);
    ~ContentCollection() override;
    ContentCollection(const ContentCollection&) = delete;
    ContentCollection& operator=(const ContentCollection&) = delete;

    void setContentCollectionManager(ContentCollectionManager* manager);
    SmartPtr<ContentCollectionManager> getContentCollectionManager() const;

    // Adds the registered entry of the entry's key (registering the entry when the key is new;
    // with overwrite the registered entry takes over the given entry's data). False only for null.
    bool add(SmartPtr<ContentEntry> entry, bool overwrite, bool importNew);
    // As add; answers the entry the collection holds for the key (null for null).
    SmartPtr<ContentEntry> addEntry(SmartPtr<ContentEntry> entry, bool overwrite, bool importNew);
    // addEntry for each entry in turn (nulls skipped), with the collection's own set changed under
    // one hold of the lock: held[i] gets what addEntry would answer, isNew[i] whether the
    // collection took it in just now. The sinks hear of each entry taken in, in order.
    void addEntries(const std::vector<SmartPtr<ContentEntry>>& entries, bool importNew,
                    std::vector<SmartPtr<ContentEntry>>& held, std::vector<bool>& isNew);
    // byKey: removes the registered entry of the key; otherwise this very object.
    bool remove(SmartPtr<ContentEntry> entry, bool byKey);
    // The collection holds newEntry in oldEntry's place and oldEntry forwards to newEntry.
    void replaceContentEntry(SmartPtr<ContentEntry>& oldEntry, SmartPtr<ContentEntry>& newEntry);
    // Tells no sink. The manager then forgets every registered entry no collection holds.
    bool clear();

    // For a list refilled as a whole (ContentList::refill). takeEntries empties the collection as
    // clear does, but hands its entries over as they are, still counted as held. putEntries
    // then makes it hold wanted (sorted by address and distinct, each the registered object of
    // its key) beside anything added meanwhile: an entry handed over and wanted again goes
    // back without its reference or its count being touched; the others handed over are
    // let go of (their counts lowered, and those no collection holds any more forgotten by the
    // manager), their nodes moved to released for the caller to drop
    // after its lock; the entries new to it are taken in as addEntries takes them in, the sinks
    // told of each in the order of wanted.
    using EntrySet = std::set<SmartPtr<ContentEntry>>;
    void takeEntries(EntrySet& taken);
    void putEntries(EntrySet& taken, const std::vector<ContentEntry*>& wanted,
                    std::vector<EntrySet::node_type>& released);
    // held[i] tells whether the collection holds sorted[i] (ascending addresses), found in one
    // walk beside the order the searches keep of the entries.
    void findEntries(const std::vector<ContentEntry*>& sorted, std::vector<char>& held);
    bool isEmpty() const;
    // The registered entry of the key when this collection holds it.
    SmartPtr<ContentEntry> contains(const ContentEntryPrimaryKey& key);
    // Identity, not key.
    bool findEntry(const SmartPtr<ContentEntry>& entry) const;
    // A copy of the entries in the collection's order.
    std::vector<SmartPtr<ContentEntry>> getEntries() const;
    // Adds the entries that match to found (an empty expression: found becomes every entry) and
    // returns how many matched. Holds the model lock shared for the whole walk.
    int search(const SearchExpression& expression, std::set<SmartPtr<ContentEntry>>& found);
    // The entries that match, in the collection's order (an empty expression: every entry); the
    // pointers stay valid while the caller holds the model lock.
    void findMatches(const SearchExpression& expression, std::vector<ContentEntry*>& matches);
    // A change replayed by the manager on the main thread.
    void onEntryChanged(SmartPtr<ContentEntry> entry, EContentListDirtyState level,
                        EContentEntryProperties property, const Value& oldValue);

    // Rises with every entry added or removed, every clear and every saved change of an entry:
    // what was read from the collection holds while it stays the same.
    std::uint64_t getChangeCount() const { return m_changeCount.load(std::memory_order_acquire); }

    void addCallbackSink(ContentCollectionSink* sink) { m_sinks.add(sink); }
    void removeCallbackSink(ContentCollectionSink* sink) { m_sinks.remove(sink); }

    // Rebuilt first when stale. A caller that walks a map brackets the call and the walk with
    // lockHashSets and unlockHashSets.
    HashMap& getArtists() { return getHashMap(eHashArtists); }
    HashMap& getAlbums() { return getHashMap(eHashAlbums); }
    HashMap& getLabels() { return getHashMap(eHashLabels); }
    HashMap& getGenres() { return getHashMap(eHashGenres); }
    // Take the registry lock and then the hash-set lock, both for writing, so that a map getter
    // that rebuilds inside keeps the model's lock order.
    void lockHashSets();
    void unlockHashSets();
    void generateHashSets();
    // Appends the tracks filed under the value (ignoring case) to the list; false when the value
    // is no key. Uses the maps as they stand: call a map getter first for fresh ones.
    bool getHashList(HashType type, const String& value, SmartPtr<ContentList>& list);

    void setQueueEntriesForAnalyze(bool on);
    void setQueueEntriesForDetermineTime(bool on);
    bool isQueueingEntriesForAnalyze() const { return m_bQueueEntriesForAnalyze; }
    bool isQueueingEntriesForDetermineTime() const { return m_bQueueEntriesForDetermineTime; }

    // Written directly by a list while it fills a copy and by the browser for its own lists.
    bool m_bQueueNewEntries = true;

private:
    ReadWriteLock& registryLock() const;
    HashMap& getHashMap(HashType type);
    void addHash(HashMap& map, const String& value, ContentEntryTrack* track);
    void queueJob(const SmartPtr<ContentEntry>& entry, EJobType kind);
    // The jobs an entry new to the collection gets, under the registry lock.
    void queueNewEntry(const SmartPtr<ContentEntry>& entry);
    // After the set was emptied, under the registry lock for writing: the search order, the text
    // copy and the hash maps go with the entries.
    void forgetEntries();
    // The entries as a search walks them; called with the registry lock held for reading.
    struct SearchEntry
    {
        ContentEntry* m_entry;
        // The same object when it is a track, else null.
        ContentEntryTrack* m_track;
    };
    const std::vector<SearchEntry>& getSearchOrder();
    // The folded texts of the order's tracks in one block, made again when the order or any
    // copied text changed; called with the registry lock held for reading.
    std::shared_ptr<const SearchTextIndex> getSearchIndex(const std::vector<SearchEntry>& order);

    SinkSet<ContentCollectionSink> m_sinks;
    IAppBase* m_app;
    // Detached (null) when the manager is destroyed before the collection.
    std::atomic<ContentCollectionManager*> m_contentCollectionManager;
    Scheduler* m_scheduler;
    std::set<SmartPtr<ContentEntry>> m_entries;
    // m_entries in the set's order as plain pointers, so that a search walks an array instead of
    // the set's nodes. Marked stale under the registry lock for writing whenever the set
    // changes; rebuilt by the next search, whose registry lock for reading keeps it stable
    // while any search walks it. Searches running side by side rebuild it one at a time.
    std::vector<SearchEntry> m_searchOrder;
    std::atomic<bool> m_searchOrderStale{true};
    // Under m_searchOrderLock; a search keeps its own reference while another replaces it.
    std::shared_ptr<SearchTextIndex> m_searchIndex;
    std::mutex m_searchOrderLock;
    ReadWriteLock m_lockHashSets;
    std::atomic<bool> m_bHashSetsDirty{true};
    std::atomic<std::uint64_t> m_changeCount{0};
    HashMap m_maps[4];
    bool m_bQueueEntriesForDetermineTime = false;
    bool m_bQueueEntriesForAnalyze = false;
    // Stands in for the registry lock while no manager is attached.
    mutable ReadWriteLock m_ownLock;
};
