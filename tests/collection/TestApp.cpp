/*
 * Gives the application double no collection services, one fixed moment in time, and a scheduler
 * that accepts jobs without running them. Jobs gather in call order behind a mutex, so several
 * threads may add them while a test reads the list.
 */
#include "tests/collection/TestApp.h"

// The managers' own headers where they exist; until then an empty stand-in, which is all an
// always-empty pointer needs.
#if __has_include("collection/ContentCollectionManager.h")
#include "collection/ContentCollectionManager.h"
#else
class ContentCollectionManager : public RefCount
{
};
#endif
#if __has_include("collection/ContentListManager.h")
#include "collection/ContentListManager.h"
#else
class ContentListManager : public RefCount
{
};
#endif
#if __has_include("collection/ContentListAccessorBase.h")
#include "collection/ContentListAccessorBase.h"
#else
class ContentListAccessorBase : public RefCount
{
};
#endif

bool RecordingScheduler::addJob(SmartPtr<ContentEntry> entry, EJobType type, int priority, bool preempt)
{
    std::lock_guard lock(m_mutex);
    // The SmartPtr in the record keeps the entry alive for later checks, even if the caller drops
    // its own.
    m_jobs.push_back({entry, type, priority, preempt});
    return true;
}

std::vector<RecordingScheduler::Job> RecordingScheduler::getJobs()
{
    std::lock_guard lock(m_mutex);
    // The copy is complete before the lock is released, so the caller can walk it while more jobs
    // arrive.
    return m_jobs;
}

SmartPtr<ContentCollectionManager> TestApp::getContentCollectionManager()
{
    return nullptr;
}

SmartPtr<ContentListManager> TestApp::getContentListManager()
{
    return nullptr;
}

SmartPtr<ContentListAccessorBase> TestApp::getPlaylistAccessor()
{
    return nullptr;
}

bool TestApp::getLocalDate(int& day, int& month, int& year)
{
    day = 14;
    month = 3;
    year = 2026;
    return true;
}

bool TestApp::getLocalTime(int& second, int& minute, int& hour)
{
    second = 15;
    minute = 30;
    hour = 21;
    return true;
}
