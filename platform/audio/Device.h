// One audio device as the device layer sees it: channels, rates, period, latency, and a
// real-time thread that calls an I/O handler once per cycle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::audio
{

// Called on the device's real-time thread; never allocates, locks or waits.
class IOHandler
{
public:
    virtual ~IOHandler() = default;
    // in: one buffer per input channel (silence where the device has no capture), out: one per
    // output channel, to be filled; frames may differ from the period after an outside change.
    // cycleUs: monotonic time of the cycle's first frame (see MonotonicClock.h).
    virtual void ioCycle(const float* const* in, float* const* out, unsigned int frames,
                         uint64_t cycleUs) = 0;
};

// Kinds decide the default device and the name's prefix.
enum class Kind
{
    Null,
    Jack,
    Alsa,
};

struct DeviceInfo
{
    Kind kind = Kind::Null;
    std::string uid;  // stable while the device exists: "null:<name>", "jack:<server>", "alsa:<pcm>"
    std::string name; // shown to the user and stored in setups
};

// Main thread for everything but the handler. Stop waits for a running cycle to end; the
// handler never waits for the main thread.
class Device
{
public:
    virtual ~Device() = default;

    virtual const DeviceInfo& getInfo() const = 0;
    // Channel counts are known from construction, before open.
    virtual unsigned int getInputChannels() const = 0;
    virtual unsigned int getOutputChannels() const = 0;
    // The outputs that reach the sound card: all of them, unless the device is a server whose
    // ports lead on to fewer (JACK's physical playback ports). Known once the device is open.
    virtual unsigned int getHardwareOutputChannels() const { return getOutputChannels(); }
    // Ascending; the rates the device runs.
    virtual std::vector<unsigned int> getSampleRates() const = 0;
    virtual unsigned int getSampleRate() const = 0;
    // False when the device does not run the rate; it keeps its rate then.
    virtual bool setSampleRate(unsigned int rate) = 0;
    virtual void getPeriodRange(unsigned int& minFrames, unsigned int& maxFrames) const = 0;
    virtual unsigned int getPeriodFrames() const = 0;
    // While stopped; false when refused (the period stays).
    virtual bool setPeriodFrames(unsigned int frames) = 0;
    // Frames between the handler and the converters, beyond the period itself.
    virtual unsigned int getLatencyFrames(bool input) const = 0;

    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool start(IOHandler* handler) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // False once the device went away (a JACK server that stopped); it stays dead.
    virtual bool isAlive() const { return true; }
};

} // namespace plat::audio
