// An ALSA PCM (a sound card's device, "default", or a plug-in such as "null") driven by a
// thread of our own in blocking read-write mode, two periods of buffer.
#pragma once

#include "platform/audio/Device.h"

#include <atomic>
#include <thread>

typedef struct _snd_pcm snd_pcm_t;

namespace plat::audio
{

// The PCMs of the sound cards present ("plughw:<card>,<device>"), preceded by "default" when
// there is a card; empty without cards.
std::vector<DeviceInfo> listAlsaDevices();

class AlsaDevice : public Device
{
public:
    // Reads the PCM's channel counts once, so that they are known before open.
    AlsaDevice(const std::string& pcm, const std::string& name);
    ~AlsaDevice() override;

    const DeviceInfo& getInfo() const override { return m_info; }
    unsigned int getInputChannels() const override { return m_uInChannels; }
    unsigned int getOutputChannels() const override { return m_uOutChannels; }
    std::vector<unsigned int> getSampleRates() const override { return m_rates; }
    unsigned int getSampleRate() const override { return m_uRate; }
    bool setSampleRate(unsigned int rate) override;
    void getPeriodRange(unsigned int& minFrames, unsigned int& maxFrames) const override;
    unsigned int getPeriodFrames() const override { return m_uPeriod; }
    bool setPeriodFrames(unsigned int frames) override;
    unsigned int getLatencyFrames(bool input) const override;
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_pPlayback != nullptr || m_pCapture != nullptr; }
    bool start(IOHandler* handler) override;
    void stop() override;
    bool isRunning() const override { return m_thread.joinable(); }

    uint32_t getXruns() const { return m_uXruns.load(std::memory_order_relaxed); }

private:
    bool configure(snd_pcm_t* pcm, unsigned int channels);
    void run(IOHandler* handler);

    DeviceInfo m_info;
    std::string m_pcm;
    unsigned int m_uInChannels = 0;
    unsigned int m_uOutChannels = 0;
    std::vector<unsigned int> m_rates;
    unsigned int m_uMinPeriod = 32;
    unsigned int m_uMaxPeriod = 8192;
    unsigned int m_uRate = 44100;
    unsigned int m_uPeriod = 512;
    snd_pcm_t* m_pPlayback = nullptr;
    snd_pcm_t* m_pCapture = nullptr;
    std::vector<float> m_interleaved;
    std::vector<float> m_captured;
    std::vector<float> m_planar;
    std::vector<float*> m_pointers;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint32_t> m_uXruns{0};
    std::atomic<int64_t> m_iDelay{0};
    std::thread m_thread;
};

} // namespace plat::audio
