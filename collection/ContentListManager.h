// The one object through which the application opens, saves, renames and deletes list files: a
// cache keyed by the list file's name, loads and stores at once or through a queue that the
// background thread works off, and progress reports to registered sinks.
#pragma once

#include "collection/ContentEntrySink.h"
#include "collection/ContentList.h"
#include "collection/ContentListManagerSink.h"
#include "foundation/RefCount.h"
#include "foundation/SmartPtr.h"
#include "gp/src/FileName.h"

#include <condition_variable>
#include <list>
#include <map>
#include <vector>
#include <mutex>
#include <set>
#include <thread>

class IAppBase;
class ContentCollectionManager;
class ReadWriteLock;

namespace QV::XML
{
class Node;
} // namespace QV::XML

// The flags of a list load; other bits are ignored.
enum EContentListLoadFlags : int
{
    eLoadFromFile = 0x01,      // the list may be read from its file
    eLoadAsync = 0x02,         // return the head at once; the body follows through the queue
    eLoadQueueAnalysis = 0x04, // the new list's collection queues its entries for analysis
    eLoadQueueVerify = 0x08,   // a Verifying job for the list once its body is read
    eLoadAsList = 0x10,        // a MODE other than "PROTOCOL" makes a plain list, not a set
    eLoadAcceptNewer = 0x20,   // a VERSION above the one this program writes is read all the same
    eLoadForce = 0x40,         // read the file again even when the list is cached
};

// Locks, outermost first: m_workerMutex (one queue operation at a time, whichever thread runs
// the worker), m_lock (queue, needs-loading marks, current operation), the model lock of the
// collection manager, m_cacheLock (the cache only; nothing is called while it is held, so a key
// change reported under the model lock can always take it), m_sinkLock (never held while a sink
// runs).
class ContentListManager : public RefCount, public ContentEntrySink
{
public:
    enum EOperation : int
    {
        eOperationNone = 0,
        eOperationLoad = 1,
        eOperationStore = 2,
    };

    // The QRB version this program writes; newer files are refused unless eLoadAcceptNewer.
    static constexpr int sc_nQRBVersion = 8;

    explicit ContentListManager(IAppBase* app);
    ~ContentListManager() override;
    ContentListManager(const ContentListManager&) = delete;
    ContentListManager& operator=(const ContentListManager&) = delete;

    // The cached list of the file; with eLoadFromFile or eLoadForce read from disk when needed.
    SmartPtr<ContentList> getContentList(const QV::GP::FileName& file, int flags, unsigned listFlags);
    // A new empty list for the file, cached, not read from disk.
    SmartPtr<ContentList> createContentList(EContentListTypes kind, const QV::GP::FileName& file);
    // A new cached list holding only the file's head; the file is marked as needing loading.
    SmartPtr<ContentList> createContentListFromQRB(const QV::GP::FileName& file, int flags,
                                                   unsigned listFlags);
    // Writes the cached list of the file when it has changed. False when it is not cached or the
    // write failed; an unchanged list and one whose storage is off count as stored.
    bool storeContentList(const QV::GP::FileName& file, bool asynchronous);
    bool removeContentList(const QV::GP::FileName& file, bool deleteFile);
    // Writes the list whole into the file without making it the list's file (the list keeps its
    // name and its cache key): a new version that the caller then puts in the list file's place.
    // Any thread; the list's level falls as with a store.
    bool writeContentListCopy(const QV::GP::FileName& file, SmartPtr<ContentList> list);
    // Drops the file's cached list and any load or store of it still queued, and leaves the file
    // as it is: for a list whose file a new one is about to replace.
    bool dropContentList(const QV::GP::FileName& file);
    bool removeContentList(SmartPtr<ContentList> list);
    bool removeContentList(const ContentEntryPrimaryKey& key);
    // An existing target is replaced only once the list's file is in its place.
    bool renameContentList(const QV::GP::FileName& from, const QV::GP::FileName& to, bool keepExisting,
                           bool move);
    bool addContentList(SmartPtr<ContentList> list);
    bool isContentListCached(const QV::GP::FileName& file);
    // The cached lists now, in the cache's order.
    std::vector<SmartPtr<ContentList>> getCachedContentLists();
    bool needsLoading(const QV::GP::FileName& file, bool remove);
    bool addToNeedsLoadingList(const QV::GP::FileName& file);
    bool isContentListQueued(const QV::GP::FileName& file, EOperation operation, bool remove,
                             SmartPtr<ContentList>& out);
    void setContentListManagerPtr(ContentListManager* manager);

    // The background thread's share, at every idle tick.
    void workerFunc();
    // Cancels queued loads, stores every changed cached list and works the queue off on the
    // calling thread.
    void flush();
    void reset();
    void abortWorkerFunc() { reset(); }

    void onEntryPrimaryKeyChanged(const ContentEntryPrimaryKey& oldKey,
                                  SmartPtr<ContentEntry> entry) override;

