/*
 * Starts and stops audio and MIDI on the host and answers questions about devices, rates,
 * latencies and ports. startAudio chooses a device from the settings, acquires and configures it,
 * writes back what the device really accepted, and only then primes it; stopAudio undoes this in
 * reverse. Device changes do not restart audio directly: requestRestart sets a flag and posts, and
 * serviceRestart later does the work. Without a host, queries return empty lists or neutral
 * values.
 */
#include "app/AudioDeviceControl.h"

#include "Base/GUI/AudioSetup/LatencyText.h"
#include "app/api/AudioDeviceHost.h"
#include "controls/AudioSettings.h"
#include "foundation/Log.h"

#include <algorithm>

namespace
{

constexpr const char* kTimecodeDevicePrefix = "TornaluxIO";

void logLine(Log::EVerbosity level, const char* text)
{
    Log::log(level, String(text));
}

// Any output of the active mode assigned, to the internal mixer or to the decks.
bool hasOutputRouting(AudioSettings& settings)
{
    // A slot holding -1 has no channel assigned.
    const int* internal = settings.getOutChannelsInternal(AudioSettings::kSelectCurrent);
    const int* external = settings.getOutChannelsExternal(AudioSettings::kSelectCurrent);
    return std::any_of(internal, internal + AudioSettings::kOutInternalSlots, [](int c) { return c != -1; }) ||
           std::any_of(external, external + AudioSettings::kOutExternalSlots, [](int c) { return c != -1; });
}

// The crowd hears the master, so it takes the first pair; the headphones the second, and none on a
// card with only two outputs, where pre-listening would otherwise reach the crowd.
void routeFirstStart(AudioSettings& settings, int outputs)
{
    constexpr int kMasterLeft = 0, kMasterRight = 1, kMonitorLeft = 2, kMonitorRight = 3;
    if (outputs >= 1)
        settings.setOutChannelInternal(kMasterLeft, 0, AudioSettings::kSelectCurrent);
    if (outputs >= 2)
        settings.setOutChannelInternal(kMasterRight, 1, AudioSettings::kSelectCurrent);
    if (outputs >= 4)
    {
        settings.setOutChannelInternal(kMonitorLeft, 2, AudioSettings::kSelectCurrent);
        settings.setOutChannelInternal(kMonitorRight, 3, AudioSettings::kSelectCurrent);
        Log::log(Log::eInfo, String("No output routing stored: Master on outputs 1/2, Monitor on outputs 3/4."));
    }
    else
        Log::logf(Log::eInfo,
                  String("No output routing stored: Master on outputs 1/2; the device has %d outputs, so Monitor "
                         "is not connected."),
                  outputs);
}

} // namespace

AudioDeviceControl::AudioDeviceControl(AudioSettings& settings, std::function<bool()> post)
    : m_settings(settings), m_post(std::move(post))
{
}

