/*
 * Writes the body of a GET into a local file while socket events deliver it. startJob opens the
 * file, chooses between resuming and starting over, and sends the request; onEvent then turns
 * header, content and close events into file writes or the end of the job. Those ends, cancelling
 * and failed writes all go through handleJobEnded, where m_bEnding lets a running job be wound up
 * just once. The job's recursive lock guards the file and counts, while its atomic fields can be
 * read without it.
 */
#include "uia/src/net/HTTPDownloadClient.h"

#include "foundation/Log.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace QV::UIA
{

bool HTTPDownloadJob::isFileEmpty() const
{
    struct stat info;
    // A missing file, a directory or an unset name gives false.
    return !m_strTargetFile.empty() && ::stat(m_strTargetFile.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size == 0;
}

void HTTPDownloadJob::restartFile()
{
    // Buffered bytes must go out before the cut, or they would land in the emptied file later. The
    // seek is needed because truncating does not move the position, and the next write would leave
    // a gap of zeros.
    std::fflush(m_pFile);
    [[maybe_unused]] int cut = ::ftruncate(::fileno(m_pFile), 0);
    std::fseek(m_pFile, 0, SEEK_SET);
    m_uExpectedSize = 0;
    m_uBytesReceived = 0;
    m_fProgress = 0.0f;
}

void HTTPDownloadJob::endFile()
{
    if (m_pFile != nullptr)
    {
        // The pointer is cleared below, so a second call does nothing.
        std::fflush(m_pFile);
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

void HTTPDownloadJob::deleteFile()
{
    endFile();
    if (!m_strTargetFile.empty())
        ::unlink(m_strTargetFile.c_str());
}

HTTPDownloadClient::~HTTPDownloadClient()
{
    // Done here because m_job and this class's onEvent no longer exist once the base destructor
    // runs.
    detachSocket();
    deInit();
}

bool HTTPDownloadClient::init(unsigned jobId)
{
    m_job.m_uJobId = jobId;
    return true;
}

bool HTTPDownloadClient::prepareJob(const std::string& url, const std::string& targetFile)
{
    std::lock_guard lock(m_job.m_lock);
    m_job.m_strURL = url;
    m_job.m_strTargetFile = targetFile;
    return true;
}

// The caller sets the job to running beforehand, because handleJobDataReceived takes no data in
// any other status. After a false return the caller still has to call handleJobEnded, which closes
// the file and reports the end.
bool HTTPDownloadClient::startJob(EventHook* hook)
{
    {
        std::lock_guard lock(m_job.m_lock);
        // Update mode is tried first because "w+b" would empty the partial file that a resumption
        // needs.
        if (m_job.m_pFile == nullptr)
        {
            // Created when missing, opened for update when present.
            m_job.m_pFile = std::fopen(m_job.m_strTargetFile.c_str(), "r+b");
            if (m_job.m_pFile == nullptr)
                m_job.m_pFile = std::fopen(m_job.m_strTargetFile.c_str(), "w+b");
        }
        if (m_job.m_pFile == nullptr)
        {
            Log::warnf("Cannot open download file %s", m_job.m_strTargetFile.c_str());
            m_job.setStatus(HTTPDownloadJob::eStatusFailed, HTTPDownloadJob::eReasonOpenFailed);
            return false;
        }
        m_job.m_pHook = hook;
        // A range line left from an earlier start would ask for the wrong offset.
        std::erase_if(m_vecAdditionalHeaderLines,
                      [](const std::string& line) { return line.rfind("Range:bytes=", 0) == 0; });
        m_bRangeRequested = false;
        std::fseek(m_job.m_pFile, 0, SEEK_END);
        long size = std::ftell(m_job.m_pFile);
        // Resuming needs an interrupted job whose file is as long as its count. With 5000 bytes in
        // both, the request asks for "bytes=5000-"; a file of 4000 starts over. The size test also
        // rejects the -1 of a failed ftell.
        if (m_job.m_eFailReason == HTTPDownloadJob::eReasonInterrupted && size > 0 &&
            static_cast<unsigned long>(size) == m_job.m_uBytesReceived)
        {
            m_vecAdditionalHeaderLines.push_back("Range:bytes=" + std::to_string(size) + "-");
            m_bRangeRequested = true;
        }
        else
        {
            // A fresh start never keeps an old tail.
            m_job.restartFile();
        }
        // Cleared only now, since the choice above reads it.
        m_job.m_eFailReason = HTTPDownloadJob::eReasonNone;
    }
    // Outside the job's lock: the hook chain's lock is taken by the socket thread's deliveries,
    // which take the job's lock inside it; holding both here in the other order could deadlock.
    if (hook != nullptr)
        installHook(hook);
    if (!requestURL(eGET, m_job.m_strURL))
    {
        std::lock_guard lock(m_job.m_lock);
        m_job.setStatus(HTTPDownloadJob::eStatusFailed, HTTPDownloadJob::eReasonStartFailed);
        return false;
    }
    return true;
}

void HTTPDownloadClient::sendDownloadEvent(uint32_t id)
{
    // Lives on the stack, so receivers must not keep the pointer after the call.
    HTTPDownloadEventData data;
    data.m_pClient = this;
    sendEvent(id, &data);
}

bool HTTPDownloadClient::onEvent(uint32_t id, EventData* data)
{
    switch (id)
    {
    case kEventHTTPSocketState:
    {
        auto* state = static_cast<HTTPSocketStateEventData*>(data)->m_pState;
        // The m_bEnding test leaves out a close that arrives while the job is already being wound
        // up.
        if (state->m_eNewState == eSocketClosed && m_job.m_eStatus == HTTPDownloadJob::eStatusRunning &&
            !m_job.m_bEnding)
            handleJobEnded(HTTPDownloadJob::eStatusFailed, HTTPDownloadJob::eReasonInterrupted);
        return true;
    }
    case kEventHTTPHeaderReceived:
    {
        std::lock_guard lock(m_job.m_lock);
        // Asked for the rest and given the whole: the file starts again from its first byte.
        if (m_bRangeRequested && getStatusLine().find(" 206") == std::string::npos &&
            m_job.m_pFile != nullptr)
        {
            m_job.restartFile();
        }
        unsigned length = 0;
        // A total known from an earlier answer is kept. Otherwise the length counts only what is
        // still to come: 5000 bytes present plus a length of 3000 expect 8000.
        if (m_job.m_uExpectedSize == 0 && getHeaderLineValue("Content-Length", length))
            m_job.m_uExpectedSize = m_job.m_uBytesReceived + length;
        return false;
    }
    case kEventHTTPContent:
    {
        // Progress is reported per whole percent: going from 41.2 to 41.9 sends nothing, reaching
        // 42 sends one event. While the size is unknown, progress does not move.
        unsigned before = static_cast<unsigned>(m_job.m_fProgress);
        handleJobDataReceived();
        if (static_cast<unsigned>(m_job.m_fProgress) != before)
            sendDownloadEvent(kEventDownloadProgress);
        return true;
    }
    case kEventHTTPContentEnded:
    {
        // Fetches the remaining content before the counts are compared; 7999 of 8000 bytes end as
        // interrupted, which can be resumed.
        handleJobDataReceived();
        bool complete = m_job.m_uBytesReceived > 0 && m_job.m_uBytesReceived == m_job.m_uExpectedSize;
        handleJobEnded(complete ? HTTPDownloadJob::eStatusDone : HTTPDownloadJob::eStatusFailed,
                       complete ? HTTPDownloadJob::eReasonNone : HTTPDownloadJob::eReasonInterrupted);
        return true;
    }
    default:
        return HTTPResponseClient::onEvent(id, data);
    }
}

void HTTPDownloadClient::handleJobDataReceived()
{
    char buffer[1000];
    for (;;)
    {
        // Taken anew for each block, so that a cancel can get in between when no caller holds the
        // lock; the status is therefore checked again each round.
        std::unique_lock lock(m_job.m_lock);
        if (m_job.m_eStatus != HTTPDownloadJob::eStatusRunning || m_job.m_bEnding)
            return;
        unsigned got = readContent(buffer, sizeof buffer);
        if (got == 0)
            return;
        // Content without a usable file is still read, and dropped, until none is left.
        if (m_job.m_pFile == nullptr || std::ferror(m_job.m_pFile))
            continue;
        if (std::fwrite(buffer, 1, got, m_job.m_pFile) != got)
        {
            Log::warnf("Cannot write download file %s", m_job.m_strTargetFile.c_str());
            // Ending the job ends the connection, which must not happen under the job's lock
            // (unless a caller up the stack holds it, as the end of a job itself does).
            lock.unlock();
            handleJobEnded(HTTPDownloadJob::eStatusFailed, HTTPDownloadJob::eReasonWriteFailed);
            return;
        }
        m_job.m_uBytesReceived += got;
        // 2000 of 8000 bytes give 25; the cap holds when more arrives than was announced.
        if (m_job.m_uExpectedSize > 0)
            m_job.m_fProgress =
                std::min(100.0f, static_cast<float>(m_job.m_uBytesReceived) / m_job.m_uExpectedSize * 100.0f);
    }
}

void HTTPDownloadClient::handleJobEnded(HTTPDownloadJob::eJobStatus status,
                                        HTTPDownloadJob::eJobFailReason reason)
{
    bool wasRunning;
    {
        std::lock_guard lock(m_job.m_lock);
        wasRunning = m_job.m_eStatus == HTTPDownloadJob::eStatusRunning && !m_job.m_bEnding;
        // Must come before m_bEnding is set, after which no data is accepted. Interrupted and
        // cancelled jobs skip the rest of their content.
        if (wasRunning && reason != HTTPDownloadJob::eReasonInterrupted &&
            reason != HTTPDownloadJob::eReasonCancelled)
            handleJobDataReceived();
        if (wasRunning)
            m_job.m_bEnding = true;
    }
    // Outside the job's lock: ending the connection waits for a delivery on the socket thread,
    // which may itself be waiting for that lock.
    if (wasRunning)
        terminateConnection();
    EventHook* hook = nullptr;
    {
        std::lock_guard lock(m_job.m_lock);
        hook = m_job.m_pHook;
        // A running job that ends without a byte is reported as failed for lack of data, even if
        // the caller passed done.
        if (wasRunning && m_job.m_uBytesReceived == 0 && reason != HTTPDownloadJob::eReasonInterrupted &&
            reason != HTTPDownloadJob::eReasonSuspended)
        {
            status = HTTPDownloadJob::eStatusFailed;
            reason = HTTPDownloadJob::eReasonNoData;
        }
        if (status == HTTPDownloadJob::eStatusFailed && reason == HTTPDownloadJob::eReasonCancelled)
        {
            // A cancelled job reports no progress, and its partial file goes.
            m_job.m_uExpectedSize = 0;
            m_job.m_uBytesReceived = 0;
            m_job.m_fProgress = 0.0f;
            m_job.deleteFile();
        }
        else
            m_job.endFile();
        // Checked after the stream is closed, because stat does not see bytes still in its buffer.
        if (m_job.isFileEmpty())
            ::unlink(m_job.m_strTargetFile.c_str());
        // Comes last, so whoever sees the final status finds the file already closed.
        m_job.setStatus(status, reason);
    }
    sendDownloadEvent(kEventDownloadEnded);
    // The hook goes only after the end event has passed through it.
    if (wasRunning && hook != nullptr)
        deinstallHook(hook);
}

void HTTPDownloadClient::cancelJob()
{
    // Jobs that are done, handled or failed are left as they are.
    HTTPDownloadJob::eJobStatus status = m_job.m_eStatus;
    if (m_job.m_bEnding)
        return;
    if (status == HTTPDownloadJob::eStatusWaiting || status == HTTPDownloadJob::eStatusRunning)
        handleJobEnded(HTTPDownloadJob::eStatusFailed, HTTPDownloadJob::eReasonCancelled);
}

void HTTPDownloadClient::deInit()
{
    std::lock_guard lock(m_job.m_lock);
    m_job.endFile();
}

} // namespace QV::UIA
