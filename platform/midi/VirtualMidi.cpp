/*
 * Plays a MIDI backend inside the process: inject stands for an arriving packet, and received
 * reads back what send stored. Ports are added to two lists under m_mutex, and open fixes how many
 * of each are visible, so a port added later stays out of range until the next open. Input goes
 * from inject to the sink on the caller's thread; output goes from send into the destination's
 * fixed store. Closing disconnects the ports and zeroes the open counts, but stored messages stay
 * until removeAll.
 */
#include "platform/midi/VirtualMidi.h"

#include <algorithm>

namespace plat::midi
{

VirtualMidi& VirtualMidi::instance()
{
    static VirtualMidi s_instance;
    return s_instance;
}

int VirtualMidi::addSource(const std::string& name)
{
    VirtualMidi& v = instance();
    std::lock_guard lock(v.m_mutex);
    auto port = std::make_unique<Port>();
    port->name = name;
    v.m_sources.push_back(std::move(port));
    return static_cast<int>(v.m_sources.size()) - 1;
}

int VirtualMidi::addDestination(const std::string& name)
{
    VirtualMidi& v = instance();
    std::lock_guard lock(v.m_mutex);
    auto port = std::make_unique<Port>();
    port->name = name;
    // Allocated in full here, so that send only copies and never allocates.
    port->kept = std::make_unique<Message[]>(c_uKept);
    v.m_destinations.push_back(std::move(port));
    return static_cast<int>(v.m_destinations.size()) - 1;
}

void VirtualMidi::removeAll()
{
    VirtualMidi& v = instance();
    std::lock_guard lock(v.m_mutex);
    if (v.m_pSink.load() != nullptr)
        return; // ports of an open system stay until it closes
    v.m_sources.clear();
    v.m_destinations.clear();
}

void VirtualMidi::inject(int source, const uint8_t* bytes, size_t count, uint64_t stampUs)
{
    VirtualMidi& v = instance();
    // Held across the sink call, while m_mutex is released before it. The sink can therefore ask
    // for names or connect ports, which lock m_mutex, without blocking on its own thread.
    std::lock_guard delivering(v.m_deliveryMutex);
    InputSink* sink = nullptr;
    {
        std::lock_guard lock(v.m_mutex);
        if (source < 0 || source >= v.m_iOpenSources || !v.m_sources[source]->connected.load())
            return;
        sink = v.m_pSink.load();
    }
    if (sink != nullptr)
        sink->onPacket(source, bytes, count, stampUs);
}

std::vector<std::vector<uint8_t>> VirtualMidi::received(int destination)
{
    VirtualMidi& v = instance();
    std::lock_guard lock(v.m_mutex);
    std::vector<std::vector<uint8_t>> all;
    if (destination < 0 || destination >= static_cast<int>(v.m_destinations.size()))
        return all;
    const Port& port = *v.m_destinations[destination];
    // keptCount goes on rising once the store is full, because send counts before it checks. After
    // 5000 sends it reads 5000 while only 4096 slots exist, hence the cap.
    const size_t n = std::min(port.keptCount.load(), c_uKept);
    for (size_t i = 0; i < n; ++i)
        all.emplace_back(port.kept[i].bytes, port.kept[i].bytes + port.kept[i].count);
    return all;
}

bool VirtualMidi::open(InputSink* sink)
{
    std::lock_guard lock(m_mutex);
    if (m_pSink.load() != nullptr)
        return false;
    m_iOpenSources = static_cast<int>(m_sources.size());
    m_iOpenDestinations = static_cast<int>(m_destinations.size());
    m_pSink.store(sink);
    return true;
}

void VirtualMidi::close()
{
    // Waits for a delivery in progress to return before the sink is cleared. A sink that called
    // close would wait here for a mutex its own thread holds.
    std::lock_guard delivering(m_deliveryMutex);
    std::lock_guard lock(m_mutex);
    for (auto& p : m_sources)
        p->connected.store(false);
    for (auto& p : m_destinations)
        p->connected.store(false);
    m_pSink.store(nullptr);
    m_iOpenSources = 0;
    m_iOpenDestinations = 0;
}

int VirtualMidi::getSourceCount() const
{
    return m_iOpenSources;
}

int VirtualMidi::getDestinationCount() const
{
    return m_iOpenDestinations;
}

std::string VirtualMidi::getSourceName(int index) const
{
    std::lock_guard lock(m_mutex);
    return index >= 0 && index < m_iOpenSources ? m_sources[index]->name : std::string();
}

std::string VirtualMidi::getDestinationName(int index) const
{
    std::lock_guard lock(m_mutex);
    return index >= 0 && index < m_iOpenDestinations ? m_destinations[index]->name : std::string();
}

void VirtualMidi::connectSource(int index, bool connect)
{
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < m_iOpenSources)
        m_sources[index]->connected.store(connect);
}

void VirtualMidi::connectDestination(int index, bool connect)
{
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < m_iOpenDestinations)
        m_destinations[index]->connected.store(connect);
}

bool VirtualMidi::send(int destination, const uint8_t* bytes, size_t count)
{
    // No lock: the open counts and ports do not change between open and close.
    if (destination < 0 || destination >= m_iOpenDestinations || count == 0 || count > 4)
        return false;
    Port& port = *m_destinations[destination];
    if (!port.connected.load(std::memory_order_acquire))
        return false;
    // fetch_add gives each sender its own slot, so two threads sending at once do not write to the
    // same one.
    const size_t slot = port.keptCount.fetch_add(1);
    if (slot >= c_uKept)
        return false;
    std::copy_n(bytes, count, port.kept[slot].bytes);
    port.kept[slot].count = static_cast<uint8_t>(count);
    return true;
}

} // namespace plat::midi