    void addCallbackSink(ContentListManagerSink* sink);
    void removeCallbackSink(ContentListManagerSink* sink);
    // Sent by a list for each entry of its file body.
    void notifyEntrySerialize(SmartPtr<ContentList> list, const QV::GP::FileName& file,
                              SmartPtr<ContentEntry> entry, bool writing, int index, int count);
    // Sent by a list while the tracks of its file are built, before it takes them in.
    void notifyTracksBuilt(SmartPtr<ContentList> list, const QV::GP::FileName& file, size_t built, size_t tracks);

    // The QRB file: the file level and the document level.
    SmartPtr<ContentList> serializeContentList(const QV::GP::FileName& file, SmartPtr<ContentList> list,
                                               bool writing, bool headOnly, int flags, unsigned listFlags);
    SmartPtr<ContentList> serializeContentList(const QV::GP::FileName& file, SmartPtr<ContentList> list,
                                               QV::XML::Node& root, bool writing, bool headOnly, int flags,
                                               unsigned listFlags);
    bool serializeHead(QV::XML::Node& head, bool writing);
    static const char* translateTypeEnumToString(EContentListTypes type);
    static EContentListTypes translateTypeStringToEnum(const char* text);

    // The cache key of a file: a list key whose text is the full path in lower case.
    static ContentEntryPrimaryKey makeKey(const QV::GP::FileName& file);

private:
    // The list's model lock, shared, for a scope: the fields that its file body reads and writes
    // are looked at under it from the other threads.
    class ModelReadLock
    {
    public:
        explicit ModelReadLock(const SmartPtr<ContentList>& list);
        ~ModelReadLock();
        ModelReadLock(const ModelReadLock&) = delete;
        ModelReadLock& operator=(const ModelReadLock&) = delete;

    private:
        ReadWriteLock* m_pLock = nullptr;
    };

    struct QueueEntry
    {
        EOperation m_operation = eOperationNone;
        SmartPtr<ContentList> m_list;
        QV::GP::FileName m_fileName;
        int m_flags = 0;
        unsigned m_listFlags = 0;
    };
    struct LessFileName
    {
        bool operator()(const QV::GP::FileName& a, const QV::GP::FileName& b) const
        {
            return a.getFull() < b.getFull();
        }
    };

    SmartPtr<ContentList> getContentListInternal(const QV::GP::FileName& file, int flags, unsigned listFlags,
                                                 bool removeQueued);
    SmartPtr<ContentList> createContentListInternal(EContentListTypes kind, const QV::GP::FileName& file,
                                                    bool loading, int flags);
    void queueEntry(EOperation operation, SmartPtr<ContentList> list, const QV::GP::FileName& file, int flags,
                    unsigned listFlags);
    SmartPtr<ContentList> findCached(const ContentEntryPrimaryKey& key);
    void notifyContentListSerialize(SmartPtr<ContentList> list, const QV::GP::FileName& file, bool writing,
                                    bool success);
    template <class F> void forEachSink(F&& call);
    bool ensureFolder(const QV::GP::FileName& file);
    // Gives the list the name unless it has it already, so that a name another thread is reading
    // is not written needlessly.
    static void giveFileName(SmartPtr<ContentList>& list, const QV::GP::FileName& file);
    static QV::GP::FileName fileNameOf(const SmartPtr<ContentList>& list);
    // Jobs are not handed out while any synchronous load runs, on whichever thread.
    void beginSynchronousLoad();
    void endSynchronousLoad();
    bool writeListFile(const QV::GP::FileName& file, SmartPtr<ContentList>& list, bool giveName = true);
    SmartPtr<ContentList> readListFile(const QV::GP::FileName& file, SmartPtr<ContentList> list,
                                       bool headOnly, int flags, unsigned listFlags);

    IAppBase* m_app;
    SmartPtr<ContentCollectionManager> m_collectionManager;

    std::recursive_mutex m_sinkLock;
    std::set<ContentListManagerSink*> m_sinks;
    std::set<ContentListManagerSink*> m_sinksToAdd;
    std::set<ContentListManagerSink*> m_sinksToRemove;
    int m_notifying = 0;
    // The sinks being called now, by the thread that calls them; a removal waits for the calls
    // other threads make, so that the sink may go once it is removed.
    std::vector<std::pair<std::thread::id, ContentListManagerSink*>> m_sinksCalled;
    std::condition_variable_any m_sinkCallEnded;

    std::recursive_mutex m_workerMutex;
    std::recursive_mutex m_lock;
    std::set<QV::GP::FileName, LessFileName> m_needsLoading;
    std::list<QueueEntry> m_queue;
    QueueEntry m_current;
    // The thread carrying out m_current, and the signal that it ended.
    std::thread::id m_currentThread;
    std::condition_variable_any m_currentDone;

    std::mutex m_synchronousLoadsLock;
    int m_synchronousLoads = 0;

    std::recursive_mutex m_cacheLock;
    std::map<ContentEntryPrimaryKey, SmartPtr<ContentList>> m_lists;
};
