#include "engine/deck/MixerDeck.h"

#include <algorithm>
#include <cmath>

namespace engine::deck
{

namespace
{

// Output entries of the mixer bound to the left and right pipe of each layer (-1: none bound).
constexpr int c_internalOutputs[MixerDeck::c_uLayers][2] = {{0, 1}, {2, 3}, {6, 7}, {4, 5}, {-1, -1}, {8, 9}};
constexpr int c_externalOutputs[MixerDeck::c_uLayers][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {8, 9}, {10, 11}};

float beatTempo(float bpm)
{
    if (std::isnan(bpm))
        return 40.0f;
    return std::clamp(bpm, 40.0f, 250.0f);
}

} // namespace

void MixerDeck::renderDeckJob(void* self, unsigned job)
{
    auto& set = *static_cast<MixerDeck*>(self);
    const int d = set.m_renderDecks[job];
    if (d == c_iPreviewDeck)
        set.m_deck[d].putAudio(&set.m_previewLeft, &set.m_previewRight);
    else
        set.m_deck[d].putAudio(&set.m_deckLeft[d], &set.m_deckRight[d]);
}

bool MixerDeck::putAudio(mixer::AudioPipes& pipes, unsigned block, float** lineInputs)
{
    const uint32_t activeLayer = pipes.getActiveLayer();
    const bool external = m_mixer.m_bExternalMixer.load(std::memory_order_acquire);
    const auto& outputs = external ? c_externalOutputs : c_internalOutputs;

    for (unsigned l = 0; l < c_uLayers; ++l)
    {
        pipes.setActiveLayer(m_layer[l]);
        const uint32_t left = pipes.alloc(block, 1);
        const uint32_t right = pipes.alloc(block, 1);
        AudioWave& lb = pipes.getBlock(left, block);
        AudioWave& rb = pipes.getBlock(right, block);
        // A layer the mixer writes nothing into weighs nothing, so its outputs stay silent rather
        // than repeating whatever the block held before.
        const uint32_t weight = outputs[l][0] < 0 ? 0 : 0x8000;
        lb.m_uWeight = weight;
        lb.m_cPan = -128;
        rb.m_uWeight = weight;
        rb.m_cPan = 127;
        if (outputs[l][0] >= 0)
        {
            m_mixerOutput.m_apBuffer[outputs[l][0]] = lb.getData();
            m_mixerOutput.m_apBuffer[outputs[l][1]] = rb.getData();
        }
    }

    if (m_masterBeat)
    {
        const float phase = m_masterBeat->getMasterBeatPhase();
        if (m_masterBeatArmed && phase >= 0.0f)
        {
            m_mixer.eventMasterBeat(m_masterBeat->getMasterBeatTempo());
            m_masterBeatArmed = false;
        }
        else if (!m_masterBeatArmed && !(phase >= 0.0f))
            m_masterBeatArmed = true;
    }

    // The decks render on the pool (side by side when they are a heavy load); what follows reads
    // each deck after its block.
    const bool preview = s_bSupportPreviewDeck.load(std::memory_order_relaxed);
    const unsigned deckCount = m_deckCount.load();
    unsigned jobs = 0;
    for (unsigned d = 0; d < deckCount; ++d)
        m_renderDecks[jobs++] = static_cast<int>(d);
    if (preview)
        m_renderDecks[jobs++] = c_iPreviewDeck;
    m_renderPool.run(jobs, &MixerDeck::renderDeckJob, this,
                     static_cast<double>(pipes.getBlockSize()) / static_cast<double>(m_sampleRate));

    for (unsigned d = 0; d < deckCount; ++d)
    {
        // A block whose beat cannot be read leaves the beat event as it stands.
        float phase = 0.0f;
        if (!m_deck[d].readBeatPhase(phase))
            continue;
        if (m_deckBeatArmed[d] && phase >= 0.0f)
        {
            m_mixer.eventDeckBeat(static_cast<int>(d), beatTempo(m_deck[d].getCurrentBPM()));
            m_deckBeatArmed[d] = false;
        }
        else if (!m_deckBeatArmed[d] && !(phase >= 0.0f))
            m_deckBeatArmed[d] = true;
    }
    for (unsigned d = deckCount; d < c_iPlayDecks; ++d)
    {
        m_deckLeft[d].silenceC();
        m_deckRight[d].silenceC();
    }

    // Without an array this block the line inputs are silent: the caller's earlier buffers may
    // be gone.
    for (int k = 0; k < 4; ++k)
    {
        const float* left = lineInputs && lineInputs[2 * k] ? lineInputs[2 * k] : m_silence.getData();
        const float* right = lineInputs && lineInputs[2 * k + 1] ? lineInputs[2 * k + 1] : left;
        m_mixerInput.m_apBuffer[8 + k] = left;
        m_mixerInput.m_apBuffer[12 + k] = right;
    }

    if (preview)
    {
        m_mixerInput.m_apBuffer[16] = m_previewLeft.getData();
        m_mixerInput.m_apBuffer[17] = m_previewRight.getData();
    }
    else
    {
        m_mixerInput.m_apBuffer[16] = nullptr;
        m_mixerInput.m_apBuffer[17] = nullptr;
    }

    m_mixer.processAudio(&m_mixerInput, &m_mixerOutput, static_cast<int>(pipes.getBlockSize()));

    const double time =
        static_cast<double>(static_cast<float>(block) * pipes.getBlockDuration()) + pipes.m_dDeviceTime;
    const uint32_t stamp = static_cast<uint32_t>(std::clamp(time, 0.0, 4294967295.0));
    m_masterMeter[0].addEvent(stamp, m_mixer.getLevel(mixer::AudioMixer::MasterL, 0));
    m_masterMeter[1].addEvent(stamp, m_mixer.getLevel(mixer::AudioMixer::MasterR, 0));
    m_masterMeter[2].addEvent(stamp, m_mixer.getLevel(mixer::AudioMixer::Monitor, 0));
    for (int d = 0; d < c_iPlayDecks; ++d)
    {
        m_deckMeter[d][2].addEvent(stamp, m_mixer.getLevel(2, d));
        m_deckMeter[d][3].addEvent(stamp, m_mixer.getLevel(3, d));
        m_deckMeter[d][0].addEvent(stamp, m_mixer.getLevel(0, d));
        m_deckMeter[d][1].addEvent(stamp, m_mixer.getLevel(1, d));
    }

    pipes.setActiveLayer(activeLayer);
    return true;
}

} // namespace engine::deck
