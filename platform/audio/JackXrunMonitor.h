// A client of its own on the JACK server of this process that counts the xruns the server
// announces to every client, and reads the server's DSP load. For measuring a running
// application from outside its audio path; it has no ports and renders nothing.
#pragma once

#include <atomic>

#include <jack/types.h>

namespace plat::audio
{

class JackXrunMonitor
{
public:
    // Joins the server named by $JACK_DEFAULT_SERVER (never starts one); `isConnected` says
    // whether it found it.
    JackXrunMonitor();
    ~JackXrunMonitor();
    JackXrunMonitor(const JackXrunMonitor&) = delete;
    JackXrunMonitor& operator=(const JackXrunMonitor&) = delete;

    bool isConnected() const { return m_pClient != nullptr; }
    unsigned getXruns() const { return m_uXruns.load(); }
    // The server's DSP load in percent of the period, averaged over recent cycles.
    float getLoad() const;

private:
    // Called on the server's notification thread.
    static int onXrun(void* arg);

    jack_client_t* m_pClient = nullptr;
    std::atomic<unsigned> m_uXruns{0};
};

} // namespace plat::audio
