/*
 * Manages tables of per-channel sample pointers that either own their buffers or point into those
 * of others, and copies frames and position maps between them. The calls that give a block its
 * channels release the old ones first, then set the table, the counts and the ownership flag
 * together. Offsets move the channel pointers themselves, so copies and clears count frames from
 * the moved start. The array applies the same operations to its blocks and keeps frame counts of
 * its own beside theirs.
 */
#include "ab/src/AudioBlock.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace QV::AB
{

ConstAudioBlock::~ConstAudioBlock()
{
    // This must come before the store is deleted, because the channel table usually is the store
    // and release reads the buffer pointers from it.
    release();
    if (m_bOwnsMap)
        delete m_pSourceTargetMap;
    m_pSourceTargetMap = nullptr;
    delete[] m_ppChannelStore;
}

// A block that owns no samples only loses its table pointer here; its counts stay until the caller
// sets them. The pointer store is kept for reuse.
void ConstAudioBlock::release()
{
    if (m_bOwnsSamples && m_ppChannels != nullptr)
    {
        // Owning buffers start m_uOffset frames before their channel pointers.
        for (uint32_t c = 0; c < m_uNumChannels; ++c)
            if (m_ppChannels[c] != nullptr)
                delete[](m_ppChannels[c] - m_uOffset);
    }
    if (m_bOwnsSamples)
    {
        m_uCapacity = 0;
        m_uNumFrames = 0;
        m_uNumChannels = 0;
        m_uOffset = 0;
        m_bOwnsSamples = false;
    }
    m_ppChannels = nullptr;
}

// Never shrinks; added entries start as null. m_ppChannels may still point to the deleted store
// afterwards, so callers set it again.
void ConstAudioBlock::growStore(unsigned int entries)
{
    if (entries <= m_uChannelStoreSize)
        return;
    auto* store = new float*[entries]();
    if (m_ppChannelStore != nullptr)
        std::copy_n(m_ppChannelStore, m_uChannelStoreSize, store);
    delete[] m_ppChannelStore;
    m_ppChannelStore = store;
    m_uChannelStoreSize = entries;
}

void ConstAudioBlock::allocate(unsigned int numChannels, unsigned int numFrames)
{
    release();
    growStore(numChannels);
    m_uNumChannels = numChannels;
    m_ppChannels = m_ppChannelStore;
    for (unsigned int c = 0; c < numChannels; ++c)
        m_ppChannels[c] = numFrames != 0 ? new float[numFrames] : nullptr;
    m_uCapacity = numFrames;
    m_uNumFrames = numFrames;
    m_uOffset = 0;
    m_bOwnsSamples = true;
}

// The table itself is used, not a copy, so it must outlive its use here. The block's own store
// stays unused meanwhile.
void ConstAudioBlock::attach(float** table, unsigned int numChannels, unsigned int numFrames)
{
    release();
    m_uNumChannels = numChannels;
    m_ppChannels = table;
    m_uCapacity = numFrames;
    m_uNumFrames = numFrames;
    m_uOffset = 0;
    m_uArrangement = 0;
    if (m_bOwnsMap)
        delete m_pSourceTargetMap;
    m_bOwnsMap = false;
    m_pSourceTargetMap = nullptr;
}

// The view has its own pointer table but shares the samples, so it is valid only while the other
// block keeps its buffers. Offsets add up: frame 32 of a block at offset 64 gives a view at offset
// 96.
void ConstAudioBlock::setView(const ConstAudioBlock& other, unsigned int o, unsigned int n)
{
    release();
    growStore(other.m_uNumChannels);
    m_uNumChannels = other.m_uNumChannels;
    m_ppChannels = m_ppChannelStore;
    for (uint32_t c = 0; c < m_uNumChannels; ++c)
    {
        float* p = other.m_ppChannels != nullptr ? other.m_ppChannels[c] : nullptr;
        m_ppChannels[c] = p != nullptr ? p + o : nullptr;
    }
    // A source without a table gives a view without one, which copyFrom then treats as silent.
    if (other.m_ppChannels == nullptr)
        m_ppChannels = nullptr;
    m_uCapacity = n;
    m_uNumFrames = n;
    m_uOffset = other.m_uOffset + o;
    m_uChannelOffMask = other.m_uChannelOffMask;
    m_uArrangement = other.m_uArrangement;
    m_bSilent = other.m_bSilent;
    if (m_bOwnsMap)
        delete m_pSourceTargetMap;
    m_bOwnsMap = false;
    m_pSourceTargetMap = other.m_pSourceTargetMap;
}

void ConstAudioBlock::makeEmptyChannels(unsigned int numChannels)
{
    release();
    growStore(numChannels);
    // growStore nulls only entries it adds, so pointers left from earlier use are wiped here.
    std::fill_n(m_ppChannelStore, numChannels, nullptr);
    m_uNumChannels = numChannels;
    m_ppChannels = m_ppChannelStore;
    m_uCapacity = 0;
    m_uNumFrames = 0;
    m_uOffset = 0;
}

// The offset is absolute, not a step. Going from 0 to 128 moves each pointer 128 frames on and
// cuts a capacity of 512 to 384; going back to 0 restores both. The signed difference allows the
// way back, and m_uNumFrames is not changed.
void ConstAudioBlock::setOffset(unsigned int offset)
{
    const auto d = static_cast<int64_t>(offset) - static_cast<int64_t>(m_uOffset);
    if (d == 0)
        return;
    if (m_ppChannels != nullptr)
        for (uint32_t c = 0; c < m_uNumChannels; ++c)
            if (m_ppChannels[c] != nullptr)
                m_ppChannels[c] += d;
    m_uCapacity = static_cast<uint32_t>(static_cast<int64_t>(m_uCapacity) - d);
    m_uOffset = offset;
}

void ConstAudioBlock::clear()
{
    if (m_bSilent || m_ppChannels == nullptr)
        return;
    for (uint32_t c = 0; c < m_uNumChannels; ++c)
        if (!isChannelOff(c) && m_ppChannels[c] != nullptr)
            std::fill_n(m_ppChannels[c], m_uNumFrames, 0.0f);
}

// Copies c frames from frame b of the source to frame a here. The source needs at least as many
// channels as this block, and both need room for the range.
void ConstAudioBlock::copyFrom(const ConstAudioBlock& source, unsigned int a, unsigned int b, unsigned int c)
{
    if (source.m_bSilent || source.m_ppChannels == nullptr)
    {
        m_bSilent = true;
    }
    else
    {
        m_bSilent = false;
        // The mask is taken over before the loop, so isChannelOff there answers for the source's
        // channels.
        m_uChannelOffMask = source.m_uChannelOffMask;
        for (uint32_t i = 0; i < m_uNumChannels; ++i)
            if (!isChannelOff(i) && c != 0)
                std::memcpy(m_ppChannels[i] + a, source.m_ppChannels[i] + b, c * sizeof(float));
    }
    // The count only grows: 64 frames copied to 128 leave a count of 256 as it is. It is set
    // before copyMap, which uses it as the target's extent.
    m_uNumFrames = std::max(m_uNumFrames, a + c);
    if (m_pSourceTargetMap != nullptr && source.m_pSourceTargetMap != nullptr)
        copyMap(source, 1.0, 1.0, a, b);
}

void ConstAudioBlock::copySourceTargetMapStretched(const ConstAudioBlock& source, float keyFactor,
                                                   float valueFactor, unsigned int targetOffset,
                                                   unsigned int sourceOffset, unsigned int)
{
    if (m_pSourceTargetMap == nullptr || source.m_pSourceTargetMap == nullptr)
        return;
    copyMap(source, keyFactor, valueFactor, targetOffset, sourceOffset);
}

// Map keys are positions that include the block's offset. With both offsets 0, factor 1, b = 64
// and a = 128, source key 100 lands on 164.
void ConstAudioBlock::copyMap(const ConstAudioBlock& source, double kf, double vf, unsigned int a,
                              unsigned int b)
{
    auto& target = m_pSourceTargetMap->m_map;
    const auto& from = source.m_pSourceTargetMap->m_map;
    const double pt = m_uOffset;
    const double ut = m_uNumFrames;
    const double ps = source.m_uOffset;
    // An owned map at offset 0 is emptied; otherwise only this block's range goes, so entries
    // outside it survive.
    if (m_uOffset == 0 && m_bOwnsMap)
        target.clear();
    else
        target.erase(target.lower_bound(pt), target.lower_bound(pt + ut));

    bool carried = false;
    for (const auto& [k, v] : from)
    {
        // Keys before the start are clamped to 0 and share one target key. As the map is walked in
        // ascending order, the last of them wins.
        const double r = std::max(0.0, (k - ps - b + a) * kf);
        if (r > ut)
            continue;
        target[pt + r] = v * vf;
        carried = true;
    }
    if (carried)
    {
        // The source position at the source start, one frame per frame from the entry before it.
        const double start = b + ps;
        // One step back from upper_bound gives the last entry at or before start. An entry 0 ->
        // 1000 with start 64 yields 1064, times vf.
        auto it = from.upper_bound(start);
        if (it != from.begin())
        {
            --it;
            target[pt + a] = (it->second + (start - it->first)) * vf;
        }
    }
    m_pSourceTargetMap->m_dFactor = source.m_pSourceTargetMap->m_dFactor * vf;
}

void AudioBlockArray::append(ConstAudioBlock* block)
{
    auto** blocks = new ConstAudioBlock*[m_uNumBlocks + 1];
    if (m_ppBlocks != nullptr)
        std::copy_n(m_ppBlocks, m_uNumBlocks, blocks);
    blocks[m_uNumBlocks] = block;
    delete[] m_ppBlocks;
    m_ppBlocks = blocks;
    ++m_uNumBlocks;
}

void AudioBlockArray::deleteBlocks()
{
    for (uint32_t i = 0; i < m_uNumBlocks; ++i)
        delete m_ppBlocks[i];
    delete[] m_ppBlocks;
    m_ppBlocks = nullptr;
    m_uNumBlocks = 0;
    m_uCapacity = 0;
    m_uNumFrames = 0;
    m_uOffset = 0;
}

// Target blocks that are silent or have no table are skipped whole, map included. The source needs
// at least as many blocks as this array.
void AudioBlockArray::copy(const AudioBlockArray& source, unsigned int a, unsigned int b, unsigned int c)
{
    for (uint32_t i = 0; i < m_uNumBlocks; ++i)
    {
        AudioBlock& t = block(i);
        if (t.m_bSilent || t.m_ppChannels == nullptr)
            continue;
        t.copy(*source.m_ppBlocks[i], a, b, c);
    }
    if (m_uNumBlocks != 0)
        m_uNumFrames = m_ppBlocks[0]->m_uNumFrames;
}

// Shrinking keeps a block's larger storage, so growing back to that size allocates nothing. A
// block that does reallocate loses its samples and returns to offset 0.
void AudioBlockArray::resize(unsigned int numFrames)
{
    if (numFrames == m_uCapacity)
        return;
    for (uint32_t i = 0; i < m_uNumBlocks; ++i)
    {
        ConstAudioBlock& b = *m_ppBlocks[i];
        if (b.m_uCapacity < numFrames)
            b.allocate(b.m_uNumChannels, numFrames);
        b.m_uNumFrames = numFrames;
    }
    m_uCapacity = numFrames;
    m_uNumFrames = numFrames;
}

void AudioBlockArray::setNumFrames(unsigned int numFrames)
{
    if (numFrames == m_uNumFrames)
        return;
    for (uint32_t i = 0; i < m_uNumBlocks; ++i)
        m_ppBlocks[i]->m_uNumFrames = numFrames;
    m_uNumFrames = numFrames;
}

void AudioBlockArray::setOffset(unsigned int offset)
{
    for (uint32_t i = 0; i < m_uNumBlocks; ++i)
        m_ppBlocks[i]->setOffset(offset);
    m_uOffset = offset;
}

void AudioBlockArray::clear()
{
    for (uint32_t i = 0; i < m_uNumBlocks; ++i)
        m_ppBlocks[i]->clear();
}

} // namespace QV::AB
