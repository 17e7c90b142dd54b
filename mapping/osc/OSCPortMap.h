// The known OSC peers, by identity.
#pragma once

#include "gp/src/CriticalSection.h"
#include "mapping/osc/ListenerList.h"
#include "mapping/osc/UDPAddress.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace mapping::osc
{

class TOSCPortMap;

// One peer. Its identity never changes once it is in the map; its address is one atomic word,
// so senders on the audio thread copy it without a lock.
class TOSCPort
{
public:
    TOSCPort() = default;
    explicit TOSCPort(const std::string& identity) : m_sIdentity(identity) {}

    const std::string& getIdentity() const { return m_sIdentity; }
    bool isValid() const { return m_bValid.load(std::memory_order_acquire); }
    void setValid(bool valid) { m_bValid.store(valid, std::memory_order_release); }
    TUDPAddress getAddress() const
    {
        const uint64_t word = m_uAddress.load(std::memory_order_acquire);
        return TUDPAddress(uint32_t(word >> 32), uint32_t(word));
    }
    void setAddress(const TUDPAddress& address)
    {
        m_uAddress.store((uint64_t(address.m_uAddress) << 32) | address.m_uPort, std::memory_order_release);
    }

private:
    friend class TOSCPortMap;
    std::atomic<bool> m_bValid{false};
    std::string m_sIdentity;
    std::atomic<uint64_t> m_uAddress{0};
};

// Peers are never freed while the map lives: removal clears the address and the valid flag.
// The list has a fixed number of places, filled in order of first insertion and published with
// one atomic count, so the audio thread walks it without the lock. Writers take the lock.
class TOSCPortMap
{
public:
    static constexpr size_t kMaxPorts = 64;

    TOSCPortMap();
    ~TOSCPortMap();
    TOSCPortMap(const TOSCPortMap&) = delete;
    TOSCPortMap& operator=(const TOSCPortMap&) = delete;

    static constexpr size_t kMaxIdentity = 255;

    // Adds a peer or updates the address of the valid peer with that identity. mayWait false
    // (the audio thread) gives up, returning false, when the lock is held elsewhere; false also
    // when every place is taken or the identity is empty or longer than kMaxIdentity. Every
    // place is made at construction, so adding never allocates.
    bool addPort(const std::string& identity, const TUDPAddress& address, bool mayWait = true);
    bool addPort(const char* identity, size_t length, const TUDPAddress& address, bool mayWait);
    void removePort(const std::string& identity);
    TOSCPort* findPortByName(const std::string& identity) const;
    TOSCPort* findPortByName(const char* identity, size_t length) const;
    TOSCPort* findPortByAddress(const TUDPAddress& address) const;
    void getPorts(std::vector<TOSCPort*>& ports) const;
    // Lock-free walk over the valid peers in map order.
    template <typename F> void forEachValid(F&& call) const
    {
        const size_t count = m_uCount.load(std::memory_order_acquire);
        for (size_t i = 0; i < count; ++i)
        {
            TOSCPort* port = m_apPorts[i];
            if (port->isValid())
                call(port);
        }
    }

    TListenerList<TOSCPortMap*>& getChangeListeners() { return m_changeListeners; }

private:
    std::array<TOSCPort*, kMaxPorts> m_apPorts{};
    std::atomic<size_t> m_uCount{0};
    mutable QV::GP::CriticalSection m_cs;
    TListenerList<TOSCPortMap*> m_changeListeners;
};

} // namespace mapping::osc
