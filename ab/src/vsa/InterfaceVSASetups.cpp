// Named audio setups of the host interface, kept in the preferences registry.
#include "ab/src/vsa/InterfaceVSA.h"

#include "ab/src/vsa/VSA.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace QV::AB
{

using QV::GP::Registry;

namespace
{
// Room for the name in a key: the longest key adds "AB ", the instance number and "OutputChannel 31".
constexpr size_t c_uMaxSetupName = 200;

std::string formatted(const char* pattern, int i)
{
    char key[64];
    std::snprintf(key, sizeof key, pattern, i);
    return key;
}
} // namespace

// With a current setup, reads stay in that setup's own scope; without one, either scope may
// answer. Writes without a current setup go to the user's scope.
Registry::eGetMode InterfaceVSA::getRegistryGetMode() const
{
    if (m_iCurrentSetup < 0)
        return Registry::eGetUserOrAllUsers;
    return m_aSetups[m_iCurrentSetup].bAllUsers ? Registry::eGetAllUsers : Registry::eGetUser;
}

Registry::eSetMode InterfaceVSA::getRegistrySetMode() const
{
    return m_iCurrentSetup >= 0 && m_aSetups[m_iCurrentSetup].bAllUsers ? Registry::eSetAllUsers
                                                                        : Registry::eSetUser;
}

// Builds the registry key of a setting for the current setup and instance. For the setup "Studio",
// SampleRate becomes "AB Studio SampleRate" in instance 0 and "AB Studio 2 SampleRate" in instance
// 2. With no setup, or with "Default", instance 0 uses "AB SampleRate".
bool InterfaceVSA::changeRegName(const char* name, char* out) const
{
    std::string prefix = "AB";
    if (m_iCurrentSetup >= 0 && !m_aSetups[m_iCurrentSetup].name.empty() &&
        m_aSetups[m_iCurrentSetup].name != "Default")
        prefix = "AB " + m_aSetups[m_iCurrentSetup].name;
    const int n = m_uInstance == 0
                      ? std::snprintf(out, c_uMaxKey, "%s %s", prefix.c_str(), name)
                      : std::snprintf(out, c_uMaxKey, "%s %u %s", prefix.c_str(), m_uInstance, name);
    // snprintf returns the length the full key needs, so a result of c_uMaxKey or more means it
    // was cut. A cut key could match that of another setting, so it is refused and out is left
    // empty.
    if (n < 0 || static_cast<size_t>(n) >= c_uMaxKey)
    {
        Log::log(Log::eError, String("Audio setup: a setting's key is too long; the setting is not stored"));
        out[0] = '\0';
        return false;
    }
    return true;
}

// If the key cannot be built, out still receives the default, so callers may use it without
// checking the result.
bool InterfaceVSA::getReg(const char* name, int def, int& out) const
{
    char key[c_uMaxKey];
    if (!changeRegName(name, key))
    {
        out = def;
        return false;
    }
    return Registry::get(key, def, out, getRegistryGetMode());
}

bool InterfaceVSA::getReg(const char* name, const char* def, std::string& out) const
{
    char key[c_uMaxKey];
    if (!changeRegName(name, key))
    {
        out = def;
        return false;
    }
    return Registry::get(key, std::string(def), out, getRegistryGetMode());
}

bool InterfaceVSA::setReg(const char* name, int value) const
{
    char key[c_uMaxKey];
    // The && stops at a failed key, so nothing is written under an empty one.
    return changeRegName(name, key) && Registry::set(key, value, getRegistrySetMode());
}

bool InterfaceVSA::setReg(const char* name, const std::string& value) const
{
    char key[c_uMaxKey];
    return changeRegName(name, key) && Registry::set(key, value, getRegistrySetMode());
}

bool InterfaceVSA::removeReg(const char* name) const
{
    char key[c_uMaxKey];
    return changeRegName(name, key) && Registry::remove(key, getRegistrySetMode());
}

// Writes the list of setups, then the settings of the current one under its own keys. restoreSetup
// reads the same keys, so a name or default changed here must change there too. With no device
// open nothing is written, which keeps the stored settings as they were.
void InterfaceVSA::storeSetup()
{
    if (m_lAudioDeviceID == -1)
        return;
    if (m_iNumUserSetups != 0)
        Registry::set("AB Setups", m_iNumUserSetups, Registry::eSetUser);
    if (m_iNumAllUsersSetups != 0)
        Registry::set("AB Setups", m_iNumAllUsersSetups, Registry::eSetAllUsers);
    if (m_iCurrentSetup >= 0)
    {
        Registry::set("AB Setup Current", m_aSetups[m_iCurrentSetup].name, Registry::eSetUser);
        // Each scope numbers its setups from 1, as searchSetups expects. User setup A, all-users
        // setup B and user setup C are stored as user 1 = A, all-users 1 = B and user 2 = C.
        int counters[2] = {0, 0};
        for (int i = 0; i < getNumSetups() && i < c_iMaxSetups; ++i)
        {
            const bool all = m_aSetups[i].bAllUsers;
            Registry::set(formatted("AB Setup %d", ++counters[all ? 1 : 0]).c_str(), m_aSetups[i].name,
                          all ? Registry::eSetAllUsers : Registry::eSetUser);
        }
    }
    std::string device;
    getDeviceName(m_lAudioDeviceID, device);
    setReg("AudioDevice", device);
    for (int i = 0; i < c_iMaxChannels; ++i)
    {
        for (const bool output : {true, false})
        {
            const std::string name = formatted(output ? "OutputChannel %d" : "InputChannel %d", i);
            const int32_t v = (output ? m_aiOutputChannelMap : m_aiInputChannelMap)[i];
            // A negative index means the channel is unrouted. Its key is removed, so an older
            // route does not come back; restoreSetup then reads the default of -1.
            if (v >= 0)
                setReg(name.c_str(), v);
            else
                removeReg(name.c_str());
        }
    }
    setReg("SampleRate", static_cast<int>(getSampleRate(m_lAudioDeviceID)));
    setReg("Latency", m_lLastLatency);
    // The buffer itself: a latency in milliseconds cannot name every size the setup dialog offers.
    setReg("BufferSize", static_cast<int>(getBufferSizeFrames(m_lAudioDeviceID)));
    setReg("InputLatency", static_cast<int>(getInLatency(m_lAudioDeviceID)));
    for (int i = 0; i < c_iMaxChannels; ++i)
    {
        for (const bool output : {true, false})
        {
            const std::string name = formatted(output ? "MidiOutPort %d" : "MidiInPort %d", i);
            const int32_t v = (output ? m_aiMidiOutPorts : m_aiMidiInPorts)[i];
            // Only ports that are switched on keep a key; a missing one is read back as 0, which
            // is off.
            if (v > 0)
                setReg(name.c_str(), v);
            else
                removeReg(name.c_str());
        }
    }
    VSAAudioInDevice input;
    std::string inputName;
    if (getInputDevice(m_lAudioDeviceID, input) == 0)
    {
        // Ends the name within its array before it is read as a string.
        input.name[63] = '\0';
        inputName = input.name;
    }
    // If the input device cannot be queried, an empty name is stored, and restoreSetup then
    // selects no input device.
    setReg("AudioInputDevice", inputName);
}

void InterfaceVSA::applySampleRate(long dev, long rate)
{
    // setSampleRate sets the host up for the rate the device really runs.
    setSampleRate(dev, rate);
}

void InterfaceVSA::restoreMidiPorts()
{
    if (m_lMidiDeviceID == -1)
        return;
    // Ports that are off are set as well, so one left on by an earlier setup is switched off.
    for (const bool output : {false, true})
        for (int i = 0; i < c_iMaxChannels; ++i)
        {
            const bool on = (output ? m_aiMidiOutPorts : m_aiMidiInPorts)[i] != 0;
            setPortDescription(m_lMidiDeviceID, i, output, on, on);
        }
}

// Closes the open device and opens the one named in the current setup, then applies the stored
// settings. The host is muted first and unmuted last, so the device starts while cycles are still
// silent. Returns false with no device open if none is stored or the stored one is not in the
// list.
bool InterfaceVSA::restoreSetup(bool rescan)
{
    doMute(true);
    if (m_lAudioDeviceID != -1)
    {
        VSAAcquire(m_lAudioDeviceID, 0);
        m_lAudioDeviceID = -1;
    }
    // changeConfig passes false: collecting the setups again would reset m_iCurrentSetup from the
    // registry, which does not yet hold the new choice.
    if (rescan)
    {
        collectSetupFlavours();
        // Devices come and go: the list made at start is read again, so a device plugged in
        // since (a JACK server started again) is found and a gone one is not.
        getAudioDeviceList(m_vAudioDeviceIDs);
    }
    // Cleared before the early returns, so no routing of the previous setup stays behind when no
    // device is opened.
    std::fill(std::begin(m_aiInputChannelMap), std::end(m_aiInputChannelMap), -1);
    std::fill(std::begin(m_aiOutputChannelMap), std::end(m_aiOutputChannelMap), -1);
    std::fill(std::begin(m_aiMidiInPorts), std::end(m_aiMidiInPorts), 0);
    std::fill(std::begin(m_aiMidiOutPorts), std::end(m_aiMidiOutPorts), 0);
    std::string stored;
    getReg("AudioDevice", "", stored);
    if (stored.empty())
        return false;
    long dev = -1;
    for (const long id : m_vAudioDeviceIDs)
    {
        std::string name;
        // Only the first 20 characters are compared, and the first match wins. "USB Audio
        // Interface (1)" and "USB Audio Interface (2)" count as the same device, so the order of
        // the list decides between them.
        if (getDeviceName(id, name) == 0 && name.compare(0, 20, stored, 0, 20) == 0)
        {
            dev = id;
            break;
        }
    }
    if (dev == -1)
    {
        Log::log(Log::eWarning,
                 String(("Audio setup: the device \"" + stored + "\" is not present").c_str()));
        return false;
    }
    // The callback is set before the device is acquired, so it is already in place for events that
    // follow.
    VSASetCallback(m_pCallback);
    if (VSAAcquire(dev, 1) == 0)
        VSASetAudioIOProc(dev, VSA_IOProc, this, this);
    m_lAudioDeviceID = static_cast<int32_t>(dev);

    std::string inputName;
    getReg("AudioInputDevice", "", inputName);
    std::vector<VSAAudioInDevice> inputs;
    if (!inputName.empty() && getInputDeviceList(dev, inputs) == 0)
        for (VSAAudioInDevice& d : inputs)
        {
            d.name[63] = '\0';
            // Matched by the first 20 characters, like the main device.
            if (std::string(d.name).compare(0, 20, inputName, 0, 20) == 0)
            {
                setInputDevice(dev, d);
                break;
            }
        }
    for (int i = 0; i < c_iMaxChannels; ++i)
    {
        // getReg writes v on each call, falling back to -1, so the output value cannot carry over
        // to the input map.
        int v = -1;
        getReg(formatted("OutputChannel %d", i).c_str(), -1, v);
        m_aiOutputChannelMap[i] = v;
        getReg(formatted("InputChannel %d", i).c_str(), -1, v);
        m_aiInputChannelMap[i] = v;
    }
    int rate = 44100;
    getReg("SampleRate", 44100, rate);
    applySampleRate(dev, rate);
    int latency = 10;
    getReg("Latency", 10, latency);
    m_lLastLatency = latency;
    writeLong("Latency", dev, latency);
    // Applied after the latency, so an exact stored frame count has the last word. Without a
    // stored size, frames stays 0 and the size that follows from the latency is kept.
    int frames = 0;
    getReg("BufferSize", 0, frames);
    if (frames > 0)
        setBufferSizeFrames(dev, frames);
    int inputLatency = 10;
    getReg("InputLatency", 10, inputLatency);
    writeLong("SetInLatency", dev, inputLatency);
    for (int i = 0; i < c_iMaxChannels; ++i)
    {
        int v = 0;
        getReg(formatted("MidiOutPort %d", i).c_str(), 0, v);
        m_aiMidiOutPorts[i] = v;
        getReg(formatted("MidiInPort %d", i).c_str(), 0, v);
        m_aiMidiInPorts[i] = v;
    }
    // enablePorts works on copies, so the member maps, which storeSetup writes out, keep the
    // stored routing whatever it does to its arrays.
    int32_t outputs[c_iMaxChannels];
    int32_t inputsMap[c_iMaxChannels];
    std::copy(std::begin(m_aiOutputChannelMap), std::end(m_aiOutputChannelMap), outputs);
    std::copy(std::begin(m_aiInputChannelMap), std::end(m_aiInputChannelMap), inputsMap);
    enablePorts(dev, outputs, c_iMaxChannels, true);
    applyOutputBusStates();
    enablePorts(dev, inputsMap, c_iMaxChannels, false);
    applyInputBusStates();
    restoreMidiPorts();
    // Reset before the device is started, so the count begins with its first cycle.
    m_uSampleCount = 0;
    VSAPrime(dev, 1);
    doMute(false);
    return true;
}

// Appends the setups of one scope to m_aSetups. It adds to what is there, so collectSetupFlavours
// clears the slots and counters before the first call.
void InterfaceVSA::searchSetups(Registry::eGetMode scope)
{
    std::string current;
    Registry::get("AB Setup Current", std::string(), current, Registry::eGetUser);
    int count = 0;
    if (!Registry::get("AB Setups", 0, count, scope))
        return;
    for (int n = 1; n <= count; ++n)
    {
        // The number of setups so far is the next free slot. The counters rise only for names that
        // were read, so the slots stay without gaps.
        const int slot = getNumSetups();
        if (slot >= c_iMaxSetups)
        {
            Log::log(Log::eError,
                     String("Audio setup: more than 16 setups are stored; the rest are not read"));
            return;
        }
        std::string name;
        const bool found = Registry::get(formatted("AB Setup %d", n).c_str(), std::string(), name, scope);
        // A listed name that cannot be read takes no slot.
        if (!found)
            continue;
        m_aSetups[slot] = SetupFlavour{name, scope == Registry::eGetAllUsers, name == current};
        // A later match replaces an earlier one. If both scopes hold the current name, the
        // all-users setup is chosen, because that scope is searched second.
        if (name == current)
            m_iCurrentSetup = slot;
        if (scope == Registry::eGetAllUsers)
            ++m_iNumAllUsersSetups;
        else
            ++m_iNumUserSetups;
    }
}

// Rebuilds the list from the registry, user setups first, and makes sure one is current. If no
// stored setup matches the current name and a slot is free, a "Default" entry is added and
// selected.
void InterfaceVSA::collectSetupFlavours()
{
    for (SetupFlavour& s : m_aSetups)
        s = SetupFlavour{};
    m_iNumUserSetups = 0;
    m_iNumAllUsersSetups = 0;
    m_iCurrentSetup = -1;
    searchSetups(Registry::eGetUser);
    searchSetups(Registry::eGetAllUsers);
    if (m_iCurrentSetup >= 0)
        return;
    for (int i = 0; i < getNumSetups(); ++i)
        if (m_aSetups[i].bCurrent)
        {
            m_iCurrentSetup = i;
            return;
        }
    const int slot = getNumSetups();
    if (slot >= c_iMaxSetups)
    {
        // Setups exist but none is current: the first one is.
        m_aSetups[0].bCurrent = true;
        m_iCurrentSetup = 0;
        return;
    }
    // This is the key changeRegName builds for "Default" in instance 0, so the scope that holds it
    // is where the default setup's settings are. If neither has it, the entry belongs to the user.
    // The counter is raised along with it, so getNumSetups covers the new slot.
    std::string probe;
    bool allUsers = false;
    if (Registry::get("AB AudioDevice", std::string(), probe, Registry::eGetUser))
        ++m_iNumUserSetups;
    else if (Registry::get("AB AudioDevice", std::string(), probe, Registry::eGetAllUsers))
    {
        ++m_iNumAllUsersSetups;
        allUsers = true;
    }
    else
        ++m_iNumUserSetups;
    m_aSetups[slot] = SetupFlavour{"Default", allUsers, true};
    m_iCurrentSetup = slot;
}

// Adds a user setup and makes it current, in memory only; the open device is left alone. The next
// storeSetup writes the device's present settings under the new name. A name already used in
// either scope is refused.
bool InterfaceVSA::createNewConfiguration(const std::string& name, bool)
{
    for (int i = 0; i < getNumSetups(); ++i)
        if (m_aSetups[i].name == name)
            return false;
    // The length is counted in bytes, so a name with multi-byte characters reaches the limit with
    // fewer than 200 of them.
    if (name.empty() || name.size() > c_uMaxSetupName)
    {
        Log::log(Log::eError, String("Audio setup: a setup name must have 1 to 200 bytes"));
        return false;
    }
    const int slot = getNumSetups();
    if (slot >= c_iMaxSetups)
    {
        Log::log(Log::eError, String("Audio setup: 16 setups exist; no further one is made"));
        return false;
    }
    // The old mark is cleared, so that one setup at a time is flagged as current.
    if (m_iCurrentSetup >= 0)
        m_aSetups[m_iCurrentSetup].bCurrent = false;
    m_aSetups[slot] = SetupFlavour{name, false, true};
    ++m_iNumUserSetups;
    m_iCurrentSetup = slot;
    return true;
}

// Selects another setup and opens its device. The settings of the old one are not stored here; to
// keep them, storeSetup must run before this call, because the keys it writes depend on
// m_iCurrentSetup. The return value reports the selection, not whether a device was opened.
bool InterfaceVSA::changeConfig(unsigned int index)
{
    if (index >= static_cast<unsigned int>(getNumSetups()))
        return false;
    if (static_cast<int>(index) == m_iCurrentSetup)
        return true;
    for (SetupFlavour& s : m_aSetups)
        s.bCurrent = false;
    m_aSetups[index].bCurrent = true;
    m_iCurrentSetup = static_cast<int>(index);
    restoreSetup(false);
    return true;
}

} // namespace QV::AB
