#include "app/DisqoraStudioApp.h"

#include "collection/ContentListAccessorBase.h"
#include "foundation/Log.h"
#include "gp/src/Message.h"

bool DisqoraStudioApp::init()
{
    QV::GP::Message::init("Disqora 3");
    m_pStudioPlayCursor = new ContentListAccessorBase(this);
    setPlaylistAccessor(m_pStudioPlayCursor);
    if (!DisqoraApp::init())
        return false;
    // The layout menus come with the main window.
    // Without a device that starts, the user chooses one in the audio setup.
    if (!startAudio(m_audioSettings))
        doSetup();
    // The mapping files "DSQ3Keyboard.qks", "DSQ3Midi.qks" and "DSQ3Gui.qks" of the collection
    // folder were read when the mappings started (initMapping).
    m_bInitialised = true;
    return true;
}

void DisqoraStudioApp::deInit(bool initResult)
{
    deinitApp();
    DisqoraApp::deInit(initResult);
}

void DisqoraStudioApp::deinitApp()
{
    if (!m_bInitialised)
        return;
    m_bInitialised = false;
    muteAudio(true);
    stopMidi();
    stopAudio();
    // The three mapping files go into the collection folder; each writer logs its failure.
    deInitMapping();
    m_pStudioPlayCursor = nullptr;
    if (m_bFullScreen)
        OnFullScreen();
    deinitApplication(true);
}

void DisqoraStudioApp::setTerminalMode(bool on)
{
    DisqoraApp::setTerminalMode(on);
    if (on && !m_bFullScreen)
        OnFullScreen();
}
