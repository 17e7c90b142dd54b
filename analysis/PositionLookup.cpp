/*
 * Maps a 22-bit window of a shift-register sequence to its position through one shared table. The
 * first live object fills the table by running the register, and later ones only raise the
 * reference count. Release waits until staticDeinit has been asked for and no object is left.
 */
#include "analysis/PositionLookup.h"

#include <algorithm>
#include <new>

uint32_t* position_lookup::s_pLookupTable = nullptr;
uint32_t position_lookup::s_uRefCount = 0;
bool position_lookup::s_bReleasePending = false;

void position_lookup::staticInit()
{
    s_bReleasePending = false;
    if (s_pLookupTable == nullptr)
        s_pLookupTable = new (std::nothrow) uint32_t[c_uTableSize]; // filled by the first lookup object
}

void position_lookup::staticDeinit()
{
    if (s_uRefCount != 0)
    {
        s_bReleasePending = true;
        return;
    }
    delete[] s_pLookupTable;
    s_pLookupTable = nullptr;
}

position_lookup::position_lookup(uint32_t uWidth, uint32_t uStart, uint32_t uCount)
{
    // A decoder made before staticInit (or after staticDeinit) still gets a table
    // instead of writing through a null pointer.
    if (s_pLookupTable == nullptr)
        staticInit();
    // Later objects reuse the table as it is, so their arguments have no effect while another
    // object lives.
    if (s_uRefCount == 0 && s_pLookupTable != nullptr)
    {
        std::fill_n(s_pLookupTable, c_uTableSize, 0xFFFFFFFFu);
        LFSR lfsr(uWidth, uStart);
        for (uint32_t i = uWidth; i < 32; ++i)
            lfsr.clock();
        for (uint32_t i = 0; i <= uCount; ++i)
        {
            // The register keeps older bits above bit 21; the mask leaves the window.
            s_pLookupTable[lfsr.m_uState & c_uMask] = i;
            lfsr.clock();
        }
    }
    ++s_uRefCount;
}

position_lookup::~position_lookup()
{
    --s_uRefCount;
    if (s_uRefCount == 0 && s_bReleasePending)
        staticDeinit();
}

int32_t position_lookup::lfsr_lookup(uint32_t uCode, int32_t iSegment) const
{
    if (s_pLookupTable == nullptr)
        return -1;
    // Unfilled entries, 0xFFFFFFFF, turn into -1 here.
    const int32_t p = static_cast<int32_t>(s_pLookupTable[uCode & c_uMask]);
    if (p < 0)
        return -1;
    if (iSegment >= 0 &&
        (p < iSegment * c_iSegmentSize || p > iSegment * c_iSegmentSize + c_iSegmentSize + 1))
        return -1;
    return p;
}
