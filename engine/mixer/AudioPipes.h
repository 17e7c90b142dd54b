// The routing pool: engine blocks of every mixer output are reserved in pipes grouped into
// layers, and each device or recorder output merges the layers its mask meets.
#pragma once

#include "dsp/src/AudioWave.h"

#include <array>
#include <cstdint>
#include <memory>

namespace engine::mixer
{

// Construction, set and the layer claims run at engine initialisation, never during a device
// buffer. Everything else runs on the audio thread inside the callback; no operation
// allocates after set, none locks. Block pointers are valid until the next reset.
class AudioPipes
{
public:
    static constexpr uint32_t c_uPipes = 12;
    static constexpr uint32_t c_uLayers = 8;
    static constexpr uint32_t c_uMaxBlocks = 128;
    static constexpr uint32_t c_uEndMark = 255;

    AudioPipes(uint32_t uSampleRate, uint32_t uBlockSize, uint32_t uBlocksPerPipe);
    ~AudioPipes();
    AudioPipes(const AudioPipes&) = delete;
    AudioPipes& operator=(const AudioPipes&) = delete;

    // Set-up (not the audio thread): may allocate when the block size grows. Blocks per
    // pipe above 128 serve as 128.
    void set(uint32_t uSampleRate, uint32_t uBlockSize, uint32_t uBlocksPerPipe);

    void reset(bool bClearBlocks);
    uint32_t allocLayer(uint32_t uMask);
    void freeLayer(uint32_t uLayer);
    void setActiveLayer(uint32_t uLayer);
    uint32_t getActiveLayer() const { return m_uActiveLayer; }

    uint32_t alloc(uint32_t uFirstBlock, uint32_t uCount);
    void free(uint32_t uPipe);
    void breakPipe(uint32_t uPipe, uint32_t uFirstBlock);
    uint32_t getUsedPipesInLayer() const;
    void connectLayer(uint32_t uLayer);
    void add(uint32_t uTarget, uint32_t uSource);
    void add(uint32_t uLeftTarget, uint32_t uRightTarget, uint32_t uSource);
    void connectMono();
    uint32_t connectStereo(int32_t iMinBlocks);

    // Output frame f of block k lands at k x block size + f. The block count is cut to the
    // blocks in service and to what the output buffers hold. An output that no reserved
    // block with a weight reaches is written silent.
    uint32_t flushStereo(uint32_t uBlocks, AudioWave& left, AudioWave& right, uint32_t uMask);
    uint32_t flushMono(uint32_t uBlocks, AudioWave& out, uint32_t uMask);

    AudioWave& getBlock(uint32_t uPipe, uint32_t uBlock) { return m_pBlocks[uPipe * c_uMaxBlocks + uBlock]; }
    uint32_t getUsedLength(uint32_t uPipe) const { return static_cast<uint32_t>(m_aiUsed[uPipe]); }
    uint32_t getLayerMask(uint32_t uLayer) const { return m_auLayerMask[uLayer]; }
    bool isLayerInUse(uint32_t uLayer) const { return m_abLayerInUse[uLayer] != 0; }

    uint32_t getBlockSize() const { return m_uBlockSize; }
    uint32_t getSampleRate() const { return m_uSampleRate; }
    uint32_t getBlocksPerPipe() const { return m_uBlocksPerPipe; }
    float getBlockDuration() const { return m_fBlockDuration; }
    // Written by the application's audio block before rendering, read by the deck set.
    double m_dDeviceTime = 0.0;

private:
    uint32_t gather(uint32_t uMask, std::array<uint32_t, 2 * c_uPipes>& pipes) const;
    uint32_t fitBlocks(uint32_t uBlocks, const AudioWave& out) const;
    void mixInto(AudioWave& target, const AudioWave& block);
    uint32_t takeScratchPipe(uint32_t uLayer, uint32_t uBlocks);
    void reserve(uint32_t uPipe, uint32_t uFirst, uint32_t uCount);

    std::array<std::array<uint32_t, c_uPipes>, c_uLayers> m_auLists;
    uint32_t m_uActiveLayer = 0;
    std::array<uint8_t, c_uLayers> m_abLayerInUse{};
    std::array<uint32_t, c_uLayers> m_auLayerMask{};
    uint32_t m_uBlockSize = 0;
    uint32_t m_uSampleRate = 0;
    uint32_t m_uBlocksPerPipe = 0;
    float m_fBlockDuration = 0.0f;
    std::unique_ptr<AudioWave[]> m_pBlocks;
    std::array<int32_t, c_uPipes> m_aiUsed{};
    AudioWave m_AccuLeft;
    AudioWave m_AccuRight;
};

} // namespace engine::mixer
