// Previews and purchases of the store: PreviewTrack hands a preview to the preview player;
// AddToDownloadList downloads purchases into the store folder and, once complete, adds them to
// the collection and the "Purchased Tracks" list.
#include "store/TrackstoreArguments.h"
#include "store/TrackstoreShop.h"

#include "app/api/IAppBase.h"
#include "collection/ContentEntry.h"
#include "collection/ContentEntryTrack.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "foundation/StringTable.h"
#include "foundation/Value.h"
#include "qvxml/src/Document.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>

namespace store
{

namespace
{

// The limit in bytes for each text removeSpecialLetters returns. The longest file name
// generateDownloadTarget can return is 120 for the body, 4 for a number such as " 999", a dot and
// 120 for the extension: 245 bytes, below the usual limit of 255.
constexpr size_t c_maxNamePart = 120;
// Files of the same name get a number; more than this many is not a name clash but an attack.
constexpr int c_maxNumberedNames = 1000;

// Turns the fail reason that onHookEvent copied from a job into log text. Zero and unlisted
// reasons read as "internal error".
const char* jobFailText(int reason)
{
    switch (reason)
    {
    case 1:
        return "network not available";
    case 2:
        return "URL not found";
    case 3:
        return "transfer interrupted";
    case 4:
        return "user interrupt";
    case 5:
        return "file could not be written";
    case 6:
        return "file could not be created";
    case 7:
        return "file could not be opened";
    case 8:
        return "network down. manager timed out";
    default:
        return "internal error";
    }
}

// These reasons come from the download manager when it refuses a job and are numbered differently
// from a job's own: 5 here has the text that 8 has in jobFailText, so the two functions cannot
// stand in for each other.
const char* managerFailText(int reason)
{
    switch (reason)
    {
    case 1:
        return "client could not be allocated";
    case 2:
        return "no file name could be found in url";
    case 3:
        return "client could not be inited";
    case 4:
        return "client could not be found";
    case 5:
        return "network down. manager timed out";
    default:
        return "internal error";
    }
}

// Returns a copy of the bytes, so the result stays valid even when text is a temporary.
std::string narrow(const String& text)
{
    return static_cast<const char*>(text);
}

// One level deeper when the sub-folder exists or can be made; an empty name changes nothing.
void moveToSubdir(std::filesystem::path& folder, const std::string& subFolder)
{
    if (subFolder.empty())
        return;
    std::error_code error;
    const std::filesystem::path deeper = folder / subFolder;
    // The directory test comes first because create_directory also returns false when the folder
    // already exists. If neither succeeds, folder stays as it was and the file lands one level
    // higher.
    if (std::filesystem::is_directory(deeper, error) || std::filesystem::create_directory(deeper, error))
        folder = deeper;
}

} // namespace

// Reads a play time as seconds. Each piece between colons is added after multiplying the total by
// 60: "3:45" gives 3, then 3 * 60 + 45 = 225, and "1:02:03" gives 3723. A single piece is minutes,
// so "5" gives 300, as does "5:", because empty pieces are skipped. Empty text gives 0.
int parsePlaytime(const std::string& text)
{
    long long seconds = 0;
    size_t at = 0;
    int pieces = 0;
    // Without a further colon, the min makes the piece end at the text's end, and at becomes size
    // + 1, which stops the loop. An at equal to size is still valid for substr and yields an empty
    // piece.
    while (at <= text.size())
    {
        const size_t colon = std::min(text.find(':', at), text.size());
        const std::string piece = text.substr(at, colon - at);
        at = colon + 1;
        if (piece.empty())
            continue;
        // The leading decimal digits; a piece without any reads as 0.
        long long value = 0;
        for (size_t i = 0;
             i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i])) && value < INT_MAX; ++i)
            value = value * 10 + (piece[i] - '0');
        // Capping the total at INT_MAX after each piece keeps the next multiplication by 60 well
        // inside long long and the final cast to int exact. The digit loop stops at the same
        // bound, so a long run of digits cannot overflow value either.
        seconds = std::min<long long>(seconds * 60 + value, INT_MAX);
        ++pieces;
    }
    // Minutes alone count as minutes.
    if (pieces == 1)
        seconds = std::min<long long>(seconds * 60, INT_MAX);
    return static_cast<int>(seconds);
}

// Makes text usable as one part of a path: "AC/DC" becomes "AC_DC". Since dots and slashes are
// replaced too, a result can neither be ".." nor lead into another folder. It works byte by byte,
// so a letter stored in two bytes becomes two underscores.
std::string removeSpecialLetters(const String& text)
{
    std::string bytes = narrow(text);
    for (char& c : bytes)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte >= 127 || std::strchr(".:*/?\\", c))
            c = '_';
    }
    // The bytes are plain ASCII by now, so the cut cannot split a character.
    if (bytes.size() > c_maxNamePart)
        bytes.resize(c_maxNamePart);
    return bytes;
}

