/*
 * Keeps the table of known peers that senders walk without a lock while writers add, update or
 * invalidate entries under one. Every place is built up front, and adding fills the next one and
 * then raises the count. Lookups go through forEachValid, so a removed peer is no longer found,
 * though its object stays alive and its place stays used.
 */
#include "mapping/osc/OSCPortMap.h"

#include <cstring>

namespace mapping::osc
{

TOSCPortMap::TOSCPortMap()
{
    m_cs.init();
    for (TOSCPort*& port : m_apPorts)
    {
        port = new TOSCPort;
        // Reserving the longest identity addPort accepts keeps its later assign from allocating on
        // the audio thread.
        port->m_sIdentity.reserve(kMaxIdentity);
    }
}

TOSCPortMap::~TOSCPortMap()
{
    for (TOSCPort* port : m_apPorts)
        delete port;
    m_cs.deInit();
}

bool TOSCPortMap::addPort(const std::string& identity, const TUDPAddress& address, bool mayWait)
{
    return addPort(identity.data(), identity.size(), address, mayWait);
}

bool TOSCPortMap::addPort(const char* identity, size_t length, const TUDPAddress& address, bool mayWait)
{
    if (length == 0 || length > kMaxIdentity)
        return false;
    if (mayWait)
        m_cs.enter();
    else if (!m_cs.tryEnter())
        return false;
    TOSCPort* port = findPortByName(identity, length);
    bool added = true;
    if (port == nullptr)
    {
        const size_t count = m_uCount.load(std::memory_order_relaxed);
        if (count == kMaxPorts)
            added = false;
        else
        {
            // An invalid peer of the same identity is not reused; the new one goes behind it.
            port = m_apPorts[count];
            port->m_sIdentity.assign(identity, length);
            port->setAddress(address);
            port->setValid(true);
            // Stored last, with release: a walker that loads this count with acquire also sees the
            // identity, address and valid flag written above.
            m_uCount.store(count + 1, std::memory_order_release);
        }
    }
    else
    {
        port->setAddress(address);
        port->setValid(true);
    }
    // An address update counts as added too, so listeners also hear of a known peer that answers
    // again. They run with the lock held; without mayWait, a busy listener list means no
    // notification.
    if (added)
    {
        bool taken = false;
        if (mayWait)
            m_changeListeners.call(this);
        else
            m_changeListeners.tryCall(this, taken);
    }
    m_cs.leave();
    return added;
}

void TOSCPortMap::removePort(const std::string& identity)
{
    m_cs.enter();
    if (TOSCPort* port = findPortByName(identity))
    {
        port->setAddress(TUDPAddress());
        port->setValid(false);
    }
    m_cs.leave();
}

TOSCPort* TOSCPortMap::findPortByName(const std::string& identity) const
{
    return findPortByName(identity.data(), identity.size());
}

TOSCPort* TOSCPortMap::findPortByName(const char* identity, size_t length) const
{
    TOSCPort* found = nullptr;
    forEachValid(
        [&](TOSCPort* port)
        {
            // The walk cannot stop early, so the null test keeps the first match. Comparing sizes
            // first keeps memcmp inside the stored identity.
            if (found == nullptr && port->m_sIdentity.size() == length &&
                std::memcmp(port->m_sIdentity.data(), identity, length) == 0)
                found = port;
        });
    return found;
}

TOSCPort* TOSCPortMap::findPortByAddress(const TUDPAddress& address) const
{
    TOSCPort* found = nullptr;
    forEachValid(
        [&](TOSCPort* port)
        {
            if (found == nullptr && port->getAddress().sameEndpoint(address))
                found = port;
        });
    return found;
}

void TOSCPortMap::getPorts(std::vector<TOSCPort*>& ports) const
{
    forEachValid([&](TOSCPort* port) { ports.push_back(port); });
}

} // namespace mapping::osc