bool AudioDeviceControl::startAudio(AudioSettings& settings)
{
    // A running device is stopped first, so a second call acts as a restart with the current
    // settings.
    if (m_bAudioRunning)
        stopAudio();
    logLine(Log::eTrace, "Starting Audio.");
    if (!m_pHost)
        return false;
    m_pHost->setAudioMode(settings.getMode());
    const std::vector<int> devices = m_pHost->getAudioDeviceList();
    bool firstRouting = false;
    std::string deviceName = static_cast<const char*>(settings.getDeviceName());
    if (deviceName.empty())
    {
        std::string chosen;
        for (int device : devices)
        {
            std::string name;
            getDeviceNameByVSAID(device, name);
            // The first name starting with "DS " or equal to "Built-in Output" ends the search.
            // "Built-in" is only remembered, so a better match later in the list still replaces
            // it.
            if (name.rfind("DS ", 0) == 0)
            {
                chosen = name;
                break;
            }
            if (name == "Built-in")
                chosen = name;
            else if (name == "Built-in Output")
            {
                chosen = name;
                break;
            }
        }
        // The names above are the old platform's built-in and own cards; where none is listed,
        // the system's default output stands in for the built-in output.
        if (chosen.empty())
            if (const int fallback = m_pHost->getDefaultDevice(); fallback != -1)
                getDeviceNameByVSAID(fallback, chosen);
        // The choice is stored in the settings, so the next start finds a name and skips this
        // search.
        if (!chosen.empty())
        {
            deviceName = chosen;
            settings.setDeviceName(String(chosen.c_str()));
            // The first start routes the outputs once the device tells how many it has.
            firstRouting = !hasOutputRouting(settings);
        }
    }
    const int mode = settings.getMode();
    // Mode 2 discards the stored output routing on every start and sends internal slots 0 and 1 to
    // channels 0 and 1.
    if (mode == 2)
    {
        settings.setExternalMixer(false);
        settings.resetOutChannels(AudioSettings::kSelectCurrent);
        settings.setOutChannelInternal(0, 0, AudioSettings::kSelectCurrent);
        settings.setOutChannelInternal(1, 1, AudioSettings::kSelectCurrent);
    }
    int chosenDevice = -1;
    for (int device : devices)
    {
        std::string name;
        getDeviceNameByVSAID(device, name);
        // Modes 0 and 2 need the exact name. Mode 1 ignores the stored name and takes the first
        // device with the timecode prefix. Any other mode matches nothing, so the start fails.
        const bool match = (mode == 0 || mode == 2) ? name == deviceName
                           : mode == 1              ? name.rfind(kTimecodeDevicePrefix, 0) == 0
                                                    : false;
        if (match)
        {
            chosenDevice = device;
            break;
        }
    }
    if (chosenDevice < 0)
        return false;
    if (!m_pHost->doAcquire(chosenDevice, true))
    {
        // A device that is listed but does not open (a JACK server that does not answer).
        Log::logf(Log::eError, String("Audio device \"%s\" cannot be opened."), deviceName.c_str());
        return false;
    }
    m_pHost->installCallback();
    // Mode 2 routes the master alone.
    if (firstRouting && mode != 2)
        routeFirstStart(settings, m_pHost->getHardwareOutputCount(chosenDevice));

    m_pHost->setSampleRate(settings.getSampleRate());
    // The device may not take the requested rate. The rate it reports wins and goes into the
    // settings: asked for 96000 but running at 48000, the settings end up with 48000.
    if (const unsigned rate = m_pHost->getSampleRate(); rate != settings.getSampleRate())
    {
        settings.setSampleRate(rate);
        m_pHost->setSampleRate(rate);
    }
    m_pHost->setBufferSize(settings.getLatencyBlockSize(), true);
    m_pHost->setBufferSize(settings.getLatencyBlockSize(), false);
    // As with the rate, the settings take over the block size the device reports.
    if (const unsigned frames = m_pHost->getBufferSize(true); frames != settings.getLatencyBlockSize())
        settings.setLatencyBlockSize(frames);

    m_pHost->setExternalMixer(settings.isExternalMixer());
    // With an external mixer the deck outputs are opened, otherwise those of the internal mixer;
    // never both sets.
    if (settings.isExternalMixer())
        m_pHost->enablePorts(settings.getOutChannelsExternal(AudioSettings::kSelectCurrent),
                             AudioSettings::kOutExternalSlots, true);
    else
        m_pHost->enablePorts(settings.getOutChannelsInternal(AudioSettings::kSelectCurrent),
                             AudioSettings::kOutInternalSlots, true);
    m_pHost->enablePorts(settings.getInChannels(AudioSettings::kSelectCurrent), AudioSettings::kInSlots, false);
    // Sent after the rate and block size are settled and before the device starts, so listeners
    // read the values that will be in use.
    settings.notifySettingsChanged();

    if (!m_pHost->doPrime(true))
    {
        // A device that does not start is not running audio: give it back and say so.
        Log::logf(Log::eError, String("Audio device \"%s\" failed to start."), deviceName.c_str());
        // The running flag is still false here, so a later stopAudio would return early and not
        // release the device.
        m_pHost->doAcquire(chosenDevice, false);
        return false;
    }
    // Lifts the mute that stopAudio sets; the count is checked so that a first start does not
    // unmute what was never muted.
    if (m_pHost->getMuteCount() > 0)
        m_pHost->enableMute(false);
    m_bAudioRunning = true;
    settings.notifyAudioStarted();
    return m_bAudioRunning;
}

bool AudioDeviceControl::stopAudio()
{
    logLine(Log::eTrace, "Stopping Audio.");
    // Without a running device there is nothing to undo, and listeners are not notified. That
    // counts as success.
    if (!m_pHost || !m_bAudioRunning)
        return true;
    m_bAudioRunning = false;
    // Muted before the device stops; the device is then stopped before it is released, the reverse
    // of the start.
    m_pHost->enableMute(true);
    if (const int device = m_pHost->getCurrentDevice(); device != -1)
    {
        m_pHost->doPrime(false);
        m_pHost->doAcquire(device, false);
    }
    m_settings.notifyAudioStopped();
    return true;
}