// Fills the record's trackId and a new track entry from the element's attributes. The jobId and
// target are set later by startDownload, and a preview needs neither.
void TrackstoreShop::initDownload(const QV::XML::Node& element, tTrackDownload& record)
{
    const std::string id = element.getAttribute("trackId");
    // A missing or non-numeric trackId becomes 0, which buyPreviewedTrack takes to mean that there
    // is nothing to buy.
    record.trackId = static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 10));
    record.track = ContentEntry::create(m_pAppBase, eContentEntryTypeTrack);
    ContentEntryTrack* track = ContentEntryTrack::fromEntry(record.track);
    // The record then keeps its trackId but has no usable track, and startDownload refuses it by
    // the same check.
    if (!track)
        return;
    track->setTitle(String(element.getAttribute("title").c_str()));
    track->setMix(String(element.getAttribute("mix").c_str()));
    track->setArtist(String(element.getAttribute("artist").c_str()));
    track->setAlbum(String(element.getAttribute("album").c_str()));
    track->setLabel(String(element.getAttribute("label").c_str()));
    track->setGenre(String(element.getAttribute("genre").c_str()));
    track->setCatalogNo(String(element.getAttribute("catalog").c_str()));
    track->setComment(StringTable::get("IDS_COMMENT_TRACKSTORE_TRACK"));
    track->setPlayTime(parsePlaytime(element.getAttribute("time")));
}

// Describes the previewed track from the first child of the root, passes its address to the
// preview player and remembers its id for buyPreviewedTrack. The id changes only after the checks
// have passed, so a refused preview leaves the earlier one buyable.
NPVariant TrackstoreShop::receivePreviewTrack(const NPVariant* args, uint32_t count)
{
    bool present = false;
    const std::string text = DETAIL::argumentText(args, count, present);
    QV::XML::Document document;
    QV::XML::Node element;
    if (!present || !getXMLfromString(text.c_str(), document) || !document.getRoot(element) ||
        !element.toChild())
        return DETAIL::boolVariant(false);
    // "undefined" is the text an unset script value turns into; such a call is answered with false
    // and no error message.
    if (element.getAttribute("title") == "undefined")
        return DETAIL::boolVariant(false);
    tTrackDownload record;
    initDownload(element, record);
    const std::string url = element.getAttribute("previewUrl");
    if (url.empty())
    {
        error(ePreviewTrack, "Preview node has no URL");
        return DETAIL::boolVariant(false);
    }
    if (!DETAIL::isWebAddress(url))
    {
        error(ePreviewTrack, "Preview node has no usable URL");
        return DETAIL::boolVariant(false);
    }
    // The cache file: "preview" with the address's extension, in the private preview folder.
    QV::GP::FileName file;
    // If there is no private folder or no file name in the address, file stays unset and the
    // preview is still handed to the player. Otherwise a name like "song.mp3" gives "preview.mp3",
    // so previews with the same extension share one file name.
    std::string name;
    if (!m_previewFolderPath.empty() && QV::UIA::HTTPDownloadManager::findFileName(url, name))
    {
        const size_t dot = name.rfind('.');
        std::string extension = dot == std::string::npos
                                    ? std::string()
                                    : removeSpecialLetters(String(name.substr(dot + 1).c_str()));
        file.setFullAsFile(m_previewFolder.getFull() + "preview" +
                           (extension.empty() ? "" : "." + extension));
    }
    if (m_pAppBase)
        m_pAppBase->streamPreviewURL(4, url.c_str(), file, record.track);
    WriteLockSection lock(this);
    m_uPreviewedTrackId = record.trackId;
    return DETAIL::boolVariant(true);
}

