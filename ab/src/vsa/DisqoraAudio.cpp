/*
 * Connects host passes of varying length with an engine that renders fixed blocks of m_uBlockSize
 * frames. onSampleRateChanged lets the engine choose that size and resets the buffers.
 * processAudio then hands over the MIDI, delivers what is left of the last rendered block, gathers
 * input until a block is full and renders as many blocks as are due. m_uInputFill and
 * m_uOutputRemain carry the partial blocks to the next pass; from set-up on they add up to the
 * block size minus one.
 */
#include "ab/src/vsa/DisqoraAudio.h"

#include "ab/src/vsa/AudioApp.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "dsp/src/AudioWave.h"

#include <algorithm>
#include <memory>

void DisqoraInstrument::processAudio()
{
    m_pAudio->processAudio();
}

void DisqoraInstrument::onSampleRateChanged(unsigned int rate)
{
    m_pAudio->onSampleRateChanged(rate);
}

bool DisqoraInstrument::doesSupportSampleRate(unsigned int rate)
{
    return DisqoraAudio::doesSupportSampleRate(rate);
}

bool DisqoraInstrument::getInputBusProperties(unsigned int bus, QV::AB::BusProperties& properties) const
{
    // The base fills in the record; its arrangement is then replaced by 1, as in the one-channel
    // blocks, and the result is true whatever the base returned.
    IInstrument::getInputBusProperties(bus, properties);
    properties.m_iArrangement = 1;
    return true;
}

bool DisqoraInstrument::getOutputBusProperties(unsigned int bus, QV::AB::BusProperties& properties) const
{
    IInstrument::getOutputBusProperties(bus, properties);
    properties.m_iArrangement = 1;
    return true;
}

DisqoraAudio::DisqoraAudio(AudioApp* app) : m_pApp(app)
{
    m_pInterface = new QV::AB::InterfaceVSA(c_uInputs, c_uOutputs);
    auto instrument = std::make_unique<DisqoraInstrument>(this, m_pInterface);
    // Taken before the move empties the unique_ptr. The instrument is handed to the interface, so
    // this pointer is not deleted here.
    m_pInstrument = instrument.get();
    m_pInterface->setInstrument(std::move(instrument));
    for (unsigned int i = 0; i < c_uInputs + c_uOutputs; ++i)
    {
        auto* block = new QV::AB::AudioBlock;
        block->allocate(1, 128);
        block->m_uArrangement = 1;
        (i < c_uInputs ? m_inputBlocks : m_outputBlocks).append(block);
    }
}

DisqoraAudio::~DisqoraAudio()
{
    delete m_pInterface;
}

bool DisqoraAudio::init(void*)
{
    return m_pInterface->init();
}

void DisqoraAudio::deInit()
{
    m_pInterface->deInit();
}

bool DisqoraAudio::doesSupportSampleRate(unsigned int rate)
{
    return rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000;
}

void DisqoraAudio::enableMute(bool mute)
{
    m_pInterface->doMute(mute);
}

float DisqoraAudio::getProcessorUsage() const
{
    return m_pInterface->getProcessorLoad();
}

void DisqoraAudio::onSampleRateChanged(unsigned int rate)
{
    m_uSampleRate = rate;
    unsigned int blockSize = m_uBlockSize;
    // blockSize goes in by reference and may come back changed, so the buffers are set up only
    // afterwards.
    m_pApp->initEngine(rate, blockSize, true);
    setupBlockBuffers(blockSize);
}

void DisqoraAudio::setupBlockBuffers(unsigned int blockSize)
{
    // At least 1, since processAudio divides by the block size.
    m_uBlockSize = std::max(blockSize, 1u);
    for (QV::AB::AudioBlockArray* blocks : {&m_inputBlocks, &m_outputBlocks})
    {
        blocks->resize(m_uBlockSize);
        blocks->setNumFrames(m_uBlockSize);
        blocks->clear();
    }
    m_uOutputRemain = 0;
    // Starts one frame short of a full block, with cleared samples as lead-in, so the first input
    // frame already makes a block due. This delays the input by 127 frames with a block of 128.
    m_uInputFill = m_uBlockSize - 1;
}

void DisqoraAudio::connectInputs(AudioWave* waves, QV::AB::AudioBlockArray& blocks, unsigned int frames)
{
    for (unsigned int i = 0; i < c_uInputs && i < blocks.m_uNumBlocks; ++i)
    {
        const QV::AB::ConstAudioBlock& block = *blocks.m_ppBlocks[i];
        if (!block.m_bSilent && block.m_ppChannels != nullptr)
            waves[i].attach(block.m_ppChannels[0], frames, m_uSampleRate);
    }
}

