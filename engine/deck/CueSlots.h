// The deck's stored cue points and loops. The audio thread, the forms and the collection's
// write-back read and write them at once, so each field is a relaxed atomic of its own: a reader
// gets every field whole, never a torn double or label, and no thread ever waits. Whether a set of
// fields belongs to one edit is for the deck's edit count to tell (AudioDeck::copyCueTables).
#pragma once

#include "engine/deck/AudioDeckBase.h"

#include <atomic>
#include <cstdint>

namespace engine::deck
{

class CuePointSlot
{
public:
    CuePointSlot() { store(AudioDeckBase::CuePoint()); }
    CuePointSlot(const CuePointSlot&) = delete;
    CuePointSlot& operator=(const CuePointSlot&) = delete;

    AudioDeckBase::CuePoint load() const;
    void store(const AudioDeckBase::CuePoint& point);
    void reset() { store(AudioDeckBase::CuePoint()); }

    double pos() const { return m_pos.load(std::memory_order_relaxed); }
    void setPos(double ms) { m_pos.store(ms, std::memory_order_relaxed); }
    uint32_t type() const { return m_type.load(std::memory_order_relaxed); }
    bool armed() const { return m_armed.load(std::memory_order_relaxed); }
    void setArmed(bool on) { m_armed.store(on, std::memory_order_relaxed); }
    void setTriggered(bool on) { m_triggered.store(on, std::memory_order_relaxed); }
    // True once per trigger: the flag is cleared as it is read.
    bool fetchTriggered() { return m_triggered.exchange(false, std::memory_order_relaxed); }
    bool triggered() const { return m_triggered.load(std::memory_order_relaxed); }

private:
    static_assert(sizeof(AudioDeckBase::CuePoint::m_label) == 2 * sizeof(uint64_t));
    static_assert(std::atomic<double>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

    std::atomic<uint64_t> m_label[2];
    std::atomic<uint32_t> m_type{0};
    std::atomic<double> m_pos{-1.0};
    std::atomic<bool> m_triggered{false};
    std::atomic<bool> m_armed{false};
};

class CueLoopSlot
{
public:
    CueLoopSlot() { store(AudioDeckBase::CueLoop()); }
    CueLoopSlot(const CueLoopSlot&) = delete;
    CueLoopSlot& operator=(const CueLoopSlot&) = delete;

    AudioDeckBase::CueLoop load() const;
    void store(const AudioDeckBase::CueLoop& loop);
    void reset() { store(AudioDeckBase::CueLoop()); }

    double start() const { return m_start.load(std::memory_order_relaxed); }
    double end() const { return m_end.load(std::memory_order_relaxed); }
    bool isInside(double t) const { return load().isInside(t); }

private:
    std::atomic<double> m_start{-1.0};
    std::atomic<double> m_end{-1.0};
    std::atomic<int32_t> m_repeatLimit{-1};
    std::atomic<bool> m_bidirectional{false};
};

} // namespace engine::deck
