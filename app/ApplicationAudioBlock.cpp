/*
 * Renders one run of device frames block by block and then distributes the result. processAudio
 * has the engine fill the pool, advances the frame counter, and empties the pool by layer mask,
 * first into the recording feed and then into the outputs. processAudioExport does the same for
 * one block without device inputs or outputs, on the same counter.
 */
#include "app/ApplicationAudioBlock.h"

#include "engine/DisqoraEngine.h"
#include "gp/src/Timer.h"
#include "recording/RecordFeed.h"

#include <algorithm>

namespace app
{

void ApplicationAudioBlock::prepare(uint32_t maxFrames)
{
    const uint32_t rate = m_engine.getPipes().getSampleRate();
    m_recordLeft.create(maxFrames, rate);
    m_recordRight.create(maxFrames, rate);
}

void ApplicationAudioBlock::processAudio(AudioWave* inputs, AudioWave (*outputs)[2], unsigned frames)
{
    m_lastAudioTicks.store(QV::GP::Timer::getCurrentTicks(), std::memory_order_relaxed);
    engine::mixer::AudioPipes& pipes = m_engine.getPipes();
    const uint32_t blockSize = pipes.getBlockSize();
    // A block size of 0 yields no blocks instead of a division by zero; 1024 frames in blocks of
    // 256 make 4.
    const uint32_t blocks = blockSize == 0 ? 0 : frames / blockSize;
    pipes.reset(false);
    // The time in ms at which this run begins, as its frames are counted only after rendering.
    // Unlike getOutputPosition it uses the actual rate.
    pipes.m_dDeviceTime = getOutputFrames() * 1000.0 / pipes.getSampleRate();

    for (uint32_t i = 0; i < blocks; ++i)
    {
        float* lineInputs[c_uInputs];
        bool any = false;
        for (unsigned k = 0; k < c_uInputs; ++k)
        {
            AudioWave& in = inputs[k];
            // Each connected input advances by one block per pass; an unconnected one stays null.
            lineInputs[k] = in.getSize() > 0 ? in.getData() + i * blockSize : nullptr;
            any = any || lineInputs[k] != nullptr;
        }
        m_engine.putAudio(pipes, i, 1, any ? lineInputs : nullptr);
    }
    m_outputFrames.fetch_add(frames, std::memory_order_relaxed);

    // The feed was sized on the main thread: a run never makes it allocate here, and a run
    // without frames leaves it as it is.
    const uint32_t feed = std::min<uint32_t>(frames, m_recordLeft.getCapacity());
    if (feed > 0)
    {
        if (feed != m_recordLeft.getSize())
        {
            m_recordLeft.setSize(feed);
            m_recordRight.setSize(feed);
        }
        pipes.flushStereo(blocks, m_recordLeft, m_recordRight, c_uRecordMask);
        record(m_recordLeft, m_recordRight);
    }

    for (unsigned k = 0; k < c_uOutputPairs; ++k)
    {
        // Pair 0 takes mask 1 and pair 5 takes mask 32, the same layer as the recording feed.
        const uint32_t mask = 1u << k;
        AudioWave& left = outputs[k][0];
        AudioWave& right = outputs[k][1];
        const bool hasLeft = left.getSize() > 0;
        const bool hasRight = right.getSize() > 0;
        if (hasLeft && hasRight)
            pipes.flushStereo(blocks, left, right, mask);
        else if (hasLeft)
            pipes.flushMono(blocks, left, mask);
        else if (hasRight)
            pipes.flushMono(blocks, right, mask);
    }
}

void ApplicationAudioBlock::record(const AudioWave& left, const AudioWave& right)
{
    if (m_broadcaster)
        m_broadcaster->record(left, right);
    if (m_recorder)
        m_recorder->record(left, right);
}

bool ApplicationAudioBlock::processAudioExport(AudioWave& left, AudioWave& right)
{
    engine::deck::MixerDeck& decks = m_engine.getDeckSet();
    decks.refreshAudio(true);
    for (int d = 0; d < engine::deck::MixerDeck::c_iPlayDecks; ++d)
    {
        // Nothing is rendered and the clock stands still while a deck loads, so no part of the mix
        // is passed over.
        if (decks.isLoading(d))
        {
            left.setSize(0);
            right.setSize(0);
            return true;
        }
    }
    engine::mixer::AudioPipes& pipes = m_engine.getPipes();
    const uint32_t blockSize = pipes.getBlockSize();
    left.create(blockSize, pipes.getSampleRate());
    right.create(blockSize, pipes.getSampleRate());
    pipes.reset(false);
    pipes.m_dDeviceTime = getOutputFrames() * 1000.0 / pipes.getSampleRate();
    m_engine.putAudio(pipes, 0, 1, nullptr);
    m_outputFrames.fetch_add(blockSize, std::memory_order_relaxed);
    pipes.flushStereo(1, left, right, c_uRecordMask);
    return true;
}

unsigned ApplicationAudioBlock::getOutputPosition(float adjustMs) const
{
    // 44100 frames give 1000 ms; with adjustMs = -1500 the sum is -500 and the result 0. The
    // limits also matter for the cast, since converting a double outside the range of unsigned is
    // undefined.
    const double ms = getOutputFrames() * c_dMsPerFrame + adjustMs;
    if (ms <= 0.0)
        return 0;
    if (ms >= 4294967296.0)
        return 4294967295u;
    return static_cast<unsigned>(ms);
}

} // namespace app
