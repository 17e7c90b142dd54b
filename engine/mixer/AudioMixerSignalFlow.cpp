// One engine block through the mixer, sample by sample.
#include "engine/mixer/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::mixer
{

namespace
{
// Start positions in the table of 18 input pointers. The channel number is added to the first
// four, so deck right of channel 2 is entry 4 + 2 = 6; the groups leave room for four channels
// each.
enum eIn
{
    eInDeckL = 0,
    eInDeckR = 4,
    eInLineL = 8,
    eInLineR = 12,
    eInPreviewL = 16,
    eInPreviewR = 17,
};

// The load and the store are two steps, not one atomic maximum. That holds while a peak has a
// single writing thread: processBlock raises it and also calls doTimer, which lets it fall. A NaN
// fails the comparison and is not stored.
void raise(std::atomic<float>& holder, float magnitude)
{
    if (magnitude > holder.load(std::memory_order_relaxed))
        holder.store(magnitude, std::memory_order_relaxed);
}

// The tempo click on a cue pair: 29 samples at +1, then 30 at -1, after a beat set it to 0.
void click(int& counter, float& left, float& right)
{
    // -1 is the idle state and has to be tested before the increment, or an idle counter would
    // step to 0 and start a click. A beat arriving during a click sets the counter back to 0 and
    // starts it afresh.
    if (counter == -1)
        return;
    ++counter;
    if (counter < 30)
    {
        left += 1.0f;
        right += 1.0f;
    }
    else if (counter < 60)
    {
        left -= 1.0f;
        right -= 1.0f;
    }
    else
        counter = -1;
}
} // namespace

// Each output side passes its own iLimiter, so that the state of one limiter follows one signal.
// With the limiter on, pClip is not touched; with it off, a sample beyond +-1 is cut and arms the
// lamp for 10 doTimer ticks. Outputs without a lamp pass nullptr.
float AudioMixer::limitOrClip(bool bLimiter, int iLimiter, float x, std::atomic<int>* pClip)
{
    if (bLimiter)
        return m_aLimiter[iLimiter].process(x);
    if (x > 1.0f || x < -1.0f)
    {
        if (pClip)
            pClip->store(10, std::memory_order_relaxed);
        return x > 1.0f ? 1.0f : -1.0f;
    }
    return x;
}

// The plan is taken before the arguments are checked, so a call without buffers still applies it
// and lets the control thread release retired effect buffers. The block is then cut into runs of
// at most c_iMaxFrames: two and a half times that length gives two full runs and a half one.
void AudioMixer::processAudio(const INPUT* pIn, const OUTPUT* pOut, int iFrames)
{
    // Between blocks: the effect buffers the control thread prepared are taken here.
    takePlan();
    if (!pIn || !pOut || iFrames <= 0)
        return;
    const float* in[18];
    float* out[12];
    for (int done = 0; done < iFrames; done += c_iMaxFrames)
    {
        const int n = std::min(iFrames - done, c_iMaxFrames);
        for (int i = 0; i < 18; ++i)
        {
            const float* p = pIn->m_apBuffer[i];
            // A missing preview stays null so that processBlock can leave it out; other missing
            // inputs read silence. The silence buffer is not offset by done, so each run reads it
            // from its start.
            if (p)
                in[i] = p + done;
            else
                in[i] = i >= eInPreviewL ? nullptr : m_afSilence;
        }
        for (int i = 0; i < 12; ++i)
            out[i] = pOut->m_apBuffer[i] ? pOut->m_apBuffer[i] + done : m_afDiscard;
        processBlock(in, out, n);
    }
    // The monitor values are published once per call, after the last run. A slot with nothing
    // selected has m_NullEffect behind m_pEffect, so no null test is needed.
    for (EffectSlot& slot : m_aSlot)
    {
        slot.m_afMonitor[0].store(slot.m_pEffect->getS1(), std::memory_order_relaxed);
        slot.m_afMonitor[1].store(slot.m_pEffect->getS2(), std::memory_order_relaxed);
    }
    m_abMasterReducing[0].store(m_aLimiter[eLimMasterL].isReducing(), std::memory_order_relaxed);
    m_abMasterReducing[1].store(m_aLimiter[eLimMasterL + 1].isReducing(), std::memory_order_relaxed);
}

void AudioMixer::processBlock(const float* const* in, float* const* out, int n)
{
    // The routing is read once, so a change of mode cannot move the outputs in the middle of a
    // run.
    const bool bExternal = m_bExternalMixer.load(std::memory_order_acquire);
    float* const recL = bExternal ? out[10] : out[8];
    float* const recR = bExternal ? out[11] : out[9];
    const int iSource = m_iRecordingSource.load(std::memory_order_relaxed);
    // The recording buffers double as the source: the raw line input is copied in here, before DC
    // removal, gain and equaliser, and the sample loop reads it back, applies the record gain and
    // overwrites it. A source outside the channels leaves silence, which is also what external
    // mode records when the source is negative.
    if (iSource >= 0 && iSource < c_iChannels)
    {
        std::memcpy(recL, in[eInLineL + iSource], sizeof(float) * n);
        std::memcpy(recR, in[eInLineR + iSource], sizeof(float) * n);
    }
    else
    {
        std::fill_n(recL, n, 0.0f);
        std::fill_n(recR, n, 0.0f);
    }
    // Only the first sample of a line input is looked at per block.
    for (int p = 0; p < c_iChannels; ++p)
    {
        raise(m_aafInput[p][0], std::fabs(in[eInLineL + p][0]));
        raise(m_aafInput[p][1], std::fabs(in[eInLineR + p][0]));
    }
    const float* srcL[c_iChannels];
    const float* srcR[c_iChannels];
    for (int c = 0; c < c_iChannels; ++c)
    {
        srcL[c] = m_bInputSelect[c] ? in[eInLineL + c] : in[eInDeckL + c];
        srcR[c] = m_bInputSelect[c] ? in[eInLineR + c] : in[eInDeckR + c];
    }
    const float* const previewL = in[eInPreviewL];
    const float* const previewR = in[eInPreviewR];
    // The preview is mixed in only when both of its sides are connected.
    const bool bPreview = previewL && previewR;
    const unsigned uEffectDecks = m_uEffectDecks.load(std::memory_order_relaxed);
    const bool bEffectsActive = m_bEffectsActive.load(std::memory_order_relaxed);
    const bool bMasterLimiter = m_bMasterLimiter.load(std::memory_order_relaxed);
    const int iModel = m_nEQModel;

    for (int i = 0; i < n; ++i)
    {
        // One counter serves every smoothed gain. When it is set again, each increment must have
        // been worked out anew or be 0, or a gain that has already arrived would move on past its
        // target. At 0 the gains hold their values.
        if (m_iRampCounter > 0)
        {
            for (int c = 0; c < c_iChannels; ++c)
            {
                m_aInputGain[c].m_fCurrent += m_aInputGain[c].m_fIncrement;
                m_aChannelL[c].m_fCurrent += m_aChannelL[c].m_fIncrement;
                m_aChannelR[c].m_fCurrent += m_aChannelR[c].m_fIncrement;
            }
            for (Smoothed* s : {&m_MonitorCue, &m_MonitorMaster, &m_MasterL, &m_MasterR, &m_MonitorVolume,
                                &m_Booth, &m_Record})
                s->m_fCurrent += s->m_fIncrement;
            --m_iRampCounter;
        }

        float mainL[c_iChannels], mainR[c_iChannels], cueL[c_iChannels], cueR[c_iChannels];
        for (int c = 0; c < c_iChannels; ++c)
        {
            // DC removal: a 10 Hz one-pole low-pass taken off the signal.
            const float dL = srcL[c][i] - m_afDCLeft[c];
            // The signal goes on as the difference from the old average, and only then does the
            // average move. With a constant input of 0.5 the average creeps up to 0.5 and the
            // output falls to 0. The added 1e-12 keeps the average out of the slow denormal range
            // during silence.
            m_afDCLeft[c] += dL * m_fDCCoefficient + 1e-12f;
            const float dR = srcR[c][i] - m_afDCRight[c];
            m_afDCRight[c] += dR * m_fDCCoefficient + 1e-12f;
            mainL[c] = dL * m_aInputGain[c].m_fCurrent;
            mainR[c] = dR * m_aInputGain[c].m_fCurrent;
            EffectSlot& slot = m_aSlot[1 + c];
            // While m_iSwitch counts down, doTimer is clearing this slot's buffer, so the effect
            // must not run on it. The bypass then fills the cue pair itself, with the signal as it
            // stands before the equaliser.
            if (static_cast<unsigned>(c) < uEffectDecks && slot.m_pBuffer && slot.m_iSwitch == 0)
                slot.m_pEffect->processEffect(mainL[c], mainR[c], cueL[c], cueR[c]);
            else
            {
                cueL[c] = mainL[c];
                cueR[c] = mainR[c];
            }
            // A model number outside 1 to 4 leaves the signal unequalised. Models 2 to 4 exchange
            // samples through member fields, so the inputs have to be stored before processAudio
            // and the outputs read after it.
            switch (iModel)
            {
            case 1:
                m_aClassic[c].process(mainL[c], mainR[c]);
                break;
            case 2:
                m_aClub[c].m_fInputLeft = mainL[c];
                m_aClub[c].m_fInputRight = mainR[c];
                m_aClub[c].processAudio();
                mainL[c] = m_aClub[c].m_fOutputLeft;
                mainR[c] = m_aClub[c].m_fOutputRight;
                break;
            case 3:
                m_aNeo[c].m_fInputLeft = mainL[c];
                m_aNeo[c].m_fInputRight = mainR[c];
                m_aNeo[c].processAudio();
                mainL[c] = m_aNeo[c].m_fOutputLeft;
                mainR[c] = m_aNeo[c].m_fOutputRight;
                break;
            case 4:
                m_aXone[c].m_fInputLeft = mainL[c];
                m_aXone[c].m_fInputRight = mainR[c];
                m_aXone[c].processAudio();
                mainL[c] = m_aXone[c].m_fOutputLeft;
                mainR[c] = m_aXone[c].m_fOutputRight;
                break;
            default:
                break;
            }
            raise(m_aafPreFader[c][0], std::fabs(mainL[c]));
            raise(m_aafPreFader[c][1], std::fabs(mainR[c]));
            // Without this flag the cue hears the channel after effect and equaliser; with it, the
            // cue pair from the effect stage above is kept, which has not passed the equaliser.
            if (!m_abCueEffect[c])
            {
                cueL[c] = mainL[c];
                cueR[c] = mainR[c];
            }
            // Added after the pre-fader peaks and to the cue pair alone, so the click reaches
            // neither the meters of the channel nor the mix.
            click(m_aiClickCounter[c], cueL[c], cueR[c]);
        }

        float recordL, recordR;
        if (!bExternal)
        {
            float mixL = 0.0f, mixR = 0.0f;
            for (int c = 0; c < c_iChannels; ++c)
            {
                const float postL = m_aChannelL[c].m_fCurrent * mainL[c];
                const float postR = m_aChannelR[c].m_fCurrent * mainR[c];
                raise(m_aafPostFader[c][0], std::fabs(postL));
                raise(m_aafPostFader[c][1], std::fabs(postR));
                mixL += postL;
                mixR += postR;
            }
            float masterCueL, masterCueR;
            // The master effect works on the summed channels in place, so the mix meter, the
            // recording, booth and master below all receive its result.
            if (bEffectsActive && m_aSlot[0].m_iSwitch == 0)
                m_aSlot[0].m_pEffect->processEffect(mixL, mixR, masterCueL, masterCueR);
            else
            {
                masterCueL = mixL;
                masterCueR = mixR;
            }
            raise(m_afMix[0], std::fabs(mixL));
            raise(m_afMix[1], std::fabs(mixR));
            // A negative source records the mix as it is before the booth and master gains, so
            // those controls do not change the recording level.
            if (iSource < 0)
            {
                recordL = mixL;
                recordR = mixR;
            }
            else
            {
                recordL = recL[i];
                recordR = recR[i];
            }

            out[6][i] = limitOrClip(m_bBoothLimiter, eLimBoothL, m_Booth.m_fCurrent * mixL, nullptr);
            out[7][i] = limitOrClip(m_bBoothLimiter, eLimBoothL + 1, m_Booth.m_fCurrent * mixR, nullptr);

            const float masterL =
                limitOrClip(bMasterLimiter, eLimMasterL, m_MasterL.m_fCurrent * mixL, &m_aiClip[0]);
            const float masterR =
                limitOrClip(bMasterLimiter, eLimMasterL + 1, m_MasterR.m_fCurrent * mixR, &m_aiClip[1]);
            raise(m_afMaster[0], std::fabs(masterL));
            raise(m_afMaster[1], std::fabs(masterR));
            out[0][i] = masterL;
            out[1][i] = masterR;

            // While the monitor is off nothing raises m_fMonitorPeak, and the ticks of doTimer let
            // its meter fall.
            if (m_bMonitorEnabled)
            {
                float cuePartL = 0.0f, cuePartR = 0.0f;
                for (int c = 0; c < c_iChannels; ++c)
                {
                    cuePartL += m_afCueSend[c] * cueL[c];
                    cuePartR += m_afCueSend[c] * cueR[c];
                }
                float monL = m_MonitorMaster.m_fCurrent * (m_bMasterCueEffect ? masterCueL : mixL) +
                             cuePartL * m_MonitorCue.m_fCurrent;
                float monR = m_MonitorMaster.m_fCurrent * (m_bMasterCueEffect ? masterCueR : mixR) +
                             cuePartR * m_MonitorCue.m_fCurrent;
                // The master click and the preview join after the cue and master gains but before
                // the monitor volume, so that volume scales them too. Channel clicks are already
                // in cueL and cueR and follow the cue send: at a send of 1 and a cue gain of 0.5
                // they add 0.5.
                click(m_iMasterClickCounter, monL, monR);
                if (bPreview)
                {
                    monL += previewL[i];
                    monR += previewR[i];
                }
                monL = limitOrClip(m_bMonitorLimiter, eLimMonitorL, monL * m_MonitorVolume.m_fCurrent,
                                   &m_aiClip[2]);
                monR = limitOrClip(m_bMonitorLimiter, eLimMonitorL + 1, monR * m_MonitorVolume.m_fCurrent,
                                   &m_aiClip[2]);
                // One peak stands for both sides, the louder one winning.
                raise(m_fMonitorPeak, std::max(std::fabs(monL), std::fabs(monR)));
                out[2][i] = monL;
                out[3][i] = monR;
            }
            else
            {
                // A switched-off monitor is silent, not the last block it played.
                out[2][i] = 0.0f;
                out[3][i] = 0.0f;
            }
        }
        else
        {
            // In external mode each channel leaves on its own pair, left on c and right on 4 + c,
            // with the master gain applied per channel. There is no sum, so no master effect,
            // booth, mix or post-fader reading; the master meter shows the loudest single channel.
            for (int c = 0; c < c_iChannels; ++c)
            {
                const float l =
                    limitOrClip(bMasterLimiter, eLimExternalL + c,
                                mainL[c] * m_aChannelL[c].m_fCurrent * m_MasterL.m_fCurrent, nullptr);
                const float r =
                    limitOrClip(bMasterLimiter, eLimExternalR + c,
                                mainR[c] * m_aChannelR[c].m_fCurrent * m_MasterR.m_fCurrent, nullptr);
                raise(m_afMaster[0], std::fabs(l));
                raise(m_afMaster[1], std::fabs(r));
                out[c][i] = l;
                out[4 + c][i] = r;
            }
            // The cue sum takes outputs 8 and 9, which carry the recording in the other mode. It
            // is simply cut at +-1, without the monitor gains or limiter.
            float monL = 0.0f, monR = 0.0f;
            for (int c = 0; c < c_iChannels; ++c)
            {
                monL += m_afCueSend[c] * cueL[c];
                monR += m_afCueSend[c] * cueR[c];
            }
            if (bPreview)
            {
                monL += previewL[i];
                monR += previewR[i];
            }
            out[8][i] = std::clamp(monL, -1.0f, 1.0f);
            out[9][i] = std::clamp(monR, -1.0f, 1.0f);
            recordL = recL[i];
            recordR = recR[i];
        }

        // recL[i] was read above and is replaced here by the finished sample, so this write has to
        // come after that read.
        recordL = limitOrClip(m_bRecordLimiter, eLimRecordL, recordL * m_Record.m_fCurrent, nullptr);
        recordR = limitOrClip(m_bRecordLimiter, eLimRecordL + 1, recordR * m_Record.m_fCurrent, nullptr);
        recL[i] = recordL;
        recR[i] = recordR;
        raise(m_afRecord[0], std::fabs(recordL));
        raise(m_afRecord[1], std::fabs(recordR));
        if (!bExternal)
        {
            out[4][i] = recordL;
            out[5][i] = recordR;
        }

        // Counting samples makes the tick rate independent of the block length. The count must
        // start at 1 or more, since an unsigned 0 would wrap around. A tick can end a switch-over
        // in the middle of a run, and the new effect then starts with the next sample.
        if (--m_uTimerCount == 0)
        {
            doTimer();
            m_uTimerCount = m_uTimerPeriod;
        }
    }
}

} // namespace engine::mixer
