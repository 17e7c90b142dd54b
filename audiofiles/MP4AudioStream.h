// MP4/AAC files for the decks: the first sound track of the movie, decoded at its own rate and cut
// into frames of 2048 sample frames. Copy-protected files are refused and say so through
// isDRMProtected. staticInit must have run before any file is opened; the opening of files is
// serialised across all decks.
#pragma once

#include "audiofiles/AudioStream.h"
#include "gp/src/CriticalSection.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::mp4
{
struct Movie;
}

class MP4AudioStream : public AudioStream
{
public:
    static constexpr int kFrameSize = 2048;

    // By the application's start-up and shutdown.
    static bool staticInit();
    static void staticDeInit();

    MP4AudioStream() = default;
    // Releases nothing: owners call close first.
    ~MP4AudioStream() override = default;
    MP4AudioStream(const MP4AudioStream&) = delete;
    MP4AudioStream& operator=(const MP4AudioStream&) = delete;

    const char* getTitel() override { return "Unknown"; }
    int getSampleRate() override { return m_sampleRate; }
    // The coded samples' average rate; -1 when closed or when the movie does not tell.
    int getBitRate() override { return m_bitRate > 0 ? m_bitRate : -1; }
    // The track's own length: whole frames would count the silence after the end of the last one.
    int getNumSamples() override { return static_cast<int>(std::min<int64_t>(m_sampleFrames, INT32_MAX)); }
    bool isDRMProtected() override { return m_drmProtected; }
    bool open(const char* path) override;
    void close() override;
    int getFrameSize() override { return m_frameSize; }
    // The last frame may be partial: its fetch returns the frames it holds.
    int getMaxFrames() override { return m_maxFrames; }
    int seekToFrame(int frame) override;
    // -1 after open until the first seek; a fetch then delivers frame 0.
    int getCurrentFrame() override { return m_currentFrame; }
    float getMSPerFrame() override
    {
        return static_cast<float>(m_frameSize) * 1000.0f / static_cast<float>(m_sampleRate);
    }
    // 0 past the end and when the decoder fails (logged with the file); the position stays.
    int fetchData(float* left, float* right) override;

private:
    int framesIn(int frame) const;

    static bool s_bInited;
    static QV::GP::CriticalSection sectionOpen;

    int32_t m_currentFrame = -1;
    int32_t m_frameSize = 1024;
    int32_t m_maxFrames = 0;
    int32_t m_sampleRate = 44100;
    bool m_drmProtected = false;
    plat::mp4::Movie* m_movie = nullptr;
    int64_t m_sampleFrames = 0;
    int32_t m_bitRate = 0;
    std::vector<int16_t> m_pcm;
    std::string m_path; // as shown in log lines
    int32_t m_lastFailedFrame = -1; // one log line per failing frame, not one per retry
};
