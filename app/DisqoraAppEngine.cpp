// The engine joined to the application: its set-up for each device rate, the audio block the glue
// calls, the output clock and the engine's configuration setters.
#include "app/DisqoraApp.h"

#include "collection/ContentEntryTrack.h"
#include "engine/MixAutomation.h"
#include "engine/sync/ClockOutput.h"
#include "foundation/Log.h"
#include "mapping/ControlAccessorManager.h"
#include "recording/BroadcastStorageAudioRecorder.h"

namespace
{

// "Master Tempo Clock Send": the application's switch for the MIDI and network clock.
constexpr unsigned kClockSendControl = 2050;

} // namespace

bool DisqoraApp::initAudioEngine()
{
    if (!m_pClockOutput)
        m_pClockOutput = std::make_unique<engine::sync::ClockOutput>(m_clock, ctl(kClockSendControl), m_midiOut,
                                                                     &m_pOSC->getOSC());
    unsigned int blockSize = 128;
    initEngine(44100, blockSize, true);
    return startAudioHost();
}

void DisqoraApp::deInitAudioEngine()
{
    stopAudioHost();
    if (m_bEngineInit)
    {
        m_audioBlock.setRecordFeeds(nullptr, nullptr);
        deinitEngine();
        m_bEngineInit = false;
    }
}

bool DisqoraApp::initEngine(unsigned int sampleRate, unsigned int& blockSize, bool chooseBlockSize)
{
    // The device is stopped while the rate changes: nothing renders into what is resized here.
    m_audioRecorder.init(sampleRate);
    if (m_pBroadcaster)
        m_pBroadcaster->init(sampleRate);
    const bool result = engine::DisqoraEngine::initEngine(sampleRate, blockSize, chooseBlockSize, this);
    // The glue hands over one engine block per call.
    m_audioBlock.prepare(blockSize);
    m_audioBlock.setRecordFeeds(m_pBroadcaster.get(), &m_audioRecorder);
    for (AudioWave& wave : m_aBlockWaves)
        wave.create(blockSize, sampleRate);
    m_bEngineInit = true;
    joinDeckLogic();
    return result;
}

void DisqoraApp::processAudio(AudioWave* inputs, AudioWave (*outputs)[2], unsigned int frames)
{
    m_audioBlock.processAudio(inputs, outputs, frames);
}

bool DisqoraApp::processAudioExport(AudioWave& left, AudioWave& right)
{
    return m_audioBlock.processAudioExport(left, right);
}

unsigned DisqoraApp::getOutputPosition(bool withDeviceAdjust)
{
    return m_audioBlock.getOutputPosition(withDeviceAdjust ? getOutputBufferAdjust() : 0.0f);
}

float DisqoraApp::getOutputBufferAdjust()
{
    // No device of the device layer reports its play position, and asking would take the device
    // layer's lock on the audio thread: the device's own buffer adds nothing.
    return 0.0f;
}

void DisqoraApp::setExternalMixerVolumeControls(bool live)
{
    engine::DisqoraEngine::setExternalMixerVolumeControls(live);
}

void DisqoraApp::setExternalMixerEQControls(bool live)
{
    engine::DisqoraEngine::setExternalMixerEQControls(live);
}

void DisqoraApp::setActiveDecks(unsigned count)
{
    setDeckCount(count, false);
}
