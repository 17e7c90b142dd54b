/*
 * Works through a list of downloads on a timer. addJob appends a waiting client; each tick
 * recounts the jobs, starts at most one while the limit allows, and suspends the whole list after
 * too many ticks without progress. The manager hooks itself into the clients it starts: their
 * progress resets the idle count, and their end is sent on to the manager's own hooks. m_iState
 * says whether the list is idle, has new work, is busy or is suspended, and m_lock guards the
 * client list.
 */
#include "uia/src/net/HTTPDownloadManager.h"

#include "gp/src/FileManager.h"
#include "gp/src/FileName.h"

namespace QV::UIA
{

HTTPDownloadManager::HTTPDownloadManager(EventHook* owner)
{
    if (owner != nullptr)
        installHook(owner);
}

HTTPDownloadManager::~HTTPDownloadManager()
{
    deInit();
}

bool HTTPDownloadManager::init()
{
    m_statistics = HTTPDownloadManagerStatistics();
    // Without a temporary folder the target folder keeps its value; while that is empty, addJob
    // needs an explicit file name.
    QV::GP::FileName temporary;
    if (QV::GP::FileManager::getTmpDir(temporary))
        m_strTargetDir = temporary.getSystemPath(true);
    setTimer();
    return true;
}

void HTTPDownloadManager::deInit()
{
    // The timer goes first, so that no later tick starts another job while the rest are cancelled.
    killEventTimer(m_hTimer);
    m_hTimer = nullptr;
    cancelAllJobs();
    std::vector<HTTPDownloadClient*> clients;
    {
        std::lock_guard lock(m_lock);
        // Swapped out under the lock and deleted after it, so m_lock is not held while a client is
        // destroyed.
        clients.swap(m_vecClients);
    }
    for (HTTPDownloadClient* client : clients)
        delete client;
}

void HTTPDownloadManager::setTimerRate(unsigned ticksPerSecond)
{
    // A rate of 0 would divide by zero in setTimer.
    m_uTimerRate = ticksPerSecond == 0 ? 1 : ticksPerSecond;
    setTimer();
}

void HTTPDownloadManager::setTimeOutTime(unsigned seconds)
{
    m_uTimeOut = seconds;
    setTimer();
}

void HTTPDownloadManager::setTimer()
{
    // The old subscription is dropped before a new one replaces it. A rate of 4 gives a tick every
    // 250 ms, and with a time-out of 30 seconds a limit of 120 ticks. Both depend on the rate, so
    // a change of either setting comes through here.
    killEventTimer(m_hTimer);
    m_hTimer = setEventTimer(static_cast<int>(1000 / m_uTimerRate), 0);
    m_uTimeOutTicks = m_uTimerRate * m_uTimeOut;
}

bool HTTPDownloadManager::findFileName(const std::string& url, std::string& fileName)
{
    ProtocolClient::tResolvedURL resolved;
    if (!resolved.parse(url, ProtocolClient::eHTTP) || resolved.m_strPath == "/")
        return false;
    // "/files/a.zip?x=1" gives "a.zip". The search for the query starts at the second character,
    // so a name that begins with '?' is not cut to nothing.
    std::string name = resolved.m_strPath.substr(resolved.m_strPath.rfind('/') + 1);
    if (size_t query = name.find('?', 1); query != std::string::npos)
        name.erase(query);
    // The name is joined to the target folder: it must stay a plain name inside it.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(":/\\") != std::string::npos)
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    fileName = name;
    return true;
}

// Returns the new job's id, or 0 on failure with the cause in m_iLastFailReason. The job only
// waits here; a later tick starts it.
unsigned HTTPDownloadManager::addJob(const std::string& url, const std::string& fileName)
{
    // Adding to an idle manager opens a new batch: earlier jobs are marked handled and no longer
    // count in progress and statistics.
    if (m_iState == eIdle)
        setBatchHandled();
    std::string target = fileName;
    if (target.empty())
    {
        std::string name;
        if (!findFileName(url, name) || m_strTargetDir.empty())
        {
            m_iLastFailReason = 2;
            return 0;
        }
        target = m_strTargetDir + (m_strTargetDir.back() == '/' ? "" : "/") + name;
    }
    auto* client = new HTTPDownloadClient;
    unsigned id = m_uNextJobId++;
    // Skips 0 when the counter wraps, since 0 means failure.
    if (m_uNextJobId == 0)
        m_uNextJobId = 1;
    if (!client->init(id) || !client->prepareJob(url, target))
    {
        delete client;
        m_iLastFailReason = 3;
        return 0;
    }
    {
        std::lock_guard lock(m_lock);
        m_vecClients.push_back(client);
    }
    // A suspended manager stays suspended, and the new job waits until resume.
    if (m_iState == eIdle)
        m_iState = eWorkAdded;
    return id;
}

// The client stays owned by the manager, and the pointer holds only until the job is removed or
// deInit runs. A miss sets the last fail reason, even when the caller only asks whether an id
// exists.
HTTPDownloadClient* HTTPDownloadManager::getClient(unsigned id)
{
    std::lock_guard lock(m_lock);
    for (HTTPDownloadClient* client : m_vecClients)
        if (client->getJob().m_uJobId == id)
            return client;
    m_iLastFailReason = 4;
    return nullptr;
}

HTTPDownloadJob::eJobStatus HTTPDownloadManager::getJobStatus(unsigned id)
{
    HTTPDownloadClient* client = getClient(id);
    return client != nullptr ? client->getJob().m_eStatus.load() : HTTPDownloadJob::eStatusNone;
}

HTTPDownloadJob::eJobFailReason HTTPDownloadManager::getFailReason(unsigned id)
{
    HTTPDownloadClient* client = getClient(id);
    // An unknown id gives the same answer as a job that has not failed.
    return client != nullptr ? client->getJob().m_eFailReason.load() : HTTPDownloadJob::eReasonNone;
}

unsigned HTTPDownloadManager::getJobProgress(unsigned id)
{
    HTTPDownloadClient* client = getClient(id);
    return client != nullptr ? static_cast<unsigned>(client->getJob().m_fProgress) : 0;
}

bool HTTPDownloadManager::retrieveURL(unsigned id, std::string& url)
{
    HTTPDownloadClient* client = getClient(id);
    return client != nullptr && client->getJob().retrieveURL(url);
}

bool HTTPDownloadManager::isValidJobId(unsigned id)
{
    return getClient(id) != nullptr;
}

void HTTPDownloadManager::cancelJob(unsigned id)
{
    if (HTTPDownloadClient* client = getClient(id))
        client->cancelJob();
}

int16_t HTTPDownloadManager::getManagerProgress()
{
    std::lock_guard lock(m_lock);
    // A plain mean over the jobs not yet handled, regardless of size: one at 100 and one at 0 give
    // 50. The fraction is cut off.
    float sum = 0;
    int count = 0;
    for (HTTPDownloadClient* client : m_vecClients)
        if (client->getJob().m_eStatus != HTTPDownloadJob::eStatusHandled)
        {
            sum += client->getJob().m_fProgress;
            ++count;
        }
    return count == 0 ? 0 : static_cast<int16_t>(sum / count);
}

void HTTPDownloadManager::getStatistics(HTTPDownloadManagerStatistics* statistics) const
{
    // Copies the counts of the last update, not the state at this moment.
    if (statistics != nullptr)
        *statistics = m_statistics;
}

int HTTPDownloadManager::getLastFailReason(bool clear)
{
    int reason = m_iLastFailReason;
    if (clear)
        m_iLastFailReason = 0;
    return reason;
}

void HTTPDownloadManager::updateStatistics()
{
    std::lock_guard lock(m_lock);
    HTTPDownloadManagerStatistics statistics;
    for (HTTPDownloadClient* client : m_vecClients)
    {
        const HTTPDownloadJob& job = client->getJob();
        switch (job.m_eStatus)
        {
        case HTTPDownloadJob::eStatusWaiting:
            ++statistics.m_uWaiting;
            break;
        case HTTPDownloadJob::eStatusRunning:
            ++statistics.m_uRunning;
            break;
        case HTTPDownloadJob::eStatusDone:
            ++statistics.m_uDone;
            break;
        case HTTPDownloadJob::eStatusFailed:
            ++statistics.m_uFailed;
            break;
        default:
            break;
        }
        // Handled jobs belong to an earlier batch, so their bytes stay out of the totals.
        if (job.m_eStatus != HTTPDownloadJob::eStatusHandled)
        {
            statistics.m_uExpectedBytes += job.m_uExpectedSize;
            statistics.m_uReceivedBytes += job.m_uBytesReceived;
        }
    }
    statistics.m_uTotal =
        statistics.m_uDone + statistics.m_uWaiting + statistics.m_uRunning + statistics.m_uFailed;
    // 1 while something runs, 0 when jobs only wait, 2 when neither is the case.
    statistics.m_uActivity = statistics.m_uRunning > 0 ? 1 : statistics.m_uWaiting > 0 ? 0 : 2;
    m_statistics = statistics;
}

bool HTTPDownloadManager::sendEvent(uint32_t id, EventData* data)
{
    // Ticks bypass the hook chain, so hooks do not see them and the chain lock is not held while a
    // tick starts or suspends jobs.
    if (id == kEventTimer)
        return onEvent(id, data);
    return HookableEventTarget::sendEvent(id, data);
}

bool HTTPDownloadManager::onEvent(uint32_t id, EventData* data)
{
    if (id != kEventTimer)
        return HookableEventTarget::onEvent(id, data);
    // Comes first because the decisions below rest on these counts; they are refreshed even while
    // suspended.
    updateStatistics();
    if (m_iState == eSuspended)
        return true;
    if (m_statistics.m_uWaiting == 0 && m_statistics.m_uRunning == 0)
    {
        m_iState = eIdle;
        return true;
    }
    m_iState = eBusy;
    if (m_statistics.m_uWaiting > 0 && m_statistics.m_uRunning < m_uMaxJobs)
        startNextJob();
    // Counts ticks since the last progress event or resume. With a limit of 120, the 121st such
    // tick suspends.
    if (++m_uIdleTicks > m_uTimeOutTicks)
        suspend();
    return true;
}

bool HTTPDownloadManager::onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                                      EventData* data)
{
    // Older hooks and the client itself handle the event first; the manager reacts afterwards.
    bool result = callNextHook(handle, target, id, data);
    if (id == kEventDownloadProgress)
    {
        m_uIdleTicks = 0;
        return true;
    }
    if (id == kEventDownloadEnded)
    {
        // Passes the client's event data on unchanged, so the manager's hooks can tell which
        // client ended.
        sendEvent(kEventDownloadEnded, data);
        return true;
    }
    return result;
}

