// The ordered list of entries behind every playlist, the collection list and the temporary lists
// of the browser. A list is itself an entry, so lists nest.
#pragma once

#include "collection/ContentCollectionSink.h"
#include "collection/ContentEntry.h"
#include "collection/ContentListColumns.h"
#include "collection/ContentListSink.h"
#include "gp/src/CriticalSection.h"
#include "gp/src/FileName.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

class ContentCollection;
class ContentCollectionManager;
class ContentEntryTrack;
class ContentListManager;
class ReadWriteLock;

namespace QV::KGL
{
class AlphaNumericalValue;
} // namespace QV::KGL
namespace QV::XML
{
class ElementStream;
} // namespace QV::XML

// One item as the track list and the sorter see it: its position and its track.
using ContentListItem = std::pair<int, SmartPtr<ContentEntryTrack>>;

// The kinds of list.
enum EContentListTypes : std::int32_t
{
    eContentListTypeSet = 0,      // an entry stands in it at most once
    eContentListTypeList = 1,     // an entry may stand at several positions
    eContentListTypeProtocol = 2, // the history
    eContentListTypeSmart = 3,
};

// Locking. Every list built with one collection manager shares that manager's model lock: reads
// take it shared, edits exclusive, and the exclusive holder may take it again on its thread.
// Lock order, outermost first: the list manager's lock, the model lock (the manager's registry
// lock), a collection's lookup-map lock, the manager's pending-changes lock. The list's own sink
// lock is taken last and never held while a sink runs.
//
// The list's sinks are called inside add, remove, move, setSelection and addContentList while
// the model lock is held exclusively; clear calls them outside it.
class ContentList : public ContentEntry, public ContentCollectionSink
{
public:
    // One item: the entry and its selection mark.
    struct IndexInfo
    {
        SmartPtr<ContentEntry> entry;
        bool selected = false;
    };

    // Types 0, 1 and 2 (the history); null for any other kind (smart lists are made elsewhere).
    static SmartPtr<ContentList> create(IAppBase* app, EContentListTypes type,
                                        SmartPtr<ContentCollectionManager>& manager,
                                        SmartPtr<ContentCollection>& collection);
    // Without a collection the list gets a registered collection of its own from the manager (a
    // private manager when none is given). Over a given collection the list is a set holding
    // each of the collection's entries once.
    ContentList(IAppBase* app, bool set, SmartPtr<ContentCollectionManager>& manager,
                SmartPtr<ContentCollection>& collection);
    ~ContentList() override;

    EContentEntryTypes getEntryType() const override { return eContentEntryTypeList; }
    virtual EContentListTypes getContentListType() const
    {
        return m_bSet ? eContentListTypeSet : eContentListTypeList;
    }
    bool matchRegularExpression(const SearchExpression&) const override { return false; }
    bool serialize(QV::XML::Node& node, bool writing, int version) override;
    // Writes the list as the element node at depth, an entry at a time: the same text that
    // serialize(node, true, version) gives inside a whole document, without holding it whole.
    bool serializeStream(QV::XML::ElementStream& out, QV::XML::Node& node, int depth, int version);
    bool verify() override { return true; }
    bool isVerified() override { return true; }
    // Takes over the other list's items, collection and file name; other must be a list.
    ContentEntry& operator=(const ContentEntry& other) override;

    void setContentListManager(ContentListManager* manager) { m_pContentListManager = manager; }
    ContentListManager* getContentListManager() const { return m_pContentListManager; }
    SmartPtr<ContentCollection>& getContentCollection() { return m_collection; }
    SmartPtr<ContentCollectionManager>& getContentCollectionManager() { return m_collectionManager; }

    // Changes made while the list calls its sinks take effect when no call-out runs any more.
    void addCallbackSink(ContentListSink* sink);
    void removeCallbackSink(ContentListSink* sink);

