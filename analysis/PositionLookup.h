// Position of a timecode record from the last 22 bits of its channel-0 bit stream: a
// 22-bit shift-register sequence whose every 22-bit window occurs once, turned into
// a bit index by one shared 16 MiB table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One clock: the new bit is bit 21 XOR bit 0, shifted in at bit 0. The width only
// decides how many clocks precede position 0; the taps are fixed.
class LFSR
{
public:
    LFSR(uint32_t uWidth, uint32_t uState) : m_uState(uState), m_uWidth(uWidth) {}

    void clock() { m_uState = (m_uState << 1) | (((m_uState >> 21) ^ m_uState) & 1u); }

    uint32_t m_uState;
    uint32_t m_uWidth;
};

namespace timecode
{
constexpr int c_iHintCodes = 4096;

// A 12-bit hint code is valid when, written most significant bit first, it holds no
// run "1110" (the sync run that starts every hint word); valid codes are numbered in
// increasing order, every other entry is -1.
constexpr std::array<int32_t, c_iHintCodes> makeHintTable()
{
    std::array<int32_t, c_iHintCodes> table{};
    int32_t iNumber = 0;
    for (int iCode = 0; iCode < c_iHintCodes; ++iCode)
    {
        bool bValid = true;
        for (int iStart = 11; iStart >= 3 && bValid; --iStart)
            bValid = ((iCode >> (iStart - 3)) & 0xF) != 0xE;
        table[static_cast<std::size_t>(iCode)] = bValid ? iNumber++ : -1;
    }
    return table;
}
} // namespace timecode

// The table is allocated by staticInit at start-up and filled by the first object
// constructed while no other is alive; lookups are one array read, safe on the audio
// thread. Construction and the statics belong to the main thread.
class position_lookup
{
public:
    static constexpr uint32_t c_uTableSize = 0x400000; // 2^22 entries of 32 bits
    static constexpr uint32_t c_uMask = 0x3FFFFF;
    static constexpr int32_t c_iSegmentSize = 6288; // positions per hint segment
    static constexpr std::array<int32_t, timecode::c_iHintCodes> hint_table = timecode::makeHintTable();

    static void staticInit();
    static void staticDeinit();

    position_lookup(uint32_t uWidth, uint32_t uStart, uint32_t uCount);
    ~position_lookup();
    position_lookup(const position_lookup&) = delete;
    position_lookup& operator=(const position_lookup&) = delete;

    // Position of a code (low 22 bits used), or -1; a segment that is not negative
    // also requires segment x 6288 <= position <= segment x 6288 + 6289.
    int32_t lfsr_lookup(uint32_t uCode, int32_t iSegment) const;

    static uint32_t* s_pLookupTable;
    static uint32_t s_uRefCount;

private:
    // staticDeinit while decoders are alive leaves the release to the last of them.
    static bool s_bReleasePending;
};