// Treats each child of the root as one purchase. A purchase that cannot start is reported with
// DownloadFailed and the loop goes on, so true means that the list was readable, not that anything
// is downloading.
NPVariant TrackstoreShop::receiveAddToDownloadList(const NPVariant* args, uint32_t count)
{
    bool present = false;
    const std::string text = DETAIL::argumentText(args, count, present);
    QV::XML::Document document;
    QV::XML::Node element;
    if (!present || !getXMLfromString(text.c_str(), document) || !document.getRoot(element))
        return DETAIL::boolVariant(false);
    for (bool more = element.toChild(); more; more = element.toNext())
    {
        tTrackDownload record;
        initDownload(element, record);
        const std::string url = element.getAttribute("downloadUrl");
        std::string format = element.getAttribute("format");
        if (format.empty())
            format = "mp3";
        // A purchase already downloading is not fetched twice; the rest of the list still is.
        bool running = false;
        {
            // The read lock ends with this block, before the write lock below is taken. As started
            // purchases join m_downloads at once, an address that appears twice in one list is
            // caught here as well.
            ReadLockSection lock(this);
            for (const tTrackDownload& download : m_downloads)
            {
                std::string address;
                if (m_purchaseDownloads.retrieveURL(download.jobId, address) && address == url)
                    running = true;
            }
        }
        if (running)
            continue;
        if (startDownload(record, url, format))
        {
            // sendDownloadStarted reaches sendCommand, which takes the write lock again, so this
            // relies on the owning thread being able to re-enter the lock.
            WriteLockSection lock(this);
            sendDownloadStarted();
            m_downloads.push_back(record);
        }
        else
            sendDownloadFailed();
    }
    return DETAIL::boolVariant(true);
}

// Builds the path as store folder, label, "Artist - Album [Catalog]", then "Title (Mix)" with the
// extension, creating the two sub-folders on the way. An empty result means that no target was
// found, and startDownload then gives up.
std::string TrackstoreShop::generateDownloadTarget(ContentEntryTrack& track, const std::string& extension)
{
    Settings* settings = m_pAppBase ? m_pAppBase->getSettings() : nullptr;
    Value value;
    if (!settings || !settings->getEntry(String("Browser.Dir.Trackstore"), value))
        return {};
    const QV::GP::FileName storeFolder(std::string(static_cast<const char*>(value.getString())));
    const std::string storePath = storeFolder.getSystemPath(true);
    std::error_code error;
    // The store folder itself has to exist already; unlike the sub-folders it is not created here.
    if (storePath.empty() || !std::filesystem::is_directory(storePath, error))
        return {};
    std::filesystem::path folder = storePath;
    // A track without a label skips this level. The next level is never skipped, since its name
    // has fixed characters even when artist, album and catalog number are all empty.
    moveToSubdir(folder, removeSpecialLetters(track.getLabel()));
    moveToSubdir(folder,
                 removeSpecialLetters(String((narrow(track.getArtist()) + " - " + narrow(track.getAlbum()) +
                                              " [" + narrow(track.getCatalogNo()) + "]")
                                                 .c_str())));
    std::string body = narrow(track.getTitle());
    if (track.hasMix())
        body += " (" + narrow(track.getMix()) + ")";
    body = removeSpecialLetters(String(body.c_str()));
    if (body.empty())
        body = "Track";
    const std::string cleanExtension = removeSpecialLetters(String(extension.c_str()));
    const std::string suffix = cleanExtension.empty() ? std::string() : "." + cleanExtension;

    // Never over an existing file or one a running purchase is writing.
    std::filesystem::path target = folder / (body + suffix);
    // Tries the plain name first, then "Track 2.mp3", "Track 3.mp3" and so on; once the names up
    // to " 999" are taken, the result is empty.
    for (int number = 2; number <= c_maxNumberedNames; ++number)
    {
        // symlink_status does not follow links, so a link whose target is gone still counts as a
        // taken name.
        bool reserved = std::filesystem::exists(std::filesystem::symlink_status(target, error));
        {
            ReadLockSection lock(this);
            for (const tTrackDownload& download : m_downloads)
                reserved = reserved || download.target == target.string();
        }
        if (!reserved)
            return target.string();
        target = folder / (body + " " + std::to_string(number) + suffix);
    }
    return {};
}

// Checks the address, chooses a target and queues the job. Only on success are jobId and target
// set; the caller then has to add the record to m_downloads, because handleEndedJob looks it up
// there by jobId.
bool TrackstoreShop::startDownload(tTrackDownload& record, const std::string& url, const std::string& format)
{
    ContentEntryTrack* track = ContentEntryTrack::fromEntry(record.track);
    if (!track || !DETAIL::isWebAddress(url))
    {
        Log::log(Log::eError, String("Download not started, reason: no usable download address"));
        return false;
    }
    const std::string path = generateDownloadTarget(*track, format);
    if (path.empty())
    {
        Log::log(Log::eError, String("Download not started, reason: no store folder"));
        return false;
    }
    const unsigned job = m_purchaseDownloads.addJob(url, path);
    // Job number 0 is the manager's refusal, so a record in m_downloads has a nonzero jobId.
    if (job == 0)
    {
        Log::log(Log::eError, String((std::string("Download not started, reason: ") +
                                      managerFailText(m_purchaseDownloads.getLastFailReason(true)))
                                         .c_str()));
        return false;
    }
    record.jobId = job;
    record.target = path;
    return true;
}

