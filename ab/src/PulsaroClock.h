// A clock follower in MIDI clocks (24 per beat): a local count at a tempo, steered by a
// phase-locked loop so that it stays with clocks arriving from outside.
#pragma once

namespace QV::AB
{

// Audio thread, except setExternalSync, setBPM and the rate setters, which the host calls while
// it reconfigures.
class PulsaroClock
{
public:
    PulsaroClock() = default;
    virtual ~PulsaroClock() = default;

    void setBPM(float tempo);
    void onSampleRateChange(float rate);
    void initClockInc(float secondsPerSample, float tempo);
    void setExternalSync(bool on);
    void initExternalSync();
    void sendStarts(bool a, bool b, bool c);
    void sendStops();
    void sendLocate(float clock);
    bool sendClocks(bool advance);
    void setClockTotal(float value) { m_clockTotal = value; }
    void setClockTotalAtBufferStart() { m_clockTotalAtBufferStart = m_clockTotal; }
    // Runs the local count for that many samples.
    void doAudioDoTheClocks(unsigned int samples);
    // One loop step for a clock received while following.
    void smoothClock();
    bool checkIfClockPhaseError_IsReasonable() const
    {
        return m_phaseError >= -24.0f && m_phaseError <= 24.0f;
    }

    bool isExternalSync() const { return m_externalSync; }
    bool isRunning() const { return m_running; }
    float getClockTotal() const { return m_clockTotal; }
    float getClockIncrement() const { return m_clockIncrement; }
    float getPhaseError() const { return m_phaseError; }
    float getLoopGain() const { return m_loopGain; }
    void setPhaseError(float error) { m_phaseError = error; }

protected:
    void setIncrements(float increment) { m_clockIncrement = m_smoothedIncrement = increment; }
    void start();

    bool m_externalSync = false;
    bool m_running = false;
    bool m_startFlag = false;
    bool m_clockChanged = false;
    float m_secondsPerSample = 1.0f / 44000.0f;
    float m_clockIncrement = (1.0f / 44000.0f) * 120.0f * 0.4f;
    float m_smoothedIncrement = (1.0f / 44000.0f) * 120.0f * 0.4f;
    float m_loopGain = 0.0f;
    float m_clockCount = 0.0f;
    float m_clockFraction = 0.0f;
    float m_clockTotal = 0.0f;
    float m_clockTotalAtBufferStart = 0.0f;
    float m_phaseError = 0.0f;
    float m_previousPhaseError = 0.0f;
    float m_bpm = 120.0f;
};

} // namespace QV::AB
