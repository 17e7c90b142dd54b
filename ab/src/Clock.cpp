/*
 * Derives the clock advance per sample from tempo and sample rate, and uses it on each running
 * tick to send the MIDI clocks that fall due and to move the position. A tick first takes in tempo
 * and position changes, then sends a pending start, then the clocks, and last passes the position
 * to the synced clock. Conversion to SMPTE time stands apart and changes no clock state.
 */
#include "ab/src/Clock.h"

#include "ab/src/InterfaceBase.h"
#include "ab/src/OSCPortLink.h"

#include <cmath>

namespace QV::AB
{

Clock::Clock(InterfaceBase* host, float tempo) : SyncedClock(host, tempo)
{
    updateRates();
}

void Clock::updateRates()
{
    // 24 clocks per beat over 60 seconds; the product in single precision.
    const float clocksPerSecond = 0.4f * m_tempo;
    // At tempo 120 this is 48 clocks per second, so 1000 samples per clock at 48000.
    m_samplesPerClock =
        static_cast<double>(m_interface->getSampleRate()) / static_cast<double>(clocksPerSecond);
    m_clocksPerSample = 1.0 / m_samplesPerClock;
}

void Clock::onSampleRateChanged()
{
    updateRates();
}

void Clock::doStart()
{
    // A clock that is already running sends no second MIDI start.
    if (!m_running)
        m_startPending = true;
    SyncedClock::doStart();
}

void Clock::midiClockOut(unsigned int offset, unsigned char status)
{
    if (!(m_midiOutOptions & eSendMidiClock))
        return;
    MidiEvent event;
    event.setMidi(status, 0, 0);
    event.m_uPosition = offset;
    event.m_iWord = m_midiOutPort;
    m_interface->sendMidiEvent(&event);
}

void Clock::tick(unsigned int frames, bool processingRate)
{
    if (!m_running)
        return;
    frames = toProcessingFrames(frames, processingRate);
    if (m_changeFlags & eTempoChanged)
    {
        // Done before the advance is computed, so the new tempo holds for this whole buffer.
        updateRates();
        OSCPortLink* osc = m_interface->getOSC();
        if (osc != nullptr)
        {
            const int state = osc->getNetSyncState();
            if (state == 1 || state == 3)
                osc->sendTempo(m_tempo);
        }
    }
    // The position is kept in MIDI clocks: beat 2.5 becomes 60. The phase is left alone, so a jump
    // does not disturb the spacing of the clocks sent.
    if (m_changeFlags & ePositionJumped)
        m_clockPosition = 24.0 * m_position.m_dBeats;
    if (m_startPending)
    {
        m_startPending = false;
        midiClockOut(0, 0xFA);
    }
    const double advance = frames * m_clocksPerSample;
    // With phase 2.25, two clocks counted and an advance of 1.5, the sum 3.75 makes one clock due.
    // Then d is 0.75, which puts it at sample 750 when a clock lasts 1000.
    const int64_t n = static_cast<int64_t>(std::trunc(advance + m_clockPhase)) - m_clocksCounted;
    if (n > 0)
    {
        // Clock i falls where the running count reaches its next whole number.
        const double d = std::trunc(m_clockPhase) - m_clockPhase + 1.0;
        for (int64_t i = 0; i < n; ++i)
        {
            midiClockOut(static_cast<unsigned int>((static_cast<double>(i) + d) * m_samplesPerClock), 0xF8);
            ++m_clocksCounted;
        }
    }
    m_clockPhase += advance;
    // The position passed on is the one before this buffer's advance.
    const int folds = syncToPosition(BeatTickTime::fromBeats(m_clockPosition / 24.0), frames);
    m_clockPosition += advance;
    // Each fold takes one loop length off: 96 clocks for a loop of 4 beats.
    if (folds > 0)
        m_clockPosition -= 24.0 * m_loopEnd.beatsSince(m_loopBegin) * folds;
}

// An unknown time kind or a sample rate of 0 leaves smpte as it was.
void Clock::AnyToSmpteTime(const AnyTime& time, SMPTETime& smpte) const
{
    uint64_t s;
    if (time.m_iKind == AnyTime::eSamples)
        s = time.m_uSamples;
    else if (time.m_iKind == AnyTime::eMidiClocks)
        s = static_cast<uint64_t>(time.m_dMidiClocks * m_samplesPerClock);
    else
        return;
    const unsigned int rateInt = m_interface->getSampleRate();
    if (rateInt == 0)
        return;
    const float rate = static_cast<float>(rateInt);
    const auto perHour = static_cast<uint64_t>(rate * 3600.0f);
    const auto perMinute = static_cast<uint64_t>(rate * 60.0f);
    const auto perSecond = static_cast<uint64_t>(rate);
    smpte.m_uHours = static_cast<uint32_t>(s / perHour);
    s %= perHour;
    smpte.m_uMinutes = static_cast<uint32_t>(s / perMinute);
    s %= perMinute;
    smpte.m_uSeconds = static_cast<uint32_t>(s / perSecond);
    // The samples left within the second decide the frame. At 48000, q = 24000 gives frame 12 at
    // 24 frames per second, and at 29.97 gives 120000 / 8008, frame 14.
    const uint64_t q = s % perSecond;
    const float f = m_smpteFrameRate;
    if (f == std::trunc(f))
        smpte.m_uFrames = static_cast<uint32_t>(static_cast<uint64_t>(f) * q / perSecond);
    // 29.97 frames per second: exact integer ratios at multiples of the two common rates.
    else if (rateInt % 48000 == 0)
        smpte.m_uFrames = static_cast<uint32_t>(q * 5 / (8008ull * (rateInt / 48000)));
    else if (rateInt % 44100 == 0)
        smpte.m_uFrames = static_cast<uint32_t>(q * 100 / (147147ull * (rateInt / 44100)));
    else
        smpte.m_uFrames = static_cast<uint32_t>(static_cast<double>(f) * q / rate);
}

} // namespace QV::AB