bool HTTPDownloadManager::startNextJob()
{
    std::vector<HTTPDownloadClient*> clients;
    {
        std::lock_guard lock(m_lock);
        // Works on a copy, so m_lock is not held while jobs start or end and send their events.
        clients = m_vecClients;
    }
    for (HTTPDownloadClient* client : clients)
    {
        HTTPDownloadJob& job = client->getJob();
        if (job.m_eStatus != HTTPDownloadJob::eStatusWaiting)
            continue;
        // Set before the start, because content may arrive at once and is accepted only for a
        // running job.
        job.m_eStatus = HTTPDownloadJob::eStatusRunning;
        if (client->startJob(this))
            return true;
        // startJob has already set the status and reason; passing them on closes the file and
        // sends the end event. The loop then tries the next waiting job.
        client->handleJobEnded(job.m_eStatus, job.m_eFailReason);
    }
    return false;
}

// Returns how many jobs resume can bring back, or -1 when already suspended.
int HTTPDownloadManager::suspend()
{
    std::lock_guard lock(m_lock);
    if (m_iState == eSuspended)
        return -1;
    m_iState = eSuspended;
    int count = 0;
    for (HTTPDownloadClient* client : m_vecClients)
    {
        HTTPDownloadJob& job = client->getJob();
        // A job already being wound up elsewhere gets its final status there.
        if (job.m_bEnding)
            continue;
        if (job.m_eStatus == HTTPDownloadJob::eStatusRunning)
        {
            // All bytes are in and only the end event is outstanding, so the job counts as done
            // and need not be resumed.
            if (job.m_uExpectedSize > 0 && job.m_uBytesReceived == job.m_uExpectedSize)
                client->handleJobEnded(HTTPDownloadJob::eStatusDone, HTTPDownloadJob::eReasonNone);
            else
            {
                client->handleJobEnded(HTTPDownloadJob::eStatusFailed, HTTPDownloadJob::eReasonInterrupted);
                ++count;
            }
        }
        else if (job.m_eStatus == HTTPDownloadJob::eStatusFailed &&
                 (job.m_eFailReason == HTTPDownloadJob::eReasonInterrupted ||
                  job.m_eFailReason == HTTPDownloadJob::eReasonSuspended))
            ++count;
        else if (job.m_eStatus == HTTPDownloadJob::eStatusWaiting)
        {
            // A reason of its own tells resume that this job was waiting, not cut off in the
            // middle.
            client->handleJobEnded(HTTPDownloadJob::eStatusFailed, HTTPDownloadJob::eReasonSuspended);
            ++count;
        }
    }
    if (count > 0)
        m_iLastFailReason = 5;
    return count;
}

