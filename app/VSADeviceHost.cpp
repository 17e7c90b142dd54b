/*
 * Forwards the application's device calls to the device layer's interface, which is reached
 * through the audio glue, and converts between the application's int and unsigned values and the
 * layer's long ones. Listing calls take an explicit device ID. Rate, buffer, port routing and
 * start calls instead act on the layer's current audio device, so a device has to be acquired
 * before they are used. MIDI calls work on a separate device ID, where -1 means there is none.
 */
#include "app/VSADeviceHost.h"

#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "ab/src/vsa/MidiOut.h"
#include "ab/src/vsa/VSA.h"

#include <algorithm>

VSADeviceHost::VSADeviceHost(DisqoraAudio& audio, MidiOut& clock) : m_audio(audio), m_clock(clock) {}

// The interface is looked up on every call and not cached, so this object holds no pointer of its
// own that could go out of date.
QV::AB::InterfaceVSA& VSADeviceHost::vsa() const
{
    return *m_audio.getVSAInterface();
}

std::vector<int> VSADeviceHost::getAudioDeviceList()
{
    std::vector<long> ids;
    vsa().getAudioDeviceList(ids);
    return std::vector<int>(ids.begin(), ids.end());
}

int VSADeviceHost::getDefaultDevice()
{
    return static_cast<int>(vsa().getDefaultDeviceID());
}

std::string VSADeviceHost::getDeviceName(int device)
{
    std::string name;
    // A non-zero result counts as failure, and clearing the name keeps partly written text from
    // reaching the caller.
    if (vsa().getDeviceName(device, name) != 0)
        name.clear();
    return name;
}

int VSADeviceHost::getPortCount(int device, bool output)
{
    return vsa().getNumPorts(device, output);
}

int VSADeviceHost::getHardwareOutputCount(int device)
{
    return vsa().getNumHardwareOutputs(device);
}

bool VSADeviceHost::getPortName(int device, bool output, int port, std::string& name)
{
    return vsa().getPortName(device, output, port, name);
}

bool VSADeviceHost::hasControlPanel(int device)
{
    return vsa().hasControlPanel(device);
}

bool VSADeviceHost::openControlPanel(int device)
{
    return vsa().openControlPanel(device);
}

std::vector<int> VSADeviceHost::getSampleRates(int device)
{
    std::vector<long> rates;
    // A failed read looks the same to the caller as a device that reports no rates: both give an
    // empty list.
    if (vsa().getSampleRateList(device, rates) != 0)
        rates.clear();
    return std::vector<int>(rates.begin(), rates.end());
}

bool VSADeviceHost::isSampleRateSupported(int rate)
{
    // The sign test must precede the cast: -1 would otherwise turn into 4294967295 with a 32-bit
    // unsigned.
    return rate > 0 && DisqoraAudio::doesSupportSampleRate(static_cast<unsigned>(rate));
}

bool VSADeviceHost::getBufferSizes(int device, std::vector<int>& sizes)
{
    std::vector<long> frames;
    // Returning before the assignment leaves the caller's sizes untouched on failure.
    if (vsa().getBufferSizeList(device, frames) != 0)
        return false;
    sizes.assign(frames.begin(), frames.end());
    return true;
}

void VSADeviceHost::setAudioMode(int mode)
{
    m_audio.setAudioMode(static_cast<unsigned>(mode));
}

bool VSADeviceHost::doAcquire(int device, bool acquire)
{
    return vsa().doAcquire(device, acquire);
}

int VSADeviceHost::getCurrentDevice()
{
    return vsa().m_lAudioDeviceID;
}

void VSADeviceHost::installCallback()
{
    // The glue is registered twice, with the interface object and through the namespace-level
    // function; both must name the same object.
    vsa().setVSACallback(&m_audio);
    QV::AB::VSASetCallback(&m_audio);
}

void VSADeviceHost::setSampleRate(unsigned rate)
{
    vsa().setSampleRate(getCurrentDevice(), static_cast<long>(rate));
}

unsigned VSADeviceHost::getSampleRate()
{
    return static_cast<unsigned>(vsa().getSampleRate(getCurrentDevice()));
}

void VSADeviceHost::setBufferSize(unsigned frames, bool output)
{
    if (output)
        vsa().setBufferSizeFrames(getCurrentDevice(), static_cast<long>(frames));
    else
        vsa().setInBufferSizeFrames(getCurrentDevice(), static_cast<long>(frames));
}

unsigned VSADeviceHost::getBufferSize(bool output)
{
    const long frames = output ? vsa().getBufferSizeFrames(getCurrentDevice())
                               : vsa().getInBufferSizeFrames(getCurrentDevice());
    // Zero and negative answers both become 0, so a negative value never wraps into a huge frame
    // count.
    return frames > 0 ? static_cast<unsigned>(frames) : 0;
}

void VSADeviceHost::enablePorts(const int* slots, unsigned count, bool output)
{
    // The slots are handed over first, then the bus states are applied for that same direction
    // only; the other direction is left alone.
    vsa().enablePorts(getCurrentDevice(), slots, static_cast<int>(count), output);
    if (output)
        vsa().applyOutputBusStates();
    else
        vsa().applyInputBusStates();
}

bool VSADeviceHost::doPrime(bool start)
{
    return vsa().doPrime(getCurrentDevice(), start);
}

void VSADeviceHost::enableMute(bool mute)
{
    m_audio.enableMute(mute);
}

int VSADeviceHost::getMuteCount()
{
    return vsa().getMuteCount();
}

int VSADeviceHost::getMidiPortCount(bool output)
{
    const int device = vsa().m_lMidiDeviceID;
    return device != -1 ? vsa().getNumPorts(device, output) : 0;
}

bool VSADeviceHost::getMidiPortName(bool output, int port, std::string& name)
{
    const int device = vsa().m_lMidiDeviceID;
    // Cleared first, so the name is empty when there is no MIDI device and the port query is
    // skipped.
    name.clear();
    return device != -1 && vsa().getPortName(device, output, port, name);
}

bool VSADeviceHost::enableMidiPorts(const bool* enable, unsigned count, bool output)
{
    const int device = vsa().m_lMidiDeviceID;
    if (device == -1)
        return false;
    int values[QV::AB::InterfaceVSA::c_iMaxChannels] = {};
    // Clipping the count keeps the loop inside the fixed array; entries past the limit are ignored
    // silently.
    const unsigned n = std::min<unsigned>(count, QV::AB::InterfaceVSA::c_iMaxChannels);
    for (unsigned i = 0; i < n; ++i)
        values[i] = enable[i] ? 1 : 0;
    vsa().enableMidiPorts(device, values, static_cast<int>(n), output);
    // True says only that a MIDI device was present and the enables were passed on.
    return true;
}

void VSADeviceHost::linkMidiClock(int clockPort)
{
    m_clock.linkVSAInterface(&vsa(), clockPort);
}
