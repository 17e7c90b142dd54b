// Stand-ins for the audio host's blocks and block arrays, with the fields the
// sample-rate converter reads and writes.
#pragma once

#include <cstdint>
#include <vector>

namespace converterdoubles
{

// Owns its samples in m_samples and exposes them through m_ppChannels as raw channel pointers. A
// copy would still point at the samples of the original, so blocks are handed around by address.
struct Block
{
    unsigned m_uNumChannels = 0;
    float** m_ppChannels = nullptr;
    uint16_t m_uChannelOffMask = 0;
    bool m_bSilent = false;
    unsigned m_uNumFrames = 0;

    std::vector<std::vector<float>> m_samples;
    std::vector<float*> m_pointers;
    int m_iMapCopies = 0;
    float m_fMapFactor = 0.0f;

    Block(unsigned uChannels, unsigned uFrames, float fFill = 0.0f)
        : m_uNumChannels(uChannels), m_uNumFrames(uFrames),
          m_samples(uChannels, std::vector<float>(uFrames, fFill))
    {
        for (auto& channel : m_samples)
            m_pointers.push_back(channel.data());
        m_ppChannels = m_pointers.data();
    }

    // Only records the call and its key factor, so a test can check that the converter passed the
    // map on; no map is stretched.
    void copySourceTargetMapStretched(const Block&, float fKeyFactor, float, unsigned, unsigned, unsigned)
    {
        ++m_iMapCopies;
        m_fMapFactor = fKeyFactor;
    }
};

struct Array
{
    std::vector<Block*> m_blocks;
    Block** m_ppBlocks = nullptr;
    unsigned m_uNumBlocks = 0;
    unsigned m_uNumFrames = 0;

    // The array borrows its blocks, which must outlive it. m_ppBlocks points into m_blocks, so
    // that vector must not be resized afterwards.
    Array(std::vector<Block*> blocks, unsigned uFrames) : m_blocks(std::move(blocks)), m_uNumFrames(uFrames)
    {
        m_ppBlocks = m_blocks.data();
        m_uNumBlocks = static_cast<unsigned>(m_blocks.size());
    }
};

} // namespace converterdoubles
