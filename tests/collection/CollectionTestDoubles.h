// Test doubles for the collection and collection manager tests.
#pragma once

#include "TestApp.h"
#include "collection/ContentCollectionSink.h"
#include "collection/ContentEntry.h"

#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

// How many jobs of the kind the scheduler double was given (for the entry, when one is named).
inline int countJobs(TestApp& app, EJobType type, ContentEntry* entry = nullptr)
{
    int n = 0;
    // With no entry given, each job of the type counts. With one, the job must hold that very
    // object, as the pointers are compared and not the keys.
    for (const RecordingScheduler::Job& job : app.m_scheduler.getJobs())
        n += job.type == type && (!entry || job.entry.get() == entry);
    return n;
}

// Records what a collection tells its observers.
class RecordingCollectionSink : public ContentCollectionSink
{
public:
    // The entry is a raw pointer, good for comparing identity but not for keeping the entry alive,
    // so a test holds its own SmartPtr.
    struct Change
    {
        ContentEntry* entry;
        EContentListDirtyState level;
        EContentEntryProperties property;
        Value oldValue;
    };

    void onContentCollectionEntryAdded(SmartPtr<ContentEntry>& entry) override
    {
        std::lock_guard lock(m_mutex);
        m_added.push_back(entry.get());
    }
    void onContentCollectionEntryRemoved(SmartPtr<ContentEntry>& entry) override
    {
        std::lock_guard lock(m_mutex);
        m_removed.push_back(entry.get());
    }
    void onContentCollectionEntryReplace(SmartPtr<ContentEntry>& oldEntry,
                                         SmartPtr<ContentEntry>& newEntry) override
    {
        std::lock_guard lock(m_mutex);
        m_replaced.emplace_back(oldEntry.get(), newEntry.get());
    }
    void onContentCollectionEntryChanged(SmartPtr<ContentEntry>& entry, EContentListDirtyState level,
                                         EContentEntryProperties property, const Value& oldValue) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_changed.push_back(Change{entry.get(), level, property, oldValue});
            // Pushed under the same lock as the change, so an index means the same call in both
            // vectors.
            m_changeThreads.push_back(std::this_thread::get_id());
        }
        // Runs after the lock is released: a callback may change the entry and cause another
        // delivery to this sink, and std::mutex must not be locked twice by one thread.
        if (m_onChanged)
            m_onChanged(entry, property, oldValue);
    }

    // Guards the recording only. Tests read the vectors directly, so they do so when no delivery
    // is running.
    std::mutex m_mutex;
    std::vector<ContentEntry*> m_added;
    std::vector<ContentEntry*> m_removed;
    std::vector<std::pair<ContentEntry*, ContentEntry*>> m_replaced;
    std::vector<Change> m_changed;
    std::vector<std::thread::id> m_changeThreads;
    std::function<void(SmartPtr<ContentEntry>&, EContentEntryProperties, const Value&)> m_onChanged;
};
