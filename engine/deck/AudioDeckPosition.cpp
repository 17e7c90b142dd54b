// Play position and time: the position is the stream buffer's play position plus the samples
// fetched ahead and not yet heard; requests are carried out by the next rendered block.
#include "engine/deck/AudioDeck.h"

#include "audiofiles/AudioStream.h"
#include "engine/deck/StreamBuffer.h"

#include <algorithm>

namespace engine::deck
{

// The forms and the engine's transport convert on their own threads while a load thread may be
// swapping the track: each counts itself in as the other getters do.
int AudioDeck::convertPlayPosToSample(double ms)
{
    PutHold hold(*this);
    return hold.loaded() ? sampleOf(ms) : 0;
}

double AudioDeck::convertSampleToPlayPos(int sample)
{
    PutHold hold(*this);
    return hold.loaded() ? playPosOf(sample) : 0.0;
}

int AudioDeck::sampleOf(double ms) const
{
    if (!m_stream)
        return 0;
    return static_cast<int>(ms * m_stream->getSampleRate() * 0.001 + 0.5);
}

double AudioDeck::playPosOf(int sample) const
{
    if (!m_stream)
        return 0.0;
    return sample * 1000.0 / m_stream->getSampleRate();
}

double AudioDeck::getPlayPosition(bool interpolate, unsigned now, bool withoutLeadIn)
{
    double result = 0.0;
    const double pending = m_pendingPlayPos;
    if (pending != -1.0)
        result = pending;
    else
    {
        // From the ring alone, never the track, which a load thread may be swapping meanwhile: the
        // ring stands at 0 while no track is loaded.
        if (!m_streamBuffer)
            return 0.0;
        double p = static_cast<double>(m_streamBuffer->getPlayPos()) + m_posOffset;
        if (interpolate)
        {
            const unsigned spanStart = m_spanStartTime, spanEnd = m_spanEndTime;
            const unsigned t = std::min(std::max(now, spanStart), std::max(spanEnd, spanStart));
            const unsigned duration = spanEnd - spanStart;
            const double startSample = m_spanStartSample, endSample = m_spanEndSample;
            // A span of no duration (none marked yet, or marked with 0 ms) stands at its end.
            p = duration == 0 ? endSample
                              : startSample + (endSample - startSample) * (t - spanStart) / static_cast<double>(duration);
        }
        result = p * 1000.0 / m_streamBuffer->getSampleRate();
    }
    if (!withoutLeadIn)
        result -= m_leadIn;
    return result;
}

void AudioDeck::setPlayPosition(double ms)
{
    if (ms >= 0.0)
    {
        m_leadIn = 0.0f;
        m_pendingPlayPos = ms;
    }
    else
    {
        // At most 30 s of lead-in.
        m_leadIn = static_cast<float>(std::min(-ms, 30000.0));
        m_pendingPlayPos = 0.0;
    }
}

void AudioDeck::setTimePos(float seconds)
{
    waitLockAudioPut();
    m_pendingTimePos = seconds;
}

// The readers of the track's time run on any thread, the audio thread's logic included, while a
// load thread may be swapping the track.
float AudioDeck::getTimePos()
{
    PutHold hold(*this);
    if (!hold.loaded())
        return 0.0f;
    const float pending = m_pendingTimePos;
    if (pending >= 0.0f)
        return pending;
    return static_cast<float>(getPlayPosition(false, 0, true) * 0.001);
}

float AudioDeck::getTimeLeft()
{
    return std::max(0.0f, getTimeTotal() - getTimePos());
}

float AudioDeck::getTimeTotal()
{
    PutHold hold(*this);
    if (!hold.loaded())
        return 0.0f;
    return m_stream->getMSPerFrame() * static_cast<float>(m_stream->getMaxFrames()) * 0.001f;
}

int AudioDeck::getNumSamples()
{
    PutHold hold(*this);
    return hold.loaded() ? m_stream->getNumSamples() : 0;
}

// Both run on the audio thread around the blocks, while a load thread may be swapping the track.
void AudioDeck::markUpdateStart(unsigned nowMs)
{
    m_markStartTime = nowMs;
    m_markEndTime = nowMs;
    PutHold hold(*this);
    m_markStartSample =
        hold.loaded() ? static_cast<unsigned>(sampleOf(getPlayPosition(false, 0, true))) : 0;
}

void AudioDeck::markUpdateEnd(float durationMs)
{
    m_spanStartTime = m_markStartTime;
    m_spanStartSample = m_markStartSample;
    m_markEndTime = static_cast<unsigned>(std::max(0.0f, static_cast<float>(m_markEndTime) + durationMs));
    m_spanEndTime = m_markEndTime;
    PutHold hold(*this);
    m_spanEndSample = hold.loaded() ? static_cast<unsigned>(sampleOf(getPlayPosition(false, 0, true))) : 0;
}

} // namespace engine::deck
