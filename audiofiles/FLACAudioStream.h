// FLAC files read by the decks through the deck stream interface. One interface frame holds the
// stream's minimum block size of sample frames, whatever sizes the file's own blocks have.
#pragma once

#include "audiofiles/AudioStream.h"

class FLACAudioStreamImpl;

class FLACAudioStream : public AudioStream
{
public:
    FLACAudioStream();
    // Releases the decoder and the file as well, though owners call close first.
    ~FLACAudioStream() override;
    FLACAudioStream(const FLACAudioStream&) = delete;
    FLACAudioStream& operator=(const FLACAudioStream&) = delete;

    const char* getTitel() override;
    int getSampleRate() override;
    int getBitRate() override;
    int getNumSamples() override;
    bool open(const char* path) override;
    void close() override;
    int getFrameSize() override;
    int getMaxFrames() override;
    int seekToFrame(int frame) override;
    int getCurrentFrame() override;
    float getMSPerFrame() override;
    int fetchData(float* left, float* right) override;

private:
    FLACAudioStreamImpl* m_impl;
};
