/*
 * Drives the audio and MIDI devices of the VSA layer for one host: it opens and closes them, reads
 * and writes their properties by name, and maps host channels to device ports. init brings the
 * layer up, doAcquire then claims an audio device and hangs VSA_IOProc on it, and doPrime starts
 * the stream; deInit undoes this in reverse. enablePorts turns a channel map into port switches
 * and the buffer index table, and tells the client which bus channels are connected. Property
 * calls give the layer's status, where 0 is success, and -1 stands for no device, port or buffer
 * throughout.
 */
#include "ab/src/vsa/InterfaceVSA.h"

#include "ab/src/OSCPortLink.h"
#include "ab/src/vsa/VSA.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cstring>

namespace QV::AB
{

uint32_t InterfaceVSA::m_suInstanceCount = 0;
// Shared by all instances; the destructor reads it to see whether deInit is still due.
std::atomic<bool> InterfaceVSA::m_bInit{false};

namespace
{
// Channels of the client's buses in bus order: the bus and channel of a host channel.
bool busOfChannel(const AudioBlockArray* blocks, int channel, unsigned int& bus, int& busChannel)
{
    // The block array can be absent, in which case no channel belongs to a bus and the outputs
    // stay untouched.
    if (blocks == nullptr)
        return false;
    for (uint32_t b = 0; b < blocks->m_uNumBlocks; ++b)
    {
        const auto n = static_cast<int>(blocks->m_ppBlocks[b]->m_uNumChannels);
        // Each bus passed over takes its channels off the number, so what remains is the channel
        // within the next bus. With buses of 2 and 6 channels, host channel 3 fails 3 < 2, becomes
        // 1, and is found as bus 1, channel 1; host channel 8 runs past both and gives false.
        if (channel < n)
        {
            bus = b;
            busChannel = channel;
            return true;
        }
        channel -= n;
    }
    return false;
}
} // namespace

// Channel counts are clamped before the base sees them, because the routing arrays hold
// c_iMaxChannels entries and are indexed by host channel. The instance number is the count before
// the increment, so the first host gets 0.
InterfaceVSA::InterfaceVSA(unsigned int numInputs, unsigned int numOutputs)
    : InterfaceBase(std::min<unsigned int>(numInputs, c_iMaxChannels),
                    std::min<unsigned int>(numOutputs, c_iMaxChannels)),
      m_uInstance(m_suInstanceCount++)
{
    if (numInputs > c_iMaxChannels || numOutputs > c_iMaxChannels)
        Log::log(Log::eError, String("Audio host: more than 32 channels asked for; 32 are used"));
    // -1 matches no port number, so nothing is routed until a map is given to enablePorts.
    std::fill(std::begin(m_aiInputChannelMap), std::end(m_aiInputChannelMap), -1);
    std::fill(std::begin(m_aiOutputChannelMap), std::end(m_aiOutputChannelMap), -1);
    std::fill(std::begin(m_aiInputBufferIndex), std::end(m_aiInputBufferIndex), -1);
    std::fill(std::begin(m_aiOutputBufferIndex), std::end(m_aiOutputBufferIndex), -1);
    std::fill(std::begin(m_abInterfaceTypeEnabled), std::end(m_abInterfaceTypeEnabled), true);
    m_silentInput.assign(c_uMaxDeviceFrames, 0.0f);
    m_droppedOutput.assign(c_uMaxDeviceFrames, 0.0f);
    // One clock behind two pointers: m_pClockVSA owns it, and the base reaches the same object
    // through m_pClock.
    m_pClockVSA = new ClockVSA(this, 120.0f);
    m_pClock = m_pClockVSA;
}

InterfaceVSA::~InterfaceVSA()
{
    // A host already shut down by hand is not shut down again. Inside a destructor the virtual
    // call reaches this class's deInit, never an override in a derived class.
    if (m_bInit.load(std::memory_order_acquire))
        deInit();
    // The base part is destroyed after this body, so its pointer is cleared before the clock it
    // shares is deleted.
    m_pClock = nullptr;
    delete m_pClockVSA;
    m_pClockVSA = nullptr;
    // The newest interface gives its number back, so a host made again after this one is the
    // first again, with the MIDI device and the first instance's stored setups.
    if (m_uInstance + 1 == m_suInstanceCount)
        --m_suInstanceCount;
}

bool InterfaceVSA::init()
{
    if (!InterfaceBase::init())
        return false;
    VSAInit(0x10001, nullptr);
    // init puts the default callback in place of whatever setVSACallback stored earlier, so a
    // client with its own callback has to set it after init and before doAcquire, which hands
    // m_pCallback to the layer.
    m_pDefaultCallback = new DefaultVSACallback(this);
    m_pCallback = m_pDefaultCallback;
    VSASetMidiIOProc(VSA_MidiIOProc);
    getAudioDeviceList(m_vAudioDeviceIDs);
    getMidiDeviceList(m_vMidiDeviceIDs);
    // No audio device is opened here; that is left to doAcquire.
    m_lAudioDeviceID = -1;
    std::fill(std::begin(m_aiMidiInPorts), std::end(m_aiMidiInPorts), 0);
    std::fill(std::begin(m_aiMidiOutPorts), std::end(m_aiMidiOutPorts), 0);
    m_lMidiDeviceID = -1;
    // Only the first host opens a MIDI device, the first in the list. It goes through the same
    // steps as an audio device: acquire, set the procedure, then start, so that the procedure is
    // known before the first cycle.
    if (!m_vMidiDeviceIDs.empty() && m_uInstance == 0)
    {
        m_lMidiDeviceID = static_cast<int32_t>(m_vMidiDeviceIDs.front());
        VSAAcquire(m_lMidiDeviceID, 1);
        VSASetAudioIOProc(m_lMidiDeviceID, VSA_IOProc, this, this);
        VSAPrime(m_lMidiDeviceID, 1);
    }
    // The host's own port manager: never initialised or started here, only switched on when the
    // last run left it running.
    if (m_pOSC == nullptr && OSCPortLink::getEntryPoints().create != nullptr)
        m_pOSC = OSCPortLink::getEntryPoints().create();
    unsigned int wasRunning = 0;
    // The 0 default means that a machine with nothing stored leaves the port manager switched off.
    GP::Registry::get(c_pOscWasRunningKey, 0u, wasRunning, GP::Registry::eGetUserOrAllUsers);
    if (m_pOSC != nullptr && wasRunning != 0)
        m_pOSC->setActive(true);
    // Set last, with release order, so a thread that reads true with acquire order also sees
    // everything init wrote before it.
    m_bInit.store(true, std::memory_order_release);
    return true;
}

void InterfaceVSA::deInit()
{
    // Cleared before any device is stopped, since the device callback can still run and read it
    // until then.
    m_bInit.store(false, std::memory_order_release);
    if (m_lAudioDeviceID != -1)
    {
        // Stop first, then release. The layer is called directly here, so overrides of doPrime and
        // doAcquire do not run during shutdown.
        VSAPrime(m_lAudioDeviceID, 0);
        VSAAcquire(m_lAudioDeviceID, 0);
        m_lAudioDeviceID = -1;
    }
    // The layer must let go of the callback before the object is deleted, or a late reset would
    // reach freed memory.
    VSASetCallback(nullptr);
    delete m_pDefaultCallback;
    m_pDefaultCallback = nullptr;
    if (m_lMidiDeviceID != -1)
    {
        VSAPrime(m_lMidiDeviceID, 0);
        VSAAcquire(m_lMidiDeviceID, 0);
        m_lMidiDeviceID = -1;
    }
    if (m_pOSC != nullptr)
    {
        // The running state has to be read while the manager still exists; the next init uses it
        // to decide whether to switch the manager on.
        GP::Registry::set(c_pOscWasRunningKey, m_pOSC->isRunning() ? 1u : 0u, GP::Registry::eSetUser);
        if (OSCPortLink::getEntryPoints().free != nullptr)
            OSCPortLink::getEntryPoints().free();
        m_pOSC = nullptr;
    }
    // The layer goes down only after both devices are released and the callback is withdrawn.
    VSAFree();
    InterfaceBase::deInit();
}

// The layer's integers are 32 bits wide while long may be wider, so the value passes through an
// int32_t of exactly the 4 bytes announced. value is assigned whatever the status, so callers test
// the status before they rely on it.
long InterfaceVSA::readLong(const char* name, long dev, long& value)
{
    int32_t v = 0;
    long size = 4;
    const long status = VSAGetDeviceProperty(name, dev, &v, &size);
    value = v;
    return status;
}

long InterfaceVSA::writeLong(const char* name, long dev, long value)
{
    auto v = static_cast<int32_t>(value);
    return VSASetDeviceProperty(name, dev, &v, 4);
}

// Asks for the size first, then fetches that many bytes as 32-bit ids: 12 bytes make 3 ids. An
// empty list is reported as kVSANoMidiClient rather than as success, for audio devices too.
long InterfaceVSA::getList(const char* property, std::vector<long>& ids)
{
    ids.clear();
    long size = 0;
    long settable = 0;
    long status = VSAGetPropertyInfo(property, &size, &settable);
    if (status != 0)
        return status;
    if (size == 0)
        return kVSANoMidiClient;
    std::vector<int32_t> raw(static_cast<size_t>(size / 4));
    status = VSAGetProperty(property, raw.data(), &size);
    if (status != 0)
        return status;
    // A device that cannot give its name is left out of the list, so the ids handed on had a
    // readable name at this moment.
    for (const int32_t id : raw)
    {
        long nameSize = 0;
        status = VSAGetDevicePropertyInfo("DeviceName", id, &nameSize, &settable);
        if (status != 0)
            continue;
        char name[512];
        long room = sizeof name;
        if (VSAGetDeviceProperty("DeviceName", id, name, &room) == 0)
            ids.push_back(id);
    }
    return status;
}

long InterfaceVSA::getAudioDeviceList(std::vector<long>& ids)
{
    return getList("AudioDeviceList", ids);
}

long InterfaceVSA::getMidiDeviceList(std::vector<long>& ids)
{
    return getList("MIDIDeviceList", ids);
}

long InterfaceVSA::getDeviceName(long dev, std::string& name)
{
    long size = 0;
    long settable = 0;
    long status = VSAGetDevicePropertyInfo("DeviceName", dev, &size, &settable);
    if (status != 0)
        return status;
    // Room for one byte more than reported, zero-filled, and at least two bytes even when the size
    // is 0. name keeps its old text when the query fails.
    std::vector<char> buffer(static_cast<size_t>(std::max(size, 1L)) + 1, '\0');
    size = static_cast<long>(buffer.size());
    status = VSAGetDeviceProperty("DeviceName", dev, buffer.data(), &size);
    if (status == 0)
        name = buffer.data();
    return status;
}

// The type is the second integer of the description. On failure the layer's status comes back in
// its place.
long InterfaceVSA::getDeviceType(long dev)
{
    int32_t record[2] = {};
    long size = sizeof record;
    const long status = VSAGetDeviceProperty("DeviceDescription", dev, record, &size);
    return status != 0 ? status : record[1];
}

long InterfaceVSA::getDefaultDeviceID()
{
    long id = 0;
    VSAGetDefaultDevice(&id);
    // The layer's 0 for no default device becomes -1, the value m_lAudioDeviceID uses for none.
    return id == 0 ? -1 : id;
}

// The record is a 4-byte count followed by 76-byte entries, with the direction 4 bytes into each
// entry, non-zero for an output. A failed query counts as no ports.
int InterfaceVSA::getNumPorts(long dev, bool output)
{
    long size = 0;
    long settable = 0;
    if (VSAGetDevicePropertyInfo("PortDescription", dev, &size, &settable) != 0 || size < 4)
        return 0;
    std::vector<char> record(static_cast<size_t>(size));
    if (VSAGetDeviceProperty("PortDescription", dev, record.data(), &size) != 0)
        return 0;
    int32_t count = 0;
    std::memcpy(&count, record.data(), 4);
    int n = 0;
    // Both the announced count and the bytes received limit the walk. With 156 bytes, entry 1 ends
    // at 4 + 76 * 2 = 156 and is read, while entry 2 would end at 232 and stops the loop even if
    // the count says more.
    for (int32_t k = 0; k < count && 4 + 76 * (k + 1) <= static_cast<long>(record.size()); ++k)
        n += (record[4 + 76 * k + 4] != 0) == output ? 1 : 0;
    return n;
}

int InterfaceVSA::getNumHardwareOutputs(long dev)
{
    int32_t count = 0;
    long size = sizeof count;
    // A device without this property is taken to have all its output ports on the hardware;
    // otherwise the smaller number wins, so 2 reported on a device with 8 output ports gives 2.
    if (VSAGetDeviceProperty("HardwareOutputs", dev, &count, &size) != 0)
        return getNumPorts(dev, true);
    return std::min(static_cast<int>(count), getNumPorts(dev, true));
}

bool InterfaceVSA::getPortName(long dev, bool output, int n, std::string& name)
{
    name.clear();
    long size = 0;
    long settable = 0;
    if (VSAGetDevicePropertyInfo("PortDescription", dev, &size, &settable) != 0 || size < 4)
        return false;
    std::vector<char> record(static_cast<size_t>(size));
    if (VSAGetDeviceProperty("PortDescription", dev, record.data(), &size) != 0)
        return false;
    int32_t count = 0;
    std::memcpy(&count, record.data(), 4);
    for (int32_t k = 0; k < count && 4 + 76 * (k + 1) <= static_cast<long>(record.size()); ++k)
    {
        VSAPortEntry e;
        std::memcpy(&e, record.data() + 4 + 76 * k, sizeof e);
        // n counts down only on ports of the wanted direction, because the && skips the decrement
        // for the others. For output 1 among input, output, output: the first entry leaves n at 1,
        // the second lowers it to 0, and the third matches.
        if ((e.direction != 0) == output && n-- == 0)
        {
            e.name[63] = '\0';
            name = e.name;
            return true;
        }
    }
    return false;
}

long InterfaceVSA::getInputDeviceList(long dev, std::vector<VSAAudioInDevice>& list)
{
    list.clear();
    long size = 0;
    long settable = 0;
    long status = VSAGetDevicePropertyInfo("AudioInDeviceList", dev, &size, &settable);
    if (status != 0)
        return status;
    // Each entry takes 68 bytes in the layer's list; the vector's own storage is filled directly,
    // so VSAAudioInDevice must keep that size.
    list.resize(static_cast<size_t>(size / 68));
    status = VSAGetDeviceProperty("AudioInDeviceList", dev, list.data(), &size);
    if (status != 0)
        list.clear();
    return status;
}

long InterfaceVSA::getInputDevice(long dev, VSAAudioInDevice& device)
{
    long size = sizeof device;
    return VSAGetDeviceProperty("ActiveAudioInDevice", dev, &device, &size);
}

long InterfaceVSA::setInputDevice(long dev, VSAAudioInDevice& device)
{
    return VSASetDeviceProperty("AudioInDevice", dev, &device, sizeof device);
}

long InterfaceVSA::getSampleRate(long dev)
{
    long rate = 0;
    // A failed read and a rate of 0 both become 44100, so callers always get a rate they can
    // divide by.
    if (readLong("SampleRate", dev, rate) != 0 || rate == 0)
        return 44100;
    return rate;
}

long InterfaceVSA::setSampleRate(long dev, long rate)
{
    writeLong("SampleRate", dev, rate);
    // What the device really runs decides the host: a refused rate leaves the device at its own,
    // which the host then converts from.
    const long actual = getSampleRate(dev);
    if (actual != rate)
        Log::log(Log::eWarning, String(("Audio device runs " + std::to_string(actual) + " Hz, not the " +
                                        std::to_string(rate) + " Hz asked for")
                                           .c_str()));
    // The host and the MIDI clock are given the same actual rate, so engine time and MIDI time
    // advance together.
    notifySampleRateChange(static_cast<unsigned int>(actual));
    m_midiClock.setSampleRate(static_cast<double>(actual));
    return actual;
}

long InterfaceVSA::getSampleRateList(long dev, std::vector<long>& rates)
{
    long size = 0;
    long settable = 0;
    long status = VSAGetDevicePropertyInfo("SampleRateList", dev, &size, &settable);
    if (status != 0)
        return status;
    // The first integer is the count and the rates follow it; the minimum of one element keeps
    // raw[0] readable when the reported size is 0.
    std::vector<int32_t> raw(static_cast<size_t>(std::max(size, 4L) / 4));
    status = VSAGetDeviceProperty("SampleRateList", dev, raw.data(), &size);
    if (status != 0)
        return status;
    rates.clear();
    // Only rates the host supports are passed on. For 3, 44100, 48000, 96000 the loop visits
    // elements 1 to 3, and the size test ends it early if the count claims more than arrived.
    for (int32_t i = 0; i < raw[0] && i + 1 < static_cast<int32_t>(raw.size()); ++i)
        if (doesSupportSampleRate(static_cast<unsigned int>(raw[i + 1])))
            rates.push_back(raw[i + 1]);
    return 0;
}

long InterfaceVSA::getBufferSizeFrames(long dev)
{
    long v = 0;
    return readLong("BufferSize", dev, v) == 0 ? v : 0;
}

long InterfaceVSA::setBufferSizeFrames(long dev, long frames)
{
    return writeLong("BufferSize", dev, frames);
}

long InterfaceVSA::getInBufferSizeFrames(long dev)
{
    long v = 0;
    // The fallback here is 2048 frames, unlike the output size above, which falls back to 0.
    return readLong("InBufferSize", dev, v) == 0 ? v : 2048;
}

long InterfaceVSA::setInBufferSizeFrames(long dev, long frames)
{
    return writeLong("InBufferSize", dev, frames);
}

long InterfaceVSA::getBufferSizeList(long dev, std::vector<long>& sizes)
{
    int32_t record[3] = {};
    long size = sizeof record;
    const long status = VSAGetDeviceProperty("BufferSizeList", dev, record, &size);
    if (status != 0)
        return status;
    sizes.clear();
    // The record has room for a count and two sizes, so a larger count is cut to two.
    for (int32_t i = 0; i < record[0] && i < 2; ++i)
        sizes.push_back(record[i + 1]);
    return 0;
}

long InterfaceVSA::setLatency(long dev, long ms)
{
    // Remembered before the device is asked, so getLastLatencyValue gives the requested value even
    // when the device refuses it.
    m_lLastLatency = static_cast<int32_t>(ms);
    return writeLong("Latency", dev, ms);
}

long InterfaceVSA::getRealHWLatency(long dev)
{
    long v = 0;
    return readLong("Latency", dev, v) == 0 ? v : 0;
}

long InterfaceVSA::setInLatency(long dev, long ms)
{
    return writeLong("SetInLatency", dev, ms);
}

long InterfaceVSA::getInLatency(long dev)
{
    long v = 0;
    return readLong("SetInLatency", dev, v) == 0 ? v : 0;
}

// Read with 4 bytes, these properties give the latency alone; with 12 bytes they add the minimum
// and maximum as the second and third integers. A property smaller than 12 bytes has no range, and
// the caller's values are then left as they were.
bool InterfaceVSA::latencyMinMax(const char* name, long dev, int& minMs, int& maxMs)
{
    long size = 0;
    long settable = 0;
    if (VSAGetDevicePropertyInfo(name, dev, &size, &settable) != 0 || size < 12)
        return false;
    int32_t record[3] = {};
    size = 12;
    if (VSAGetDeviceProperty(name, dev, record, &size) != 0)
        return false;
    minMs = record[1];
    maxMs = record[2];
    return true;
}

bool InterfaceVSA::getOutLatencyMinMax(long dev, int& minMs, int& maxMs)
{
    return latencyMinMax("Latency", dev, minMs, maxMs);
}

bool InterfaceVSA::getInLatencyMinMax(long dev, int& minMs, int& maxMs)
{
    return latencyMinMax("SetInLatency", dev, minMs, maxMs);
}

// The return value says whether the property exists, settable whether it can be written; settable
// is false whenever the property is missing.
bool InterfaceVSA::hasLatency(long dev, bool& settable)
{
    settable = false;
    long size = 0;
    long w = 0;
    if (VSAGetDevicePropertyInfo("Latency", dev, &size, &w) != 0)
        return false;
    settable = w != 0;
    return true;
}

bool InterfaceVSA::hasInLatency(long dev, bool& settable)
{
    settable = false;
    long size = 0;
    long w = 0;
    if (VSAGetDevicePropertyInfo("SetInLatency", dev, &size, &w) != 0)
        return false;
    settable = w != 0;
    return true;
}

bool InterfaceVSA::hasBufferSize(long dev)
{
    long size = 0;
    long w = 0;
    return VSAGetDevicePropertyInfo("BufferSize", dev, &size, &w) == 0;
}

bool InterfaceVSA::hasInBufferSize(long dev)
{
    long size = 0;
    long w = 0;
    return VSAGetDevicePropertyInfo("InBufferSize", dev, &size, &w) == 0;
}

bool InterfaceVSA::hasControlPanel(long dev)
{
    long size = 0;
    long w = 0;
    return VSAGetDevicePropertyInfo("ControlPanel", dev, &size, &w) == 0;
}

bool InterfaceVSA::openControlPanel(long dev)
{
    // The panel is requested by reading the property, and success takes both a zero status and a
    // non-zero answer.
    long v = 0;
    return readLong("ControlPanel", dev, v) == 0 && v != 0;
}

long InterfaceVSA::updateHWLatency()
{
    long latency = 0;
    long rate = 0;
    readLong("Latency", m_lAudioDeviceID, latency);
    readLong("SampleRate", m_lAudioDeviceID, rate);
    if (latency != 0)
        return latency;
    long frames = 0;
    return readLong("BufferSize", m_lAudioDeviceID, frames);
}

long InterfaceVSA::setPortDescription(long dev, int port, bool output, bool enabled, bool active)
{
    VSAOnePort record;
    record.entry.index = port;
    record.entry.direction = output ? 1 : 0;
    record.entry.active = active ? 1 : 0;
    record.entry.enabled = enabled ? 1 : 0;
    return VSASetDeviceProperty("PortDescription", dev, &record, sizeof record);
}

long InterfaceVSA::enableAudioPort(long dev, int port, bool output, bool enabled)
{
    VSAOnePort record;
    record.entry.index = port;
    record.entry.direction = output ? 1 : 0;
    record.entry.enabled = enabled ? 1 : 0;
    return VSASetDeviceProperty("EnableAudioPort", dev, &record, sizeof record);
}

long InterfaceVSA::activeAudioPort(long dev, int port, bool output, bool active)
{
    VSAOnePort record;
    record.entry.index = port;
    record.entry.direction = output ? 1 : 0;
    record.entry.active = active ? 1 : 0;
    return VSASetDeviceProperty("ActiveAudioPort", dev, &record, sizeof record);
}

// map holds a device port for each host channel, -1 for none. Entries from count upwards keep
// their earlier routing and still take part below. Since the audio procedure reads these tables
// without a lock, the device must be stopped or the host muted during the call.
void InterfaceVSA::enablePorts(long dev, const int* map, int count, bool output)
{
    if (count > c_iMaxChannels)
    {
        Log::log(Log::eError, String(("Audio routing of " + std::to_string(count) +
                                      " channels refused: the host has at most 32")
                                         .c_str()));
        return;
    }
    int32_t* stored = output ? m_aiOutputChannelMap : m_aiInputChannelMap;
    for (int c = 0; c < count; ++c)
        stored[c] = map[c];
    const int n = getNumPorts(dev, output);
    const int h = static_cast<int>(output ? m_uNumOutputChannels : m_uNumInputChannels);
    int32_t* index = output ? m_aiOutputBufferIndex : m_aiInputBufferIndex;
    std::fill_n(index, h, -1);
    // Buffers are numbered over the enabled ports alone, in rising port order, not in channel
    // order. With map 3, 1 and four ports, port 1 is found at channel 1 and takes buffer 0, then
    // port 3 at channel 0 takes buffer 1, so index becomes 1, 0.
    int k = 0;
    for (int p = 0; p < n; ++p)
    {
        // The search gives the first channel that names the port. A second channel with the same
        // port keeps index -1 and counts as unconnected.
        const auto c = std::find(stored, stored + h, p) - stored;
        const bool found = c < h;
        enableAudioPort(dev, p, output, found);
        activeAudioPort(dev, p, output, found);
        if (found)
            index[c] = k++;
    }
    const AudioBlockArray* blocks = output ? m_pInstrumentOutputBlocks : m_pInstrumentInputBlocks;
    // Runs after the index table is complete, because a bus channel is connected exactly when its
    // host channel got a buffer. Host channels beyond the client's buses are skipped.
    for (int c = 0; c < h; ++c)
    {
        unsigned int bus = 0;
        int channel = 0;
        if (!busOfChannel(blocks, c, bus, channel))
            continue;
        if (output)
            connectOutputBusChannel(bus, channel, index[c] >= 0);
        else
            connectInputBusChannel(bus, channel, index[c] >= 0);
    }
}

void InterfaceVSA::enableMidiPorts(long dev, const int* values, int count, bool output)
{
    // Entries past the 32nd are ignored, and those from count upwards keep their stored value. One
    // value sets both enabled and active.
    for (int i = 0; i < count && i < c_iMaxChannels; ++i)
    {
        (output ? m_aiMidiOutPorts : m_aiMidiInPorts)[i] = values[i];
        setPortDescription(dev, i, output, values[i] != 0, values[i] != 0);
    }
}

bool InterfaceVSA::doAcquire(long dev, bool acquire)
{
    if (!acquire)
    {
        // A device unplugged while acquired is gone from the layer, which then refuses the
        // release; it is not ours either way.
        const bool released = VSAAcquire(dev, 0) == 0;
        // Forgotten even if the release was refused, so deInit does not try to stop and release
        // the device again.
        if (dev == m_lAudioDeviceID)
            m_lAudioDeviceID = -1;
        return released;
    }
    // The callback is in place before the device is claimed. The audio procedure and the device id
    // follow only on success, so a refused device leaves m_lAudioDeviceID as it was.
    VSASetCallback(m_pCallback);
    if (VSAAcquire(dev, 1) != 0)
        return false;
    VSASetAudioIOProc(dev, VSA_IOProc, this, this);
    m_lAudioDeviceID = static_cast<int32_t>(dev);
    return true;
}

bool InterfaceVSA::doPrime(long dev, bool start)
{
    // Zeroed before the start, because the audio thread may begin counting as soon as the device
    // is primed.
    m_uSampleCount = 0;
    return VSAPrime(dev, start ? 1 : 0) == 0;
}

bool InterfaceVSA::isPrimed(long dev)
{
    return VSAIsPrimed(dev) != 0;
}

bool InterfaceVSA::isClockSelectable(long dev)
{
    long size = 0;
    long settable = 0;
    if (VSAGetDevicePropertyInfo("SampleRateList", dev, &size, &settable) != 0)
        return false;
    // The second query overwrites settable, so the answer depends on the clock list being
    // writable; the rate list only has to exist.
    return VSAGetDevicePropertyInfo("ClockList", dev, &size, &settable) == 0 && settable != 0;
}

long InterfaceVSA::setClock(long dev, int index)
{
    return writeLong("Clock", dev, index);
}

long InterfaceVSA::getClockDescriptionList(long dev, std::vector<std::string>& names)
{
    names.clear();
    long size = 0;
    long settable = 0;
    long status = VSAGetDevicePropertyInfo("SampleRateList", dev, &size, &settable);
    if (status != 0)
        return status;
    status = VSAGetDevicePropertyInfo("ClockList", dev, &size, &settable);
    if (status != 0)
        return status;
    // At least 136 bytes, a 4-byte count plus one 132-byte clock record, so the count can be read
    // whatever size was reported.
    std::vector<char> record(static_cast<size_t>(std::max(size, 136L)));
    status = VSAGetDeviceProperty("ClockList", dev, record.data(), &size);
    if (status != 0)
        return status;
    int32_t count = 0;
    std::memcpy(&count, record.data(), 4);
    for (int32_t i = 0; i < count && 4 + 132 * (i + 1) <= static_cast<long>(record.size()); ++i)
    {
        // Ends the name inside its own record: for the first clock byte 135 is zeroed and the text
        // starts at byte 8, leaving at most 127 characters.
        record[4 + 132 * i + 131] = '\0';
        names.emplace_back(record.data() + 4 + 132 * i + 4);
    }
    return 0;
}

long InterfaceVSA::getCurrentClockName(long dev, std::string& name)
{
    std::vector<std::string> names;
    long status = getClockDescriptionList(dev, names);
    if (status != 0)
        return status;
    char record[132] = {};
    long size = sizeof record;
    status = VSAGetDeviceProperty("Clock", dev, record, &size);
    if (status != 0)
        return status;
    int32_t index = 0;
    std::memcpy(&index, record, 4);
    // The clock's index is used as a position in the list just read. One outside it gives 1, and
    // name is left unchanged.
    if (names.empty() || index < 0 || index >= static_cast<int32_t>(names.size()))
        return 1;
    name = names[static_cast<size_t>(index)];
    return 0;
}

void InterfaceVSA::setExternalSync(bool on)
{
    if (on == m_bExternalSync)
        return;
    // The MIDI clock takes over the host's tempo before the switch, so it starts from the current
    // speed rather than an older one. Repeating the present state returns above and leaves its
    // tempo alone.
    m_midiClock.setBPM(m_pClockVSA->getRequestedTempo_Or_CurrentTempo());
    m_midiClock.setExternalSync(on);
    m_bExternalSync = on;
}

} // namespace QV::AB
