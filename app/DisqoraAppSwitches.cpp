// The switches a key, MIDI or OSC mapping drives beside the deck commands: the WAV recorder and the
// broadcast, ejecting audio CDs, the sliders' value display and LIVE mode.
#include "app/DisqoraApp.h"

#include "collection/RemovableDrives.h"
#include "controls/Control.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "recording/BroadcastStorageAudioRecorder.h"

namespace
{

// The switch goes back to off with a notified write, so a controller's lamp and the next "on" of a
// mapping see that nothing runs.
void switchBackOff(Control* control, unsigned channel)
{
    if (control->getValue(channel) != 0)
        control->setValue(channel, 0);
}

} // namespace

bool DisqoraApp::handleApplicationSwitch(Control* control, int channel)
{
    const unsigned id = control->getID();
    const unsigned ch = channel < 0 ? 0u : unsigned(channel);
    const int v = control->getValue(ch);
    switch (id)
    {
    case engine::AppAudioRecorderOn:
        // A start that fails has told the user through the recorder's message.
        if (!m_audioRecorder.setWaveRecord(v > 0, false))
            switchBackOff(control, ch);
        return true;
    case engine::AppBroadcastingOn:
        if (!m_pBroadcaster || !m_pBroadcaster->setBroadcast(v > 0))
        {
            if (v > 0)
                Log::log(Log::eWarning,
                         String("Broadcasting cannot start: the Icecast server settings are empty or malformed."));
            switchBackOff(control, ch);
        }
        return true;
    case engine::AppEjectCD1:
    case engine::AppEjectCD2:
        if (v != 0)
        {
            control->setValueSilent(ch, 0);
            const unsigned drive = id == engine::AppEjectCD1 ? 0u : 1u;
            if (!m_pRemovableDrives || !m_pRemovableDrives->ejectAudioCD(drive))
                Log::log(Log::eWarning, String("Could not eject CD. Please make sure no tracks from CD still loaded"));
        }
        return true;
    case engine::AppShowSliderValues:
        QV::KGL::SliderControl::setAlwaysDisplayValue(v != 0);
        return true;
    case engine::AppLiveMode:
        // While it is on the program refuses to quit.
        setLiveMode(v != 0);
        return true;
    default:
        return false;
    }
}

void DisqoraApp::runControlSinkPasses()
{
    m_controls.processControlSinks(1, Control::eDirtySinkClass1);
    m_controls.processControlSinks(2, Control::eDirtySinkClass2);
}
