// Tempo, BPM and beats: the tempo from the collection, the beat detector, tapping and the BPM limit;
// the beats from the beat markers when the tempo is trusted, else from the detected beats.
#include "engine/deck/AudioDeck.h"

#include "audiofiles/AudioStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace engine::deck
{

namespace
{
constexpr float c_gridQuality = 0.03f;
constexpr unsigned c_beatMarker = 4;
// The detector's estimate reaches the deck at half its quality, at most 0.495: a tempo of 0.5 or
// more (every analysed tempo, and one set by hand, by tapping or by rounding) is never replaced
// by it.
constexpr float c_lockedQuality = 0.5f;

float applyLimit(int mode, float t, float limit)
{
    if (mode == 1 || mode == 2)
    {
        while (t < limit)
            t *= 2.0f;
        while (t > 2.01f * limit)
            t *= 0.5f;
        if (mode == 2 && t > 1.5f * limit)
            t *= 0.6666667f;
        return t;
    }
    if (mode == 3)
    {
        static constexpr float s_ratios[] = {1.0f, 2.0f, 0.5f, 1.5f, 0.6666667f, 1.3333333f, 0.75f, 1.25f, 0.8f};
        float best = t;
        float bestDistance = std::fabs(t - limit);
        for (float r : s_ratios)
        {
            const float candidate = t * r;
            if (std::fabs(candidate - limit) < bestDistance)
            {
                best = candidate;
                bestDistance = std::fabs(candidate - limit);
            }
        }
        return best;
    }
    return t;
}
} // namespace

void AudioDeck::storeTempo(float bpm, float quality, bool force)
{
    m_tempo = Tempo{bpm > 250.0f ? 250.0f : std::max(bpm, 40.0f), quality};
    m_forceBpm = force;
}

void AudioDeck::setBPM(float bpm, float quality, bool force)
{
    std::lock_guard edit(m_tempoEdit);
    storeTempo(bpm, quality, force);
}

void AudioDeck::nudgeBPM(float delta, float quality, bool force)
{
    std::lock_guard edit(m_tempoEdit);
    storeTempo(getBPM() + delta, quality, force);
}

void AudioDeck::scaleBPM(float factor, float quality, bool force)
{
    std::lock_guard edit(m_tempoEdit);
    storeTempo(getBPM() * factor, quality, force);
}

void AudioDeck::restoreOriginalBPM()
{
    std::lock_guard edit(m_tempoEdit);
    storeTempo(getOriginalBPM(), getOriginalBPMQuality(), true);
}

void AudioDeck::adoptAnalysedBPM()
{
    std::lock_guard edit(m_tempoEdit);
    storeTempo(getAnalyseBPM(), getAnalyseBPMQuality(), true);
}

void AudioDeck::roundBPM()
{
    std::lock_guard edit(m_tempoEdit);
    storeTempo(std::floor(tempoInForce() + 0.5f), 1.0f, true);
}

void AudioDeck::setOriginalBPM(float bpm, float quality)
{
    std::lock_guard edit(m_tempoEdit);
    m_originalBpm = bpm;
    m_originalBpmQuality = quality;
    storeTempo(bpm, quality, false);
}

void AudioDeck::setBPMLimit(int mode, float limitBpm)
{
    std::lock_guard edit(m_tempoEdit);
    storeBPMLimit(mode, limitBpm);
}

void AudioDeck::storeBPMLimit(int mode, float limitBpm)
{
    m_bpmLimit = BPMLimit{limitBpm, mode};
    if (mode == 0)
        return;
    // A locked tempo is the one the limit works on; otherwise the detector's estimate.
    if (isTempoLocked())
    {
        const Tempo set = m_tempo;
        storeTempo(set.bpm, set.quality, true);
    }
    else
        storeTempo(getAnalyseBPM(), getAnalyseBPMQuality(), true);
}

bool AudioDeck::isTempoLocked()
{
    return adoptedTempo().quality >= c_lockedQuality && getCuePointOfType(c_beatMarker) >= 0;
}

void AudioDeck::publishDetectedTempo()
{
    m_detectedTempo = Tempo{m_beatDetector.m_fBestBPM, m_beatDetector.m_fBestQuality};
}

float AudioDeck::getAnalyseBPM()
{
    return static_cast<Tempo>(m_detectedTempo).bpm;
}

float AudioDeck::getAnalyseBPMQuality()
{
    return 0.5f * static_cast<Tempo>(m_detectedTempo).quality;
}

// The detector's estimate never decreases in quality while it hears one track, so adopting it on
// every read gives what keeping it once adopted would, without a write from the reading thread.
AudioDeck::Tempo AudioDeck::adoptedTempo() const
{
    const Tempo set = m_tempo;
    const Tempo detected = m_detectedTempo;
    const float quality = 0.5f * detected.quality;
    return quality >= set.quality ? Tempo{detected.bpm, quality} : set;
}

float AudioDeck::tempoInForce() const
{
    const float bpm = adoptedTempo().bpm;
    const BPMLimit limit = m_bpmLimit;
    return limit.bpm > 1.0f && bpm > 1.0f ? applyLimit(limit.mode, bpm, limit.bpm) : bpm;
}

float AudioDeck::getBPM()
{
    return std::clamp(tempoInForce(), 40.0f, 250.0f);
}

float AudioDeck::getCurrentTempo()
{
    const float tempo = m_pitch * m_avgScratchPitch;
    return m_timeStretch ? tempo / m_stretchFactor : tempo;
}

float AudioDeck::getCurrentBPM()
{
    return m_pitch * m_avgScratchPitch * getBPM() / (m_timeStretch ? static_cast<float>(m_stretchFactor) : 1.0f);
}

bool AudioDeck::setTempoBPM(float bpm)
{
    if (bpm == 0.0f)
        return false;
    const float current = getBPM();
    if (current == 0.0f)
        return false;
    float r = std::clamp(bpm / current, 1.0f - m_pitchRange, 1.0f + m_pitchRange);
    if (m_timeStretch)
    {
        // The tempo changes through the stretch factor while the pitch stays.
        setTimeStretchFactor(m_pitch / r);
        r *= getTimeStretchFactor(false);
    }
    setPitch(r / m_avgScratchPitch);
    return true;
}

void AudioDeck::setAvgScratchPitch(bool on, float pitch)
{
    m_avgScratch = on;
    m_avgScratchPitch = on ? pitch : 1.0f;
}

bool AudioDeck::isSyncable()
{
    if (!m_running && !m_avgScratch)
        return false;
    if (m_finished || !m_loaded)
        return false;
    return !(m_running && m_scratchMode != 0);
}

bool AudioDeck::useBeatGrid()
{
    return getCuePointOfType(c_beatMarker) >= 0 && getBPMQuality() >= c_gridQuality;
}

double AudioDeck::beatLength()
{
    return 60000.0 / getBPM();
}

// The last beat marker at or before t, or the first beat marker when all lie after t.
int AudioDeck::beatGridReference(double t)
{
    int reference = getCuePointOfType(c_beatMarker);
    for (int i = reference + 1; i < 10; ++i)
    {
        if (m_cuePoints[i].type() != c_beatMarker)
            continue;
        if (m_cuePoints[i].pos() > t)
            break;
        reference = i;
    }
    return reference;
}

// The detector's rows may be re-allocated by the read-ahead under the data lock: they are read
// only when that lock can be had at once (never waiting on the audio thread); otherwise no beat.
bool AudioDeck::detectedBeat(bool next, uint32_t& sample)
{
    if (!m_dataLock.isInitialised() || !m_dataLock.tryEnter())
        return false;
    uint32_t s = sample;
    const int found = next ? m_beatDetector.getNextBeatEvent(0, &s) : m_beatDetector.getPrevBeatEvent(0, &s);
    m_dataLock.leave();
    if (found < 0)
        return false;
    sample = s;
    return true;
}

// The beat getters read the track while a load thread may be swapping it: each counts itself in.
double AudioDeck::getNextBeatEvent(double ms)
{
    PutHold hold(*this);
    return hold.loaded() ? nextBeatEvent(ms) : 0.0;
}

double AudioDeck::getPrevBeatEvent(double ms)
{
    PutHold hold(*this);
    return hold.loaded() ? prevBeatEvent(ms) : 0.0;
}

double AudioDeck::getNearestBeatEvent(double ms, float maxDistance)
{
    PutHold hold(*this);
    if (!hold.loaded())
        return ms;
    // The ±1 ms lets a beat exactly at the position count.
    const double prev = prevBeatEvent(ms + 1.0);
    const double next = nextBeatEvent(ms - 1.0);
    const double dPrev = std::fabs(ms - prev);
    const double dNext = std::fabs(next - ms);
    if (dPrev < dNext)
        return dPrev < maxDistance ? prev : ms;
    return dNext < maxDistance ? next : ms;
}

double AudioDeck::nextBeatEvent(double ms)
{
    const double p = std::max(0.0, ms);
    if (!useBeatGrid())
    {
        uint32_t s = static_cast<uint32_t>(sampleOf(p));
        detectedBeat(true, s);
        return s * 1000.0 / m_stream->getSampleRate();
    }
    const double l = beatLength();
    double r = m_cuePoints[beatGridReference(p + l)].pos();
    if (p <= r)
    {
        while (p < r)
            r -= l;
        return r + l;
    }
    while (r <= p)
        r += l;
    return r;
}

double AudioDeck::prevBeatEvent(double ms)
{
    const double p = std::max(0.0, ms);
    if (!useBeatGrid())
    {
        uint32_t s = static_cast<uint32_t>(sampleOf(p));
        detectedBeat(false, s);
        return s * 1000.0 / m_stream->getSampleRate();
    }
    const double l = beatLength();
    double r = m_cuePoints[beatGridReference(p)].pos();
    if (r < p)
    {
        while (r < p)
            r += l;
        r -= l;
    }
    else
        while (p <= r)
            r -= l;
    return r <= 0.0 ? 0.0 : r;
}

int AudioDeck::getCurrentBeatMarker(double ms)
{
    for (int i = getPrevCuePoint(ms + 0.1); i >= 0; i = getPrevCuePoint(m_cuePoints[i].pos()))
        if (m_cuePoints[i].type() == c_beatMarker)
            return i;
    for (int i = getNextCuePoint(ms - 0.1); i >= 0; i = getNextCuePoint(m_cuePoints[i].pos()))
        if (m_cuePoints[i].type() == c_beatMarker)
            return i;
    return -1;
}

bool AudioDeck::readBeatPhase(float& phase)
{
    phase = 0.0f;
    // Read after the deck's block: a load thread may be swapping the track meanwhile.
    PutHold hold(*this);
    return hold.loaded() ? readLoadedBeatPhase(phase) : true;
}

bool AudioDeck::readLoadedBeatPhase(float& phase)
{
    double p = getPlayPosition(false, 0, false);
    if (p < 0.0)
    {
        if (getBPMQuality() > c_gridQuality)
        {
            const double l = beatLength();
            while (p < 0.0)
                p += l;
        }
        else
            p = 0.0;
    }
    float x = 0.0f;
    if (useBeatGrid())
    {
        const double next = nextBeatEvent(p);
        x = static_cast<float>((p - next) / beatLength());
        if (x < -0.5f)
            x += 1.0f;
    }
    else if (m_dataLock.isInitialised())
    {
        // The detector's rows are read only when its lock can be had at once (never waiting on
        // the read-ahead); a reader that took 0 instead would see the deck on its beat anywhere.
        if (!m_dataLock.tryEnter())
            return false;
        x = m_beatDetector.getBeatPhase(static_cast<uint32_t>(sampleOf(p)), getBPM());
        m_dataLock.leave();
    }
    phase = m_playReverse ? -x : x;
    return true;
}

bool AudioDeck::fetchBeatFlash()
{
    // Asked by the per-block services while a load thread may be swapping the track.
    PutHold hold(*this);
    if (!hold.loaded())
        return false;
    const double p = getPlayPosition(true, 0, true) + 0.01;
    uint32_t s = static_cast<uint32_t>(sampleOf(p));
    if (s < m_lastBeatSample)
        m_lastBeatSample = s;
    // A locked tempo flashes on its grid: the read-ahead no longer feeds the detector.
    if (isTempoLocked())
        s = static_cast<uint32_t>(sampleOf(prevBeatEvent(p)));
    else if (!detectedBeat(false, s))
        return false;
    if (m_lastBeatSample < s)
    {
        m_lastBeatSample = s;
        return true;
    }
    return false;
}

double AudioDeck::getBeatEvent()
{
    return m_stream ? m_lastBeatSample * 1000.0 / m_stream->getSampleRate() : 0.0;
}

void AudioDeck::resetBeatTap()
{
    std::lock_guard edit(m_tempoEdit);
    m_tapIn.reset();
    m_tapSavedQuality = -1.0f;
}

int AudioDeck::onBeatTap(float& deviation)
{
    // Milliseconds of the monotonic clock, as the tap counter itself takes them.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return onBeatTapAt(static_cast<unsigned>(ms.count()), deviation);
}

int AudioDeck::onBeatTapAt(unsigned nowMs, float& deviation)
{
    // The tempo from before the taps, and every tempo set from it, belong to the track tapped to.
    std::lock_guard edit(m_tempoEdit);
    m_tapResult = m_tapIn.tapAt(nowMs);
    const float tempo = getCurrentTempo();
    deviation = -1.0f;
    if (tempo < 0.5f || tempo > 2.0f || m_tapResult == -1)
    {
        // Too far from the track's own speed for a tap to tell its tempo, or counting restarted.
        m_tapIn.reset();
        // Back to the tempo from before the taps. With nothing saved and no estimate from the
        // detector there is nothing better than the tempo in force, which is kept (rather than
        // replaced by the detector's empty estimate, which would read as 40 BPM). A locked tempo
        // has no estimate to go back to: the detector was not fed.
        const bool locked = isTempoLocked();
        if (!locked && getAnalyseBPM() > 0.0f && m_tapSavedQuality < getAnalyseBPMQuality())
            storeTempo(getAnalyseBPM(), getAnalyseBPMQuality(), true);
        else if (m_tapSavedQuality >= 0.0f)
            storeTempo(m_tapSavedBpm, m_tapSavedQuality, true);
        storeBPMLimit(0, 0.0f);
    }
    const int n = m_tapIn.m_iTapCount;
    if (n < 3)
    {
        m_tapSavedBpm = tempoInForce();
        m_tapSavedQuality = adoptedTempo().quality;
    }
    else if (n <= 7)
    {
        if (isTempoLocked())
        {
            // The tempo from before the taps, not one an earlier tap already pulled.
            storeTempo(m_tapSavedBpm, m_tapSavedQuality, true);
            storeBPMLimit(3, m_tapIn.getBPMAverage() / tempo);
        }
        else if (getAnalyseBPMQuality() > c_gridQuality)
            storeBPMLimit(3, m_tapIn.getBPMAverage() / tempo);
    }
    else
    {
        if (m_tapIn.m_fDeviation >= 0.0f)
            deviation = m_tapIn.m_fDeviation;
        storeTempo(m_tapIn.getBPMAverage() / tempo, 1.0f, true);
        storeBPMLimit(0, 0.0f);
    }
    return n;
}

int AudioDeck::fetchBeatTapCounted()
{
    const int result = m_tapResult;
    m_tapResult = 0;
    return result;
}

} // namespace engine::deck