    // Edits. add returns the position of the added (in a set: already present) entry, -1 for a
    // null entry or one the collection refuses; an index outside the list appends.
    virtual int add(SmartPtr<ContentEntry> entry, int index, bool overwrite, bool importNew,
                    bool useRegistered);
    // Appends the entries in their order, each as add (entry, -1, false, importNew, useRegistered)
    // would, under one lock and with room made once: the list's sinks hear of the whole fill as
    // one chunk with one onListEntriesAdded, the entries' sinks of each entry as it goes in. The
    // index takes the new items when it is next needed. positions, when given, gets each entry's
    // add result. Returns the number of items added.
    virtual int addEntries(const std::vector<SmartPtr<ContentEntry>>& entries, bool importNew, bool useRegistered,
                           std::vector<int>* positions = nullptr);
    virtual int addContentList(SmartPtr<ContentList> source, int index, bool overwrite, bool selectedOnly,
                               bool importNew);
    // Makes the list hold the entries at the given positions of source, in that order, as clear()
    // followed by addEntries(those entries, false, false) would, with the same notices (the
    // entries' sinks hear of them in one pass). An entry held before and again keeps its
    // reference and its place in the collection, so a refill with mostly the same entries
    // touches few of them: the search results, refilled at every key typed. Positions outside
    // source are skipped. Returns the number of items added.
    int refill(const ContentList& source, const std::vector<int>& positions);
    // The last occurrence of an entry also leaves the collection when removeFromCollection is set.
    bool remove(int index, bool removeFromCollection);
    virtual bool remove(int index) { return remove(index, true); }
    virtual bool removeSelected();
    virtual bool move(int from, int to);
    virtual bool moveSelectedEntries(int target);
    virtual bool clear();
    // Adds a track for every file of the group in the folder (and its sub-folders when recursive)
    // at position, in the order of the walk; a negative position appends. The sinks get one
    // chunk operation around it and onProgress for every item walked, whose abort flag stops the
    // walk. Returns the number of entries added.
    virtual int addDirectory(const QV::GP::FileName& folder, int position, bool recursive,
                             QV::GP::FileTypeGroupHandle group);
    virtual SmartPtr<ContentList> copy(bool selectedOnly) const;

    // Extended data of the items: only the history keeps any.
    virtual bool serializeExtendedEntryData(QV::XML::Node& node, int index, SmartPtr<ContentEntry>& entry,
                                            bool writing)
    {
        return true;
    }
    virtual void adjustExtendedDataOrder(const std::vector<int>& order) {}
    virtual void copyExtendedData(int index, SmartPtr<ContentList>& source, int sourceIndex) {}

    // Selection; the entries know nothing of it.
    virtual void setSelection(int index, bool selected);
    virtual bool getSelection(int index) const;
    virtual void selectAll();
    virtual void clearSelection();
    virtual int getTopSelection() const;
    virtual int getNextSelection(int index) const;

    // Walking; -1 when there is nothing.
    virtual SmartPtr<ContentEntry> getEntry(int index) const;
    virtual int getNext(int index, EContentEntryTypes type) const;
    virtual int getPrev(int index, EContentEntryTypes type) const;
    virtual int getFirst(EContentEntryTypes type) const { return getNext(-1, type); }
    int getFirstTrack() const { return getFirst(eContentEntryTypeTrack); }
    int getNextTrack(int index) const { return getNext(index, eContentEntryTypeTrack); }
    int getEntryCount() const;
    // The items' entries in order as plain pointers, read without touching the entries: they
    // stay valid while the list keeps them.
    std::vector<const ContentEntry*> getEntryPointers() const;

    // Positions of an entry. The set belongs to the list: use it only under the exclusive lock.
    std::set<int>* getIndices(const SmartPtr<ContentEntry>& entry) const;
    int getFirstIndex(const SmartPtr<ContentEntry>& entry) const;
    // The positions of the entries that match, every occurrence of each, ascending; returns
    // their number.
    int search(const SearchExpression& expression, std::vector<int>& positions) const;
    // The entries at the positions in their order, under one lock; null for a position outside.
    std::vector<SmartPtr<ContentEntry>> getEntries(const std::vector<int>& positions) const;
    // Inside an edit: replaces from by to in the entry's positions.
    void moveIndex(const SmartPtr<ContentEntry>& entry, int from, int to);

