// The reference-counted base of everything the browser shows and the lists hold, and the one
// process-wide change notification of all entries.
#pragma once

#include "collection/ContentEntryTypes.h"
#include "foundation/RefCount.h"
#include "foundation/SmartPtr.h"
#include "foundation/Value.h"
#include "gp/src/CriticalSection.h"

#include <atomic>
#include <set>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class IAppBase;
class ContentEntrySink;
class ContentList;
class SearchExpression;

namespace QV::XML
{
class Node;
} // namespace QV::XML

// Entries live on the heap and are held by SmartPtr: a notification hands the entry to the sinks
// inside a SmartPtr, so an entry nobody holds yet must not notify.
// Any thread may change an entry and so notify; the entry's own fields are not locked.
class ContentEntry : public RefCount
{
public:
    explicit ContentEntry(IAppBase* app);
    ~ContentEntry() override;
    ContentEntry(const ContentEntry&) = delete;

    // A new track for 1, a new empty folder for 2, null otherwise (lists are made elsewhere).
    static SmartPtr<ContentEntry> create(IAppBase* app, EContentEntryTypes type);

    // Makes this entry forward every operation to target (null: to itself again). A target whose
    // chain leads back to this entry is refused with a log line and false, so chains never loop.
    // Does not forward itself.
    virtual bool setThis(ContentEntry* target);
    // The entry at the end of the forwarding chain (this entry when it does not forward).
    ContentEntry* getThis() const;
    bool isForwarding() const { return getThis() != this; }
    // Asks the processor for the word getThis reads, ahead of a walk over many entries.
    void prefetchThis() const { __builtin_prefetch(&m_this); }
    // Asks the processor, ahead of a list fill, for what taking the entry in writes (its
    // reference and collection counts) and what its type is read from.
    void prefetchForFill() const
    {
        __builtin_prefetch(this, 1);
        __builtin_prefetch(&m_this);
        __builtin_prefetch(&m_nCollections, 1);
    }

    const ContentEntryPrimaryKey& getPrimaryKey() const;
    bool hasPrimaryKey() const;
    // Tells onEntryPrimaryKeyChanged when an existing key changes; a first key tells nobody.
    virtual void setPrimaryKey(const ContentEntryPrimaryKey& key);

    virtual EContentEntryTypes getEntryType() const = 0;
    virtual bool matchRegularExpression(const SearchExpression& expression) const = 0;
    virtual bool serialize(QV::XML::Node& node, bool writing, int version) = 0;
    virtual bool analyze(bool force, const std::atomic<bool>* abort) = 0;
    virtual bool isAnalyzed() = 0;
    virtual bool verify() = 0;
    virtual bool isVerified() = 0;
    virtual bool isReadable(bool check) = 0;

    // Same kind and same primary key, each taken at the end of its chain.
    bool isEqual(const SmartPtr<ContentEntry>& other) const;
    // The base copies the key and the loading mark, and only between entries of one kind.
    virtual ContentEntry& operator=(const ContentEntry& other);

    // Tells every sink onEntryChanged with the entry at the end of the chain, unless it is loading.
    void notifyChanged(EContentListDirtyState level, EContentEntryProperties property, const Value& value);

    // The loading mark: set only while the entry reads itself from a list file; its setters then
    // store values without telling anybody.
    bool isSerializing() const { return m_bSerializing; }
    void setSerializing(bool serializing) { m_bSerializing = serializing; }

    // The number of collections that hold this object (not forwarded): raised and lowered only by
    // the collections, under the model lock.
    int getCollectionCount() const { return m_nCollections.load(std::memory_order_relaxed); }
    void incCollectionCount() { m_nCollections.fetch_add(1, std::memory_order_relaxed); }
    void decCollectionCount() { m_nCollections.fetch_sub(1, std::memory_order_relaxed); }

    IAppBase* getApp() const { return m_app; }

    // The notifier of all entries. initSinkCS runs before the first sink registers (early in
    // the application's start-up), deInitSinkCS after the last pass has ended (at the end of the
    // shutdown); it drops every sink still registered, and registrations and removals made while
    // the notifier is down do nothing.
    static void initSinkCS();
    static void deInitSinkCS();
    // Registration and removal made while a pass runs (from a sink or another thread) take
    // effect when no pass runs any more. removeCallbackSink waits while another thread is
    // inside one of the sink's operations, so a sink may unregister in its destructor; it must
    // not be called while holding a lock that the sink's operations take.
    static void addCallbackSink(ContentEntrySink* sink);
    static void removeCallbackSink(ContentEntrySink* sink);

    // The other notifications of the one sink set, sent by tracks and lists.
    static void notifyProgress(const SmartPtr<ContentEntry>& entry, EContentEntryTask task, float percent);
    static void notifyEntryAddedToContentList(SmartPtr<ContentEntry>& entry, SmartPtr<ContentList>& list);
    static void notifyEntryRemovedFromContentList(SmartPtr<ContentEntry>& entry, SmartPtr<ContentList>& list);

protected:
    // Calls call(sink) for every registered sink in ascending address order, the lock left
    // around each call.
    template <class F> static void forEachSink(F&& call)
    {
        using Call = std::remove_reference_t<F>;
        runSinkPass([](ContentEntrySink* sink, void* context) { (*static_cast<Call*>(context))(sink); },
                    const_cast<void*>(static_cast<const void*>(&call)));
    }

    ContentEntryPrimaryKey m_primaryKey;
    IAppBase* m_app = nullptr;
    bool m_bSerializing = false;

private:
    static void runSinkPass(void (*call)(ContentEntrySink*, void*), void* context);
    static void applyPendingSinks();

    // Forwarding target; this entry when it does not forward. m_thisHold keeps a target alive
    // for as long as this shell forwards to it.
    std::atomic<ContentEntry*> m_this;
    SmartPtr<ContentEntry> m_thisHold;
    std::atomic<int> m_nCollections{0};

    static QV::GP::CriticalSection m_csContentEntrySink;
    static std::set<ContentEntrySink*> m_setContentEntrySink;
    static std::set<ContentEntrySink*> m_setAddContentEntrySink;
    static std::set<ContentEntrySink*> m_setRemoveContentEntrySink;
    // The number of passes running, on any thread: pending registrations wait until it is 0, so
    // a pass never walks a set that changes under it.
    static int m_nCallingContentEntrySink;
    // Which sink each running pass is calling right now, and on which thread.
    static std::vector<std::pair<ContentEntrySink*, std::thread::id>> m_sinksInCall;
};
