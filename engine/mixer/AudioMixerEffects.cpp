// The five effect slots: selection with a cleared-buffer switch-over, knobs, buttons, beats,
// and the hand-over of their work buffers from the control thread to the audio thread.
#include "engine/mixer/AudioMixer.h"

#include "engine/mixer/ControlRange.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace engine::mixer
{

namespace
{
constexpr unsigned c_uChunkFloats = AudioMixer::c_uEffectBufferFloats / 16;
} // namespace

EffectBase* AudioMixer::instance(EffectSlot& slot, int iSelect)
{
    switch (iSelect)
    {
    case eFXFilter:
        return &slot.m_Filter;
    case eFXVCF:
        return &slot.m_VCF;
    case eFXDelay:
        return &slot.m_Delay;
    case eFXReverb:
        return &slot.m_Reverb;
    case eFXFlanger:
        return &slot.m_Flanger;
    case eFXStuttrix:
        return &slot.m_Stuttrix;
    default:
        return &m_NullEffect;
    }
}

// Starts every effect of a slot on its cleared buffer at the mixer's rate. A slot without a
// buffer only gets the rate for its filter, whose response the display reads. A buffer fresh
// from the control thread is zeroed already: clearing it again would cost the audio thread a
// pass over six megabytes.
void AudioMixer::initSlotEffects(int iSlot, bool bClear)
{
    EffectSlot& slot = m_aSlot[iSlot];
    float* pBuffer = slot.m_pBuffer;
    if (!pBuffer)
    {
        slot.m_Filter.init(m_fSampleRate, nullptr, 0);
        return;
    }
    if (bClear)
        std::memset(pBuffer, 0, sizeof(float) * c_uEffectBufferFloats);
    const unsigned n = c_uEffectBufferFloats;
    slot.m_Filter.init(m_fSampleRate, pBuffer, n);
    slot.m_VCF.init(m_fSampleRate, pBuffer, n);
    if (iSlot == 0)
    {
        slot.m_Delay.init(m_fSampleRate, pBuffer, n);
        slot.m_Reverb.init(m_fSampleRate, pBuffer, n);
        slot.m_Flanger.init(m_fSampleRate, pBuffer, n);
    }
    else
    {
        slot.m_Flanger.init(m_fSampleRate, pBuffer, n);
        slot.m_Reverb.init(m_fSampleRate, pBuffer, n);
        slot.m_Delay.init(m_fSampleRate, pBuffer, n);
    }
    slot.m_Stuttrix.init(m_fSampleRate, pBuffer, n);
    slot.m_Stuttrix.setB2(1.0f);
    slot.m_Stuttrix.setB2(0.0f);
    restoreSettings(slot);
    // A restarted effect would otherwise follow a centred crossfader until it next moves.
    slot.m_pEffect->setXFaderX(m_fXFadeA);
    slot.m_pEffect->setXFaderY(m_fXFadeB);
}

// Control thread, under m_ControlLock: buffers for the wanted set are allocated here; those
// no longer wanted are kept until the audio thread has taken a set without them.
void AudioMixer::publishPlan()
{
    const unsigned uDecks = m_uControlEffectDecks;
    const uint32_t uSeq = m_uPlanSeq.load(std::memory_order_relaxed) + 1;
    float* apBuffer[c_iSlots];
    for (int s = 0; s < c_iSlots; ++s)
    {
        // A channel given up stays without its buffer while the count stands above it.
        if (s > 0 && static_cast<unsigned>(s - 1) >= uDecks)
            m_abControlDropped[s - 1] = false;
        const bool bWanted = s == 0 ? m_bControlWanted
                                    : static_cast<unsigned>(s - 1) < uDecks && !m_abControlDropped[s - 1];
        if (bWanted && !m_apOwned[s])
            m_apOwned[s].reset(new float[c_uEffectBufferFloats]());
        else if (!bWanted && m_apOwned[s])
            m_Retired.push_back(Retired{std::move(m_apOwned[s]), uSeq});
        apBuffer[s] = m_apOwned[s].get();
    }
    // The audio thread holds the flag only while it copies the plan.
    while (m_bPlanBusy.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    m_Plan.m_bWanted = m_bControlWanted;
    m_Plan.m_uActiveDecks = m_uControlDecks;
    m_Plan.m_uEffectDecks = uDecks;
    std::copy(std::begin(apBuffer), std::end(apBuffer), m_Plan.m_apBuffer);
    m_uPlanSeq.store(uSeq, std::memory_order_release);
    m_bPlanBusy.store(false, std::memory_order_release);
}

void AudioMixer::releaseRetired()
{
    const uint32_t uApplied = m_uAppliedSeq.load(std::memory_order_acquire);
    std::erase_if(m_Retired,
                  [uApplied](const Retired& r) { return static_cast<int32_t>(uApplied - r.m_uPlan) >= 0; });
}

unsigned AudioMixer::getEffectBufferCount()
{
    std::lock_guard lock(m_ControlLock);
    releaseRetired();
    unsigned n = static_cast<unsigned>(m_Retired.size());
    for (const auto& p : m_apOwned)
        n += p ? 1 : 0;
    return n;
}

void AudioMixer::enableFX(bool bOn)
{
    std::lock_guard lock(m_ControlLock);
    releaseRetired();
    m_bControlWanted = bOn;
    m_uControlEffectDecks = bOn ? std::min(m_uControlDecks, static_cast<unsigned>(c_iChannels)) : 0;
    publishPlan();
}

void AudioMixer::updateActiveDeckFXs(unsigned uCount)
{
    std::lock_guard lock(m_ControlLock);
    releaseRetired();
    m_uControlEffectDecks = std::min(uCount, static_cast<unsigned>(c_iChannels));
    publishPlan();
}

void AudioMixer::deallocateDeckEffect(int iChannel)
{
    if (iChannel < 0 || iChannel >= c_iChannels)
        return;
    std::lock_guard lock(m_ControlLock);
    releaseRetired();
    m_abControlDropped[iChannel] = true;
    publishPlan();
}

void AudioMixer::clearEffectBuffer(float* pBuffer, int iChunkFromEnd)
{
    if (!pBuffer)
        return;
    if (iChunkFromEnd == -1)
        std::memset(pBuffer, 0, sizeof(float) * c_uEffectBufferFloats);
    // Any other number would name a chunk outside the buffer.
    else if (iChunkFromEnd >= 1 && iChunkFromEnd <= 16)
        std::memset(pBuffer + static_cast<size_t>(16 - iChunkFromEnd) * c_uChunkFloats, 0, sizeof(float) * c_uChunkFloats);
}

void AudioMixer::setActiveDecks(unsigned uCount)
{
    if (uCount > c_iChannels)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "Mixer: %u active decks refused, the mixer has %d channels", uCount,
                      c_iChannels);
        Log::log(Log::eWarning, String(text));
        return;
    }
    std::lock_guard lock(m_ControlLock);
    releaseRetired();
    m_uControlDecks = uCount;
    m_uControlEffectDecks = m_bControlWanted ? uCount : 0;
    {
        // The gains follow the new count when the audio thread takes the plan.
        while (m_bPlanBusy.exchange(true, std::memory_order_acquire))
            std::this_thread::yield();
        m_Plan.m_bDecksChanged = true;
        m_bPlanBusy.store(false, std::memory_order_release);
    }
    publishPlan();
}

