// One download: a GET whose body goes into a local file, with progress, resumption and the job's
// end reported as events 2080 and 2081.
#pragma once

#include "uia/src/net/HTTPResponseClient.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace QV::UIA
{

class HTTPDownloadClient;

enum : uint32_t
{
    kEventDownloadProgress = 2080, // HTTPDownloadEventData
    kEventDownloadEnded = 2081,    // HTTPDownloadEventData
};

struct HTTPDownloadEventData : EventData
{
    HTTPDownloadClient* m_pClient;
};

struct HTTPDownloadJob
{
    enum eJobStatus : int32_t
    {
        eStatusNone = 0,
        eStatusWaiting = 1,
        eStatusRunning = 2,
        eStatusDone = 3,
        eStatusHandled = 4,
        eStatusFailed = 5,
    };
    enum eJobFailReason : int32_t
    {
        eReasonNone = 0,
        eReasonStartFailed = 1,
        eReasonNoData = 2,
        eReasonInterrupted = 3,
        eReasonCancelled = 4,
        eReasonWriteFailed = 5,
        eReasonNoStorage = 6,
        eReasonOpenFailed = 7,
        eReasonSuspended = 8,
    };

    std::recursive_mutex m_lock;
    EventHook* m_pHook = nullptr;
    unsigned m_uJobId = 0;
    std::string m_strURL;
    std::FILE* m_pFile = nullptr;
    std::string m_strTargetFile; // POSIX path
    // Written on the socket thread under m_lock, read by the manager's thread without it.
    std::atomic<unsigned> m_uExpectedSize{0};
    std::atomic<unsigned> m_uBytesReceived{0};
    std::atomic<float> m_fProgress{0.0f};
    std::atomic<eJobStatus> m_eStatus{eStatusWaiting};
    std::atomic<eJobFailReason> m_eFailReason{eReasonNone};
    // Set while a running job ends: no further data is taken, and its status stays "running"
    // until the final status is set, so nobody sees an interrupted job as done meanwhile.
    std::atomic<bool> m_bEnding{false};

    void setStatus(eJobStatus status, eJobFailReason reason)
    {
        m_eStatus = status;
        m_eFailReason = reason;
        m_bEnding = false;
    }
    bool retrieveURL(std::string& url) const
    {
        url = m_strURL;
        return !url.empty();
    }
    bool isFileEmpty() const;
    // Empties the open file and the counts: the download starts again from its first byte.
    void restartFile();
    void endFile();
    void deleteFile();
};

class HTTPDownloadClient : public HTTPResponseClient
{
public:
    HTTPDownloadClient() = default;
    ~HTTPDownloadClient() override;

    bool init(unsigned jobId);
    bool prepareJob(const std::string& url, const std::string& targetFile);
    // Main thread. False when the file cannot be opened or the request cannot start; the status and
    // reason say which.
    bool startJob(EventHook* hook);
    void cancelJob();
    void handleJobDataReceived();
    void handleJobEnded(HTTPDownloadJob::eJobStatus status, HTTPDownloadJob::eJobFailReason reason);
    void deInit();

    HTTPDownloadJob& getJob() { return m_job; }

protected:
    bool onEvent(uint32_t id, EventData* data) override;

private:
    void sendDownloadEvent(uint32_t id);

    HTTPDownloadJob m_job;
    bool m_bRangeRequested = false;
};

} // namespace QV::UIA
