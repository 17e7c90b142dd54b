// Control codes, gain derivation and the 128-sample smoothing of the mixer's gains.
#include "engine/mixer/AudioMixer.h"

#include "engine/mixer/ControlRange.h"

#include <cmath>

namespace engine::mixer
{

namespace
{
float clampBalance(float v)
{
    // NaN fails the first test and would come out as -1, but setControl has already turned it into
    // 0.
    return v > -1.0f ? (v < 1.0f ? v : 1.0f) : -1.0f;
}

// 4^(2v - 1): 0.25 to 4 (-12 to +12 dB), unity at the centre.
float plusMinus12dB(float v)
{
    return static_cast<float>(std::pow(4.0, 2.0 * static_cast<double>(v) - 1.0));
}

bool isSet(float v)
{
    // Truncates toward zero, so 0.9 counts as off and 1.0 as on, unlike the switches in setControl
    // that test v != 0 or v > 0.
    return static_cast<int>(v) != 0;
}

float finiteOr0(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}
} // namespace

// Starts a fresh 128-sample ramp for every gain, not just the changed one. They share one counter,
// so a ramp already under way must get a new step from where it stands: a gain at 0.5 heading for
// 1 goes on with 0.5 / 128 per sample and takes another 128 samples.
void AudioMixer::setSmoothing()
{
    const auto start = [](Smoothed& s)
    {
        s.m_fIncrement = (s.m_fTarget - s.m_fCurrent) * 0.0078125f;
        // A gain with next to nothing left to travel is put exactly on its target, so rounding
        // leaves no residue.
        if (s.m_fIncrement > -1e-11f && s.m_fIncrement < 1e-11f)
        {
            s.m_fIncrement = 0.0f;
            s.m_fCurrent = s.m_fTarget;
        }
    };
    for (int c = 0; c < c_iChannels; ++c)
    {
        start(m_aInputGain[c]);
        start(m_aChannelL[c]);
        start(m_aChannelR[c]);
    }
    for (Smoothed* s :
         {&m_MonitorCue, &m_MonitorMaster, &m_MasterL, &m_MasterR, &m_MonitorVolume, &m_Booth, &m_Record})
        start(*s);
    m_iRampCounter = 128;
}

// Derives the channel's left and right targets from the stored control values, so each control
// only stores its own value and calls this. A channel at or above the active deck count gets 0
// whatever its settings.
void AudioMixer::updateDeckAmpl(int c)
{
    if (c < 0 || c >= c_iChannels)
        return;
    float g = 0.0f;
    if (static_cast<unsigned>(c) < m_uActiveDecks.load(std::memory_order_relaxed))
    {
        // The order sets the priority: talk-over passes the fader alone, punch-in scales the
        // fader, and both bypass mute and crossfader. Otherwise the sign of the assignment picks
        // the crossfader side, and 0 leaves the crossfader out.
        if (m_abTalkOver[c])
            g = m_afFaderLevel[c];
        else if (m_afPunchIn[c] != 0.0f)
            g = m_afPunchIn[c] * m_afFaderLevel[c];
        else
        {
            g = m_afFaderLevel[c] * m_afMute[c];
            if (m_afXFaderAssign[c] < 0.0f)
                g *= m_fXFadeA;
            else if (m_afXFaderAssign[c] > 0.0f)
                g *= m_fXFadeB;
        }
    }
    // While any channel talks over, the channels that do not are lowered to a fifth; several
    // talking channels do not lower one another.
    if (m_bTalkOverActive && !m_abTalkOver[c])
        g *= 0.2f;
    const float b = m_afBalance[c];
    float left = g, right = g;
    if (b > 0.0f)
    {
        // The far side fades out while the near side rises by up to half: a balance of 0.5 gives
        // 0.5 g left and 1.25 g right.
        left = (1.0f - b) * g;
        right = (1.0f + 0.5f * b) * g;
    }
    else if (b < 0.0f)
    {
        left = (1.0f - 0.5f * b) * g;
        right = (1.0f + b) * g;
    }
    m_aChannelL[c].m_fTarget = left;
    m_aChannelR[c].m_fTarget = right;
    setSmoothing();
}

// Each call restarts the ramps, but no sample is worked in between, so the current gains stand
// still and the repeats give the same steps.
void AudioMixer::recomputeChannelGains()
{
    for (int c = 0; c < c_iChannels; ++c)
        updateDeckAmpl(c);
}

void AudioMixer::setMasterTargets()
{
    // Level and balance are kept apart, so changing one does not lose the other.
    m_MasterL.m_fTarget = m_fMasterLevel * m_afBalanceFactor[0];
    m_MasterR.m_fTarget = m_fMasterLevel * m_afBalanceFactor[1];
    setSmoothing();
}

void AudioMixer::setCrossfader(float v)
{
    // Moves the point where a side begins to fade away from the centre, by at most 0.4. The
    // divisors below therefore stay at 0.1 or more.
    const float c = 0.4f * m_fXFadeCurve;
    if (v >= 0.5f)
    {
        m_fXFadeB = 1.0f;
        const float t = 0.5f + c;
        // With curve 0 the fade spans the whole half: v = 0.75 looks up 0.25 / 0.5 = 0.5, about
        // half gain. With curve 1, side A holds 1 up to v = 0.9 and fades over the last tenth.
        m_fXFadeA = v <= t ? 1.0f : curve(eCurveXFader, (1.0f - v) / (1.0f - t));
    }
    else
    {
        m_fXFadeA = 1.0f;
        const float t = 0.5f - c;
        m_fXFadeB = v >= t ? 1.0f : curve(eCurveXFader, v / t);
    }
    recomputeChannelGains();
    for (EffectSlot& slot : m_aSlot)
    {
        slot.m_pEffect->setXFaderX(m_fXFadeA);
        slot.m_pEffect->setXFaderY(m_fXFadeB);
    }
}

void AudioMixer::updateBoothFader()
{
    // Mute is kept apart from the volume, so unmuting ramps back to the volume last set, even one
    // set while muted.
    m_Booth.m_fTarget = m_bBoothMute ? 0.0f : curve(eCurveVolume, m_fBoothVolume);
    if (m_Booth.m_fTarget == m_Booth.m_fCurrent)
    {
        // A ramp still running toward an older target would carry the gain away from it.
        m_Booth.m_fIncrement = 0.0f;
        return;
    }
    setSmoothing();
}

void AudioMixer::setFilterControl(int iCode, int iChannel, float v)
{
    // Without a running effect the value is dropped, not stored, so it has to be sent again once
    // the channel has its buffer.
    if (iChannel < 0 || !hasDeckEffect(static_cast<unsigned>(iChannel)))
        return;
    EffectSlot& slot = m_aSlot[1 + iChannel];
    Filter8Pol& filter = slot.m_Filter;
    // Remembered with the filter's knobs, so that a restart at a new rate keeps them.
    float* knobs = slot.m_aafKnob[eFXFilter - 1];
    switch (iCode)
    {
    // The knob order is not the order of the codes: width is the third knob and resonance the
    // second. Each value is stored and passed on in one step, so the two cannot differ.
    case FilterCenter:
        filter.setP1(knobs[0] = clamp01(v));
        break;
    case FilterWidth:
        filter.setP3(knobs[2] = clamp01(v));
        break;
    case FilterResonance:
        filter.setP2(knobs[1] = clamp01(v));
        break;
    case FilterNotchMode:
        filter.setB1(slot.m_aafButton[eFXFilter - 1][0] = v > 0.0f ? 1.0f : 0.0f);
        break;
    case FilterAmount:
        filter.setP4(knobs[3] = clamp01(v));
        break;
    default:
        break;
    }
}

void AudioMixer::setControl(int iCode, int iChannel, float fValue)
{
    // Done before anything else because the cases below cast to int and multiply into gains, where
    // NaN or infinity would spread.
    const float v = finiteOr0(fValue);
    // The range also takes in unassigned codes such as 29 and 44, which end in the default case.
    // Codes outside it ignore iChannel.
    const bool bPerChannel = (iCode >= DeckXFaderAssignment && iCode <= FilterAmount) || iCode == ResetDC ||
                             iCode == DeckTempoClick;
    // The channel indexes four-element arrays: any other channel changes nothing.
    if (bPerChannel && (iChannel < 0 || iChannel >= c_iChannels))
        return;
    const int c = iChannel;
    switch (iCode)
    {
    case MasterVolume:
        m_fMasterLevel = curve(eCurveVolume, v);
        setMasterTargets();
        break;
    case MasterLimiter:
        m_bMasterLimiter = isSet(v);
        break;
    case MasterBalance:
    {
        const float b = clampBalance(v);
        // The same law as the channel balance: -0.5 gives 1.25 left and 0.5 right.
        m_afBalanceFactor[0] = b < 0.0f ? 1.0f - 0.5f * b : 1.0f - b;
        m_afBalanceFactor[1] = b < 0.0f ? 1.0f + b : 1.0f + 0.5f * b;
        setMasterTargets();
        break;
    }
    case MonitorVolume:
        m_MonitorVolume.m_fTarget = curve(eCurveVolume, v);
        setSmoothing();
        break;
    case MonitorLimiter:
        m_bMonitorLimiter = isSet(v);
        break;
    case MonitorMix:
        m_fMonitorMix = clamp01(v);
        // Cue and master read the same curve from opposite ends. At 0.5 both get about 0.71, so
        // their powers add up to about 1.
        m_MonitorMaster.m_fTarget = curve(eCurveMonitor, m_fMonitorMix);
        m_MonitorCue.m_fTarget = curve(eCurveMonitor, 1.0f - m_fMonitorMix);
        setSmoothing();
        break;
    case BoothVolume:
        m_fBoothVolume = clamp01(v);
        updateBoothFader();
        break;
    case BoothLimiter:
        m_bBoothLimiter = isSet(v);
        break;
    case BoothMute:
        m_bBoothMute = isSet(v);
        updateBoothFader();
        break;
    case RecordingSource:
        // Held to a range an int can take, since casting a larger float is undefined.
        m_iRecordingSource.store(static_cast<int>(std::fmax(std::fmin(v, 1e6f), -1e6f)),
                                 std::memory_order_relaxed);
        break;
    case RecordGain:
        m_Record.m_fTarget = plusMinus12dB(clamp01(v));
        setSmoothing();
        break;
    case RecordLimiter:
        m_bRecordLimiter = isSet(v);
        break;
    case XFader:
        setCrossfader(clamp01(v));
        break;
    case XFadeCurve:
        // Only stored: the side gains are worked out again at the next XFader control, so send the
        // curve before the position.
        m_fXFadeCurve = clamp01(v);
        break;
    case ResetDC:
        zeroDC(c);
        break;
    case MasterTempoClick:
        m_bMasterClick.store(v != 0.0f, std::memory_order_relaxed);
        break;
    case MasterCueEffect:
        m_bMasterCueEffect = v != 0.0f;
        break;
    case DeckXFaderAssignment:
        m_afXFaderAssign[c] = v;
        updateDeckAmpl(c);
        break;
    case DeckCue:
        m_afCueSend[c] = clamp01(v);
        break;
    case DeckCueEffect:
        m_abCueEffect[c] = v != 0.0f;
        break;
    case DeckVolume:
        // Stored as a gain already read from the curve, so updateDeckAmpl can multiply it
        // directly; a fader at 0.5 gives about 0.21.
        m_afFaderLevel[c] = curve(eCurveFader, v);
        updateDeckAmpl(c);
        break;
    case DeckMute:
        // Kept as a factor, not a flag: 1 lets the channel through and 0 silences it.
        m_afMute[c] = v <= 0.0f ? 1.0f : 0.0f;
        updateDeckAmpl(c);
        break;
    case DeckPunchIn:
        m_afPunchIn[c] = v;
        updateDeckAmpl(c);
        break;
    case DeckGain:
        m_aInputGain[c].m_fTarget = plusMinus12dB(clamp01(v));
        setSmoothing();
        break;
    case DeckBalance:
        m_afBalance[c] = clampBalance(v);
        updateDeckAmpl(c);
        break;
    case EqualizerActive:
        m_aClassic[c].setActive(v > 0.0f);
        break;
    case EQLow:
        // Store first, then update: updateEQLow is given only the channel number. The other bands
        // and the kills keep the same order.
        m_aafBand[c][ClassicEQ::eLow] = clamp01(v);
        updateEQLow(c);
        break;
    case EQMid:
        m_aafBand[c][ClassicEQ::eMid] = clamp01(v);
        updateEQMid(c);
        break;
    case EQHigh:
        m_aafBand[c][ClassicEQ::eHigh] = clamp01(v);
        updateEQHigh(c);
        break;
    case EQLowKill:
        m_aabKill[c][ClassicEQ::eLow] = v > 0.0f;
        // The classic model takes the kill as a switch of its own, apart from the band value.
        m_aClassic[c].setKill(ClassicEQ::eLow, v > 0.0f);
        updateEQLow(c);
        break;
    case EQMidKill:
        m_aabKill[c][ClassicEQ::eMid] = v > 0.0f;
        m_aClassic[c].setKill(ClassicEQ::eMid, v > 0.0f);
        updateEQMid(c);
        break;
    case EQHighKill:
        m_aabKill[c][ClassicEQ::eHigh] = v > 0.0f;
        m_aClassic[c].setKill(ClassicEQ::eHigh, v > 0.0f);
        updateEQHigh(c);
        break;
    case EQLowMid:
        m_afXoneLowMid[c] = clamp01(v);
        // These two bands go to the Xone model alone; the other models are not touched.
        m_aXone[c].m_fLowMidKnob = m_afXoneLowMid[c];
        m_aXone[c].updateLowMid(m_afXoneLowMid[c]);
        break;
    case EQHighMid:
        m_afXoneHighMid[c] = clamp01(v);
        m_aXone[c].m_fHighMidKnob = m_afXoneHighMid[c];
        m_aXone[c].updateHighMid(m_afXoneHighMid[c]);
        break;
    case FilterCenter:
    case FilterWidth:
    case FilterResonance:
    case FilterNotchMode:
    case FilterAmount:
        setFilterControl(iCode, c, v);
        break;
    case DeckTempoClick:
        m_abDeckClick[c].store(v != 0.0f, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

void AudioMixer::setMicTalkOver(unsigned uChannel, bool bOn)
{
    if (uChannel >= c_iChannels)
        return;
    m_abTalkOver[uChannel] = bOn;
    // Recomputed from all four flags, so releasing one channel keeps the others lowered while
    // another still talks. All channel gains follow, because this flag affects each of them.
    m_bTalkOverActive = m_abTalkOver[0] || m_abTalkOver[1] || m_abTalkOver[2] || m_abTalkOver[3];
    recomputeChannelGains();
}

void AudioMixer::zeroDC(int iChannel)
{
    if (iChannel < 0 || iChannel >= c_iChannels)
        return;
    m_afDCLeft[iChannel] = 0.0f;
    m_afDCRight[iChannel] = 0.0f;
}

} // namespace engine::mixer
