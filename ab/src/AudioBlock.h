// Non-interleaved float blocks, one per bus, and the arrays that hold a direction's buses.
#pragma once

#include <cstdint>
#include <map>

namespace QV::AB
{

// Target frame positions mapped to source positions; carried along by the copies. No block of
// this system makes one, but the copies keep it complete.
struct SourceTargetMap
{
    std::map<double, double> m_map;
    double m_dFactor = 1.0;
};

// Copies run on the audio thread and allocate nothing unless both blocks carry a map; allocate
// and the array's resize allocate and belong to set-up. The fields are public because the
// sample-rate converter reads and writes them directly.
class ConstAudioBlock
{
public:
    ConstAudioBlock() = default;
    virtual ~ConstAudioBlock();
    ConstAudioBlock(const ConstAudioBlock&) = delete;
    ConstAudioBlock& operator=(const ConstAudioBlock&) = delete;

    // Owning storage of numFrames frames per channel (uninitialised); mask, arrangement, silent
    // flag and map are kept.
    void allocate(unsigned int numChannels, unsigned int numFrames);
    // Borrows a channel table; silent flag and mask are kept, the map is dropped.
    void attach(float** table, unsigned int numChannels, unsigned int numFrames);
    // Frames o .. o + n - 1 of another block; owns nothing.
    void setView(const ConstAudioBlock& other, unsigned int o, unsigned int n);
    // An empty block of numChannels channels whose table holds null pointers (no samples).
    void makeEmptyChannels(unsigned int numChannels);
    void setOffset(unsigned int offset);
    void clear();

    // The map copy alone, with this block's frame count as the target's extent.
    void copySourceTargetMapStretched(const ConstAudioBlock& source, float keyFactor, float valueFactor,
                                      unsigned int targetOffset, unsigned int sourceOffset,
                                      unsigned int count);

    uint32_t getNumChannels() const { return m_uNumChannels; }
    uint32_t getNumFrames() const { return m_uNumFrames; }
    uint32_t getCapacity() const { return m_uCapacity; }
    uint32_t getOffset() const { return m_uOffset; }
    const float* getChannel(uint32_t c) const { return m_ppChannels ? m_ppChannels[c] : nullptr; }
    SourceTargetMap* getSourceTargetMap() const { return m_pSourceTargetMap; }
    bool ownsSourceTargetMap() const { return m_bOwnsMap; }

    bool isChannelOff(unsigned int channel) const
    {
        return channel < 16 && ((m_uChannelOffMask >> channel) & 1u) != 0;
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

protected:
    void release();
    void growStore(unsigned int entries);
    void copyFrom(const ConstAudioBlock& source, unsigned int targetOffset, unsigned int sourceOffset,
                  unsigned int count);
    void copyMap(const ConstAudioBlock& source, double keyFactor, double valueFactor,
                 unsigned int targetOffset, unsigned int sourceOffset);
};

// The form copies write to.
class AudioBlock : public ConstAudioBlock
{
public:
    float* getChannel(uint32_t c) { return m_ppChannels ? m_ppChannels[c] : nullptr; }
    const float* getChannel(uint32_t c) const { return ConstAudioBlock::getChannel(c); }
    void setNumFrames(uint32_t frames) { m_uNumFrames = frames; }

    // Channels whose bit is set in the source's mask are not written; a silent source makes this
    // block silent without touching its samples.
    void copy(const ConstAudioBlock& source, unsigned int targetOffset, unsigned int sourceOffset,
              unsigned int count)
    {
        copyFrom(source, targetOffset, sourceOffset, count);
    }
};

// Owns its blocks. Built and resized at set-up; copied into on the audio thread.
class AudioBlockArray
{
public:
    AudioBlockArray() = default;
    ~AudioBlockArray() { deleteBlocks(); }
    AudioBlockArray(const AudioBlockArray&) = delete;
    AudioBlockArray& operator=(const AudioBlockArray&) = delete;

    // Takes ownership; the table grows by one entry.
    void append(ConstAudioBlock* block);
    // Deletes every block and the table; every field becomes 0.
    void deleteBlocks();

    void copy(const AudioBlockArray& source, unsigned int targetOffset, unsigned int sourceOffset,
              unsigned int count);
    void resize(unsigned int numFrames);
    void setNumFrames(unsigned int numFrames);
    void setOffset(unsigned int offset);
    void clear();

    AudioBlock& block(unsigned int index) const { return static_cast<AudioBlock&>(*m_ppBlocks[index]); }

    ConstAudioBlock** m_ppBlocks = nullptr;
    uint32_t m_uNumBlocks = 0;
    uint32_t m_uCapacity = 0;
    uint32_t m_uNumFrames = 0;
    uint32_t m_uOffset = 0;
};

} // namespace QV::AB
