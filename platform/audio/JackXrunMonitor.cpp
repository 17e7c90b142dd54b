/*
 * Counts a JACK server's xruns through a client that sets its callback before activation and is
 * deactivated before closing; when no client could be opened, count and load stay zero.
 */
#include "platform/audio/JackXrunMonitor.h"

#include <jack/jack.h>

namespace plat::audio
{

JackXrunMonitor::JackXrunMonitor()
{
    jack_status_t status{};
    m_pClient = jack_client_open("xrun-counter", JackNoStartServer, &status);
    if (m_pClient == nullptr)
        return;
    jack_set_xrun_callback(m_pClient, onXrun, this);
    jack_activate(m_pClient);
}

JackXrunMonitor::~JackXrunMonitor()
{
    if (m_pClient != nullptr)
    {
        jack_deactivate(m_pClient);
        jack_client_close(m_pClient);
    }
}

float JackXrunMonitor::getLoad() const
{
    return m_pClient != nullptr ? jack_cpu_load(m_pClient) : 0.0f;
}

int JackXrunMonitor::onXrun(void* arg)
{
    // Atomic, since other threads read the count meanwhile.
    static_cast<JackXrunMonitor*>(arg)->m_uXruns.fetch_add(1);
    return 0;
}

} // namespace plat::audio