int HTTPDownloadManager::resume()
{
    std::lock_guard lock(m_lock);
    if (m_iState != eSuspended)
        return -1;
    int count = 0;
    for (HTTPDownloadClient* client : m_vecClients)
    {
        HTTPDownloadJob& job = client->getJob();
        if (job.m_eStatus != HTTPDownloadJob::eStatusFailed)
            continue;
        // The reason stays on the waiting job because startJob reads it to ask for the rest of the
        // file. Suspended jobs get no reason and start from the first byte; jobs that failed
        // otherwise stay failed.
        if (job.m_eFailReason == HTTPDownloadJob::eReasonInterrupted)
            job.setStatus(HTTPDownloadJob::eStatusWaiting, HTTPDownloadJob::eReasonInterrupted);
        else if (job.m_eFailReason == HTTPDownloadJob::eReasonSuspended)
            job.setStatus(HTTPDownloadJob::eStatusWaiting, HTTPDownloadJob::eReasonNone);
        else
            continue;
        ++count;
    }
    m_iState = eWorkAdded;
    // Otherwise the old count would suspend the list again on the next tick.
    m_uIdleTicks = 0;
    return count;
}

void HTTPDownloadManager::cancelAllJobs()
{
    std::vector<HTTPDownloadClient*> clients;
    {
        std::lock_guard lock(m_lock);
        // Copied so that m_lock is free while cancelled jobs end their connections and send
        // events.
        clients = m_vecClients;
    }
    for (HTTPDownloadClient* client : clients)
        client->cancelJob();
    m_iState = eIdle;
}

void HTTPDownloadManager::setBatchHandled()
{
    // Marks every job whatever its status, so it suits only a list with no work left. The clients
    // stay in the list until removeHandledJobs deletes them.
    std::lock_guard lock(m_lock);
    for (HTTPDownloadClient* client : m_vecClients)
        client->getJob().setStatus(HTTPDownloadJob::eStatusHandled, HTTPDownloadJob::eReasonNone);
}

bool HTTPDownloadManager::removeHandledJob()
{
    HTTPDownloadClient* found = nullptr;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_vecClients.begin(); it != m_vecClients.end(); ++it)
            if ((*it)->getJob().m_eStatus == HTTPDownloadJob::eStatusHandled)
            {
                found = *it;
                // Erasing invalidates the iterator, so each call removes one job at most. The
                // client is deleted after the lock is released.
                m_vecClients.erase(it);
                break;
            }
    }
    delete found;
    return found != nullptr;
}

void HTTPDownloadManager::removeHandledJobs()
{
    while (removeHandledJob())
    {
    }
}

} // namespace QV::UIA
