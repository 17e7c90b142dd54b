// WAV files: read by the decks through the deck stream interface, and written by the recorders.
// A reading object and a writing object never share state.
#pragma once

#include "audiofiles/AudioStream.h"
#include "gp/src/FileStream.h"

#include <cstdint>
#include <string>
#include <vector>

class AudioWave;

namespace QV::GP
{
class FileName;
}

class WAVAudioStream : public AudioStream
{
public:
    static constexpr int kFrameSize = 1024;
    // The highest sample rate a file may state (what the decks and the converters take).
    static constexpr uint32_t kMaxSampleRate = 768000;

    WAVAudioStream() = default;
    // A writer destroyed without close still completes its header, so a recording stays readable.
    ~WAVAudioStream() override;

    const char* getTitel() override { return m_title.c_str(); }
    int getSampleRate() override { return m_sampleRate; }
    int getBitRate() override;
    int getNumSamples() override { return static_cast<int>(m_sampleFrames); }
    bool open(const char* path) override;
    void close() override;
    int getFrameSize() override { return kFrameSize; }
    int getMaxFrames() override { return static_cast<int>((m_sampleFrames + 1023u) >> 10); }
    int seekToFrame(int frame) override;
    int getCurrentFrame() override { return static_cast<int>((m_position + 1023u) >> 10); }
    float getMSPerFrame() override { return static_cast<float>((1.0 / m_sampleRate) * 1024000.0); }
    int fetchData(float* left, float* right) override;

    // Writing, from the recorder's thread: a stereo file at the given rate and depth (16, 24 or 32).
    bool create(const QV::GP::FileName& name, unsigned sampleRate, unsigned bitsPerSample);
    // Appends the two buffers interleaved; the bytes written, or -1 when the file refused them.
    // About once a second of audio the header's sizes are brought up to date and the file handed
    // to the system, so a program killed while recording leaves a file that plays to near its end.
    int writeData(AudioWave* left, AudioWave* right);

private:
    bool readFormat(uint32_t chunkSize, int64_t fileSize, const std::string& path);
    void convert(const unsigned char* bytes, int count, float* left, float* right) const;
    void finishWriting();
    // Writes the RIFF and data sizes for the bytes written so far and flushes; the file position
    // returns to its end.
    bool writeHeaderSizes();

    QV::GP::FileStream m_file;
    std::vector<unsigned char> m_readBuffer;
    std::vector<unsigned char> m_writeBuffer;
    uint32_t m_position = 0;
    uint32_t m_sampleFrames = 0;
    int32_t m_sampleRate = 44100;
    int32_t m_bitsPerSample = 16;
    int32_t m_blockAlign = 0;
    int32_t m_formatTag = 1; // 1 integer PCM, 3 IEEE float (the sub-format of an extensible file)
    int32_t m_channels = 1;
    std::string m_title;
    int64_t m_dataPos = 0; // reading: offset of the first sample byte
    uint32_t m_writtenBytes = 0; // writing: data bytes so far
    uint32_t m_headerBytes = 0;  // writing: the data bytes the header counts
    bool m_stereo = false;
    bool m_isOpen = false;
    bool m_seekPending = false;
    bool m_writing = false;
    bool m_writeFailed = false;
};
