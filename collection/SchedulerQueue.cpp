/*
 * Keeps the jobs twice: an open-addressed hash table finds a job by entry and kind, and one list
 * of tickets per priority gives the order. Removing a job clears its slot but only marks its
 * ticket dead in m_liveBits; dead tickets are swept later, which keeps removal from the middle
 * cheap. Each job in the table has exactly one live ticket, so both sides must change together.
 * There is no locking here; Scheduler calls in under its own lock.
 */
#include "collection/SchedulerQueue.h"

#include "collection/ContentEntry.h"

#include <algorithm>
#include <bit>

namespace
{

// A power of two, and every capacity derived from it by doubling or quartering stays one; home and
// probe rely on that.
constexpr size_t kMinCapacity = 16;
// A priority's dead tickets are swept out once they outnumber its live ones by this much, so
// that a sweep's cost is spread over at least as many removals as it visits tickets.
constexpr size_t kDeadSlack = 32;

} // namespace

SchedulerQueue::~SchedulerQueue() = default;

size_t SchedulerQueue::home(const ContentEntry* entry, int32_t type) const
{
    // Fibonacci hashing of address and kind; the high bits are the best mixed.
    constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(entry)) + uint64_t(uint32_t(type)) * kGolden;
    const uint64_t mixed = key * kGolden;
    // Keeps as many high bits as the table size needs: 16 slots shift by 60 and give 0 to 15.
    return size_t(mixed >> (64 - std::countr_zero(m_slots.size())));
}

// Returns the job's slot or, if it is absent, the free slot where it belongs. The table must not
// be empty, and the loop ends only because add keeps at least half of the slots free.
size_t SchedulerQueue::probe(const ContentEntry* entry, int32_t type) const
{
    const size_t mask = m_slots.size() - 1;
    size_t index = home(entry, type);
    while (m_slots[index].m_entry && !(m_slots[index].m_entry.get() == entry && m_slots[index].m_type == type))
        index = (index + 1) & mask;
    return index;
}

void SchedulerQueue::rehash(size_t capacity)
{
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.resize(capacity);
    // Tickets name a job by entry and kind, not by slot, so they stay valid when the slots move.
    for (Slot& slot : old)
        if (slot.m_entry)
            m_slots[probe(slot.m_entry.get(), slot.m_type)] = std::move(slot);
}

void SchedulerQueue::eraseSlot(size_t index)
{
    // Backward shift: the jobs after the hole that probed past it move up, so every lookup still
    // ends at the first free slot.
    const size_t mask = m_slots.size() - 1;
    size_t hole = index;
    for (size_t next = (hole + 1) & mask; m_slots[next].m_entry; next = (next + 1) & mask)
    {
        const size_t want = home(m_slots[next].m_entry.get(), m_slots[next].m_type);
        // Whether want lies cyclically in (hole, next]: then the job stays.
        const bool stays = hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
        // With 16 slots, a hole at 14 and a job at 1, a home of 15 stays, while a home of 14 moves
        // into the hole.
        if (!stays)
        {
            m_slots[hole] = std::move(m_slots[next]);
            hole = next;
        }
    }
    m_slots[hole] = Slot();
    --m_nSize;
    // Shrinks below one eighth full: 7 jobs in 64 slots go to 16 slots, still under half, so the
    // next add does not grow the table again. Slot indexes are invalid after this call.
    if (m_slots.size() > kMinCapacity && m_nSize * 8 < m_slots.size())
        rehash(std::max(kMinCapacity, m_slots.size() / 4));
}

void SchedulerQueue::setLive(uint32_t id, bool live)
{
    // Id 70 is bit 6 of word 1.
    const uint64_t bit = uint64_t(1) << (id & 63);
    if (live)
        m_liveBits[id >> 6] |= bit;
    else
        m_liveBits[id >> 6] &= ~bit;
}

uint32_t SchedulerQueue::newTicket(Level& level, const ContentEntry* entry, int32_t type)
{
    uint32_t id;
    if (!m_freeIds.empty())
    {
        id = m_freeIds.back();
        m_freeIds.pop_back();
    }
    else
    {
        id = m_nextId++;
        if ((id >> 6) >= m_liveBits.size())
            m_liveBits.push_back(0);
    }
    setLive(id, true);
    level.m_tickets.push_back({entry, type, id});
    ++level.m_live;
    return id;
}

void SchedulerQueue::killTicket(Levels::iterator level, uint32_t id)
{
    // The id is not freed yet. It becomes reusable only when its ticket leaves the list; otherwise
    // a new job with that id would bring the dead ticket back to life.
    setLive(id, false);
    Level& order = level->second;
    if (--order.m_live == 0)
    {
        // Erases the level, so callers must not use the iterator after killTicket.
        dropLevel(level);
        return;
    }
    while (!order.m_tickets.empty() && !isLive(order.m_tickets.front().m_id))
    {
        m_freeIds.push_back(order.m_tickets.front().m_id);
        order.m_tickets.pop_front();
    }
    // With 10 live tickets the sweep starts at 43 dead ones.
    if (order.m_tickets.size() - order.m_live > order.m_live + kDeadSlack)
        compact(order);
}

