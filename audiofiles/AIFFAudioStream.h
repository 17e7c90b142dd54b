// AIFF and AIFF-C files (uncompressed, "NONE" or "sowt") read by the decks through the deck stream
// interface: 8, 16 or 24-bit integer samples, one or two channels, frames of 1024 sample frames.
#pragma once

#include "audiofiles/AudioStream.h"
#include "gp/src/Endian.h"
#include "gp/src/FileStorage.h"

#include <cstdint>

namespace AIFF
{

// One chunk found by the chunk finder: the caller sets the id, the finder the rest.
struct ChunkInfo
{
    uint32_t chunkId = 0;
    uint32_t formType = 0; // FORM chunks only
    uint32_t chunkSize = 0;
    int64_t dataPosition = 0; // the file position just behind the chunk header
};

} // namespace AIFF

class AIFFAudioStream : public AudioStream
{
public:
    static constexpr int kFrameSize = 1024;

    AIFFAudioStream() = default;
    ~AIFFAudioStream() override = default;

    const char* getTitel() override { return "AIFF"; }
    int getSampleRate() override { return m_sampleRate; }
    int getBitRate() override;
    int getNumSamples() override { return m_sampleFrames; }
    bool open(const char* path) override;
    void close() override;
    int getFrameSize() override { return kFrameSize; }
    int getMaxFrames() override
    {
        return static_cast<int>((static_cast<uint32_t>(m_sampleFrames) + 1023u) >> 10);
    }
    int seekToFrame(int frame) override;
    int getCurrentFrame() override { return (m_position + 1023) / 1024; }
    float getMSPerFrame() override;
    int fetchData(float* left, float* right) override;

    // The sample rate held in an 80-bit IEEE 754 extended value, truncated and clamped to
    // 0 .. 4294967295 (negative, infinite and undefined values give 0).
    static uint32_t extendedToRate(const unsigned char bytes[10]);

private:
    bool openChunks(const char* where);
    bool findAiffOrAifcFileChunk(AIFF::ChunkInfo& info, int alignment);
    bool findFileSubChunk(AIFF::ChunkInfo& info, const AIFF::ChunkInfo& parent, int alignment);
    int readPCMSegmented(int count);
    void convert8BitNoRes(const unsigned char* data, int length, bool isSigned);
    void convert16BitNoRes(const unsigned char* data, int length);
    void convert24BitNoRes(const unsigned char* data, int length);

    bool m_isOpen = false;
    QV::GP::FileStorage m_storage;
    int64_t m_fileSize = 0;
    bool m_seekPending = false;
    int64_t m_dataStart = 0;
    int32_t m_sampleRate = 0;
    uint8_t m_bitsPerSample = 0;
    int32_t m_channels = 0;
    int32_t m_sampleFrames = 0;
    float m_leftSamples[kFrameSize] = {};
    float m_rightSamples[kFrameSize] = {};
    int32_t m_position = 0;
    QV::GP::Endian::eByteOrder m_byteOrder = QV::GP::Endian::eBigEndian;
};
