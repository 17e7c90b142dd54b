// The channel band controls, applied to all four equaliser models at once so that a model
// switch needs no re-send.
#include "engine/mixer/AudioMixer.h"

namespace engine::mixer
{

// The P600 and NUO4 models take a killed band at its minimum.
float AudioMixer::outsideBandValue(int c, ClassicEQ::eBand band) const
{
    return m_aabKill[c][band] ? 0.0f : m_aafBand[c][band];
}

void AudioMixer::updateEQLow(int c)
{
    if (c < 0 || c >= c_iChannels)
        return;
    m_aClassic[c].setBandGain(ClassicEQ::eLow,
                              ClassicEQ::bandGain(m_aafBand[c][ClassicEQ::eLow], ClassicEQ::eLow));
    const float v = outsideBandValue(c, ClassicEQ::eLow);
    m_aClub[c].m_fLowKnob = v;
    m_aClub[c].updateLow(v);
    m_aNeo[c].m_fLowKnob = v;
    m_aNeo[c].updateLow(v);
    // The Xone:92 model has no kills.
    m_aXone[c].m_fLowKnob = m_aafBand[c][ClassicEQ::eLow];
    m_aXone[c].updateLow(m_aafBand[c][ClassicEQ::eLow]);
}

void AudioMixer::updateEQMid(int c)
{
    if (c < 0 || c >= c_iChannels)
        return;
    m_aClassic[c].setBandGain(ClassicEQ::eMid,
                              ClassicEQ::bandGain(m_aafBand[c][ClassicEQ::eMid], ClassicEQ::eMid));
    const float v = outsideBandValue(c, ClassicEQ::eMid);
    m_aClub[c].m_fMidKnob = v;
    m_aClub[c].updateMid(v);
    m_aNeo[c].m_fMidKnob = v;
    m_aNeo[c].updateMid(v);
}

void AudioMixer::updateEQHigh(int c)
{
    if (c < 0 || c >= c_iChannels)
        return;
    m_aClassic[c].setBandGain(ClassicEQ::eHigh,
                              ClassicEQ::bandGain(m_aafBand[c][ClassicEQ::eHigh], ClassicEQ::eHigh));
    const float v = outsideBandValue(c, ClassicEQ::eHigh);
    m_aClub[c].m_fHighKnob = v;
    m_aClub[c].updateHigh(v);
    m_aNeo[c].m_fHighKnob = v;
    m_aNeo[c].updateHigh(v);
    m_aXone[c].m_fHighKnob = m_aafBand[c][ClassicEQ::eHigh];
    m_aXone[c].updateHigh(m_aafBand[c][ClassicEQ::eHigh]);
}

// Cleared and set up at the mixer's rate with the channel's present band settings, so that a
// rate change does not flatten an equaliser the DJ has set.
void AudioMixer::resetOutsideModels(int c)
{
    const float low = outsideBandValue(c, ClassicEQ::eLow);
    const float mid = outsideBandValue(c, ClassicEQ::eMid);
    const float high = outsideBandValue(c, ClassicEQ::eHigh);
    m_aClub[c].clear();
    m_aNeo[c].clear();
    for (ThreeBandEQPorts* ports :
         {static_cast<ThreeBandEQPorts*>(&m_aClub[c]), static_cast<ThreeBandEQPorts*>(&m_aNeo[c])})
    {
        ports->m_fSampleRate = m_fSampleRate;
        ports->m_fLowKnob = low;
        ports->m_fLowOn = 1.0f;
        ports->m_fMidKnob = mid;
        ports->m_fMidOn = 1.0f;
        ports->m_fHighKnob = high;
        ports->m_fHighOn = 1.0f;
    }
    m_aClub[c].endInit();
    m_aNeo[c].endInit();

    XoneEQ& xone = m_aXone[c];
    xone.clear();
    xone.m_fSampleRate = m_fSampleRate;
    xone.m_fLowKnob = m_aafBand[c][ClassicEQ::eLow];
    xone.m_fLowOn = 1.0f;
    xone.m_fLowMidKnob = m_afXoneLowMid[c];
    xone.m_fLowMidOn = 1.0f;
    xone.m_fHighMidKnob = m_afXoneHighMid[c];
    xone.m_fHighMidOn = 1.0f;
    xone.m_fHighKnob = m_aafBand[c][ClassicEQ::eHigh];
    xone.m_fHighOn = 1.0f;
    xone.endInit();
}

} // namespace engine::mixer
