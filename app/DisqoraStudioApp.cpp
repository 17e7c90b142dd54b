#include "app/DisqoraStudioApp.h"

#include "collection/ContentListAccessorBase.h"
#include "foundation/Log.h"
#include "gp/src/Message.h"
#include "kgl/src/ResourceManager_KGL.h"

bool DisqoraStudioApp::init()
{
    QV::GP::Message::init("Disqora 3");
    // The skin's pictures and fonts for the main window's forms.
    if (!getResourceManager()->init(kSkinTable, kSkinTable))
        Log::log(Log::eWarning, String("The skin's pictures and fonts (table 1) could not be loaded."));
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
    // Also after a failed start-up; the main window, whose forms draw with the skin, is gone.
    getResourceManager()->deInit();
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
