// Fetches files over HTTP into local files, several at a time, driven by a master-timer
// subscription on the main thread; reports every ended job to its owner as event 2081.
#pragma once

#include <atomic>

#include "uia/src/net/HTTPDownloadClient.h"

#include <mutex>
#include <string>
#include <vector>

namespace QV::UIA
{

struct HTTPDownloadManagerStatistics
{
    unsigned m_uActivity = 2; // 0 jobs wait, none runs; 1 a job runs; 2 nothing waits or runs
    unsigned m_uTotal = 0;
    unsigned m_uDone = 0;
    unsigned m_uWaiting = 0;
    unsigned m_uRunning = 0;
    unsigned m_uFailed = 0;
    unsigned m_uExpectedBytes = 0;
    unsigned m_uReceivedBytes = 0;
};

class HTTPDownloadManager : public EventHook, public HookableEventTarget
{
public:
    enum eManagerState
    {
        eWorkAdded = 0,
        eBusy = 1,
        eIdle = 2,
        eSuspended = 3,
    };

    explicit HTTPDownloadManager(EventHook* owner);
    ~HTTPDownloadManager() override;

    // Main thread.
    bool init();
    void deInit();
    void setTimerRate(unsigned ticksPerSecond);
    void setTimeOutTime(unsigned seconds);
    void setMaxSimultaneousJobs(unsigned count) { m_uMaxJobs = count; }
    void setTargetDirectoryPath(const std::string& path) { m_strTargetDir = path; }
    bool getTargetDirectoryPath(std::string& path) const
    {
        path = m_strTargetDir;
        return !path.empty();
    }

    // An empty file name is derived from the URL and placed in the target folder. 0 on failure.
    unsigned addJob(const std::string& url, const std::string& fileName);
    // The last path segment without its query; false when there is none or it is not a plain
    // file name (a ':', '/', "..", or a control character).
    static bool findFileName(const std::string& url, std::string& fileName);

    HTTPDownloadJob::eJobStatus getJobStatus(unsigned id);
    HTTPDownloadJob::eJobFailReason getFailReason(unsigned id);
    unsigned getJobProgress(unsigned id);
    bool retrieveURL(unsigned id, std::string& url);
    bool isValidJobId(unsigned id);
    void cancelJob(unsigned id);
    int16_t getManagerProgress();
    void getStatistics(HTTPDownloadManagerStatistics* statistics) const;
    int getLastFailReason(bool clear);

    bool startNextJob();
    int suspend();
    int resume();
    void cancelAllJobs();
    void setBatchHandled();
    bool removeHandledJob();
    void removeHandledJobs();
    int getState() const { return m_iState; }

    // The master timer's tick goes straight to onEvent, past the hook chain: the tick starts and
    // ends connections (ending one waits for its socket thread), and the socket threads report
    // ended jobs through this chain, after their own client's chain. Holding this chain's lock for
    // the tick would take the two chains in the other order.
    bool sendEvent(uint32_t id, EventData* data) override;
    bool onEvent(uint32_t id, EventData* data) override;
    bool onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                     EventData* data) override;

private:
    HTTPDownloadClient* getClient(unsigned id);
    void setTimer();
    void updateStatistics();

    HTTPDownloadManagerStatistics m_statistics;
    unsigned m_uMaxJobs = 4;
    std::string m_strTargetDir;
    int m_iState = eIdle;
    int m_iLastFailReason = 0;
    std::vector<HTTPDownloadClient*> m_vecClients;
    HEventTimer m_hTimer = nullptr;
    unsigned m_uTimerRate = 5;
    unsigned m_uTimeOut = 120;
    unsigned m_uTimeOutTicks = 600;
    // Reset by the socket thread's progress, counted by the timer's.
    std::atomic<unsigned> m_uIdleTicks{0};
    unsigned m_uNextJobId = 1;
    std::recursive_mutex m_lock;
};

} // namespace QV::UIA
