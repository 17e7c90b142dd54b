// The entry registry: one object per file, shared by every collection, list and deck.
#pragma once

#include "collection/ContentCollection.h"
#include "collection/ContentEntry.h"
#include "collection/ContentEntrySink.h"
#include "foundation/ReadWriteLock.h"
#include "foundation/RefCount.h"
#include "foundation/SmartPtr.h"
#include "foundation/Value.h"

#include <map>
#include <set>
#include <vector>

class IAppBase;
class Scheduler;

// Maps every primary key to the one entry that stands for it, keeps the collections it serves,
// records every change of an entry that a collection holds (on whatever thread makes it) and
// replays the records on the main thread in propagateCallbacks, and merges two entries when a
// change of location gives one of them the key of the other.
//
// Lock order of the collection model. A thread that holds one of these locks takes only locks
// further down the list, never one above it:
//   1. the content list manager's lock (its cache and queue): released before it calls into
//      lists, collections or this manager;
//   2. m_registryLock: the registry, the collection set, the entry set of every collection and
//      the items of every list built on them (re-entrant for its writer);
//   3. a collection's hash-set lock (lockHashSets takes the registry lock first for this reason);
//   4. m_pendingChangesLock;
//   5. a track's text lock (ContentEntryTrack), held only to copy a text or the location in or
//      out, never while anything else is called.
// The sink sets of entries, collections and lists are never held while a sink runs. A thread
// that holds the registry lock for reading releases it before it asks to write.
class ContentCollectionManager : public RefCount, public ContentEntrySink
{
public:
    // One change waiting for delivery.
    struct EntryChangedCallbackInfo
    {
        SmartPtr<ContentEntry> entry;
        EContentListDirtyState level = eContentListDirtyStateTransient;
        EContentEntryProperties property = eContentEntryPropertyAll;
        Value oldValue;
    };
    // One record per entry, level and property: a property that changes several times before a
    // delivery is delivered once, with the value it had before the first of those changes, so
    // that whoever adds up old and new values (the lists' running totals) stays exact.
    struct LessChange
    {
        bool operator()(const EntryChangedCallbackInfo& a, const EntryChangedCallbackInfo& b) const;
    };
    using Registry = std::map<ContentEntryPrimaryKey, SmartPtr<ContentEntry>>;

    explicit ContentCollectionManager(IAppBase* app);
    ~ContentCollectionManager() override;
    ContentCollectionManager(const ContentCollectionManager&) = delete;
    ContentCollectionManager& operator=(const ContentCollectionManager&) = delete;

    // A new collection bound to this manager; with registerIt the manager serves it.
    SmartPtr<ContentCollection> createContentCollection(bool registerIt);
    bool removeContentCollection(SmartPtr<ContentCollection> collection);

    // Null for a key nobody registered and for an entry without a key.
    SmartPtr<ContentEntry> resolveContentEntry(const ContentEntryPrimaryKey& key);
    // The entry that stands for the entry's key from now on: the one registered before (which
    // takes over the given entry's data with copyIntoExisting), or the given entry. An imported
    // new track gets today's import date, a tag reading job and the tag-to-read flag. An entry
    // without a key is not registered (no two keyless entries stand for each other).
    SmartPtr<ContentEntry> addContentEntry(SmartPtr<ContentEntry> entry, bool copyIntoExisting,
                                           bool imported);
    // Removes the key's entry from every collection and from the registry.
    bool removeContentEntry(SmartPtr<ContentEntry> entry);
    // Forgets the key's entry when no collection holds it any more.
    void removeContentEntryIfUnused(SmartPtr<ContentEntry> entry);
    // The caller holds m_registryLock for writing; answers the next position.
    Registry::iterator removeContentEntryIfUnused(Registry::iterator& position);
    void removeUnusedContentEntries();
    // Forgets every registered entry no collection holds, as removeUnusedContentEntries does,
    // where released (the entries a collection just let go of) are the only unused ones the
    // registry can hold: then only their keys are looked at. Others come from a registration (an
    // entry counts no collection until one takes it in) and from a merge (the old key's record);
    // the next such sweep walks the whole registry after either.
    void removeUnusedContentEntries(const std::vector<SmartPtr<ContentEntry>>& released);
    // removeContentEntryIfUnused for each entry, under one hold of the lock.
    void removeContentEntriesIfUnused(const std::vector<SmartPtr<ContentEntry>>& entries);
    // Every collection that holds oldEntry holds newEntry instead, oldEntry forwards to it, and
    // the changes still pending for oldEntry are delivered as changes of newEntry.
    void replaceContentEntry(SmartPtr<ContentEntry>& oldEntry, SmartPtr<ContentEntry>& newEntry);

    // Main thread only: delivers every pending change to the collections that hold the entry,
    // including changes recorded while it runs.
    void propagateCallbacks();

    // ContentEntrySink, on the thread that changed the entry.
    void onEntryChanged(SmartPtr<ContentEntry> entry, EContentListDirtyState level,
                        EContentEntryProperties property, const Value& value) override;
    void onEntryPrimaryKeyChanged(const ContentEntryPrimaryKey& oldKey,
                                  SmartPtr<ContentEntry> entry) override;

    // The model lock: collections guard their entry sets and lists their items with it.
    ReadWriteLock& getRegistryLock() { return m_registryLock; }

private:
    std::vector<SmartPtr<ContentCollection>> snapshotCollections();
    // Moves the record's entry to released when no collection holds it; the next position.
    Registry::iterator eraseIfUnused(Registry::iterator& position,
                                     std::vector<SmartPtr<ContentEntry>>& released);

    IAppBase* m_app;
    Scheduler* m_scheduler;
    std::set<SmartPtr<ContentCollection>> m_collections;
    Registry m_registry;
    ReadWriteLock m_registryLock;
    // Under m_registryLock: the registry may hold unused entries no collection let go of.
    bool m_bWalkDue = false;
    std::set<EntryChangedCallbackInfo, LessChange> m_pendingChanges;
    ReadWriteLock m_pendingChangesLock;
};
