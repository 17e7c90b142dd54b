// The decoding half of FLACAudioStream: the object is itself the file stream that libFLAC's stream
// decoder reads through the callbacks below. Decoded blocks collect in a queue from which the
// interface's fixed-size frames are cut, so blocks of any size (a shorter last block, variable block
// sizes, blocks longer than the frame) come out sample-exact.
#pragma once

#include "gp/src/FileStream.h"

#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <string>
#include <vector>

class FLACAudioStreamImpl : public QV::GP::FileStream
{
public:
    FLACAudioStreamImpl() = default;
    ~FLACAudioStreamImpl() override;

    const char* getTitle() const { return m_title.c_str(); }
    int getSampleRate() const { return m_sampleRate; }
    int getBitRate() const;
    int getNumSamples() const;
    int getFrameSize() const { return m_blockSize; }
    int getMaxFrames() const;
    int getCurrentFrame() const { return m_currentFrame; }
    float getMSPerFrame() const;

    bool open(const char* path);
    void close();
    int seekToFrame(int frame);
    int fetchData(float* left, float* right);

private:
    bool startDecoder(const std::string& where);
    bool findLength(int64_t firstWindow);
    void releaseDecoder();
    bool seekDecoder(int frame);

    static FLAC__StreamDecoderReadStatus readCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                      size_t* bytes, void* client);
    static FLAC__StreamDecoderSeekStatus seekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                      void* client);
    static FLAC__StreamDecoderTellStatus tellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                                      void* client);
    static FLAC__StreamDecoderLengthStatus lengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                          void* client);
    static FLAC__bool eofCallback(const FLAC__StreamDecoder*, void* client);
    static FLAC__StreamDecoderWriteStatus writeCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* client);
    static void metadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                                 void* client);
    static void errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                              void* client);
    // The callbacks' work, on this stream: true for success.
    bool readCallbackImpl(FLAC__byte buffer[], size_t* bytes);
    bool seekCallbackImpl(FLAC__uint64 offset);
    bool tellCallbackImpl(FLAC__uint64* offset);
    bool lengthCallbackImpl(FLAC__uint64* length);
    bool eofCallbackImpl();
    bool writeCallbackImpl(const FLAC__Frame* frame, const FLAC__int32* const buffer[]);
    void metadataCallbackImpl(const FLAC__StreamMetadata* metadata);
    void errorCallbackImpl(FLAC__StreamDecoderErrorStatus status);

    uint64_t m_totalSamples = 0; // 0: the file does not say
    bool m_hasStreamInfo = false;
    int32_t m_channels = 0;
    int32_t m_sampleRate = 44100;
    int32_t m_bitsPerSample = 16;
    int32_t m_blockSize = 0;
    std::string m_title;
    bool m_isOpen = false;
    int32_t m_currentFrame = -1;
    FLAC__StreamDecoder* m_decoder = nullptr;
    int64_t m_fileSize = 0;
    int64_t m_audioStart = 0; // where the first frame starts, after the metadata blocks

    // Decoded samples not yet delivered, from m_queueStart on; sized at open for one frame plus the
    // largest block a FLAC file can hold, so decoding never allocates.
    std::vector<float> m_queueLeft;
    std::vector<float> m_queueRight;
    size_t m_queueStart = 0;
    size_t m_queueCount = 0;
    // A seek failed and left the decoder somewhere unknown: the current frame is found again before
    // the next fetch.
    bool m_repositionNeeded = false;
    // Decoder errors are logged once per opened file, not once per damaged block.
    bool m_errorLogged = false;
    // While findLength runs, decoded blocks only move m_scanEnd (the sample after the last block).
    bool m_scanning = false;
    uint64_t m_scanEnd = 0;
};
