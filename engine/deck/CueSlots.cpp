/*
 * Copies whole cue records to and from atomics, field by field, with the label carried as two
 * 64-bit words. Relaxed operations on different atomics have no order between them, so a load that
 * overlaps a store may mix old and new fields.
 */
#include "engine/deck/CueSlots.h"

#include <cstring>

namespace engine::deck
{

AudioDeckBase::CuePoint CuePointSlot::load() const
{
    AudioDeckBase::CuePoint point;
    const uint64_t label[2] = {m_label[0].load(std::memory_order_relaxed), m_label[1].load(std::memory_order_relaxed)};
    std::memcpy(point.m_label, label, sizeof point.m_label);
    // The halves may come from different stores, so the end is forced to zero: at most 15
    // characters.
    point.m_label[sizeof point.m_label - 1] = '\0';
    point.m_type = m_type.load(std::memory_order_relaxed);
    point.m_pos = m_pos.load(std::memory_order_relaxed);
    point.m_triggered = m_triggered.load(std::memory_order_relaxed);
    point.m_armed = m_armed.load(std::memory_order_relaxed);
    return point;
}

void CuePointSlot::store(const AudioDeckBase::CuePoint& point)
{
    uint64_t label[2];
    std::memcpy(label, point.m_label, sizeof label);
    m_label[0].store(label[0], std::memory_order_relaxed);
    m_label[1].store(label[1], std::memory_order_relaxed);
    m_type.store(point.m_type, std::memory_order_relaxed);
    m_pos.store(point.m_pos, std::memory_order_relaxed);
    // Storing back a record loaded earlier also rewrites this flag, even if fetchTriggered has
    // cleared it since.
    m_triggered.store(point.m_triggered, std::memory_order_relaxed);
    m_armed.store(point.m_armed, std::memory_order_relaxed);
}

AudioDeckBase::CueLoop CueLoopSlot::load() const
{
    AudioDeckBase::CueLoop loop;
    loop.m_start = m_start.load(std::memory_order_relaxed);
    loop.m_end = m_end.load(std::memory_order_relaxed);
    loop.m_repeatLimit = m_repeatLimit.load(std::memory_order_relaxed);
    loop.m_bidirectional = m_bidirectional.load(std::memory_order_relaxed);
    return loop;
}

void CueLoopSlot::store(const AudioDeckBase::CueLoop& loop)
{
    // While 1000-2000 is replaced by 5000-6000, a reader may get 5000-2000, which isInside finds
    // empty.
    m_start.store(loop.m_start, std::memory_order_relaxed);
    m_end.store(loop.m_end, std::memory_order_relaxed);
    m_repeatLimit.store(loop.m_repeatLimit, std::memory_order_relaxed);
    m_bidirectional.store(loop.m_bidirectional, std::memory_order_relaxed);
}

} // namespace engine::deck
