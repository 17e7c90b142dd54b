// A device without hardware: a thread paced by the monotonic clock calls the handler once per
// period with silent input and drops the output. Tests and machines without a sound card use it;
// tests also script further Null devices to plug and unplug.
#pragma once

#include "platform/audio/Device.h"

#include <atomic>
#include <thread>

namespace plat::audio
{

struct NullSpec
{
    std::string name = "Null";
    unsigned int inputChannels = 2;
    unsigned int outputChannels = 2;
    std::vector<unsigned int> rates{44100, 48000, 88200, 96000};
};

// Scripted devices (any thread): the device list shows them from the next listing on. The
// device "Null" is always there. add answers false for a name that is listed already.
bool addNullDevice(const NullSpec& spec);
bool removeNullDevice(const std::string& name);
std::vector<NullSpec> listNullDevices();

class NullDevice : public Device
{
public:
    explicit NullDevice(NullSpec spec);
    ~NullDevice() override;

    const DeviceInfo& getInfo() const override { return m_info; }
    unsigned int getInputChannels() const override { return m_spec.inputChannels; }
    unsigned int getOutputChannels() const override { return m_spec.outputChannels; }
    std::vector<unsigned int> getSampleRates() const override;
    unsigned int getSampleRate() const override { return m_uRate; }
    bool setSampleRate(unsigned int rate) override;
    void getPeriodRange(unsigned int& minFrames, unsigned int& maxFrames) const override;
    unsigned int getPeriodFrames() const override { return m_uPeriod; }
    bool setPeriodFrames(unsigned int frames) override;
    unsigned int getLatencyFrames(bool) const override { return 0; }
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_bOpen; }
    bool start(IOHandler* handler) override;
    void stop() override;
    bool isRunning() const override { return m_thread.joinable(); }

    // Cycles that started more than a period late since open (the pacing then restarts).
    uint32_t getLateCycles() const { return m_uLate.load(std::memory_order_relaxed); }
    uint64_t getCycles() const { return m_uCycles.load(std::memory_order_relaxed); }

private:
    void run(IOHandler* handler);

    NullSpec m_spec;
    DeviceInfo m_info;
    unsigned int m_uRate;
    unsigned int m_uPeriod = 512;
    bool m_bOpen = false;
    std::vector<float> m_samples; // silent inputs, then outputs
    std::vector<float*> m_pointers;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint32_t> m_uLate{0};
    std::atomic<uint64_t> m_uCycles{0};
    std::thread m_thread;
};

} // namespace plat::audio
