// The engine joined to the application: its set-up for each device rate, the audio block the glue
// calls, the output clock, the per-block pass's clock output and repeat clock, and the deck set's
// loads and unloads.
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

void DisqoraApp::updateEnginePre(float ms)
{
    if (m_pClockOutput)
        m_pClockOutput->run(ms, m_pipes.getBlockSize(), m_pipes.getSampleRate());
    // A replayed mix drives the controls itself: no held controller button repeats over it.
    if (m_automate && m_automate->getAutomate())
        return;
    mapping::ControlAccessorManager::processRepeatAccessors(ms);
}

void DisqoraApp::updateMasterTempo(float ms)
{
    if (m_pClockOutput && m_pClockOutput->followNetworkPhase())
        return;
    engine::DisqoraEngine::updateMasterTempo(ms);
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

bool DisqoraApp::processLoadDeck(unsigned deck, SmartPtr<ContentEntry> entry)
{
    if (deck >= unsigned(engine::deck::MixerDeck::c_iDecks) || !entry ||
        entry->getEntryType() != eContentEntryTypeTrack)
    {
        Log::logf(Log::eWarning, "Deck %u: only a track can be loaded", deck);
        return false;
    }
    processUnloadDeck(deck, false);
    const auto* track = static_cast<const ContentEntryTrack*>(entry.get());
    const bool preview = deck == unsigned(engine::deck::MixerDeck::c_iPreviewDeck);
    if (!preview)
        m_afDeckPlayTime[deck] = 0.0f;
    const bool recording = m_automate && m_automate->getRecord();
    if (!m_decks.loadDeck(int(deck), entry, track->getBPM(), track->getBPMQuality(), !preview && recording, false))
    {
        Log::logf(Log::eWarning, "Deck %u: the load was refused", deck);
        return false;
    }
    return true;
}

bool DisqoraApp::processUnloadDeck(unsigned deck, bool)
{
    if (deck >= unsigned(engine::deck::MixerDeck::c_iDecks))
        return false;
    // The master never stays on an empty deck: the clock picks a partner.
    Control* masterSelect = ctl(engine::MasterTempoSelect);
    if (masterSelect && masterSelect->getValue(0) == int(deck))
        masterSelect->setValue(0, -2);
    if (!m_decks.unloadDeck(int(deck)))
        return false;
    SmartPtr<ContentEntry> none;
    notifySinks([&](IAppBaseSink* sink) { sink->onDeckEntryChanged(this, int(deck), none); });
    return true;
}

engine::deck::AudioDeckBase* DisqoraApp::getDeck(unsigned deck)
{
    return deck < unsigned(engine::deck::MixerDeck::c_iDecks) ? m_decks.getDeck(int(deck)) : nullptr;
}

void DisqoraApp::setPlayMode(int mode)
{
    m_nPlayMode = mode;
    engine::DisqoraEngine::setPlayMode(mode);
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