void SchedulerQueue::dropLevel(Levels::iterator level)
{
    for (const Ticket& ticket : level->second.m_tickets)
    {
        setLive(ticket.m_id, false);
        m_freeIds.push_back(ticket.m_id);
    }
    m_levels.erase(level);
}

void SchedulerQueue::compact(Level& level)
{
    std::deque<Ticket> live;
    for (const Ticket& ticket : level.m_tickets)
        if (isLive(ticket.m_id))
            live.push_back(ticket);
        else
            m_freeIds.push_back(ticket.m_id);
    level.m_tickets.swap(live);
}

void SchedulerQueue::add(const SmartPtr<ContentEntry>& entry, int32_t type, int32_t priority)
{
    if (m_slots.empty())
        m_slots.resize(kMinCapacity);
    size_t index = probe(entry.get(), type);
    Slot& found = m_slots[index];
    if (found.m_entry)
    {
        // An equal or lower priority changes nothing, so the job keeps its place in the order.
        if (priority <= found.m_priority)
            return;
        killTicket(m_levels.find(found.m_priority), found.m_ticket);
        found.m_priority = priority;
        found.m_ticket = newTicket(m_levels[priority], entry.get(), type);
        return;
    }
    // Grows before more than half is used: 16 slots take 8 jobs, and the ninth makes 32. The index
    // must then be looked up again.
    if ((m_nSize + 1) * 2 > m_slots.size())
    {
        rehash(m_slots.size() * 2);
        index = probe(entry.get(), type);
    }
    Slot& slot = m_slots[index];
    slot.m_entry = entry;
    slot.m_type = type;
    slot.m_priority = priority;
    slot.m_ticket = newTicket(m_levels[priority], entry.get(), type);
    ++m_nSize;
}

bool SchedulerQueue::contains(const ContentEntry* entry, int32_t type) const
{
    return !m_slots.empty() && m_slots[probe(entry, type)].m_entry;
}

bool SchedulerQueue::remove(const ContentEntry* entry, int32_t type)
{
    if (m_slots.empty())
        return false;
    const size_t index = probe(entry, type);
    const Slot& slot = m_slots[index];
    if (!slot.m_entry)
        return false;
    // The ticket goes first, because the slot that names its level and id is overwritten by
    // eraseSlot.
    killTicket(m_levels.find(slot.m_priority), slot.m_ticket);
    eraseSlot(index);
    return true;
}

void SchedulerQueue::removeIf(const std::function<bool(const SmartPtr<ContentEntry>&, int32_t)>& choose)
{
    // Chosen first and taken out afterwards: taking out moves the jobs behind a hole.
    std::vector<std::pair<const ContentEntry*, int32_t>> chosen;
    for (const Slot& slot : m_slots)
        if (slot.m_entry && choose(slot.m_entry, slot.m_type))
            chosen.emplace_back(slot.m_entry.get(), slot.m_type);
    for (const auto& [entry, type] : chosen)
        remove(entry, type);
}

void SchedulerQueue::removeBelow(int32_t lowestKept)
{
    // The levels end with the lowest priorities.
    while (!m_levels.empty() && std::prev(m_levels.end())->first < lowestKept)
    {
        const auto level = std::prev(m_levels.end());
        // Only the slots are erased here; killTicket would change the list during the loop, and
        // dropLevel retires all its tickets at once.
        for (const Ticket& ticket : level->second.m_tickets)
            if (isLive(ticket.m_id))
                eraseSlot(probe(ticket.m_entry, ticket.m_type));
        dropLevel(level);
    }
}

void SchedulerQueue::clear()
{
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_nSize = 0;
    m_levels.clear();
    m_liveBits.clear();
    m_freeIds.clear();
    // Numbering may start over only because all tickets and live bits have gone too.
    m_nextId = 0;
}

bool SchedulerQueue::takeFirst(const std::function<bool(const SmartPtr<ContentEntry>&, int32_t, int32_t)>& accept)
{
    for (auto level = m_levels.begin(); level != m_levels.end(); ++level)
    {
        for (const Ticket& ticket : level->second.m_tickets)
        {
            if (!isLive(ticket.m_id))
                continue;
            const size_t index = probe(ticket.m_entry, ticket.m_type);
            const Slot& slot = m_slots[index];
            // A refused job keeps its place, and the search goes on to later tickets and lower
            // priorities. The callback must not change the queue during the walk.
            if (!accept(slot.m_entry, slot.m_type, slot.m_priority))
                continue;
            // The ticket goes with its level's order: its id is taken first.
            killTicket(level, ticket.m_id);
            eraseSlot(index);
            // Returns at once, since killTicket may have erased the level or rebuilt its list, and
            // neither loop could continue.
            return true;
        }
    }
    return false;
}
