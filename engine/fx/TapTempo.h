#pragma once

#include <cstdint>

namespace engine::fx
{

// Tap tempo shared by the tempo-aware effects: the taps of one sequence give a
// mean rate; a sequence ends when no tap comes within 1.5 intervals or when the
// tap button is held for about half a second. Audio thread.
struct TapTempo
{
    float m_fSampleRate = 0.0f;
    float m_fTapInput = 0.0f;
    int32_t m_iSamplesSinceTap = 0;
    int32_t m_iTapCount = 0;
    float m_fSummedIntervals = 0.0f; // seconds
    float m_fTapRate = 0.0f;         // Hz
    float m_fTimeOut = 0.0f;         // seconds
    float m_fWindow = 0.0f;          // decays from 1.0 after each tap
    float m_fActive = 0.0f;          // 1.0 while a sequence is open
    float m_fHold = 0.0f;            // 1.0 while the button is up, decaying while held
    float m_fHoldDecay = 0.0f;

    void setUp(float sampleRate);
    // Start of a sample: the hold decays and the tap counter advances.
    void beginSample();
    // The window's decay and the end of a sequence on inactivity.
    void windowStep();
    // End of a sample: an released button restores the hold.
    void endSample();
    // A tap button value; true when it is a press (above 0.5).
    bool tap(float value);
};

} // namespace engine::fx
