// The JACK server as one device: a client with input and output ports, paced by the server.
// The server owns rate and period, so the device runs exactly the server's and refuses others.
#pragma once

#include "platform/audio/Device.h"

#include <atomic>
#include <memory>

#include <jack/types.h>

namespace plat::audio
{

// The server a client of this process talks to: $JACK_DEFAULT_SERVER, else "default".
std::string jackServerName();
// Whether a server of that name accepts connections now (a cheap socket probe, no client).
bool isJackServerRunning(const std::string& server);

class JackDevice : public Device
{
public:
    static constexpr unsigned int c_uInputPorts = 8;
    static constexpr unsigned int c_uOutputPorts = 12;

    explicit JackDevice(const std::string& server);
    ~JackDevice() override;

    const DeviceInfo& getInfo() const override { return m_info; }
    unsigned int getInputChannels() const override { return c_uInputPorts; }
    unsigned int getOutputChannels() const override { return c_uOutputPorts; }
    // The server's physical playback ports, at most c_uOutputPorts; all outputs while closed.
    unsigned int getHardwareOutputChannels() const override;
    std::vector<unsigned int> getSampleRates() const override;
    unsigned int getSampleRate() const override;
    bool setSampleRate(unsigned int rate) override;
    void getPeriodRange(unsigned int& minFrames, unsigned int& maxFrames) const override;
    unsigned int getPeriodFrames() const override;
    bool setPeriodFrames(unsigned int frames) override;
    unsigned int getLatencyFrames(bool input) const override;
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_pClient != nullptr; }
    bool start(IOHandler* handler) override;
    void stop() override;
    bool isRunning() const override { return m_bActive; }
    bool isAlive() const override;

private:
    // The client and what the server's threads reach through it; held by the device and by a
    // call left running (JackCall.h), so it outlives both. Stop and close wait for the library's
    // deactivation and closing at most the bound; a call that has not returned by then is left
    // to its thread with the client, and the device goes on as stopped or closed.
    struct Client;

    static int processProc(unsigned int frames, void* arg);
    static void shutdownProc(jack_status_t code, const char* reason, void* arg);

    DeviceInfo m_info;
    std::string m_server;
    std::shared_ptr<Client> m_pClient;
    bool m_bActive = false;
    // The server went away under a client since closed, or did not answer the open or the start.
    bool m_bLost = false;
};

} // namespace plat::audio
