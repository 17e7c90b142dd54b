// The application's end of the conversation with the store's movie: loads the movie player
// plug-in, opens one instance in the attached host context and starts the movie; sends commands
// to the movie's script functions (one XML element per call), held in a queue until the movie
// declares itself ready; offers the movie its own functions (previews, purchases, flushing, the
// edit state); downloads purchases into the store folder and adds them to the collection and the
// "Purchased Tracks" list.
//
// Threads: the owner and the movie call on the main thread. Job-ended events of the download
// manager arrive on whatever thread ends the job; they are queued and handled on the main thread,
// where every call into the plug-in and every collection edit happens. The fields are guarded by
// the object's read-write lock.
#pragma once

#include "collection/ContentList.h"
#include "foundation/ReadWriteLock.h"
#include "foundation/SmartPtr.h"
#include "foundation/String.h"
#include "gp/src/FileName.h"
#include "gp/src/Point.h"
#include "uia/src/AsyncEventTarget.h"
#include "uia/src/events/EventHook.h"
#include "uia/src/net/HTTPDownloadManager.h"
#include "uia/src/plugin/JScriptObject.h"
#include "uia/src/plugin/PlugInManager.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class IAppBase;
class ContentEntryTrack;

namespace QV::UIA::NPH
{
class HostContext;
}
namespace QV::XML
{
class Document;
class Node;
} // namespace QV::XML

namespace store
{

class TrackstoreShop : public QV::UIA::EventHook, public QV::UIA::NPH::JScriptObject, public RWLockBase
{
public:
    enum eCommandType : int32_t
    {
        eUnknown = 0,
        eMessage = 1,
        ePreviewTrack = 2,
        eAddToDownloadList = 3,
        eAddToHistory = 4,
        eSearch = 5,
        eResizeUI = 6,
        eBuyPreviewedTrack = 7,
        eCheckForTracks = 8,
        eHistoryMoveForward = 9,
        eHistoryMoveBackward = 10,
        eDownloadStarted = 11,
        eDownloadFinished = 12,
        eDownloadFailed = 13,
    };

    struct tTrackDownload
    {
        uint32_t trackId = 0;
        uint32_t jobId = 0;
        SmartPtr<ContentEntry> track; // a ContentEntryTrack; in no list until its download finished
        std::string target;           // POSIX path of the file being written
    };

    // The store movie's address when none is set.
    static constexpr const char* c_defaultMovieURL = "https://trackstore.disqora.app/trackstoredisqora.swf";

    // Main thread. `purchased` is the owner's pointer to its "Purchased Tracks" list, read at
    // each use.
    TrackstoreShop(IAppBase* app, SmartPtr<ContentList>& purchased);
    ~TrackstoreShop();
    TrackstoreShop(const TrackstoreShop&) = delete;
    TrackstoreShop& operator=(const TrackstoreShop&) = delete;

    // Where the movie player plug-in is looked for: $XDG_DATA_HOME/disqora/browser-plugins
    // (~/.local/share/... without it) unless set.
    static std::string defaultPlugInFolder();
    void setPlugInFolder(const std::string& posixPath) { m_plugInFolder = posixPath; }
    // An http or https address; anything else is refused.
    bool setMovieURL(const std::string& url);

    // Detaches (closes and deletes) the present context and unloads the plug-in; then, with a
    // context, loads the plug-in and keeps the context (owned from then on). False, keeping no
    // context, when the plug-in cannot be loaded: the caller still owns what it passed.
    bool attachContext(QV::UIA::NPH::HostContext* context);
    bool start();
    bool refresh();
    void setActive(bool active);

    void sendSearch(const std::string& type, const std::string& keyword);
    void sendResizeUI(const QV::GP::Point& size);
    void buyPreviewedTrack();
    void checkForTracks();
    void sendHistoryMove(bool forward);
    // One progress text per running purchase, "<percent>% of <title>".
    void getDownloadInfo(std::vector<String>& texts);

