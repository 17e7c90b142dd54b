// Meter readings, scaled for display, and the effects' monitor values.
#include "engine/mixer/AudioMixer.h"

#include <algorithm>

namespace engine::mixer
{

// Peaks above 1 return full scale before the lookup, so index() is handed magnitudes of at most 1.
float AudioMixer::scaleMeterToLevel(float fPeak) const
{
    if (fPeak > 1.0f)
        return 1.0f;
    return m_aafCurve[eCurveMeter][index(fPeak)];
}

// The left and right kinds of a pair have to be consecutive numbers, because the distance from the
// left one is the array index. For the channel meters a channel number out of range reads 0.
float AudioMixer::getLevel(int iKind, int iChannel) const
{
    const auto read = [](const std::atomic<float>& holder) { return holder.load(std::memory_order_relaxed); };
    const bool bChannel = iChannel >= 0 && iChannel < c_iChannels;
    switch (iKind)
    {
    case DeckPostFaderL:
    case DeckPostFaderR:
    {
        if (!bChannel)
            return 0.0f;
        // 3.35 dB of headroom: a post-fader peak of 1/0.68 reads full scale.
        const float p = read(m_aafPostFader[iChannel][iKind - DeckPostFaderL]);
        // A peak of 1.0 gives 176.12 and so entry 176; at 1.5 the product 0.68 * 1.5 = 1.02
        // already returns full scale. The clamp keeps the entry inside the table.
        if (0.68f * p > 1.0f)
            return 1.0f;
        return m_aafCurve[eCurveMeter][std::clamp(static_cast<int>(176.12f * p), 0, c_iTableSize - 1)];
    }
    case DeckPreFaderL:
    case DeckPreFaderR:
        return bChannel ? scaleMeterToLevel(read(m_aafPreFader[iChannel][iKind - DeckPreFaderL])) : 0.0f;
    case MixL:
    case MixR:
        return scaleMeterToLevel(read(m_afMix[iKind - MixL]));
    case MasterL:
    case MasterR:
        return scaleMeterToLevel(read(m_afMaster[iKind - MasterL]));
    case MasterClipL:
    case MasterClipR:
    {
        const int s = iKind - MasterClipL;
        // With the limiter on, the lamp shows whether it was reducing when processAudio last
        // finished. With it off, the lamp stays lit while the hold count, set to 10 by limitOrClip
        // and lowered once per doTimer tick, is above 0.
        if (m_bMasterLimiter.load(std::memory_order_relaxed))
            return m_abMasterReducing[s].load(std::memory_order_relaxed) ? 1.0f : 0.0f;
        return m_aiClip[s].load(std::memory_order_relaxed) > 0 ? 1.0f : 0.0f;
    }
    case Monitor:
        return scaleMeterToLevel(read(m_fMonitorPeak));
    case MonitorClip:
        return m_aiClip[2].load(std::memory_order_relaxed) > 0 ? 1.0f : 0.0f;
    case DeckEffectMonitor1:
    case DeckEffectMonitor2:
        if (!bChannel || static_cast<unsigned>(iChannel) >= m_uEffectDecks.load(std::memory_order_relaxed))
            return 0.0f;
        // Slot 0 is the master's, so channel c reads slot 1 + c.
        return read(m_aSlot[1 + iChannel].m_afMonitor[iKind - DeckEffectMonitor1]);
    case MasterEffectMonitor1:
    case MasterEffectMonitor2:
        return m_bEffectsActive.load(std::memory_order_relaxed)
                   ? read(m_aSlot[0].m_afMonitor[iKind - MasterEffectMonitor1])
                   : 0.0f;
    case InputL:
    case InputR:
        return bChannel ? scaleMeterToLevel(read(m_aafInput[iChannel][iKind - InputL])) : 0.0f;
    case RecordL:
    case RecordR:
        return scaleMeterToLevel(read(m_afRecord[iKind - RecordL]));
    default:
        return 0.0f;
    }
}

} // namespace engine::mixer
