/*
 * Collects blocks of audio in numbered pipes and mixes them down to mono or stereo output by
 * weight and pan. A layer is a list of pipe numbers closed by c_uEndMark and carries a mask that
 * decides which flushes include it. m_aiUsed holds the reserved length of each pipe in blocks, and
 * a length of 0 also marks the pipe as free, so nearly every step here reads or changes it.
 * Callers choose the active layer, reserve blocks with alloc and fill them, may join pipes with
 * the connect calls, and then flush. Flushing frees nothing: reservations stand until reset, free,
 * freeLayer or set.
 */
#include "engine/mixer/AudioPipes.h"

#include <algorithm>

namespace engine::mixer
{

AudioPipes::AudioPipes(uint32_t uSampleRate, uint32_t uBlockSize, uint32_t uBlocksPerPipe)
    : m_pBlocks(new AudioWave[c_uPipes * c_uMaxBlocks])
{
    set(uSampleRate, uBlockSize, uBlocksPerPipe);
}

AudioPipes::~AudioPipes()
{
    // All blocks are released, not just those in service, because an earlier set with more blocks
    // per pipe may have sized the rest.
    for (uint32_t i = 0; i < c_uPipes * c_uMaxBlocks; ++i)
        m_pBlocks[i].setSize(0);
    m_AccuLeft.setSize(0);
    m_AccuRight.setSize(0);
}

// Starts over: every reservation and every layer from allocLayer is forgotten, so their numbers
// must not be used afterwards.
void AudioPipes::set(uint32_t uSampleRate, uint32_t uBlockSize, uint32_t uBlocksPerPipe)
{
    m_uSampleRate = uSampleRate;
    m_uBlockSize = uBlockSize;
    m_uBlocksPerPipe = std::min(uBlocksPerPipe, c_uMaxBlocks);
    // Milliseconds per block: 480 samples at 48000 give 10. A rate of 0 gives 0 instead of a
    // division by zero.
    m_fBlockDuration =
        uSampleRate == 0 ? 0.0f : static_cast<float>(static_cast<double>(uBlockSize) * 1000.0 / uSampleRate);

    m_AccuLeft.setSize(uBlockSize);
    m_AccuRight.setSize(uBlockSize);
    m_AccuLeft.setSampleRate(uSampleRate);
    m_AccuRight.setSampleRate(uSampleRate);
    for (uint32_t p = 0; p < c_uPipes; ++p)
        for (uint32_t b = 0; b < m_uBlocksPerPipe; ++b)
            getBlock(p, b).setSize(uBlockSize);

    m_aiUsed.fill(0);
    m_abLayerInUse.fill(0);
    m_auLayerMask.fill(0);
    // Layer 0 is in use from the start with mask 1; allocLayer never hands it out.
    m_abLayerInUse[0] = 1;
    m_auLayerMask[0] = 1;
    for (auto& list : m_auLists)
        list.fill(c_uEndMark);
    m_uActiveLayer = 0;
}

// Unlike set, this keeps the allocated layers and their masks and empties only their lists.
// Clearing the blocks resets weight and pan, not the samples.
void AudioPipes::reset(bool bClearBlocks)
{
    m_uActiveLayer = 0;
    for (auto& list : m_auLists)
        list.fill(c_uEndMark);
    m_aiUsed.fill(0);
    if (!bClearBlocks)
        return;
    for (uint32_t p = 0; p < c_uPipes; ++p)
        for (uint32_t b = 0; b < m_uBlocksPerPipe; ++b)
        {
            getBlock(p, b).m_uWeight = 0;
            getBlock(p, b).m_cPan = 0;
        }
}

// The search starts at 1, so a result of 0 means that no layer was free.
uint32_t AudioPipes::allocLayer(uint32_t uMask)
{
    for (uint32_t l = 1; l < c_uLayers; ++l)
        if (!m_abLayerInUse[l])
        {
            m_abLayerInUse[l] = 1;
            m_auLayerMask[l] = uMask;
            return l;
        }
    return 0;
}

void AudioPipes::freeLayer(uint32_t uLayer)
{
    if (uLayer >= c_uLayers)
        return;
    for (uint32_t& entry : m_auLists[uLayer])
    {
        if (entry != c_uEndMark)
            m_aiUsed[entry] = 0;
        entry = c_uEndMark;
    }
    m_abLayerInUse[uLayer] = 0;
    m_auLayerMask[uLayer] = 0;
}

void AudioPipes::setActiveLayer(uint32_t uLayer)
{
    if (uLayer < c_uLayers)
        m_uActiveLayer = uLayer;
}

// Blocks skipped between the old end and uFirst get weight 0, since they may hold old audio. With
// 2 blocks used, reserving 3 from block 5 silences blocks 2 to 4, prepares 5 to 7 and sets the
// length to 8. uFirst must not lie below the used length, or reserved blocks would be reset.
void AudioPipes::reserve(uint32_t uPipe, uint32_t uFirst, uint32_t uCount)
{
    for (uint32_t b = static_cast<uint32_t>(m_aiUsed[uPipe]); b < uFirst; ++b)
        getBlock(uPipe, b).m_uWeight = 0;
    m_aiUsed[uPipe] = static_cast<int32_t>(uFirst + uCount);
    for (uint32_t b = uFirst; b < uFirst + uCount; ++b)
    {
        AudioWave& block = getBlock(uPipe, b);
        block.m_uWeight = 0;
        block.m_cPan = 0;
        block.setSampleRate(m_uSampleRate);
    }
}

// Takes the first pipe of the active layer whose reserved part ends at or before uFirstBlock,
// otherwise appends a free pipe to the list. The range test subtracts instead of adding so that
// large arguments cannot wrap: with 8 blocks in service, 3 from block 6 are refused because 3 > 8
// - 6. A refusal returns 0, which is also the number of the first pipe.
uint32_t AudioPipes::alloc(uint32_t uFirstBlock, uint32_t uCount)
{
    // A reservation past the blocks in service would reach block buffers that were never
    // sized: refused like a full layer.
    if (uFirstBlock > m_uBlocksPerPipe || uCount > m_uBlocksPerPipe - uFirstBlock)
        return 0;
    auto& list = m_auLists[m_uActiveLayer];
    for (uint32_t i = 0; i < c_uPipes; ++i)
    {
        const uint32_t entry = list[i];
        if (entry == c_uEndMark)
        {
            for (uint32_t p = 0; p < c_uPipes; ++p)
                if (m_aiUsed[p] == 0)
                {
                    list[i] = p;
                    reserve(p, uFirstBlock, uCount);
                    return p;
                }
            return 0;
        }
        if (static_cast<uint32_t>(m_aiUsed[entry]) <= uFirstBlock)
        {
            reserve(entry, uFirstBlock, uCount);
            return entry;
        }
    }
    return 0;
}

// The number stays in its layer's list, where alloc can reserve the pipe again; the flushes pass
// over it because its length is 0.
void AudioPipes::free(uint32_t uPipe)
{
    if (uPipe < c_uPipes)
        m_aiUsed[uPipe] = 0;
}

// The blocks lose their weight but the length stays, so the pipe remains reserved.
void AudioPipes::breakPipe(uint32_t uPipe, uint32_t uFirstBlock)
{
    if (uPipe >= c_uPipes)
        return;
    for (uint32_t b = uFirstBlock; b < getUsedLength(uPipe); ++b)
        getBlock(uPipe, b).m_uWeight = 0;
}

// Counts up to the first end mark, so a list must have no gaps. A full list has no mark and gives
// c_uPipes.
uint32_t AudioPipes::getUsedPipesInLayer() const
{
    const auto& list = m_auLists[m_uActiveLayer];
    return static_cast<uint32_t>(std::find(list.begin(), list.end(), c_uEndMark) - list.begin());
}

// Moves the pipe numbers, not the audio; from then on the active layer's mask governs them. The
// emptied layer stays allocated. Joining a layer to itself is refused because the loop would wipe
// the list it is extending.
void AudioPipes::connectLayer(uint32_t uLayer)
{
    if (uLayer >= c_uLayers || uLayer == m_uActiveLayer)
        return;
    auto& target = m_auLists[m_uActiveLayer];
    uint32_t at = getUsedPipesInLayer();
    for (uint32_t& entry : m_auLists[uLayer])
    {
        if (entry != c_uEndMark && at < c_uPipes)
            target[at++] = entry;
        entry = c_uEndMark;
    }
}

// mixX runs first, so it sees the target's weight as it was before this block was counted in.
void AudioPipes::mixInto(AudioWave& target, const AudioWave& block)
{
    target.mixX(AudioWave::Area{0, 0, m_uBlockSize}, block);
    target.m_uWeight += block.m_uWeight;
}

// Shared blocks are mixed, and the part where the source is longer is copied. With 3 target and 5
// source blocks, 0 to 2 are mixed, 3 and 4 copied, and the target's length becomes 5. A longer
// target keeps its length. The source stays reserved; freeing it is up to the caller.
void AudioPipes::add(uint32_t uTarget, uint32_t uSource)
{
    if (uTarget >= c_uPipes || uSource >= c_uPipes || uTarget == uSource)
        return;
    const uint32_t uTargetUsed = getUsedLength(uTarget);
    const uint32_t uSourceUsed = getUsedLength(uSource);
    for (uint32_t b = 0; b < std::min(uTargetUsed, uSourceUsed); ++b)
        mixInto(getBlock(uTarget, b), getBlock(uSource, b));
    if (uSourceUsed < uTargetUsed)
        return;
    for (uint32_t b = uTargetUsed; b < uSourceUsed; ++b)
    {
        AudioWave& target = getBlock(uTarget, b);
        const AudioWave& source = getBlock(uSource, b);
        target.copyX(AudioWave::Area{0, 0, m_uBlockSize}, source);
        target.m_uWeight = source.m_uWeight;
    }
    m_aiUsed[uTarget] = static_cast<int32_t>(uSourceUsed);
}

// Splits the source by pan, lending it a reduced weight for each of the two mono adds and putting
// the saved weights back at the end. At weight 100 and pan 0 the left gets 100 * 127 / 255 = 49
// and the right 100 * 128 / 255 = 50. The targets are panned hard to -128 and 127 so that
// flushStereo sends each to one side.
void AudioPipes::add(uint32_t uLeftTarget, uint32_t uRightTarget, uint32_t uSource)
{
    if (uLeftTarget >= c_uPipes || uRightTarget >= c_uPipes || uSource >= c_uPipes)
        return;
    const uint32_t uUsed = getUsedLength(uSource);
    std::array<uint32_t, c_uMaxBlocks> weights;
    for (uint32_t b = 0; b < uUsed; ++b)
        weights[b] = getBlock(uSource, b).m_uWeight;

    for (uint32_t b = 0; b < uUsed; ++b)
    {
        AudioWave& source = getBlock(uSource, b);
        getBlock(uLeftTarget, b).m_cPan = -128;
        source.m_uWeight = weights[b] * static_cast<uint32_t>(127 - source.m_cPan) / 255u;
    }
    add(uLeftTarget, uSource);
    for (uint32_t b = 0; b < uUsed; ++b)
    {
        AudioWave& source = getBlock(uSource, b);
        getBlock(uRightTarget, b).m_cPan = 127;
        source.m_uWeight = weights[b] * static_cast<uint32_t>(source.m_cPan + 128) / 255u;
    }
    add(uRightTarget, uSource);
    for (uint32_t b = 0; b < uUsed; ++b)
        getBlock(uSource, b).m_uWeight = weights[b];
}

void AudioPipes::connectMono()
{
    auto& list = m_auLists[m_uActiveLayer];
    if (getUsedPipesInLayer() < 2)
        return;
    for (uint32_t i = 1; i < c_uPipes && list[i] != c_uEndMark; ++i)
    {
        // The add reads the source's length, so the pipe can be freed only after it.
        add(list[0], list[i]);
        m_aiUsed[list[i]] = 0;
        list[i] = c_uEndMark;
    }
}

// Prefers a free pipe already on the list, then appends one; c_uEndMark reports failure. uBlocks
// must be above 0: a pipe reserved with length 0 still counts as free, and a second call would
// return the same one.
uint32_t AudioPipes::takeScratchPipe(uint32_t uLayer, uint32_t uBlocks)
{
    auto& list = m_auLists[uLayer];
    uint32_t i = 0;
    for (; i < c_uPipes && list[i] != c_uEndMark; ++i)
        if (m_aiUsed[list[i]] == 0)
            break;
    uint32_t uPipe = c_uEndMark;
    if (i < c_uPipes && list[i] != c_uEndMark)
        uPipe = list[i];
    else if (i < c_uPipes)
        for (uint32_t p = 0; p < c_uPipes; ++p)
            if (m_aiUsed[p] == 0)
            {
                uPipe = p;
                list[i] = p;
                break;
            }
    if (uPipe == c_uEndMark)
        return uPipe;
    reserve(uPipe, 0, uBlocks);
    return uPipe;
}

// Folds all pipes of the active layer into one left and one right pipe, built on a spare layer or,
// if none is free, on layer 0. Every path returns 0, success included.
uint32_t AudioPipes::connectStereo(int32_t iMinBlocks)
{
    uint32_t uScratch = 0;
    bool bClaimed = false;
    for (uint32_t l = 1; l < c_uLayers; ++l)
        if (!m_abLayerInUse[l])
        {
            uScratch = l;
            bClaimed = true;
            m_abLayerInUse[l] = 1;
            m_auLayerMask[l] = 1;
            break;
        }
    // Only a layer claimed here is given back; a borrowed layer 0 keeps its state.
    const auto release = [&]
    {
        if (bClaimed)
        {
            m_abLayerInUse[uScratch] = 0;
            m_auLayerMask[uScratch] = 0;
        }
    };
    if (uScratch == m_uActiveLayer)
    {
        release();
        return 0;
    }

    auto& active = m_auLists[m_uActiveLayer];
    int32_t iBlocks = iMinBlocks;
    // The new pair must cover the longest source: a minimum of 2 with pipes of 3 and 5 blocks
    // gives 5. The adds below then mix into reserved blocks and never extend the pair.
    for (uint32_t i = 0; i < c_uPipes && active[i] != c_uEndMark; ++i)
        iBlocks = std::max(iBlocks, m_aiUsed[active[i]]);
    const uint32_t uBlocks = std::min(static_cast<uint32_t>(std::max(iBlocks, 0)), m_uBlocksPerPipe);
    // Nothing reserved on the layer: there is nothing to connect.
    if (uBlocks == 0)
    {
        release();
        return 0;
    }

    // Both pipes are taken while the sources are still reserved, so two more free pipes are needed
    // than the layer holds.
    const uint32_t uLeft = takeScratchPipe(uScratch, uBlocks);
    const uint32_t uRight = uLeft == c_uEndMark ? c_uEndMark : takeScratchPipe(uScratch, uBlocks);
    auto& scratch = m_auLists[uScratch];
    if (uRight == c_uEndMark)
    {
        // No two free pipes: the active layer stays as it was.
        for (uint32_t& entry : scratch)
            if (entry == uLeft && uLeft != c_uEndMark)
            {
                m_aiUsed[entry] = 0;
                entry = c_uEndMark;
            }
        std::fill(std::remove(scratch.begin(), scratch.end(), c_uEndMark), scratch.end(), c_uEndMark);
        release();
        return 0;
    }

    for (uint32_t i = 0; i < c_uPipes && active[i] != c_uEndMark; ++i)
    {
        add(uLeft, uRight, active[i]);
        m_aiUsed[active[i]] = 0;
        active[i] = c_uEndMark;
    }
    // The loop has turned every entry into an end mark, so these two form a complete list.
    active[0] = uLeft;
    active[1] = uRight;
    // The pair leaves the scratch list, or a flush covering both layers would mix it twice. The
    // remaining entries close up: 7, end, end, 3 becomes 7, 3, end, end.
    for (uint32_t& entry : scratch)
        if (entry == uLeft || entry == uRight)
            entry = c_uEndMark;
    // Compacted in place: a partition with a buffer would allocate on the audio thread.
    std::fill(std::remove(scratch.begin(), scratch.end(), c_uEndMark), scratch.end(), c_uEndMark);
    release();
    return 0;
}

// A layer takes part when its mask shares a bit with uMask: 3 collects layers with mask 1 and with
// mask 2. Entries beyond the array's size are left out.
uint32_t AudioPipes::gather(uint32_t uMask, std::array<uint32_t, 2 * c_uPipes>& pipes) const
{
    uint32_t n = 0;
    for (uint32_t l = 0; l < c_uLayers; ++l)
    {
        if ((m_auLayerMask[l] & uMask) == 0)
            continue;
        for (uint32_t entry : m_auLists[l])
        {
            if (entry == c_uEndMark)
                break;
            if (n < pipes.size())
                pipes[n++] = entry;
        }
    }
    return n;
}

// Only whole blocks that fit are counted: 1000 samples of room at a block size of 256 give 3. A
// block size of 0 skips the division.
uint32_t AudioPipes::fitBlocks(uint32_t uBlocks, const AudioWave& out) const
{
    uBlocks = std::min(uBlocks, m_uBlocksPerPipe);
    if (m_uBlockSize != 0)
        uBlocks = std::min(uBlocks, out.getSize() / m_uBlockSize);
    return uBlocks;
}

// Returns the number of blocks written, which can be smaller than requested when either output is
// short.
uint32_t AudioPipes::flushStereo(uint32_t uBlocks, AudioWave& left, AudioWave& right, uint32_t uMask)
{
    std::array<uint32_t, 2 * c_uPipes> pipes;
    const uint32_t uPipes = gather(uMask, pipes);
    uBlocks = std::min(fitBlocks(uBlocks, left), fitBlocks(uBlocks, right));
    for (uint32_t j = 0; j < uBlocks; ++j)
    {
        m_AccuLeft.m_uWeight = 0;
        m_AccuRight.m_uWeight = 0;
        for (uint32_t i = 0; i < uPipes; ++i)
        {
            const uint32_t p = pipes[i];
            if (j >= getUsedLength(p))
                continue;
            AudioWave& block = getBlock(p, j);
            const uint32_t w = block.m_uWeight;
            const int32_t pan = block.m_cPan;
            // A hard-panned block skips the far side and keeps its full weight on the near one: at
            // pan -128 the left factor is 256, and 256 * w >> 8 is w. At pan 0 a weight of 100
            // gives 50 on each side. Weights must stay below 2^24, or the product overflows 32
            // bits.
            if (pan != 127)
            {
                block.m_uWeight = (static_cast<uint32_t>(128 - pan) * w) >> 8;
                mixInto(m_AccuLeft, block);
            }
            if (pan != -128)
            {
                block.m_uWeight = (w * static_cast<uint32_t>(pan + 129)) >> 8;
                mixInto(m_AccuRight, block);
            }
            // The block's own weight is put back, so a further flush of the same pipes gives the
            // same result.
            block.m_uWeight = w;
        }
        const AudioWave::Area area{0, j * m_uBlockSize, m_uBlockSize};
        // With no weight collected the accumulator may still hold an earlier block, so silence is
        // written instead of a copy.
        if (m_AccuLeft.m_uWeight == 0)
            left.silenceX(area);
        else
            left.copyX(area, m_AccuLeft);
        if (m_AccuRight.m_uWeight == 0)
            right.silenceX(area);
        else
            right.copyX(area, m_AccuRight);
    }
    return uBlocks;
}

// Pan plays no part here: each block goes in at its full weight, and the left accumulator alone is
// used.
uint32_t AudioPipes::flushMono(uint32_t uBlocks, AudioWave& out, uint32_t uMask)
{
    std::array<uint32_t, 2 * c_uPipes> pipes;
    const uint32_t uPipes = gather(uMask, pipes);
    uBlocks = fitBlocks(uBlocks, out);
    for (uint32_t j = 0; j < uBlocks; ++j)
    {
        m_AccuLeft.m_uWeight = 0;
        for (uint32_t i = 0; i < uPipes; ++i)
            if (j < getUsedLength(pipes[i]))
                mixInto(m_AccuLeft, getBlock(pipes[i], j));
        const AudioWave::Area area{0, j * m_uBlockSize, m_uBlockSize};
        if (m_AccuLeft.m_uWeight == 0)
            out.silenceX(area);
        else
            out.copyX(area, m_AccuLeft);
    }
    return uBlocks;
}

} // namespace engine::mixer