    // Only rises, and not while the list loads; the list file code lowers it. Any thread.
    void setDirty(EContentListDirtyState level);
    EContentListDirtyState getDirtyState() const { return m_dirtyState; }
    void resetDirtyState() { m_dirtyState = eContentListDirtyStateTransient; }
    // Counts every change that raised or kept the list's level above transient: a writer on
    // another thread tells by it whether the list changed while it wrote.
    std::uint64_t getChangeCount() const { return m_changeCount; }
    bool isLoading() const { return m_bLoading; }
    void setLoading(bool loading) { m_bLoading = loading; }

    int getCurrentIndex() const { return m_currentIndex; }
    // Where the track list was scrolled to when it last left this list; the list never reads it.
    int getViewPosition(int which) const { return m_viewPosition[which & 1]; }
    void setViewPosition(int first, int second) { m_viewPosition[0] = first, m_viewPosition[1] = second; }
    unsigned getFlags() const { return m_flags; }
    void setFlags(unsigned flags) { m_flags = flags; }
    bool isStorageEnabled() const { return m_bStorageEnabled; }
    void setStorageEnabled(bool enabled) { m_bStorageEnabled = enabled; }
    int getFileVersion() const { return m_fileVersion; }
    void setFileVersion(int version) { m_fileVersion = version; }
    const ContentListSortOrder& getSortOrder() const { return m_sortOrder; }

    // The cell of one item and column, as the track list shows it: an integer or a narrow text;
    // an id without a column gives "unknown". The caller holds the model lock. The columns of
    // plain text fields (textFieldOfColumn) are read by the sorter directly: an override keeps them.
    virtual void getEntryValue(const ContentListItem& item, int column, QV::KGL::AlphaNumericalValue& value);
    // A stable sort by the keys of order, primary key first; always true.
    virtual bool sort(const ContentListSortOrder& order);
    // Puts the items in the given order, order[to] being an item's present position, and takes
    // sortOrder as the list's sort order, with the notices of a sort; what undo and redo of a
    // sort do. False, the list unchanged, when order is not a permutation of the positions.
    bool reorder(const std::vector<int>& order, const ContentListSortOrder& sortOrder);

    // The XHTML page with a table of the tracks and the given columns, replacing the file as a
    // whole; false when it cannot be written.
    bool writeHTML(QV::GP::FileName& file, std::vector<EContentListColumns>& columns);
    // The simplified track list ("stf") beside file; false when it cannot be written.
    virtual bool exportSimplifiedTracklist(const QV::GP::FileName& file);

    // Running totals over the items, one contribution per occurrence.
    int getTrackCount() const { return m_trackCount; }
    int getTotalPlayTime() const { return m_totalPlayTime; }
    long long getTotalSizeKB() const { return m_totalSizeKB; }
    int getUnknownTimeCount() const { return m_unknownTimeCount; }
    // Tracks whose file size is not known yet (not verified): the total size leaves them out.
    int getUnknownSizeCount() const { return m_unknownSizeCount; }

    // File name and key: the key is the lower-cased path, so names differing in case are one list.
    bool setFileName(const QV::GP::FileName& file);
    const QV::GP::FileName& getFileName() const { return m_fileName; }
    void setPrimaryKey(const ContentEntryPrimaryKey& key) override;

    // A locked list's file is read-only and the list keeps a copy of its contents.
    bool setLocked(bool lock, bool storeFirst);
    bool isLocked() const { return static_cast<bool>(m_lockedCopy); }
    void restoreLockedState();
    static bool isFileLocked(const QV::GP::FileName& file);

    // Runs over the distinct entries, on the calling thread.
    bool analyze(bool force, const std::atomic<bool>* abort) override { return analyze(false, force, abort); }
    virtual bool analyze(bool selectedOnly, bool force, const std::atomic<bool>* abort);
    bool isAnalyzed() override;
    bool checkTrackEntries();
    bool isReadable(bool relocate) override;
    // Every distinct track's readFileTag or writeFileTag; true when every one answered done.
    virtual bool readFileTag(bool selectedOnly, bool extendedOnly);
    virtual bool writeFileTag(bool selectedOnly, bool extendedOnly);
    // Finds moved files again, relative to the list file's folder among other places. Holds the
    // model lock for writing throughout; removal notices are ignored meanwhile.
    void checkAndRelocateTrackEntries(const QV::GP::FileName& listFile);

