// The scheduler's queued jobs: at most one per (entry object, kind), handed out highest priority
// first and, within a priority, in the order they were queued.
//
// A large collection queues hundreds of thousands of jobs, which no longer fit in the processor's
// caches; each operation then costs what it touches at random. So a job lives inline in an
// open-addressing table keyed by its entry object and kind (one probe, usually one cache line),
// and its place in the priority order is a ticket in a queue per priority. Removing a job only
// marks its ticket dead in a bit set small enough to stay cached; dead tickets are dropped when
// the order reaches them or when they outnumber the live ones of their priority.
//
// Not thread-safe: the scheduler guards it with its job lock.
#pragma once

#include "foundation/SmartPtr.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

class ContentEntry;

class SchedulerQueue
{
public:
    SchedulerQueue() = default;
    ~SchedulerQueue();
    SchedulerQueue(const SchedulerQueue&) = delete;
    SchedulerQueue& operator=(const SchedulerQueue&) = delete;

    // Queues a new job behind those of its priority, or moves a queued one behind the jobs of a
    // higher priority; a queued job keeps an equal or higher priority it has.
    void add(const SmartPtr<ContentEntry>& entry, int32_t type, int32_t priority);
    bool contains(const ContentEntry* entry, int32_t type) const;
    // Takes the job out and releases its reference to the entry; false when it was not queued.
    bool remove(const ContentEntry* entry, int32_t type);
    // Takes out every job the predicate chooses (a walk over the whole queue).
    void removeIf(const std::function<bool(const SmartPtr<ContentEntry>&, int32_t type)>& choose);
    // Takes out every job of a priority below lowestKept.
    void removeBelow(int32_t lowestKept);
    void clear();
    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }

    // Shows the jobs to accept in order and takes out the first one it accepts (accept keeps what
    // it needs of it); the jobs passed over keep their places. False when none was accepted.
    bool takeFirst(const std::function<bool(const SmartPtr<ContentEntry>&, int32_t type, int32_t priority)>& accept);

private:
    // A queued job; an empty entry marks a free slot.
    struct Slot
    {
        SmartPtr<ContentEntry> m_entry;
        int32_t m_type = 0;
        int32_t m_priority = 0;
        uint32_t m_ticket = 0;
    };
    // A job's place in the order of its priority; dead once its id's bit is clear. The entry of a
    // dead ticket may be gone: it is never looked at.
    struct Ticket
    {
        const ContentEntry* m_entry;
        int32_t m_type;
        uint32_t m_id;
    };
    struct Level
    {
        std::deque<Ticket> m_tickets;
        size_t m_live = 0;
    };
    // Highest priority first.
    using Levels = std::map<int32_t, Level, std::greater<int32_t>>;

    size_t home(const ContentEntry* entry, int32_t type) const;
    // The slot of the job, or of the free slot where it would go.
    size_t probe(const ContentEntry* entry, int32_t type) const;
    void eraseSlot(size_t index);
    void rehash(size_t capacity);
    uint32_t newTicket(Level& level, const ContentEntry* entry, int32_t type);
    // The job's ticket dies; its level goes once nothing in it lives.
    void killTicket(Levels::iterator level, uint32_t id);
    void dropLevel(Levels::iterator level);
    void compact(Level& level);
    bool isLive(uint32_t id) const { return (m_liveBits[id >> 6] >> (id & 63)) & 1u; }
    void setLive(uint32_t id, bool live);

    std::vector<Slot> m_slots; // a power of two in size, at most half full
    size_t m_nSize = 0;
    Levels m_levels;
    std::vector<uint64_t> m_liveBits;
    // Ticket ids whose tickets have left the order and may be given out again.
    std::vector<uint32_t> m_freeIds;
    uint32_t m_nextId = 0;
};
