// Blocks of float audio, one buffer per channel. Only what the decoder streams need is here:
// construction, attaching caller buffers and views onto part of another block. The copy
// operations and block arrays belong to the audio host library.
#pragma once

#include <cstdint>
#include <map>

namespace QV::AB
{

// Target frame positions mapped to source positions; no block of the decoders carries one.
struct SourceTargetMap
{
    std::map<double, double> m_map;
    double m_dFactor = 1.0;
};

class ConstAudioBlock
{
public:
    ConstAudioBlock() = default;
    ConstAudioBlock(const ConstAudioBlock&) = delete;
    ConstAudioBlock& operator=(const ConstAudioBlock&) = delete;
    virtual ~ConstAudioBlock()
    {
        release();
        if (m_bOwnsMap)
            delete m_pSourceTargetMap;
        delete[] m_ppChannelStore;
    }

    // Borrows the caller's channel table; nothing is owned afterwards.
    void attach(float** table, uint32_t numChannels, uint32_t numFrames)
    {
        release();
        m_uNumChannels = numChannels;
        m_ppChannels = table;
        m_uCapacity = numFrames;
        m_uNumFrames = numFrames;
        m_uOffset = 0;
        m_uArrangement = 0;
        m_pSourceTargetMap = nullptr;
        m_bOwnsMap = false;
    }

    // Makes this block a view of frames offset .. offset + count - 1 of source: its own table of
    // moved channel pointers, the source's mask, arrangement, silence and map, owning nothing.
    void setView(const ConstAudioBlock& source, uint32_t offset, uint32_t count)
    {
        release();
        if (m_bOwnsMap)
            delete m_pSourceTargetMap;
        m_bOwnsMap = false;
        m_uNumChannels = source.m_uNumChannels;
        growStore(m_uNumChannels);
        for (uint32_t c = 0; c < m_uNumChannels; ++c)
        {
            float* channel = source.m_ppChannels ? source.m_ppChannels[c] : nullptr;
            m_ppChannelStore[c] = channel ? channel + offset : nullptr;
        }
        m_ppChannels = source.m_ppChannels ? m_ppChannelStore : nullptr;
        m_uChannelOffMask = source.m_uChannelOffMask;
        m_uArrangement = source.m_uArrangement;
        m_bSilent = source.m_bSilent;
        m_uCapacity = count;
        m_uNumFrames = count;
        m_uOffset = source.m_uOffset + offset;
        m_pSourceTargetMap = source.m_pSourceTargetMap;
    }

    uint32_t getNumChannels() const { return m_uNumChannels; }
    uint32_t getNumFrames() const { return m_uNumFrames; }
    uint32_t getCapacity() const { return m_uCapacity; }
    uint32_t getOffset() const { return m_uOffset; }
    const float* getChannel(uint32_t c) const { return m_ppChannels ? m_ppChannels[c] : nullptr; }
    SourceTargetMap* getSourceTargetMap() const { return m_pSourceTargetMap; }
    bool ownsSourceTargetMap() const { return m_bOwnsMap; }
    void setSourceTargetMap(SourceTargetMap* map, bool owned)
    {
        if (m_bOwnsMap)
            delete m_pSourceTargetMap;
        m_pSourceTargetMap = map;
        m_bOwnsMap = owned;
    }

protected:
    void growStore(uint32_t entries)
    {
        if (entries <= m_uChannelStoreSize)
            return;
        float** store = new float*[entries]();
        for (uint32_t i = 0; i < m_uChannelStoreSize; ++i)
            store[i] = m_ppChannelStore[i];
        delete[] m_ppChannelStore;
        m_ppChannelStore = store;
        m_uChannelStoreSize = entries;
    }

    void release()
    {
        if (m_bOwnsSamples && m_ppChannels)
        {
            for (uint32_t c = 0; c < m_uNumChannels; ++c)
                if (m_ppChannels[c])
                    delete[](m_ppChannels[c] - m_uOffset);
        }
        m_bOwnsSamples = false;
        m_uCapacity = 0;
        m_uNumFrames = 0;
        m_uNumChannels = 0;
        m_uOffset = 0;
        m_ppChannels = nullptr;
    }

    uint32_t m_uNumChannels = 0;
    float** m_ppChannelStore = nullptr;
    uint32_t m_uChannelStoreSize = 0;
    float** m_ppChannels = nullptr;
    uint16_t m_uChannelOffMask = 0;
    uint8_t m_uArrangement = 0;
    bool m_bOwnsSamples = false;
    bool m_bOwnsMap = false;
    bool m_bSilent = false;
    uint32_t m_uCapacity = 0;
    uint32_t m_uNumFrames = 0;
    uint32_t m_uOffset = 0;
    SourceTargetMap* m_pSourceTargetMap = nullptr;
};

// The writable form; adds no data.
class AudioBlock : public ConstAudioBlock
{
public:
    float* getChannel(uint32_t c) { return m_ppChannels ? m_ppChannels[c] : nullptr; }
    void setNumFrames(uint32_t frames) { m_uNumFrames = frames; }
};

} // namespace QV::AB
