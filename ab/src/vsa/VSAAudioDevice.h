// The audio device of the layer over one platform device (ALSA, JACK or Null): ports, rates,
// buffer size and latency as named properties, and the I/O cycle that gathers the ready input
// ports, calls the host's audio procedure and scatters its output.
#pragma once

#include "ab/src/vsa/VSADevice.h"
#include "platform/audio/Device.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace QV::AB
{

// Properties and acquire/prime: main thread. ioCycle: the platform device's real-time thread; it
// never waits: a cycle that finds a configuring thread holding a lock outputs silence.
class VSAAudioDevice : public VSADevice, private plat::audio::IOHandler
{
public:
    // The largest number of frames one call of the audio procedure carries; longer device
    // cycles are passed on in pieces.
    static constexpr unsigned int c_uMaxFrames = 8192;

    VSAAudioDevice(long kind, std::unique_ptr<plat::audio::Device> device);
    ~VSAAudioDevice() override;

    long doAcquire(bool acquire) override;
    bool isAcquired() const override { return m_acquired; }
    long doPrime(bool start) override;
    bool isPrimed() const override { return m_primed; }

    bool isSameDevice(const std::string& uid) const { return m_pDevice->getInfo().uid == uid; }
    bool isAlive() const { return m_pDevice->isAlive(); }
    const std::string& getName() const { return m_name; }
    unsigned int getSampleRate() const { return m_uSampleRate; }

    // One cycle as the platform device calls it; public for the tests that drive it directly.
    void runCycle(const float* const* in, float* const* out, unsigned int frames, uint64_t cycleUs)
    {
        ioCycle(in, out, frames, cycleUs);
    }

private:
    enum eIOState
    {
        eIOStopped,
        eIOStarting,
        eIORunning,
    };

    void ioCycle(const float* const* in, float* const* out, unsigned int frames, uint64_t cycleUs) override;
    void silence(float* const* out, unsigned int from, unsigned int frames) const;
    void registerProperties();
    uint8_t state(bool output, int port) const;
    void setState(bool output, int port, uint8_t bits, uint8_t value);
    long portRecordFits(const void* value, long size) const;
    long setPorts(void* value, long size, uint8_t bits);
    long getPortDescription(void* value, long* size);
    long getStreamDescription(void* value, long* size);
    long setSampleRate(void* value, long size);
    long setBufferSize(void* value, long size);
    long setLatency(void* value, long size);
    void getFrameSizeRange(unsigned int& minFrames, unsigned int& maxFrames) const;
    unsigned int totalLatency(bool input) const;
    long framesToMs(unsigned int frames) const;
    // Stops I/O for a change and starts it again afterwards when it ran.
    template <typename F> long whileStopped(F change);

    std::unique_ptr<plat::audio::Device> m_pDevice;
    bool m_acquired = false;
    bool m_primed = false;
    int32_t m_numInChannels;
    int32_t m_numOutChannels;
    int32_t m_bufferFrames = 512;
    std::string m_name;
    unsigned int m_uSampleRate = 44100;
    int32_t m_numInPorts = 0;
    int32_t m_numOutPorts = 0;
    std::unique_ptr<std::atomic<uint8_t>[]> m_inPortState;
    std::unique_ptr<std::atomic<uint8_t>[]> m_outPortState;
    std::vector<float> m_samples;
    std::vector<float*> m_inBuffers;
    std::vector<float*> m_outBuffers;
    std::vector<int32_t> m_inIndex;
    std::vector<int32_t> m_outIndex;
    std::mutex m_portMutex;
    std::mutex m_ioMutex;
    std::atomic<int> m_ioState{eIOStopped};
};

} // namespace QV::AB
