// A fixed queue of time-stamped values: the deck set stamps each meter reading with the time
// the block will be heard, and a reader takes the values whose time has come.
#pragma once

#include <array>
#include <cstdint>

namespace engine::mixer
{

// No lock and no allocation: filled on the audio thread; a reader on another thread must be
// kept from overlapping the producer by its owner.
class TimedEventQue
{
public:
    static constexpr uint32_t c_uCapacity = 256;

    // Times must be added in non-decreasing order. A full queue is emptied first, so a queue
    // nobody reads keeps at most 256 values and never stalls its producer.
    void addEvent(uint32_t uTime, float fValue);

    // Removes every entry due at uTime + the time shift (an entry at exactly that time is
    // due). value gets the last removed value, or with bCombine the largest removed value:
    // the queues carry peak levels, and a reader that fell behind must still see the loudest
    // peak it missed. False, value untouched, when nothing is due.
    bool fetchEvent(uint32_t uTime, float* pValue, bool bCombine);

    void setTimeShift(int32_t iShift) { m_iTimeShift = iShift; }
    uint32_t getCount() const { return m_uCount; }

private:
    struct Event
    {
        uint32_t m_uTime;
        float m_fValue;
    };

    std::array<Event, c_uCapacity> m_events{};
    uint32_t m_uCount = 0;
    int32_t m_iTimeShift = 0;
};

} // namespace engine::mixer
