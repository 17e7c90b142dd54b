// OSC joined to the application: the dispatch's tables name the application's controls, so it is
// made with them; its port opens at start-up as the preferences say and closes first of all at
// shutdown. The audio thread ticks the port manager before each block (the clock output) and
// dispatches after it. A peer's "Mix.Load" is parked by the audio thread and loaded on the tick.
#include "app/DisqoraApp.h"

#include "foundation/Log.h"
#include "gp/src/FileName.h"

#include <cstring>
#include <string>

void DisqoraApp::sendOscControl(const std::string& name, int deck, float value)
{
    m_pOSC->sendOscControl(name, deck, value);
}

void DisqoraApp::initOSC()
{
    // A peer's "Load" may name files in the collection and music folders only.
    std::vector<std::string> folders = {getCollectionDir().getSystemPath(false)};
    Value music;
    if (m_settings.getEntry(String("Browser.Dir.Music"), music))
    {
        std::vector<String> entries;
        music.getStringArray(entries);
        for (const String& entry : entries)
            if (!entry.isEmpty())
                folders.push_back(QV::GP::FileName(static_cast<const char*>(entry)).getSystemPath(false));
    }
    m_pOSC->setLoadFolders(folders);
    // The main window's layout controls exist once the window does (they are made with it), so a
    // peer can switch layouts as a controller mapping does: the index 0 to 9, the toggle back to
    // the previous layout, and one trigger per layout.
    m_pOSC->registerGlobalOSCAccessor("Window.Layout.Select", 4186, 1);
    m_pOSC->registerGlobalOSCAccessor("Window.Layout.Toggle", 4206, 1);
    for (unsigned i = 1; i <= 10; ++i)
        m_pOSC->registerGlobalOSCAccessor("Window.Layout." + std::to_string(i), 4186 + i, 1);
    applyOSCSettings();
    m_pOSC->init(getOSCEnabled());
    if (getOSCEnabled() && !m_pOSC->getOSC().isStarted())
        Log::log(Log::eWarning, String("OSC: the local port could not be opened; OSC stays off."));
}

void DisqoraApp::deInitOSC()
{
    m_pOSC->deinit();
}

void DisqoraApp::applyOSCSettings()
{
    m_pOSC->setReceiveControls(m_bOSCReceiveControls.load());
    m_pOSC->setSendControls(m_bOSCSendControls.load());
    m_pOSC->setSendTarget(getOSCSendControlsTo());
    // Before the start-up's initOSC this only stores the switch.
    m_pOSC->setOscOn(getOSCEnabled());
}

void DisqoraApp::updatePostServices(float ms)
{
    m_pOSC->updateEnginePost(ms);
}

void DisqoraApp::MixLoadSink::onCustomOSCMessage(int deck, const std::string& name,
                                                 mapping::osc::OSC::TArgStream& args)
{
    if (name != "Mix.Load" || deck != -1)
        return;
    if (args.dataLeft() == 0 && args.peekType() != 's')
        return;
    const char* path = nullptr;
    size_t length = 0;
    // A bad argument is the dispatch's parse error to count; a request while one waits is dropped.
    if (!args.readString(path, length) || length == 0 || length >= sizeof(m_acPath))
        return;
    int expected = 0;
    if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        return;
    std::memcpy(m_acPath, path, length);
    m_acPath[length] = 0;
    m_state.store(2, std::memory_order_release);
}

bool DisqoraApp::MixLoadSink::take(std::string& path)
{
    if (m_state.load(std::memory_order_acquire) != 2)
        return false;
    path = m_acPath;
    m_state.store(0, std::memory_order_release);
    return true;
}

void DisqoraApp::processOSCMixLoad()
{
    std::string requested;
    if (!m_mixLoadSink.take(requested))
        return;
    const std::string file = mapping::osc::AppOSCDispatch::resolveInside(
        requested.c_str(),
        mapping::osc::AppOSCDispatch::realFolders(
            {getMixesDir().getSystemPath(false), getCollectionDir().getSystemPath(false)}));
    if (file.empty())
    {
        Log::warnf("OSC: \"Mix.Load\" of \"%s\" refused: not an existing file in the mixes or collection folder",
                   requested.c_str());
        return;
    }
    if (m_mixStore.getRecord())
    {
        Log::warnf("OSC: \"Mix.Load\" of \"%s\" refused while a mix is being recorded", file.c_str());
        return;
    }
    // The mix in the store is kept as the newest backup before it is replaced.
    backupUnsavedMix();
    QV::GP::FileName name;
    if (!name.setFullFromSystemPath(file, false) || !m_mixRecorder.loadMix(name))
        Log::warnf("OSC: \"Mix.Load\" of \"%s\" failed", file.c_str());
}
