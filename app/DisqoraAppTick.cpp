// The application's events: its 30 ms tick, commands, volume changes.
#include "app/DisqoraApp.h"
#include "Base/GUI/MainWindow/FrameWindowBase.h"
#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "collection/ContentCollectionManager.h"
#include "collection/RemovableDrives.h"
#include "engine/deck/AudioDeckBase.h"
#include "foundation/Log.h"
#include "mapping/ControlAccessorManager.h"
#include "platform/cd/AudioDisc.h"
#include "uia/src/Menu.h"

#include <algorithm>
#include <chrono>
#include <future>

float DisqoraApp::nudgeStep(int& counter)
{
    // A press steps at once, rests 14 ticks, then steps on every tick: fine steps of 0.001 BPM
    // (counters 1..100), coarse ones of 0.01 BPM (101 and above); negative counters step down.
    const int magnitude = counter < 0 ? -counter : counter;
    const float sign = counter < 0 ? -1.0f : 1.0f;
    const bool coarse = magnitude > 100;
    const int phase = coarse ? magnitude - 100 : magnitude;
    const float step = coarse ? 0.01f : 0.001f;
    if (magnitude != 100)
        counter += counter < 0 ? -1 : 1;
    return phase == 1 || phase >= 16 ? sign * step : 0.0f;
}

void DisqoraApp::onTimerTick()
{
    ++m_nTicks;
    // Without a main window nothing else runs the control reactions a mapping starts.
    if (!m_pMainWindow)
        runControlSinkPasses();
    tickDeckWarnings();
    if (m_bEngineInit)
        for (int deck = 0; deck < 4; ++deck)
            m_decks.updateEntryFromDeck(deck);
    tickBpmNudges();
    if (m_bEngineInit)
        tickLoadedTrackAnalysis();
    checkCommandGate();
    if (m_pContentCollectionManager)
        m_pContentCollectionManager->propagateCallbacks();
    tickAutoStore();
    // The loads the deck load thread and a replayed mix asked for.
    if (m_bEngineInit)
        processDeckRequests();
    if (mapping::ControlAccessorManager::isInited())
        processMappingTimer();
    processOSCMixLoad();
    // What the audio thread counted but may not log itself (device blocks larger than set-up
    // provided for, calls that may block, the decks' dropped beat events and short key-lock
    // blocks) reaches the log once a second (33 ticks).
    if (m_nTicks % 33 == 0)
    {
        if (m_bEngineInit)
            m_decks.reportAudioThreadFaults();
        if (m_pAudio && m_pAudio->getVSAInterface())
            m_pAudio->getVSAInterface()->reportAudioFaults();
    }
    // Mounts and unmounts reach the removable drives and the observers from the main thread.
    QV::GP::VolumeManager::pollMountChanges();
    // Audio CDs are never mounted: the drives are asked every 2 seconds (67 ticks of 30 ms), on
    // a thread of their own, since a drive spinning up answers late.
    if (m_audioDiscProbe.valid() &&
        m_audioDiscProbe.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        QV::GP::VolumeManager::pollAudioDiscs(m_audioDiscProbe.get());
    else if (!m_audioDiscProbe.valid() && m_nTicks % 67 == 0)
        m_audioDiscProbe = std::async(std::launch::async, [] { return plat::cd::audioDiscs().size(); });
}

void DisqoraApp::onVolumeChange(QV::GP::eVolumeChange change, const QV::GP::VolumeInfo& volume)
{
    if (m_pRemovableDrives)
        m_pRemovableDrives->scanDrives();
    notifySinks([change, &volume](IAppBaseSink* sink) { sink->onVolumeChange(change, volume); });
}

bool DisqoraApp::handleCommand(uint32_t command)
{
    switch (command)
    {
    case kCommandRadioFailed:
        doMessageBox(String("Connecting to the radio-station failed repeatedly. Playback stopped."),
                     QV::GP::Message::eTypeOK);
        return true;
    case kCommandCollectionLoaded:
        collectionLoaded();
        return true;
    case kCommandBackupCollection:
        backupCollection(true);
        return true;
    case kCommandStoreNotices:
        deliverStoreNotices();
        return true;
    case kCommandQuitWithoutAsking:
        OnClose(true);
        return true;
    case kCommandSetupAudioHardware:
        // The audio hardware page is on no node: the dialog opens on its blank page.
        showPreferences(5004);
        return true;
    case kCommandSetupInputInterfaces:
        showPreferences(5038);
        return true;
    case kCommandPreferences:
        doSetup();
        return true;
    case kCommandFullScreen:
        OnFullScreen();
        return true;
    case kCommandMiniView:
        if (auto* frame = dynamic_cast<Base::GUI::MainWindow::FrameWindowBase*>(m_pMainWindow))
            if (!m_bFullScreen)
                frame->setMiniView(!frame->getMiniView(), true);
        return true;
    case kCommandVisitWebPage:
        visitWebPage();
        return true;
    case kCommandOpenManual:
        openManual();
        return true;
    case kCommandHelpAbout:
    case QV::UIA::kCommandAbout:
        doAboutDlg();
        return true;
    case QV::UIA::kCommandQuit:
        OnClose(false);
        return true;
    default:
        return handleWindowCommand(command);
    }
}

bool DisqoraApp::nudgeDeckBPM(unsigned deck, float delta)
{
    engine::deck::AudioDeckBase* audioDeck = m_bEngineInit ? getDeck(deck) : nullptr;
    if (!audioDeck)
        return false;
    // One step on the deck: a load meanwhile on the load thread never gets the old track's tempo.
    audioDeck->nudgeBPM(delta, 1.0f, true);
    return true;
}
