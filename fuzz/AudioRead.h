// Reads what the audio stream interfaces offer: every frame, then a few seeks.
#pragma once

#include "ab/src/AudioBlock.h"
#include "audiofiles/AudioStream.h"
#include "media/AudioDecoderStream.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fuzzinput
{

// A deck stream, opened: all frames (at most a bound, as a fuzzed header can claim hours), then
// seeks to the middle, the last frame, the first and one past the end.
inline void readDeckStream(AudioStream& stream)
{
    const int frameSize = stream.getFrameSize();
    if (frameSize <= 0 || frameSize > (1 << 20))
        return;
    std::vector<float> left(static_cast<size_t>(frameSize)), right(left.size());
    const int frames = std::min(stream.getMaxFrames(), 256);
    (void)stream.getSampleRate();
    (void)stream.getBitRate();
    (void)stream.getMSPerFrame();
    (void)stream.getTitel();
    stream.seekToFrame(0);
    for (int i = 0; i < frames + 1; ++i)
        stream.fetchData(left.data(), right.data());
    for (const int frame : {stream.getMaxFrames() / 2, stream.getMaxFrames() - 1, 0, stream.getMaxFrames()})
    {
        stream.seekToFrame(frame);
        stream.fetchData(left.data(), right.data());
    }
}

// A decoder stream, initialised: analyse, every block (to a bound), seeks, the metadata.
inline void readDecoderStream(QV::MEDIA::AudioDecoderStream& stream)
{
    if (!stream.analyse())
        return;
    std::vector<float> left(4096), right(4096);
    float* table[2] = {left.data(), right.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, 4096);
    for (int i = 0; i < 512 && stream.getSamples(block) > 0; ++i)
    {
    }
    const uint32_t total = stream.getInfo().numSamples;
    for (const uint32_t sample : {total / 2, total > 0 ? total - 1 : 0u, 0u, total + 1})
    {
        stream.seekToSample(sample);
        stream.getSamples(block);
    }
    std::string text;
    for (const char* key : {"QV-TrackName", "QV-TrackArtist", "QV-Album", "QV-Genre"})
        stream.getMetadata(key, text);
}

} // namespace fuzzinput
