// The deck's construction, render guard, small accessors and report of audio-thread faults.
#include "engine/deck/AudioDeck.h"

#include "audiofiles/AudioStream.h"
#include "dsp/PSOLA/PSOLASynthesis.h"
#include "dsp/PSOLA/PitchMarks.h"
#include "engine/deck/StreamBuffer.h"
#include "platform/stretch/TimeStretcher.h"

#include "foundation/Log.h"
#include "gp/src/Thread.h"

#include <algorithm>
#include <cmath>

namespace engine::deck
{

namespace
{
// The work waves hold the source of one block at the highest speed and stretch plus the key-lock
// engine's look-ahead; the fade waves the old position's audio through a freshly reset engine.
constexpr uint32_t c_workFrames = 40960;
constexpr uint32_t c_fadeFrames = 16384;
constexpr size_t c_decodeFrames = 8192;
} // namespace

AudioDeck::AudioDeck() : m_decodeLeft(c_decodeFrames), m_decodeRight(c_decodeFrames)
{
    m_workLeft.create(c_workFrames, 44100);
    m_workRight.create(c_workFrames, 44100);
    m_fadeLeft.create(c_fadeFrames, 44100);
    m_fadeRight.create(c_fadeFrames, 44100);
}

AudioDeck::~AudioDeck() = default;

unsigned AudioDeck::getInvalidMask()
{
    return m_streamBuffer ? m_streamBuffer->getInvalidMask() : 0;
}

void AudioDeck::validate(unsigned bits)
{
    if (m_streamBuffer)
        m_streamBuffer->validate(bits);
}

void AudioDeck::setStreamBufferRatio(float ratio)
{
    AudioDeckBase::setStreamBufferRatio(ratio);
    if (m_streamBuffer)
        m_streamBuffer->setRatio(ratio);
}

const char* AudioDeck::getTitle()
{
    const char* title = m_stream ? m_stream->getTitel() : nullptr;
    return title ? title : "";
}

float AudioDeck::getCacheStatus(double& startMs)
{
    unsigned first = 0, end = 0;
    m_streamBuffer->getCachedArea(first, end);
    const double rate = m_streamBuffer->getSampleRate();
    startMs = first * 1000.0 / rate;
    return static_cast<float>((end - first) * 1000.0 / rate);
}

float AudioDeck::getAutoGain()
{
    return m_streamBuffer->getAutoGain();
}

int AudioDeck::getBitRate()
{
    PutHold hold(*this);
    return hold.loaded() ? m_stream->getBitRate() : -1;
}

bool AudioDeck::fetchDRMProtectionError()
{
    const bool error = m_drmError;
    m_drmError = false;
    return error;
}

void AudioDeck::start()
{
    if (m_running)
        return;
    m_running = true;
    m_finished = false;
    m_scratch.hardset();
}

void AudioDeck::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_scratch.hardset();
}

void AudioDeck::setPitchBend(float bend)
{
    // A value that is not a number becomes −1.
    m_pitchBend = bend > 1.0f ? 1.0f : (bend >= -1.0f ? bend : -1.0f);
}

void AudioDeck::setScratchMode(int mode)
{
    if (mode == 1 || mode == 3)
        m_scratch.hold(mode == 1 ? 1 : 2);
    else if (m_scratchMode == 1 || m_scratchMode == 3)
        m_scratch.hold(0);
    else
        m_scratch.hardset();
    m_scratchMode = mode;
}

void AudioDeck::scratchMove(int offset)
{
    switch (m_scratchMode)
    {
    case 0:
    case 1:
    case 3:
        m_scratch.move(offset);
        break;
    case 2:
    case 4:
    case 5:
        m_scratchValue = static_cast<float>(offset) * (1.0f / 2048.0f);
        break;
    default:
        break;
    }
}

void AudioDeck::setTimeStretchPSOLA(bool psola, bool simple)
{
    const bool hq = s_bTimeStretchHQEnable;
    const bool usePSOLA = hq ? psola : true;
    if (usePSOLA != m_usePSOLA)
    {
        // The next block re-positions and resets the key-lock engine it changes to.
        if (m_timeStretch)
            m_timeStretchWasOn = false;
        m_usePSOLA = usePSOLA;
    }
    m_psolaSimple = hq ? simple : true;
}

void AudioDeck::setTimeStretchFactor(float factor)
{
    const float a = std::clamp(factor, 0.2f, 9.0f);
    if (std::fabs(a - m_stretchFactor) > 0.1f && m_usePSOLA)
    {
        m_pendingPlayPos = -1.0;
        m_reposition = true;
    }
    m_stretchFactor = a;
}

float AudioDeck::getTimeStretchFactor(bool withTempoBend)
{
    if (!m_timeStretch || !withTempoBend)
        return m_stretchFactor;
    return std::clamp(m_stretchFactor / std::max(m_tempoBend, 0.1f), 0.2f, 9.0f);
}

bool AudioDeck::beginTrackRead()
{
    lockAudioPut();
    // isLoaded, not m_loaded: a deck derived from this one may answer it itself.
    if (isLoaded())
        return true;
    unlockAudioPut();
    return false;
}

void AudioDeck::unlockAudioPut()
{
    m_putCount.fetch_sub(1);
    m_putDone.signal();
}

void AudioDeck::waitLockAudioPut()
{
    // The event is auto-resetting and signalled after every block: a signal left over from an
    // earlier block ends one wait early, so the count itself decides.
    while (m_putCount.load() != 0)
    {
        if (m_putDone.isCreated())
            m_putDone.wait(5);
        else
            QV::GP::HThread::sleepCurrentThread(1);
    }
}

uint32_t AudioDeck::reportAudioThreadFaults()
{
    uint32_t faults = m_beatDetector.reportDroppedEvents();
    if (m_pitchMarks)
        faults += m_pitchMarks->ReportContractViolations();
    if (m_psolaSynthesis)
        faults += m_psolaSynthesis->ReportContractViolations();
    if (m_kit)
    {
        const unsigned shortfalls = m_kit->getShortfalls();
        if (const unsigned fresh = shortfalls - m_kitShortfallsReported; fresh != 0)
        {
            Log::warnf("Deck: the key lock delivered %u blocks short, their ends silent (%u in all)", fresh,
                       shortfalls);
            faults += fresh;
        }
        m_kitShortfallsReported = shortfalls;
    }
    return faults;
}

} // namespace engine::deck