void DisqoraAudio::connectOutputs(AudioWave (*waves)[2], QV::AB::AudioBlockArray& blocks, unsigned int frames)
{
    // Ports alternate within the pairs: output 5 goes to the second wave of pair 2. A silent port
    // or one without channels leaves its wave unattached.
    for (unsigned int i = 0; i < c_uOutputs && i < blocks.m_uNumBlocks; ++i)
    {
        const QV::AB::ConstAudioBlock& block = *blocks.m_ppBlocks[i];
        if (!block.m_bSilent && block.m_ppChannels != nullptr)
            waves[i / 2][i % 2].attach(block.m_ppChannels[0], frames, m_uSampleRate);
    }
}

void DisqoraAudio::processAudio()
{
    QV::AB::AudioBlockArray& clientIn = m_pInstrument->m_inputBlocks;
    QV::AB::AudioBlockArray& clientOut = m_pInstrument->m_outputBlocks;
    const unsigned int n = clientOut.m_uNumFrames;
    const unsigned int B = m_uBlockSize;

    // All MIDI of the pass reaches the application before any engine block.
    QV::AB::EventBuffer& events = m_pInterface->getEventBuffer();
    QV::AB::BufferedEvent* cursor = nullptr;
    int position = 0;
    QV::AB::Event event;
    while (position != -1)
    {
        // While getNextEvent succeeds, the same position is asked again; when it fails, the loop
        // moves to the position it gave, and -1 ends it.
        int next = -1;
        if (events.getNextEvent(cursor, position, &event, &next))
        {
            if (event.m_uType == QV::AB::Event::eMidi)
            {
                char message[4] = {static_cast<char>(event.getStatus()), static_cast<char>(event.getData1()),
                                   static_cast<char>(event.getData2()), 0};
                m_pApp->processMidiMsg(message);
            }
        }
        else
        {
            position = next;
        }
    }

    // Counted before the fill changes. With a block of 128, fill 127 and 64 frames, one block is
    // due: 1 frame completes it, 63 become the new fill and 64 rendered frames remain. The next 64
    // frames make no block due and use up that remainder.
    const unsigned int blocks = (m_uInputFill + n) / B;
    unsigned int delivered = 0;
    const unsigned int m = std::min(n, m_uOutputRemain);
    if (m > 0)
    {
        // The undelivered frames are the tail of the block: 64 left of 128 begin at frame 64.
        clientOut.copy(m_outputBlocks, 0, B - m_uOutputRemain, m);
        m_uOutputRemain -= m;
        delivered = m;
    }
    for (unsigned int i = 0; i < c_uInputs && i < m_inputBlocks.m_uNumBlocks; ++i)
    {
        const bool silent = i >= clientIn.m_uNumBlocks || clientIn.m_ppBlocks[i]->m_bSilent ||
                            clientIn.m_ppBlocks[i]->m_ppChannels == nullptr;
        // Set before connectInputs, which attaches only the ports not marked silent.
        m_inputBlocks.m_ppBlocks[i]->m_bSilent = silent;
    }
    unsigned int consumed = 0;
    const unsigned int f = std::min(n, B - m_uInputFill);
    if (f > 0)
    {
        m_inputBlocks.copy(clientIn, m_uInputFill, 0, f);
        m_uInputFill += f;
        consumed = f;
    }
    // The output is complete here: with no block due, n is no more than the remainder delivered
    // above.
    if (blocks == 0)
        return;

    AudioWave inputs[c_uInputs];
    AudioWave outputs[c_uOutputs / 2][2];
    connectInputs(inputs, m_inputBlocks, B);
    connectOutputs(outputs, m_outputBlocks, B);
    for (unsigned int b = 0; b < blocks; ++b)
    {
        m_pApp->processAudio(inputs, outputs, B);
        // The last block can hold more than the pass still needs; the surplus stays in
        // m_outputBlocks for the next pass.
        const unsigned int j = std::min(B, n - delivered);
        clientOut.copy(m_outputBlocks, delivered, 0, j);
        delivered += j;
        m_uOutputRemain = B - j;
        const unsigned int k = std::min(B, n - consumed);
        // Refilled only after rendering, because this overwrites the input the engine has just
        // used.
        m_inputBlocks.copy(clientIn, 0, consumed, k);
        consumed += k;
        m_uInputFill = k;
    }
    for (AudioWave& w : inputs)
        w.detach();
    for (auto& pair : outputs)
        for (AudioWave& w : pair)
            w.detach();
}