    // The private folder previews are cached in (the preview player's folder).
    const QV::GP::FileName& getPreviewFolder() const { return m_previewFolder; }
    int getMovieState() const { return m_iMovieState; }
    // The attached host context; null before attaching and after a failed start detached it.
    QV::UIA::NPH::HostContext* getHostContext() const { return m_pHostContext; }
    bool isPageReady() const { return m_bPageReady; }
    std::vector<std::string> getQueuedCommands() const;

    // The POSIX path a purchase goes to: the store folder, the label, "artist - album [catalog]",
    // and "title (mix).<extension>", each part cleaned; folders are made as needed. Empty without
    // a store folder.
    std::string generateDownloadTarget(ContentEntryTrack& track, const std::string& extension);

    // Any thread: the download manager's job-ended events.
    bool onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                     QV::UIA::EventData* data) override;

private:
    // Receives the posted event that job ends are waiting on the main thread.
    class MainThreadPost : public QV::UIA::EventTarget
    {
    public:
        explicit MainThreadPost(TrackstoreShop* shop) : m_pShop(shop) {}
        bool onEvent(uint32_t id, QV::UIA::EventData* data) override;

    private:
        TrackstoreShop* m_pShop;
    };
    struct tEndedJob
    {
        uint32_t jobId;
        int32_t status;
        int32_t reason;
        std::string target;
    };

    bool initialStartSwf();
    bool loadFlashPlugIn();
    void sendCommand(eCommandType type, const std::string& xml);
    void cancelCommands(eCommandType type);
    void fetchNextCommand();
    void sendMessage(const std::string& type, const std::string& command, const std::string& value);
    void error(eCommandType type, const std::string& text);
    bool getXMLfromString(const char* text, QV::XML::Document& document);
    void sendBuyPreviewedTrack(uint32_t trackId);
    void sendDownloadStarted();
    void sendDownloadFinished();
    void sendDownloadFailed();

    NPVariant receivePreviewTrack(const NPVariant* args, uint32_t count);
    NPVariant receiveAddToDownloadList(const NPVariant* args, uint32_t count);
    NPVariant receiveFlushCommands(const NPVariant* args, uint32_t count);
    NPVariant receiveEditBegin(const NPVariant* args, uint32_t count);
    NPVariant receiveEditEnd(const NPVariant* args, uint32_t count);

    void initDownload(const QV::XML::Node& element, tTrackDownload& record);
    bool startDownload(tTrackDownload& record, const std::string& url, const std::string& format);
    // Main thread: what a job's end means for the purchases, the collection and the movie.
    void handleEndedJobs();
    void handleEndedJob(const tEndedJob& job);

    QV::UIA::NPH::PlugInManager m_plugInManager;
    QV::UIA::NPH::PlugInInfo* m_pFlashPlugIn = nullptr;
    QV::UIA::NPH::HostContext* m_pHostContext = nullptr;
    IAppBase* m_pAppBase;
    int32_t m_iMovieState = 0;
    std::list<std::pair<eCommandType, std::string>> m_commands;
    bool m_bPageReady = false;
    bool m_bEditing = false;
    uint32_t m_uPreviewedTrackId = 0;
    std::list<tTrackDownload> m_downloads;
    QV::UIA::HTTPDownloadManager m_purchaseDownloads;
    SmartPtr<ContentList>* m_pPurchasedList;

    std::string m_plugInFolder;
    std::string m_movieURL = c_defaultMovieURL;
    QV::GP::FileName m_previewFolder;
    std::string m_previewFolderPath; // made by this object; removed with it
    std::mutex m_endedLock;
    std::vector<tEndedJob> m_endedJobs;
    QV::UIA::AsyncEventTarget<MainThreadPost> m_mainThread{this};
};

// Seconds of a play time: "m:ss", "h:mm:ss", or minutes alone; empty pieces are skipped.
int parsePlaytime(const std::string& text);
// The text as one safe file or folder name: control bytes, non-ASCII bytes and ". : * / ? \" become
// "_"; at most 120 bytes.
std::string removeSpecialLetters(const String& text);

} // namespace store
