/*
 * Sets the mixer's start state, fills its gain and meter tables and redoes the rate-dependent
 * set-up. The constructor fills the tables and parks every slot on the null effect before it runs
 * init at 44100 Hz. A later init at another rate clears the DC state and restarts limiters,
 * equalisers and effects, but sets no gain itself. Control code reads the tables through index,
 * which turns a value from 0 to 1 into a table position.
 */
#include "engine/mixer/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine::mixer
{

AudioMixer::AudioMixer()
{
    for (int c = 0; c < c_iChannels; ++c)
    {
        for (float& band : m_aafBand[c])
            band = 0.5f;
        m_afXoneLowMid[c] = 0.5f;
        m_afXoneHighMid[c] = 0.5f;
        m_afMute[c] = 1.0f;
        // The smoothed gains have no initialisers in the header, so each is set here. Channels
        // start at 0 and stay silent until a control gives them a target.
        m_aInputGain[c] = Smoothed{0.5f, 0.5f, 0.0f};
        m_aChannelL[c] = Smoothed{0.0f, 0.0f, 0.0f};
        m_aChannelR[c] = Smoothed{0.0f, 0.0f, 0.0f};
    }
    m_MonitorCue = Smoothed{0.0f, 0.0f, 0.0f};
    m_MonitorMaster = Smoothed{0.0f, 0.0f, 0.0f};
    m_MasterL = Smoothed{1.0f, 1.0f, 0.0f};
    m_MasterR = Smoothed{1.0f, 1.0f, 0.0f};
    m_MonitorVolume = Smoothed{0.0f, 0.0f, 0.0f};
    m_Booth = Smoothed{1.0f, 1.0f, 0.0f};
    m_Record = Smoothed{1.0f, 1.0f, 0.0f};
    for (EffectSlot& slot : m_aSlot)
    {
        // setCrossfader calls through m_pEffect in every slot without a null check, so it must
        // point at an effect even when none is selected.
        slot.m_pEffect = &m_NullEffect;
        for (int e = 0; e < 6; ++e)
            for (int k = 0; k < 4; ++k)
                slot.m_aafKnob[e][k] = slot.m_aafButton[e][k] = std::numeric_limits<float>::quiet_NaN();
    }
    buildCurves();
    init(44100.0f);
}

AudioMixer::~AudioMixer() = default;

void AudioMixer::buildCurves()
{
    const double L = std::log(static_cast<double>(0.1f));
    for (int i = 0; i < c_iTableSize; ++i)
    {
        const float x = static_cast<float>(i) * 0.0038610038f;
        const double dx = x;
        const float linear = static_cast<float>(i) * 0.0015444015f;
        float a = 0.0f, b = 0.0f;
        if (i >= 1 && i <= 64)
            a = b = linear;
        else if (i >= 65)
        {
            // Both curves go on from about 0.1 at x = 0.25. At x = 1 the exponent of a is 0,
            // giving 1, and that of b is ln 3.162, giving 3.162.
            a = static_cast<float>(std::exp(L + (0.25 - dx) * 4.0 / 3.0 * L));
            b = static_cast<float>(std::exp(L + (dx - 0.25) * 4.0 / 3.0 * (std::log(3.162) - L)));
        }
        m_aafCurve[eCurveFader][i] = a;
        m_aafCurve[eCurveVolume][i] = b;
        m_aafCurve[eCurveMeter][i] = i <= 12 ? static_cast<float>(i / 1036.0)
                                             : static_cast<float>(0.25 + (std::log(dx) - L) * -0.75 / L);
        m_aafCurve[eCurveXFader][i] =
            static_cast<float>(0.5 * std::cos(static_cast<double>(i * 0.012129343f) - 3.1415) + 0.5);
        const double root = std::sqrt(dx);
        m_aafCurve[eCurveMonitor][i] = static_cast<float>(
            i <= 64 ? root * (0.5 * std::cos(static_cast<double>(i * 0.048517372f) - 3.1415) + 0.5) : root);
    }
}

// Control values outside [0, 1] (and NaN) are held to the ends of the tables.
int AudioMixer::index(float fValue) const
{
    // Written as a negation so that NaN, which fails every comparison, returns here and never
    // reaches the cast.
    if (!(fValue > 0.0f))
        return 0;
    if (fValue >= 1.0f)
        return c_iTableSize - 1;
    return static_cast<int>(259.0f * fValue);
}

void AudioMixer::init(float fRate)
{
    // The rate starts at 0, so the constructor's call gets through; a repeat at the same rate
    // resets nothing.
    if (fRate == m_fSampleRate || !(fRate > 0.0f))
        return;
    m_fSampleRate = fRate;
    m_uTimerPeriod = std::max(1u, static_cast<unsigned>(fRate * 0.02f));
    m_uTimerCount = m_uTimerPeriod;
    m_fDCCoefficient = (1.0f / fRate) * 62.83f;
    for (MixerLimiter& limiter : m_aLimiter)
        limiter.setRate(fRate);
    for (int c = 0; c < c_iChannels; ++c)
    {
        m_afDCLeft[c] = 0.0f;
        m_afDCRight[c] = 0.0f;
        m_aClassic[c].setRate(fRate);
        resetOutsideModels(c);
    }
    // No block runs during init: any effect set still waiting for the audio thread is taken
    // here, and every effect restarts at the new rate.
    takePlan();
    for (int s = 0; s < c_iSlots; ++s)
        initSlotEffects(s, true);
}

} // namespace engine::mixer