    // The entry ids of a mix file's list.
    void setLegacyIDs(bool on) { m_bLegacyIDs = on; }
    void setLegacyID(int id, int index) { m_legacyIDMap[id] = index; }
    int getIndexByID(int id) const;
    // Every entry id with its index; empty unless the ids are kept.
    std::map<int, int> getLegacyIDs() const;
    void removeEntryFromLegacyIDList(SmartPtr<ContentEntry> entry);

    // The collection's reports.
    void onContentCollectionEntryAdded(SmartPtr<ContentEntry>& entry) override;
    void onContentCollectionEntryRemoved(SmartPtr<ContentEntry>& entry) override;
    void onContentCollectionEntryReplace(SmartPtr<ContentEntry>& oldEntry,
                                         SmartPtr<ContentEntry>& replacement) override;
    void onContentCollectionEntryChanged(SmartPtr<ContentEntry>& entry, EContentListDirtyState level,
                                         EContentEntryProperties property, const Value& oldValue) override;

protected:
    // The model lock for a scope; without a manager there is nothing to lock.
    class ModelLock
    {
    public:
        ModelLock(const ContentList* list, bool write);
        ~ModelLock();
        ModelLock(const ModelLock&) = delete;
        ModelLock& operator=(const ModelLock&) = delete;

    private:
        ReadWriteLock* m_pLock;
        int m_what;
    };

    // Calls call(sink) for every registered sink, the sink lock left around each call.
    template <class F> void forEachListSink(F&& call)
    {
        using Call = std::remove_reference_t<F>;
        runListSinkPass([](ContentListSink* sink, const SmartPtr<ContentList>& list, void* context)
                        { (*static_cast<Call*>(context))(sink, list); },
                        const_cast<void*>(static_cast<const void*>(&call)));
    }

    std::vector<IndexInfo> m_entries;

private:
    // The file holds the list as it was when changesBefore was read: the level falls to transient
    // unless it changed since.
    void markWritten(std::uint64_t changesBefore);
    // The writing halves of serialize, under the model lock: the music folders and the entry count
    // on the list's element (returning the count), and one entry's ENTRY element.
    int writeHead(QV::XML::Node& node);
    bool writeEntry(QV::XML::Node& element, int index, int count, const SmartPtr<ContentList>& self, int version);
    // Where an entry stands, and what the totals counted for it: each occurrence contributes the
    // same play time and size, brought up to the track's present values whenever the entry is
    // touched, so the totals stay exact however the changes were coalesced before delivery.
    struct EntryIndex
    {
        std::set<int> positions;
        bool isTrack = false;
        int countedPlayTime = -1;
        int countedSizeKB = -1;
    };
    using IndexMap = std::map<SmartPtr<ContentEntry>, EntryIndex>;

    // add without its notices, under the caller's write lock: the position add returns; item is
    // set only when a new item went in (and the sinks must hear of it).
    int placeEntry(const SmartPtr<ContentEntry>& entry, int index, bool overwrite, bool importNew, bool useRegistered,
                   SmartPtr<ContentEntry>& item);
    void insertItem(const SmartPtr<ContentEntry>& item, int index, int& position);
    // Each entry once, taken under the shared lock; with selectedOnly those with a selected item.
    std::vector<SmartPtr<ContentEntry>> getDistinctEntries(bool selectedOnly) const;
    // What the totals counted for one item appended by a fill that the index does not hold yet.
    struct PendingItem
    {
        bool isTrack = false;
        int countedPlayTime = -1;
        int countedSizeKB = -1;
    };
    // Appends the item at the end, its totals counted (as counted says, or from the entry) and
    // its indexing left to indexPending.
    void appendItem(SmartPtr<ContentEntry> item, int& position, const PendingItem* counted = nullptr);
    // What the totals count of an entry now.
    static PendingItem countItem(ContentEntry* entry);
    using EntrySet = std::set<SmartPtr<ContentEntry>>;
    // An item's entry with its position, in order of address; what m_itemsByAddress holds.
    using PlacedItem = std::pair<ContentEntry*, std::uint32_t>;
    // What a refill found in the list: its items, put aside until the new ones are in.
    struct OldItems
    {
        std::vector<IndexInfo> items;
        // What the totals counted for each, when the index held none of them.
        std::vector<PendingItem> counted;
        std::vector<PlacedItem> byAddress;
    };
    // refill's second half, under the locks of this list (writing) and of source (reading).
    int refillItems(const ContentList& source, const std::vector<int>& positions, OldItems& old,
                    EntrySet& oldEntries, std::vector<EntrySet::node_type>& released);
    // Puts the items appended since the last call into the index. Called first by everything
    // that reads or changes the index, also under the shared model lock: a fill of a long list
    // (the search results, refilled at every key typed) then costs a push per item, and a list
    // nobody asks for positions never builds its index.
    void indexPending();
    void indexPending() const { const_cast<ContentList*>(this)->indexPending(); }
    void recount(EntryIndex& index, const SmartPtr<ContentEntry>& entry);
    void addContribution(const EntryIndex& index, int occurrences);
    void addContribution(bool isTrack, int playTime, int sizeKB, int occurrences);
    void clearItems();
    // The items moved into order (a permutation of the positions) with their sort order and
    // the sinks told, under the caller's write lock.
    void applyOrder(const std::vector<int>& order, const ContentListSortOrder& sortOrder);
    void runListSinkPass(void (*call)(ContentListSink*, const SmartPtr<ContentList>&, void*), void* context);
    void applyPendingSinks();
    // True when the items are the kept ones of a locked list, in any order.
    bool holdsLockedItems() const;