// Audio thread at the start of a block, or init: never waits; a plan being written now is
// taken at the next block.
void AudioMixer::takePlan()
{
    const uint32_t uSeq = m_uPlanSeq.load(std::memory_order_acquire);
    if (uSeq == m_uAppliedSeq.load(std::memory_order_relaxed))
        return;
    if (m_bPlanBusy.exchange(true, std::memory_order_acquire))
        return;
    const uint32_t uTaken = m_uPlanSeq.load(std::memory_order_relaxed);
    const EffectPlan plan = m_Plan;
    m_Plan.m_bDecksChanged = false;
    m_bPlanBusy.store(false, std::memory_order_release);
    applyPlan(plan);
    m_uAppliedSeq.store(uTaken, std::memory_order_release);
}

void AudioMixer::applyPlan(const EffectPlan& plan)
{
    m_bEffectsWanted = plan.m_bWanted;
    m_bEffectsActive = plan.m_bWanted;
    m_uEffectDecks = plan.m_uEffectDecks;
    for (int s = 0; s < c_iSlots; ++s)
    {
        if (m_aSlot[s].m_pBuffer == plan.m_apBuffer[s])
            continue;
        m_aSlot[s].m_pBuffer = plan.m_apBuffer[s];
        if (plan.m_apBuffer[s])
            initSlotEffects(s, false);
    }
    if (plan.m_bDecksChanged || m_uActiveDecks.load(std::memory_order_relaxed) != plan.m_uActiveDecks)
    {
        m_uActiveDecks.store(plan.m_uActiveDecks, std::memory_order_relaxed);
        recomputeChannelGains();
    }
}

void AudioMixer::selectEffect(EffectSlot& slot, int iSelect)
{
    if (iSelect == slot.m_iSelect)
        return;
    // A running count-down is not restarted: the buffer is cleared once, whole.
    if (slot.m_iSwitch == 0)
        slot.m_iSwitch = 16;
    slot.m_iSelect = iSelect;
    slot.m_pEffect = instance(slot, iSelect);
}

void AudioMixer::selectMasterEffect(eFXSelect sel)
{
    selectEffect(m_aSlot[0], sel);
}

void AudioMixer::selectDeckEffect(unsigned uChannel, eFXSelect sel)
{
    if (uChannel < c_iChannels)
        selectEffect(m_aSlot[1 + uChannel], sel);
}

namespace
{
void applyKnob(EffectBase& fx, unsigned uKnob, float v)
{
    switch (uKnob)
    {
    case 0:
        fx.setP1(v);
        break;
    case 1:
        fx.setP2(v);
        break;
    case 2:
        fx.setP3(v);
        break;
    case 3:
        fx.setP4(v);
        break;
    default:
        break;
    }
}

void applyButton(EffectBase& fx, unsigned uButton, float v)
{
    switch (uButton)
    {
    case 0:
        fx.setB1(v);
        break;
    case 1:
        fx.setB2(v);
        break;
    case 2:
        fx.setB3(v);
        break;
    case 3:
        fx.setB4(v);
        break;
    default:
        break;
    }
}
} // namespace