bool AudioDeviceControl::muteAudio(bool mute)
{
    // Without a host this does nothing and still reports success.
    if (m_pHost)
        m_pHost->enableMute(mute);
    return true;
}

SmartPtr<Iterator<IAppBase::AudioDevice>> AudioDeviceControl::enumAudioDevices()
{
    SmartPtr<Iterator<IAppBase::AudioDevice>> list = new Iterator<IAppBase::AudioDevice>;
    if (!m_pHost)
        return list;
    for (int device : m_pHost->getAudioDeviceList())
    {
        std::string name;
        // Uses the same naming as startAudio, suffixes included, so a name picked from this list
        // matches when audio starts.
        getDeviceNameByVSAID(device, name);
        list->add(IAppBase::AudioDevice{device, String(name.c_str())});
    }
    return list;
}

SmartPtr<Iterator<int>> AudioDeviceControl::enumSampleRates(int device)
{
    SmartPtr<Iterator<int>> list = new Iterator<int>;
    if (!m_pHost)
        return list;
    for (int rate : m_pHost->getSampleRates(device))
        if (m_pHost->isSampleRateSupported(rate))
            list->add(rate);
    return list;
}

SmartPtr<Iterator<int>> AudioDeviceControl::enumLatencies(int device)
{
    SmartPtr<Iterator<int>> list = new Iterator<int>;
    std::vector<int> sizes;
    // The first and last sizes serve as the ends of the grid, so at least two entries are needed.
    // Negative sizes become 0, because a cast to unsigned would turn them into huge numbers.
    if (m_pHost && m_pHost->getBufferSizes(device, sizes) && sizes.size() >= 2)
        for (unsigned frames : Base::GUI::AudioSetup::latencyGrid(static_cast<unsigned>(std::max(0, sizes.front())),
                                                                  static_cast<unsigned>(std::max(0, sizes.back()))))
            list->add(static_cast<int>(frames));
    // The list is never empty: with no usable sizes it offers the block size currently set.
    if (list->size() == 0)
        list->add(static_cast<int>(m_settings.getLatencyBlockSize()));
    return list;
}

int AudioDeviceControl::getCurrentAudioDeviceId()
{
    return m_pHost ? m_pHost->getCurrentDevice() : -1;
}

void AudioDeviceControl::getDeviceNameByVSAID(int device, std::string& name)
{
    name.clear();
    if (!m_pHost)
        return;
    name = m_pHost->getDeviceName(device);
    // This mixer's card shows its inputs and its outputs as two devices of one name.
    if (name != "Xone3d")
        return;
    int inputs = m_pHost->getPortCount(device, false);
    int outputs = m_pHost->getPortCount(device, true);
    // A device that reports no ports at all is opened briefly, since its counts may only be
    // readable then, and given back at once. Listing the devices can therefore open this card for
    // a moment.
    if (inputs == 0 && outputs == 0 && m_pHost->doAcquire(device, true))
    {
        inputs = m_pHost->getPortCount(device, false);
        outputs = m_pHost->getPortCount(device, true);
        m_pHost->doAcquire(device, false);
    }
    // Two devices of one name could not be told apart by startAudio, which compares names. With 4
    // inputs and 0 outputs the name gets " In"; with ports in both directions or in neither it
    // stays as it is.
    if (inputs > 0 && outputs == 0)
        name += " In";
    else if (outputs > 0 && inputs == 0)
        name += " Out";
}

int AudioDeviceControl::getChannels(int device, bool output)
{
    return m_pHost ? m_pHost->getPortCount(device, output) : 0;
}

void AudioDeviceControl::getChannelName(int device, int channel, bool output, String& name)
{
    std::string text;
    // A failed lookup clears the caller's string instead of leaving its old text.
    if (m_pHost && m_pHost->getPortName(device, output, channel, text))
        name = String(text.c_str());
    else
        name = String();
}

bool AudioDeviceControl::openAudioControlPanel(int device)
{
    // The host is asked to open a panel only after it has confirmed that the device has one.
    return m_pHost && m_pHost->hasControlPanel(device) && m_pHost->openControlPanel(device);
}

bool AudioDeviceControl::hasAudioControlPanel(int device)
{
    return m_pHost && m_pHost->hasControlPanel(device);
}

bool AudioDeviceControl::getMidiDeviceName(bool output, int port, std::string& name)
{
    name.clear();
    return m_pHost && m_pHost->getMidiPortName(output, port, name);
}