// Picks out the end of a download, queues a copy of the job's outcome and wakes the main thread.
// The base class sees each event first, and its answer is returned for events that are not handled
// here.
bool TrackstoreShop::onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                                 QV::UIA::EventData* data)
{
    const bool result = EventHook::onHookEvent(handle, target, id, data);
    if (id != QV::UIA::kEventDownloadEnded || !data)
        return result;
    QV::UIA::HTTPDownloadClient* client = static_cast<QV::UIA::HTTPDownloadEventData*>(data)->m_pClient;
    if (!client)
        return result;
    QV::UIA::HTTPDownloadJob& job = client->getJob();
    tEndedJob ended;
    {
        // The fields are copied together under the job's own lock, so the later handling needs
        // neither the client nor the job.
        std::lock_guard jobLock(job.m_lock);
        ended = {job.m_uJobId, job.m_eStatus, job.m_eFailReason, job.m_strTargetFile};
    }
    // The plug-in and the collection are only touched on the main thread.
    {
        std::lock_guard lock(m_endedLock);
        m_endedJobs.push_back(ended);
    }
    // Posted after the entry is queued, so the handler finds it. One run may take several entries;
    // a later event then finds the queue empty, which does no harm.
    m_mainThread.postEvent(1);
    return true;
}

bool TrackstoreShop::MainThreadPost::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    m_pShop->handleEndedJobs();
    return EventTarget::onEvent(id, data);
}

// Swaps the queue out under its lock and works on the local list, so a thread reporting another
// ended download does not wait while the collection is updated.
void TrackstoreShop::handleEndedJobs()
{
    std::vector<tEndedJob> jobs;
    {
        std::lock_guard lock(m_endedLock);
        jobs.swap(m_endedJobs);
    }
    for (const tEndedJob& job : jobs)
        handleEndedJob(job);
}

// Closes the record of one ended job. A finished job's track gets its date and file name and joins
// both lists; a failed one is logged and reported to the movie. Other statuses leave the record in
// place.
void TrackstoreShop::handleEndedJob(const tEndedJob& job)
{
    {
        WriteLockSection lock(this);
        auto record =
            std::find_if(m_downloads.begin(), m_downloads.end(),
                         [&](const tTrackDownload& download) { return download.jobId == job.jobId; });
        if (job.status == QV::UIA::HTTPDownloadJob::eStatusDone)
        {
            // A finished job without a record adds nothing to the collection.
            if (record != m_downloads.end())
            {
                ContentEntryTrack* track = ContentEntryTrack::fromEntry(record->track);
                int day = 0, month = 0, year = 0;
                if (m_pAppBase && m_pAppBase->getLocalDate(day, month, year))
                    track->setImportDate(day, month, year);
                QV::GP::FileName file;
                if (file.setFullFromSystemPath(job.target, true))
                    track->setFileName(file);
                if (SmartPtr<ContentList> collection = m_pAppBase ? m_pAppBase->getCollectionList() : nullptr)
                    collection->add(record->track, -1, false, true, true);
                // m_pPurchasedList points to the caller's smart pointer, which is read only now,
                // so a list set after construction is used too.
                if (SmartPtr<ContentList> purchased = *m_pPurchasedList)
                    purchased->add(record->track, -1, false, true, true);
                // This ends the iterator's validity, so it has to stay after the last use of
                // record.
                m_downloads.erase(record);
            }
        }
        else if (job.status == QV::UIA::HTTPDownloadJob::eStatusFailed)
        {
            const std::string name = std::filesystem::path(job.target).filename().string();
            Log::log(
                Log::eError,
                String(("Download of " + name + " canceled, reason: " + jobFailText(job.reason)).c_str()));
            if (record != m_downloads.end())
            {
                sendDownloadFailed();
                m_downloads.erase(record);
            }
        }
    }
    // Checked under a new lock after the record is gone. With two purchases running, the first to
    // end sends nothing here and the second sends DownloadFinished, even if it failed: the message
    // says that nothing is left, not that all went well.
    bool idle = false;
    {
        ReadLockSection lock(this);
        idle = m_downloads.empty();
    }
    if (idle)
        sendDownloadFinished();
}

void TrackstoreShop::getDownloadInfo(std::vector<String>& texts)
{
    ReadLockSection lock(this);
    for (const tTrackDownload& download : m_downloads)
    {
        // Appends one text such as "40% of Title" per running purchase and keeps what texts
        // already holds. The track needs no null check because startDownload accepts no record
        // without one.
        const unsigned percent = m_purchaseDownloads.getJobProgress(download.jobId);
        texts.push_back(String(
            (std::to_string(percent) + "% of " + narrow(ContentEntryTrack::fromEntry(download.track)->getTitle())).c_str()));
    }
}

} // namespace store
