/*
 * Runs the OSC endpoint's life cycle and keeps its settings. The constructor makes the received
 * packets once and puts them in a ring of free ones, to which releasePooled returns them. Opening
 * the socket initialises the manager on demand and publishes the pointer through the atomic
 * m_pSocket, which doubles as the running flag; stop takes that pointer back before the socket is
 * freed. Settings are read from the registry in initialize and written back by release, and
 * applyIdentity brings in a new name or port by a stop and a restart.
 */
#include "mapping/osc/OSCPortManager.h"

#include "foundation/Log.h"
#include "gp/src/DebugTrace.h"
#include "gp/src/Registry.h"
#include "gp/src/Thread.h"

#include <algorithm>
#include <cstdlib>

namespace mapping::osc
{

using QV::GP::Registry;

namespace
{
// The packets the receive ring and the queue can hold together.
constexpr size_t kPooledPackets = TOSCPortManager::kReceiveRingSlots - 1 + TOSCPortManager::kQueueCapacity;
} // namespace

// The pool covers a full receive ring and a full queue: 255 + 512 = 767 packets of 4,096 bytes.
// The free ring gets one slot more, since one slot of a ring is counted as unusable here.
TOSCPortManager::TOSCPortManager()
    : m_server(kQueueCapacity), m_receiveRing(kReceiveRingSlots, nullptr),
      m_pPacketMemory(new uint8_t[kPooledPackets * kReceiveSize]), m_freePackets(kPooledPackets + 1, nullptr),
      m_discovery(kDiscoveryPorts), m_clock(this)
{
    m_packets.reserve(kPooledPackets);
    for (size_t i = 0; i < kPooledPackets; ++i)
    {
        m_packets.push_back(std::make_unique<OSC::TPacket>(&TOSCPortManager::releasePooled, this,
                                                           m_pPacketMemory.get() + i * kReceiveSize, 0, TUDPAddress()));
        m_freePackets.getWriteSlot() = m_packets.back().get();
        m_freePackets.publish();
    }
}

TOSCPortManager::~TOSCPortManager()
{
    stop();
    while (m_receiveRing.getOccupied() > 0)
        m_receiveRing.release();
    // Must happen in this body: m_server is declared before m_freePackets and so destroyed after
    // it, and a packet handed back then would reach a ring that is gone.
    m_server.flush();
}

void TOSCPortManager::releasePooled(void* manager, OSC::TPacket* packet)
{
    // The audio thread is this ring's one producer; the ring has a place for every packet.
    auto* self = static_cast<TOSCPortManager*>(manager);
    self->m_freePackets.getWriteSlot() = packet;
    self->m_freePackets.publish();
}

bool TOSCPortManager::initialize()
{
    if (TUDPSocket::initialize())
    {
        m_clock.initialize();
        m_localAddress.set("localhost", 0);
        for (int i = 0; i < kDiscoveryPorts; ++i)
            m_discovery[i] = TUDPAddress(m_uDiscoveryAddress, kFirstDiscoveryPort + i);
        // Keeps a repeated initialize from registering the two handlers twice.
        if (m_senders.empty())
        {
            m_senders.push_back(std::make_unique<TOSCSender>(kSendSlots, kSendBufferSize));
            m_senders.push_back(std::make_unique<TOSCSender>(kSendSlots, kSendBufferSize));
            m_dataListeners.add(&dataHandler, this);
            m_messageListeners.add(&messageHandler, this);
        }
        m_bInitialised = true;
    }
    // True means that no stored identity was taken. The default is built from m_localAddress, so
    // that has to be set first.
    if (readFromRegistry())
        m_sIdent = getDefaultIdent();
    return true;
}

void TOSCPortManager::setDiscoveryAddress(uint32_t address)
{
    m_uDiscoveryAddress = address;
    for (int i = 0; i < kDiscoveryPorts; ++i)
    {
        if (m_discovery[i].m_uPort != 0)
            m_discovery[i] = TUDPAddress(address, m_discovery[i].m_uPort);
    }
}

std::pair<uint32_t, uint32_t> TOSCPortManager::getPortRange() const
{
    return {m_discovery.front().m_uPort, m_discovery.back().m_uPort};
}

std::string TOSCPortManager::getDefaultIdent() const
{
    const std::string dotted = m_localAddress.getIPAddressString();
    // The last part of the dotted address tells hosts apart: one ending in .17 gives "Generic-17".
    // Without a dot, npos plus 1 wraps to 0 and the whole text is used.
    return m_sAppIdent + "-" + dotted.substr(dotted.rfind('.') + 1);
}

void TOSCPortManager::setIdent(const std::string& name)
{
    m_sIdent = name.empty() ? getDefaultIdent() : name;
}

bool TOSCPortManager::applyIdentity(const std::string& identity, uint32_t port)
{
    // Read before stop, which clears the pointer that isStarted tests.
    const bool wasRunning = isStarted();
    stop();
    std::string cleaned = identity;
    std::replace(cleaned.begin(), cleaned.end(), '|', '_');
    setIdent(cleaned);
    setPort(port);
    if (!wasRunning)
        return true;
    if (!start())
        return false;
    sendPing();
    return true;
}

bool TOSCPortManager::start()
{
    QV::GP::DebugTrace::outputString("TOSCPortManager::start\n");
    if (m_pSocket.load() != nullptr)
        return true;
    if (!m_bInitialised && !initialize())
        return false;
    auto socket = std::make_unique<TUDPSocket>();
    const TUDPAddress any(0, m_uPort);
    const int result = socket->open(&any, &TOSCPortManager::socketEventHandler, this);
    if (result != 0)
    {
        Log::warnf("OSC: cannot open UDP port %u: %s", m_uPort, UDP::getErrorText(result));
        return false;
    }
    // Stored before m_pSocket, so that whoever sees the manager started also finds the port. It
    // can differ from m_uPort, as port 0 lets the system choose.
    m_uBoundPort = socket->getLocalPort();
    m_pSocket.store(socket.release());
    return true;
}

// The caller must already have taken the socket out of m_pSocket; otherwise a block that begins
// after the wait could pick it up again.
void TOSCPortManager::destroySocket(TUDPSocket* socket)
{
    // The audio thread may be sending through it in this very block: wait for the block to end.
    while (m_bInTick.load())
        QV::GP::HThread::sleepCurrentThread(1);
    delete socket;
}

void TOSCPortManager::stop()
{
    if (TUDPSocket* socket = m_pSocket.exchange(nullptr))
        destroySocket(socket);
    m_uBoundPort = 0;
}

bool TOSCPortManager::release()
{
    // Only the instance whose values the user edits writes them back.
    if (m_bInitialised)
        flushToRegistry();
    return TUDPSocket::release();
}


void TOSCPortManager::setClockMaster(TOSCPort* peer)
{
    m_pClockMaster = peer;
    if (peer != nullptr)
        m_clock.setStateSlave();
    else
        m_clock.setStateOff();
}

bool TOSCPortManager::setAllowedPeers(const std::string& text)
{
    std::lock_guard<std::mutex> hold(m_filterLock);
    return m_filter.set(text);
}

std::string TOSCPortManager::getAllowedPeers() const
{
    std::lock_guard<std::mutex> hold(m_filterLock);
    return m_filter.getText();
}

// Returns true when the registry lacks a full identity, meaning both name and port, so that
// initialize falls back to the default name. The other settings are read either way.
bool TOSCPortManager::readFromRegistry()
{
    const auto mode = Registry::eGetUserOrAllUsers;
    bool result = true;
    std::string ident;
    int port = -1;
    Registry::get("OscLocalIdent", std::string(), ident, mode);
    Registry::get("OscLocalPort", -1, port, mode);
    if (!ident.empty() && port != -1)
    {
        setIdent(ident);
        m_uPort = static_cast<uint32_t>(port);
        result = false;
    }
    float offset = -1.0f;
    Registry::get("OscTimeOffset", -1.0f, offset, mode);
    if (offset >= 0)
        setClockSecondOffset(offset);
    for (int i = 1; i <= 8; ++i)
    {
        std::string target;
        Registry::get(("OscTarget" + std::to_string(i)).c_str(), std::string(), target, mode);
        // The form is name|host|port, cut at the first and last bar: in "deck|host|9000" they
        // stand at 4 and 9, so the host is the four characters from 5. Text with fewer than two
        // bars is skipped.
        const size_t first = target.find('|');
        const size_t last = target.rfind('|');
        if (target.empty() || first == std::string::npos || first == last)
            continue;
        TUDPAddress address;
        address.set(target.substr(first + 1, last - first - 1).c_str(),
                    static_cast<uint32_t>(std::strtoul(target.c_str() + last + 1, nullptr, 10)));
        m_ports.addPort(target.substr(0, first), address);
    }
    std::string masterIdent;
    Registry::get("OscTimeMasterIdent", std::string(), masterIdent, mode);
    // Needs the targets loaded above, because the master is looked up by name among the known
    // ports.
    if (!masterIdent.empty())
        setClockMaster(m_ports.findPortByName(masterIdent));
    int syncState = 0;
    Registry::get("OscNetSyncState", 0, syncState, mode);
    m_iSyncState = syncState;
    // Comes after setClockMaster, which would put the clock back to slave or off.
    if (syncState == 1)
        m_clock.setStateMaster();
    std::string allowed;
    if (Registry::get(kAllowedPeersKey, std::string(PeerFilter::kDefault), allowed, mode) && !setAllowedPeers(allowed))
        Log::warnf("OSC: the allowed peers \"%s\" do not parse; OSC is taken from loopback only", allowed.c_str());
    return result;
}

void TOSCPortManager::flushToRegistry()
{
    Registry::set("OscLocalIdent", m_sIdent);
    Registry::set("OscLocalPort", static_cast<unsigned>(m_uPort));
    Registry::set("OscNetSyncState", static_cast<int>(m_iSyncState));
    Registry::set("OscTimeOffset", static_cast<float>(m_dClockSecondOffset));
    TOSCPort* master = m_pClockMaster.load();
    if (m_iSyncState == 2 && master != nullptr && master->isValid())
        Registry::set("OscTimeMasterIdent", master->getIdentity());
    std::vector<TOSCPort*> peers;
    m_ports.getPorts(peers);
    for (size_t i = 1; i <= 8; ++i)
    {
        const std::string key = "OscTarget" + std::to_string(i);
        // Keys past the last peer are removed so that dropped targets do not return at the next
        // start: three peers clear keys 4 to 8. Peers beyond the eighth are not saved.
        if (i > peers.size())
        {
            Registry::remove(key.c_str());
            continue;
        }
        const TUDPAddress address = peers[i - 1]->getAddress();
        if (!address.isUsable())
            continue;
        Registry::set(key.c_str(), peers[i - 1]->getIdentity() + "|" + address.getIPAddressString() + "|" +
                                       std::to_string(address.m_uPort));
    }
}

} // namespace mapping::osc