SmartPtr<Iterator<IAppBase::MidiDevice>> AudioDeviceControl::enumMidiDevices(bool output)
{
    SmartPtr<Iterator<IAppBase::MidiDevice>> list = new Iterator<IAppBase::MidiDevice>;
    if (!m_pHost)
        return list;
    const int ports = m_pHost->getMidiPortCount(output);
    for (int port = 0; port < ports; ++port)
    {
        std::string name;
        // An unreadable port still gets an entry, so the list has one entry per port. startMidi
        // skips such ports, because its own lookup of the name fails too.
        if (!getMidiDeviceName(output, port, name))
            name = "Error retrieving MIDI-device-name.";
        list->add(IAppBase::MidiDevice{String(name.c_str())});
    }
    return list;
}

bool AudioDeviceControl::startMidi(SmartPtr<Iterator<IAppBase::MidiDevice>> devices,
                                   const IAppBase::MidiDevice* clockDevice)
{
    // Closes the ports of the previous selection before the new one is opened.
    if (m_bMidiRunning)
        stopMidi();
    std::vector<std::string> wanted;
    if (devices)
    {
        // The caller may already have read from the iterator, so it is rewound before the names
        // are collected.
        devices->reset();
        IAppBase::MidiDevice device;
        while (devices->next(device))
            wanted.push_back(static_cast<const char*>(device.m_strName));
    }
    logLine(Log::eTrace, "Starting Midi In.");
    bool inputs[kMidiPorts] = {};
    for (int port = 0; port < kMidiPorts; ++port)
    {
        std::string name;
        // Ports are matched by name, not by number, so a selection survives a change in port
        // order. Ports that share a wanted name are all opened.
        inputs[port] = getMidiDeviceName(false, port, name) && std::find(wanted.begin(), wanted.end(), name) != wanted.end();
    }
    if (m_pHost)
        m_pHost->enableMidiPorts(inputs, kMidiPorts, false);

    logLine(Log::eDebug, "Starting Midi Out.");
    bool outputs[kMidiPorts] = {};
    std::vector<int> feedback;
    // Stays -1 when no clock device is given or none of the ports has its name, and is passed to
    // the host like that.
    int clockPort = -1;
    const std::string clockName = clockDevice ? static_cast<const char*>(clockDevice->m_strName) : "";
    for (int port = 0; port < kMidiPorts; ++port)
    {
        std::string name;
        if (!getMidiDeviceName(true, port, name))
            continue;
        for (const std::string& entry : wanted)
            if (entry == name)
            {
                outputs[port] = true;
                feedback.push_back(port);
            }
        if (clockDevice && name == clockName)
        {
            // The clock port is opened even if its device is not among the wanted ones.
            outputs[port] = true;
            clockPort = port;
            break;
        }
    }
    if (m_pHost)
    {
        m_pHost->enableMidiPorts(outputs, kMidiPorts, true);
        m_pHost->linkMidiFeedback(feedback);
        m_pHost->linkMidiClock(clockPort);
    }
    m_bMidiRunning = true;
    return true;
}

bool AudioDeviceControl::stopMidi()
{
    // Stopping twice is harmless: the second call returns true without touching the ports.
    if (!m_bMidiRunning)
        return true;
    m_bMidiRunning = false;
    const bool none[kMidiPorts] = {};
    logLine(Log::eTrace, "Stopping Midi In.");
    if (m_pHost)
        m_pHost->enableMidiPorts(none, kMidiPorts, false);
    logLine(Log::eDebug, "Stopping Midi Out.");
    // The result is that of closing the outputs; the result for the inputs is not reported.
    // Without a host it is true.
    return !m_pHost || m_pHost->enableMidiPorts(none, kMidiPorts, true);
}

void AudioDeviceControl::requestRestart()
{
    // Only the first change since the last restart posts; later ones ride along with it.
    if (!m_bRestartPending.exchange(true) && !(m_post && m_post()))
        m_bRestartPending = false;
}

void AudioDeviceControl::onDeviceListChanged(const char*, long, void*, void* context)
{
    // The context is the object given at registration. The callback only requests the restart, so
    // the device is not stopped and reopened from within the notification.
    if (context != nullptr)
        static_cast<AudioDeviceControl*>(context)->requestRestart();
}

void AudioDeviceControl::serviceRestart()
{
    // The flag is cleared before the restart, so a device change arriving while startAudio runs
    // posts a new request instead of being lost. A call with no request pending does nothing.
    if (m_bRestartPending.exchange(false))
        startAudio(m_settings);
}
