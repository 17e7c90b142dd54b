// One engine block of a deck, on the audio thread: speed from tempo, wind, bend, reverse, scratch
// and phase correction; lead-in; cue triggers and loops; re-positioning with a short crossfade;
// the source through key lock when it is on; phono emphasis; varispeed to the output rate; and the
// speed-dependent output gain. Takes no lock of the deck, never waits, allocates or opens a file.
#include "engine/deck/AudioDeck.h"

#include "audiofiles/AudioStream.h"
#include "dsp/PSOLA/PSOLAAnalysis.h"
#include "dsp/PSOLA/PSOLASynthesis.h"
#include "dsp/PSOLA/PitchMarks.h"
#include "engine/deck/StreamBuffer.h"
#include "platform/stretch/TimeStretcher.h"

#include <algorithm>
#include <cmath>

namespace engine::deck
{

namespace
{
// The crossfade weight in putAudio is the fade index times 0.010416667, which is 1/96, so this
// length and that factor must change together.
constexpr int c_fadeSamples = 96;
constexpr float c_maxSpeed = 8.0f;
// The analysis is fed until the synthesis has what it needs; a broken analysis must not hang the
// audio thread, so the feeding gives up after this many rounds (the block is then silent).
constexpr int c_maxAnalysisRounds = 64;
} // namespace

// Moves the gain in a straight line from where the last block left it to target, so neighbouring
// blocks join without a step. Going from 1.0 to 0.5 over 100 samples adds -0.005 per sample.
void AudioDeck::applyOutputGain(AudioWave* left, AudioWave* right, unsigned n, float target)
{
    float step = n ? (target - m_outputGain) / static_cast<float>(n) : 0.0f;
    // Multiplied out, this asks whether the gain is within 0.01 of target. Snapping then removes
    // the rounding left by the summed steps, and lets the gain reach exactly 0, which fadeOut
    // tests for.
    if (std::fabs(step) < 0.01f / static_cast<float>(std::max(1u, n)))
    {
        m_outputGain = target;
        step = 0.0f;
    }
    float* l = left->getData();
    float* r = right->getData();
    for (unsigned i = 0; i < n; ++i)
    {
        m_outputGain += step;
        l[i] *= m_outputGain;
        r[i] *= m_outputGain;
    }
}

// Ends the sound when the deck has nothing it may play. It works from the resamplers' state alone,
// because the reader and the ring may be changing at this moment. The gain stays at 0 afterwards,
// so the next rendered block rises from silence.
void AudioDeck::fadeOut(AudioWave* left, AudioWave* right, unsigned n)
{
    const AudioWave::Area area{0, 0, n};
    if (m_outputGain == 0.0f)
    {
        left->silenceX(area);
        right->silenceX(area);
    }
    else
    {
        left->scaleFreqDecayX(area, m_resampleLeft);
        right->scaleFreqDecayX(area, m_resampleRight);
        float step = -m_outputGain / static_cast<float>(std::max(1u, n));
        // The summed steps may stop just short of zero. A remainder under 0.01 is dropped here,
        // and the following calls take the plain silence branch.
        if (m_outputGain < 0.01f)
        {
            m_outputGain = 0.0f;
            step = 0.0f;
        }
        float* l = left->getData();
        float* r = right->getData();
        for (unsigned i = 0; i < n; ++i)
        {
            m_outputGain = std::max(0.0f, m_outputGain + step);
            l[i] *= m_outputGain;
            r[i] *= m_outputGain;
        }
    }
    m_currentPitch = 0.0f;
}

// The next 96 output samples of the old position, for the transition crossfade.
void AudioDeck::captureTransition(bool oldKeyLock, float* pL, float* pR)
{
    float* fade[2] = {m_fadeLeft.getData(), m_fadeRight.getData()};
    if (!oldKeyLock)
    {
        // m_posOffset is negative by the samples fetched but not yet heard, so reading starts at
        // the sample being heard and not at the ring's play position.
        m_streamBuffer->aheadPlayData(static_cast<int>(static_cast<float>(m_posOffset)), c_fadeSamples, fade[0],
                                      fade[1], nullptr);
        return;
    }
    if (!m_usePSOLA && m_kit)
    {
        // The stretcher already holds the earlier input, so its continuation starts at the ring's
        // play position, offset 0. The fade waves serve as both input and output.
        const int f = m_kit->getFramesNeeded(c_fadeSamples);
        m_streamBuffer->aheadPlayData(0, static_cast<unsigned>(f), fade[0], fade[1], nullptr);
        m_kit->processData(fade, f);
        return;
    }
    if (m_usePSOLA && m_psolaSynthesis && m_psolaAnalysis)
    {
        // pL and pR are only scratch space for the analysis here; putAudio fills them with the
        // block's real samples afterwards.
        const unsigned n = 256;
        for (int round = 0; round < c_maxAnalysisRounds && m_psolaSynthesis->GetSamplesNeeded(c_fadeSamples) < 0;
             ++round)
        {
            m_streamBuffer->aheadPlayData(m_psolaAhead, n, pL, pR, nullptr);
            m_psolaAhead += static_cast<int>(n);
            float* in[2] = {pL, pR};
            m_psolaAnalysis->ProcessData(in, static_cast<int>(n));
        }
        const int needed = m_psolaSynthesis->GetSamplesNeeded(c_fadeSamples);
        // After 64 rounds of 256 samples without a result, the new position fades in from silence
        // instead.
        if (needed < 0)
        {
            std::fill_n(fade[0], c_fadeSamples, 0.0f);
            std::fill_n(fade[1], c_fadeSamples, 0.0f);
            return;
        }
        m_streamBuffer->aheadPlayData(0, static_cast<unsigned>(needed), fade[0], fade[1], nullptr);
        m_psolaSynthesis->ProcessData(fade, needed, fade);
        return;
    }
    std::fill_n(fade[0], c_fadeSamples, 0.0f);
    std::fill_n(fade[1], c_fadeSamples, 0.0f);
}

// need stretched source samples into pL and pR; returns the source samples taken from the cache.
unsigned AudioDeck::fetchKeyLocked(unsigned need, unsigned n, float* pL, float* pR, bool kitWasReset, unsigned& delivered,
                                   float& ratio)
{
    const float x = getTimeStretchFactor(true);
    float* io[2] = {pL, pR};
    if (m_usePSOLA)
    {
        float correction = x;
        // correction is read back after the call, so the quotient records how far the factor in
        // force departs from the requested one. With 1.25 requested and 1.2 in force it is 0.96,
        // and ratio becomes 1.25 * 0.96 = 1.2.
        m_psolaSynthesis->SetStretchFactor(correction);
        m_stretchCorrection = correction / x;
        // The room behind m_workFill in the work waves must hold these 2 * n samples as well as
        // the k source samples fetched later.
        const unsigned chunk = 2 * n;
        int k = m_psolaSynthesis->GetSamplesNeeded(static_cast<int>(need));
        for (int round = 0; k < 0 && round < c_maxAnalysisRounds; ++round)
        {
            if (m_psolaSimple)
                m_psolaAnalysis->ProcessDataSimple();
            else
            {
                m_streamBuffer->aheadPlayData(m_psolaAhead, chunk, pL, pR, nullptr);
                m_psolaAhead += static_cast<int>(chunk);
                m_psolaAnalysis->ProcessData(io, static_cast<int>(chunk));
            }
            k = m_psolaSynthesis->GetSamplesNeeded(static_cast<int>(need));
        }
        // Nothing is taken from the ring, so the play position stays where it is; ratio is still
        // set because putAudio divides by it.
        if (k < 0)
        {
            std::fill_n(pL, need, 0.0f);
            std::fill_n(pR, need, 0.0f);
            delivered = 0;
            ratio = x * m_stretchCorrection;
            return 0;
        }
        m_finished = m_streamBuffer->fetchPlayData(static_cast<unsigned>(k), pL, pR, &delivered);
        // m_psolaAhead counts from the ring's play position, which has just moved by k. A lead of
        // 1,024 samples is 724 after fetching 300.
        m_psolaAhead -= k;
        m_psolaSynthesis->ProcessData(io, k, io);
        ratio = x * m_stretchCorrection;
        return static_cast<unsigned>(k);
    }
    // The factor is handed over only when it changes, or after a reset even if it is the same.
    if (kitWasReset || x != m_kitFactor)
    {
        m_kitFactor = x;
        float correction = x;
        m_kit->setStretchFactor(correction);
        m_stretchCorrection = correction / x;
    }
    const int k = m_kit->getFramesNeeded(static_cast<int>(need));
    m_finished = m_streamBuffer->fetchPlayData(static_cast<unsigned>(k), pL, pR, &delivered);
    m_kit->processData(io, k);
    ratio = x * m_stretchCorrection;
    return static_cast<unsigned>(k);
}

// Renders one block and returns false once the source has run out; silent blocks for a missing
// track or a lead-in return true. Each way out must call unlockAudioPut first.
bool AudioDeck::putAudio(AudioWave* left, AudioWave* right)
{
    lockAudioPut();
    // The exchange clears the request before the reset runs, so a request made during the reset is
    // kept for the next block.
    if (m_resamplingResetDue.exchange(false, std::memory_order_acquire))
        resetResampling();
    const unsigned n = right->getSize();
    // m_loaded and m_ringChange first: they keep the reader, the stream buffer's set-up and its
    // ring away while they change.
    if (m_preLoading || !m_loaded.load() || m_ringChange.load() || !m_stream || !m_streamBuffer)
    {
        fadeOut(left, right, n);
        unlockAudioPut();
        return true;
    }

    const float pendingTime = m_pendingTimePos;
    if (pendingTime >= 0.0f)
    {
        // The new position is set before the pending time is cleared. In the other order
        // getTimePos, called from another thread, could briefly report the old position.
        setPlayPosition(pendingTime * 1000.0);
        m_pendingTimePos = -1.0f;
    }

    // The block's speed.
    const bool keyLockEngineReady =
        m_usePSOLA ? (m_psolaSynthesis && m_psolaAnalysis && m_pitchMarks) : static_cast<bool>(m_kit);
    const float pitch = m_pitch;
    // Wind adds to the running speed and is the whole speed of a stopped deck. Pitch 1.02 with
    // wind 0.5 gives 1.53 running and 0.51 stopped.
    float s = m_running ? pitch * m_windSpeed + pitch : pitch * m_windSpeed;
    if (m_timeStretch)
        s *= m_stretchCorrection;
    // A held bend builds up block by block and drops to nothing on release. A bend of 3 has summed
    // to 30 after ten blocks, which adds 0.1 to the speed; the limit of 300 caps the change at
    // 1.0.
    if (m_pitchBend <= -0.001f || m_pitchBend >= 0.001f)
        m_pitchBendSum = std::clamp(m_pitchBendSum + m_pitchBend, -300.0f, 300.0f);
    else
        m_pitchBendSum = 0.0f;
    s += m_pitchBendSum * 0.0033333334f;
    if (m_playReverse)
        s = -s;
    // Modes 0, 1 and 3 pass the speed through m_scratch. Modes 2, 4 and 5 replace it, so wind and
    // reverse no longer count, and only mode 5 adds the bend again.
    switch (m_scratchMode)
    {
    case 0:
    case 1:
    case 3:
        s = m_scratch.process(s, n);
        break;
    case 2:
        s = pitch * m_scratchValue;
        // The value is good for one block; without a new one the next block stands still.
        m_scratchValue = 0.0f;
        break;
    case 4:
        s = m_scratchValue;
        break;
    case 5:
        s = pitch * m_scratchValue + m_pitchBendSum / 300.0f;
        break;
    default:
        break;
    }
    // Stored before the phase correction is added, so the correction affects the rendering but not
    // this value.
    m_currentPitch = s;
    const float v = m_pitchPhaseAdjust + s;
    const bool backwards = v < 0.0f;
    float a = std::min(std::fabs(v), c_maxSpeed);

    // Lead-in: silence before the track's first sample, counted down at the block's speed.
    if (m_leadIn > 0.0f || (getPlayPosition(false, 0, true) == 0.0 && backwards))
    {
        // The block's length in milliseconds at the track's rate: 441 samples at 44,100 Hz are 10
        // ms, and at speed 1.5 the lead-in changes by 15 ms.
        const float t = static_cast<float>(playPosOf(static_cast<int>(n)));
        if (backwards)
            m_leadIn = m_leadIn + t * a;
        else
        {
            m_leadIn = m_leadIn - t * a;
            if (m_leadIn > 0.0f)
                m_pendingPlayPos = 0.0;
            else
            {
                m_leadIn = 0.0f;
                // -0.0 differs from the "none" value -1.0, so it still asks for a re-positioning
                // to the start of the track.
                m_pendingPlayPos = -0.0;
            }
        }
        m_streamBuffer->setPlayPosition(0);
        m_posOffset = 0.0f;
        const AudioWave::Area area{0, 0, n};
        left->silenceX(area);
        right->silenceX(area);
        unlockAudioPut();
        return true;
    }

    const unsigned c = static_cast<unsigned>(std::max(0, sampleOf(getPlayPosition(false, 0, true))));
    // Cues and loops come before the test of m_pendingPlayPos, so that a position set by them can
    // be taken up in this same block.
    updateCueTriggers(c);
    updateCueLoop(c, backwards);

    if (backwards != m_bufferReverse)
    {
        m_bufferReverse = backwards;
        m_streamBuffer->setPlayDirection(backwards);
        m_reposition = true;
    }
    if (m_pendingPlayPos != -1.0)
        m_reposition = true;
    // Kept because captureTransition must continue the old sound by the path that was making it.
    const bool oldKeyLock = m_timeStretchWasOn;
    if (m_timeStretch != m_timeStretchWasOn)
    {
        m_reposition = true;
        m_timeStretchWasOn = m_timeStretch;
    }
    const bool keyLock = m_timeStretch && keyLockEngineReady;
    if (!m_timeStretch)
        a *= m_tempoBend;

    // New samples are appended to those the resampler left over from the last block.
    float* pL = m_workLeft.getData() + m_workFill;
    float* pR = m_workRight.getData() + m_workFill;

    bool kitWasReset = false;
    // After a re-positioning the next eight blocks only count m_repositionHold down. A request
    // arriving meanwhile stays flagged and is carried out afterwards.
    if (m_reposition && m_repositionHold == 0)
    {
        m_reposition = false;
        if (!m_fading && s_bSmoothTransitions)
        {
            m_fading = true;
            m_fadeIndex = 0;
            // Must run before the ring is moved and the stretchers are reset, since both would
            // destroy the old sound's continuation.
            captureTransition(oldKeyLock && keyLockEngineReady, pL, pR);
        }
        const double pending = m_pendingPlayPos;
        if (pending != -1.0)
        {
            m_streamBuffer->setPlayPosition(static_cast<unsigned>(std::max(0, sampleOf(pending))));
            m_posOffset = 0.0f;
            m_pendingPlayPos = -1.0;
        }
        else if (std::fabs(m_posOffset) > 0.9f)
        {
            // Continue from the sample actually heard after a change of direction or key lock.
            const double heard = std::max(0.0, static_cast<double>(m_streamBuffer->getPlayPos()) + m_posOffset);
            // With the ring at 10,000 and an offset of -120, playing goes on from sample 9,880.
            m_streamBuffer->setPlayPosition(static_cast<unsigned>(heard));
            m_posOffset = 0.0f;
        }
        if (keyLock)
        {
            if (!m_usePSOLA)
            {
                m_kit->reset();
                kitWasReset = true;
            }
            else
            {
                // The marks belong to the analysis' old time line; they go with it.
                m_psolaSynthesis->Reset();
                m_psolaAnalysis->Reset();
                m_pitchMarks->Reset();
            }
        }
        m_psolaAhead = 0;
        m_repositionHold = 8;
    }
    else if (m_repositionHold > 0)
        --m_repositionHold;

    // Varispeed set-up: the work waves always hold 8 samples more than the resampler will read.
    const unsigned sourceRate = static_cast<unsigned>(m_stream->getSampleRate());
    left->setScaleFreqFactor(m_resampleLeft, sourceRate, a, false);
    right->setScaleFreqFactor(m_resampleRight, sourceRate, a, false);
    const unsigned size = AudioWave::getScaleFreqSourceSize(m_resampleLeft, n);
    // With 500 samples to be read and 12 left over, 496 are fetched. The test keeps the unsigned
    // subtraction from wrapping when more than enough is left.
    const unsigned need = static_cast<unsigned>(m_workFill) <= size + 8 ? size + 8 - static_cast<unsigned>(m_workFill) : 0;

    unsigned delivered = 0;
    unsigned taken = need;
    float ratio = 1.0f;
    if (!keyLock)
        m_finished = m_streamBuffer->fetchPlayData(need, pL, pR, &delivered);
    else
        taken = fetchKeyLocked(need, n, pL, pR, kitWasReset, delivered, ratio);

    // Fetched samples are not heard yet, so they are taken off the offset, or added when running
    // backwards. At the end of the source, or with the ring at 0, only the samples really
    // delivered count.
    if (!m_finished && m_streamBuffer->getPlayPos() != 0)
        m_posOffset = m_posOffset + (backwards ? static_cast<float>(taken) : -static_cast<float>(taken));
    else
        m_posOffset = m_posOffset + (backwards ? static_cast<float>(delivered) : -static_cast<float>(delivered));

    if (m_fading)
    {
        const float* fadeL = m_fadeLeft.getData();
        const float* fadeR = m_fadeRight.getData();
        // Only newly fetched samples are mixed. If need is below 96, m_fadeIndex carries the fade
        // into the next block; index 48 mixes both sounds equally.
        for (unsigned i = 0; i < need && m_fadeIndex < c_fadeSamples; ++i, ++m_fadeIndex)
        {
            const float w = static_cast<float>(m_fadeIndex) * 0.010416667f;
            pL[i] = w * pL[i] + (1.0f - w) * fadeL[m_fadeIndex];
            pR[i] = w * pR[i] + (1.0f - w) * fadeR[m_fadeIndex];
        }
        if (m_fadeIndex >= c_fadeSamples)
            m_fading = false;
    }

    if (m_phonoOn)
    {
        // The leftover samples in the work waves were emphasised when they were fetched, so only
        // the new ones are treated, and the counterpart runs on the resampled output.
        m_phono.setSourceRate(static_cast<float>(sourceRate));
        m_phono.processPreemphasis(pL, pR, need);
    }

    m_resampleLeft.m_iInterpolation = m_interpolation;
    m_resampleRight.m_iInterpolation = m_interpolation;
    AudioWave::Area area{0, 0, n};
    left->scaleFreqX(area, m_workLeft, m_resampleLeft);
    // The count is taken from the left side alone, so both resamplers must keep the same factor
    // and interpolation.
    const unsigned consumed = area.m_uSrc;
    area = AudioWave::Area{0, 0, n};
    right->scaleFreqX(area, m_workRight, m_resampleRight);

    if (m_phonoOn)
        m_phono.processDeemphasis(left->getData(), right->getData(), n);

    // Slow speeds (scratching, stopping) are quieter; every change of level is spread over the block.
    applyOutputGain(left, right, n, a < 0.1f ? a * 10.0f : 1.0f);

    m_workFill = static_cast<int>(need) + m_workFill - static_cast<int>(consumed);
    // Turns stretched samples back into track samples: 500 consumed at a ratio of 1.25 are 400 of
    // the track.
    const float d = static_cast<float>(consumed) / ratio * (m_bufferReverse ? -1.0f : 1.0f);
    // The limit keeps the heard position, ring position plus offset, from falling below 0.
    m_posOffset = std::max(m_posOffset + d, -static_cast<float>(m_streamBuffer->getPlayPos()));
    // While a re-positioning is held back, its target moves on by what was played, so the late
    // jump lands where a prompt one would be by now.
    if (m_reposition && m_pendingPlayPos != -1.0)
        m_pendingPlayPos = m_pendingPlayPos + playPosOf(static_cast<int>(d));

    if (m_workFill > 0)
    {
        // Moves the unread rest to the front of the same wave, where the next block expects it;
        // source and target may overlap.
        const AudioWave::Area keep{consumed, 0, static_cast<uint32_t>(m_workFill)};
        m_workLeft.copyX(keep, m_workLeft);
        m_workRight.copyX(keep, m_workRight);
    }
    const bool result = !m_finished;
    unlockAudioPut();
    return result;
}

} // namespace engine::deck