void AudioMixer::setKnob(EffectSlot& slot, unsigned uKnob, float fValue)
{
    if (uKnob > 3)
        return;
    applyKnob(*slot.m_pEffect, uKnob, fValue);
    if (slot.m_iSelect >= eFXFilter && slot.m_iSelect <= eFXStuttrix)
        slot.m_aafKnob[slot.m_iSelect - 1][uKnob] = fValue;
}

void AudioMixer::setButton(EffectSlot& slot, unsigned uButton, float fValue)
{
    if (uButton > 3)
        return;
    applyButton(*slot.m_pEffect, uButton, fValue);
    if (uButton != 1 && slot.m_iSelect >= eFXFilter && slot.m_iSelect <= eFXStuttrix)
        slot.m_aafButton[slot.m_iSelect - 1][uButton] = fValue;
}

void AudioMixer::restoreSettings(EffectSlot& slot)
{
    for (int e = 0; e < 6; ++e)
    {
        EffectBase& fx = *instance(slot, e + 1);
        for (unsigned k = 0; k < 4; ++k)
        {
            if (!std::isnan(slot.m_aafKnob[e][k]))
                applyKnob(fx, k, slot.m_aafKnob[e][k]);
            if (!std::isnan(slot.m_aafButton[e][k]))
                applyButton(fx, k, slot.m_aafButton[e][k]);
        }
    }
}

void AudioMixer::setMasterEffectParameter(unsigned uKnob, float fValue)
{
    if (m_bEffectsActive)
        setKnob(m_aSlot[0], uKnob, clamp01(fValue));
}

void AudioMixer::setMasterEffectButton(unsigned uButton, float fValue)
{
    if (m_bEffectsActive)
        setButton(m_aSlot[0], uButton, fValue);
}

bool AudioMixer::hasDeckEffect(unsigned uChannel) const
{
    return uChannel < m_uEffectDecks.load(std::memory_order_relaxed) && m_aSlot[1 + uChannel].m_pBuffer != nullptr;
}

void AudioMixer::setDeckEffectParameter(unsigned uChannel, unsigned uKnob, float fValue)
{
    if (hasDeckEffect(uChannel))
        setKnob(m_aSlot[1 + uChannel], uKnob, clamp01(fValue));
}

void AudioMixer::setDeckEffectButton(unsigned uChannel, unsigned uButton, float fValue)
{
    if (hasDeckEffect(uChannel))
        setButton(m_aSlot[1 + uChannel], uButton, fValue);
}

void AudioMixer::eventMasterBeat(float fBpm)
{
    if (!m_bEffectsActive)
        return;
    m_aSlot[0].m_pEffect->setBPM(fBpm);
    if (m_bMasterClick.load(std::memory_order_relaxed))
        m_iMasterClickCounter = 0;
}

void AudioMixer::eventDeckBeat(int iChannel, float fBpm)
{
    if (iChannel < 0 || !hasDeckEffect(static_cast<unsigned>(iChannel)))
        return;
    m_aSlot[1 + iChannel].m_pEffect->setBPM(fBpm);
    if (m_abDeckClick[iChannel].load(std::memory_order_relaxed))
        m_aiClickCounter[iChannel] = 0;
}

void AudioMixer::getFilterResponse(unsigned uChannel, unsigned* pValues, unsigned uCount,
                                   unsigned uHeight) const
{
    if (uChannel < c_iChannels && pValues)
        m_aSlot[1 + uChannel].m_Filter.getFilterResponse(pValues, uCount, uHeight);
}

// The switch-over: one sixteenth of a slot's buffer is cleared per timer tick while the slot
// is bypassed, so the new effect starts on silence without one long clear in a block.
void AudioMixer::doTimer()
{
    const auto decay = [](std::atomic<float>& holder, float f)
    { holder.store(holder.load(std::memory_order_relaxed) * f, std::memory_order_relaxed); };
    for (int c = 0; c < c_iChannels; ++c)
        for (int s = 0; s < 2; ++s)
        {
            decay(m_aafPreFader[c][s], 0.86f);
            decay(m_aafPostFader[c][s], 0.86f);
            decay(m_aafInput[c][s], 0.91f);
        }
    for (int s = 0; s < 2; ++s)
    {
        decay(m_afMaster[s], 0.86f);
        decay(m_afMix[s], 0.86f);
        decay(m_afRecord[s], 0.86f);
    }
    decay(m_fMonitorPeak, 0.86f);
    for (std::atomic<int>& clip : m_aiClip)
        if (clip.load(std::memory_order_relaxed) > 0)
            clip.fetch_sub(1, std::memory_order_relaxed);

    for (EffectSlot& slot : m_aSlot)
    {
        if (slot.m_iSwitch <= 0)
            continue;
        clearEffectBuffer(slot.m_pBuffer, slot.m_iSwitch);
        --slot.m_iSwitch;
    }
}

} // namespace engine::mixer
