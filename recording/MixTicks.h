// The tick stream of a recorded mix: one tick per engine block (128 frames at 44.1 kHz at every
// sample rate), each tick a run of change records closed by an end word. All numbers are
// little-endian.
//   change record: control id (16 bits, below 0x8000), type (channel in bits 0-3, size class in
//                  bits 4-7), the value minus the control's minimum in 1 (class 1), 2 (class 2)
//                  or 4 bytes (any other class; written as class 0);
//   end word:      16 bits with bit 15 set, 0xC000 on a full tick (every channel recorded) and
//                  0x8000 on any other; bits 0-3 and 4-7 announce position operands of decks A
//                  and B (1 a signed 32-bit absolute value, 2 one byte to add, 3 one byte to
//                  subtract), which follow in that order. Only older files carry operands.
// The reader is bounded: a tick that would run past the data is not a tick.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace recording
{

constexpr double c_dSecondsPerTick = 0.0029024943310657597;
constexpr double c_dTicksPerSecond = 344.53125;
constexpr double c_dMsPerTick = 2.9024943310657596;
constexpr double c_dTicksPerMs = 0.34453125;
// Full ticks, the seek points, fall on multiples of this.
constexpr uint32_t c_uFullTickSpacing = 256;
constexpr uint16_t c_uEndWord = 0x8000;
constexpr uint16_t c_uFullEndWord = 0xC000;
constexpr size_t c_uMaxRecordBytes = 7;

inline float ticksToSeconds(uint32_t ticks)
{
    return static_cast<float>(ticks * c_dSecondsPerTick);
}

inline uint32_t clampTicks(double ticks)
{
    if (!(ticks > 0.0))
        return 0;
    return ticks >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(ticks);
}

inline uint32_t secondsToTicks(double seconds)
{
    return clampTicks(seconds * c_dTicksPerSecond);
}

inline uint32_t ticksToMs(uint32_t ticks)
{
    return static_cast<uint32_t>(ticks * c_dMsPerTick);
}

inline uint32_t msToTicks(double ms)
{
    return clampTicks(ms * c_dTicksPerMs);
}

// Writes one change record at out (room for c_uMaxRecordBytes) in the smallest size class that
// holds stored; returns the bytes written.
inline size_t writeMixRecord(uint8_t* out, uint16_t id, uint8_t channel, uint32_t stored)
{
    out[0] = static_cast<uint8_t>(id);
    out[1] = static_cast<uint8_t>(id >> 8);
    if (stored <= 0xFF)
    {
        out[2] = static_cast<uint8_t>(0x10 | (channel & 0x0F));
        out[3] = static_cast<uint8_t>(stored);
        return 4;
    }
    if (stored <= 0xFFFF)
    {
        out[2] = static_cast<uint8_t>(0x20 | (channel & 0x0F));
        out[3] = static_cast<uint8_t>(stored);
        out[4] = static_cast<uint8_t>(stored >> 8);
        return 5;
    }
    out[2] = static_cast<uint8_t>(channel & 0x0F);
    for (int i = 0; i < 4; ++i)
        out[3 + i] = static_cast<uint8_t>(stored >> (8 * i));
    return 7;
}

inline size_t writeMixEndWord(uint8_t* out, bool full)
{
    const uint16_t word = full ? c_uFullEndWord : c_uEndWord;
    out[0] = static_cast<uint8_t>(word);
    out[1] = static_cast<uint8_t>(word >> 8);
    return 2;
}

// The position operands at the end of a tick, kind per deck (0 none, 1 absolute, 2 add,
// 3 subtract) and value.
struct MixTickEnd
{
    uint8_t kind[2] = {0, 0};
    int32_t value[2] = {0, 0};
    bool full = false;
};

// Reads the tick starting at offset in data[0, size): onRecord(id, channel, stored) for each
// change record, then the end word and its operands into end. On success offset moves past the
// tick; a tick that runs past size leaves offset alone and answers false (records already
// reported stand).
template <class OnRecord>
bool readMixTick(const uint8_t* data, size_t size, size_t& offset, MixTickEnd& end, OnRecord&& onRecord)
{
    size_t at = offset;
    for (;;)
    {
        if (size < 2 || at > size - 2)
            return false;
        const uint16_t word = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        if (word & 0x8000)
        {
            end = MixTickEnd{};
            end.full = (word & 0x4000) != 0;
            for (int d = 0; d < 2; ++d)
            {
                const uint8_t kind = (word >> (4 * d)) & 0x0F;
                if (kind == 1)
                {
                    if (at > size || size - at < 4)
                        return false;
                    uint32_t v = 0;
                    for (int i = 0; i < 4; ++i)
                        v |= static_cast<uint32_t>(data[at + i]) << (8 * i);
                    at += 4;
                    end.kind[d] = 1;
                    end.value[d] = static_cast<int32_t>(v);
                }
                else if (kind == 2 || kind == 3)
                {
                    if (at >= size)
                        return false;
                    end.kind[d] = kind;
                    end.value[d] = data[at++];
                }
            }
            offset = at;
            return true;
        }
        if (at >= size)
            return false;
        const uint8_t type = data[at++];
        const unsigned sizeClass = type >> 4;
        const size_t bytes = sizeClass == 1 ? 1 : sizeClass == 2 ? 2 : 4;
        if (at > size || size - at < bytes)
            return false;
        uint32_t stored = 0;
        for (size_t i = 0; i < bytes; ++i)
            stored |= static_cast<uint32_t>(data[at + i]) << (8 * i);
        at += bytes;
        onRecord(word, static_cast<uint8_t>(type & 0x0F), stored);
    }
}

// The number of whole ticks in data[0, size); complete is false when bytes after the last whole
// tick remain (a cut or damaged tick).
inline uint32_t countMixTicks(const uint8_t* data, size_t size, bool& complete)
{
    size_t offset = 0;
    uint32_t ticks = 0;
    MixTickEnd end;
    while (offset < size && readMixTick(data, size, offset, end, [](uint16_t, uint8_t, uint32_t) {}))
        ++ticks;
    complete = offset == size;
    return ticks;
}

} // namespace recording