    QV::GP::CriticalSection m_csContentListSink;
    std::set<ContentListSink*> m_setContentListSink;
    std::set<ContentListSink*> m_setAddContentListSink;
    std::set<ContentListSink*> m_setRemoveContentListSink;
    // Running call-outs, on any thread: pending registrations wait until there is none.
    int m_nCallingContentListSink = 0;

    ContentListManager* m_pContentListManager = nullptr;
    bool m_bSet = false;
    SmartPtr<ContentCollectionManager> m_collectionManager;
    SmartPtr<ContentCollection> m_collection;
    // The collection this list is registered with as a sink.
    SmartPtr<ContentCollection> m_sinkCollection;
    IndexMap m_indexMap;
    // The last m_pending.size() items of m_entries, which the index does not hold yet; the flag
    // is set while there are any, the mutex orders readers that index them under the shared lock.
    std::vector<PendingItem> m_pending;
    // The items by address as the last refill left them, so that the next need not sort them
    // again; it checks them against the items first, since any edit may have changed them.
    std::vector<PlacedItem> m_itemsByAddress;
    // The working arrays of refills, kept from one to the next (under the write lock): fresh
    // memory for a hundred thousand items costs more than the refill's own work.
    struct RefillScratch
    {
        std::vector<ContentEntry*> given;
        std::vector<ContentEntry*> held;
        std::vector<ContentEntry*> wanted;
        std::vector<PlacedItem> byAddress;
        std::vector<PlacedItem> heldByAddress;
        std::vector<char> inSource;
        std::vector<char> skipped;
        std::vector<SmartPtr<ContentEntry>> items;
        std::vector<SmartPtr<ContentEntry>> dropped;
        std::vector<PendingItem> counted;
        std::vector<std::uint32_t> positionOf;
    };
    std::unique_ptr<RefillScratch> m_refillScratch;
    std::atomic<bool> m_bIndexPending{false};
    std::mutex m_pendingLock;
    QV::GP::FileName m_fileName;
    int m_fileVersion = -1;
    bool m_bStorageEnabled = true;
    std::atomic<EContentListDirtyState> m_dirtyState{eContentListDirtyStateTransient};
    std::atomic<std::uint64_t> m_changeCount{0};
    bool m_bLoading = false;
    int m_currentIndex = -1;
    int m_viewPosition[2] = {0, 0};
    unsigned m_flags = 0;
    ContentListSortOrder m_sortOrder;
    SmartPtr<ContentList> m_lockedCopy;
    int m_entryCount = 0;
    int m_trackCount = 0;
    int m_totalPlayTime = 0;
    long long m_totalSizeKB = 0;
    int m_unknownTimeCount = 0;
    int m_unknownSizeCount = 0;
    bool m_bLegacyIDs = false;
    std::map<int, int> m_legacyIDMap;
    bool m_bIgnoreCollectionRemovals = false;
};
