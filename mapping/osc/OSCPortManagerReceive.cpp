// The receiving half of the port manager: the socket thread's reading, the per-block tick, the
// dispatch of due packets and the port manager's own messages (discovery and network sync).
#include "mapping/osc/OSCPortManager.h"

#include "foundation/Log.h"

#include <cmath>
#include <cstring>

namespace mapping::osc
{

namespace
{
// Senders named in the log once each; beyond this many, further ones are only counted.
constexpr size_t kMaxLoggedSenders = 256;
} // namespace

void TOSCPortManager::socketEventHandler(void* manager)
{
    static_cast<TOSCPortManager*>(manager)->recvUData();
}

void TOSCPortManager::noteForeign(const TUDPAddress& sender)
{
    m_uDroppedForeign.fetch_add(1, std::memory_order_relaxed);
    if (m_loggedForeign.size() >= kMaxLoggedSenders || !m_loggedForeign.insert(sender.m_uAddress).second)
        return;
    Log::warnf("OSC: datagrams from %s are dropped: the host is not among the allowed OSC peers (%s)",
               sender.getIPAddressString().c_str(), kAllowedPeersKey);
}

void TOSCPortManager::recvUData()
{
    // Runs on the socket thread; that thread is the free pool's one consumer and the receive
    // ring's one producer. The packet at hand waits for the next datagram when one is dropped.
    OSC::TPacket* atHand = m_pSpare;
    m_pSpare = nullptr;
    for (;;)
    {
        TUDPSocket* socket = m_pSocket.load();
        if (socket == nullptr)
            break;
        if (!m_bEnabled)
        {
            // Not taking OSC: what waits is read and dropped, or the socket would stay readable
            // and the thread would spin.
            uint8_t scratch[16];
            if (socket->recv(scratch, sizeof(scratch), nullptr) < 0)
                break;
            m_uDroppedDisabled.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (atHand == nullptr)
        {
            if (m_freePackets.getOccupied() == 0)
            {
                // Every packet is waiting for the audio thread: the datagram is read and dropped.
                uint8_t scratch[16];
                if (socket->recv(scratch, sizeof(scratch), nullptr) < 0)
                    break;
                m_uDroppedFull.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            atHand = m_freePackets.getReadSlot();
            m_freePackets.release();
        }
        TUDPAddress sender;
        size_t fullLength = 0;
        const int got = socket->recv(atHand->getBuffer(), kReceiveSize, &sender, &fullLength);
        if (got < 0)
            break;
        // The peer first: a host that is not allowed gets nothing of its datagrams into the log
        // but its one line.
        bool allowed;
        {
            std::lock_guard<std::mutex> hold(m_filterLock);
            allowed = m_filter.isAllowed(sender.m_uAddress);
        }
        if (!allowed)
        {
            noteForeign(sender);
            continue;
        }
        if (fullLength > kReceiveSize)
        {
            m_uDroppedOversized.fetch_add(1, std::memory_order_relaxed);
            if (uint64_t held = 0; m_oversizedWarnings.admit(held))
                Log::warnf("OSC: a datagram of %zu bytes from %s is dropped (more than %zu bytes); %llu more since the "
                           "last such line",
                           fullLength, sender.getIPAddressString().c_str(), kReceiveSize, (unsigned long long)held);
            continue;
        }
        tDataListenerData data{sender, atHand->getBuffer(), static_cast<unsigned long>(got)};
        m_dataListeners.call(data);
        if (m_receiveRing.getFree() == 0)
        {
            m_uDroppedFull.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        atHand->assign(atHand->getBuffer(), static_cast<size_t>(got), sender);
        m_receiveRing.getWriteSlot() = atHand;
        m_receiveRing.publish();
        atHand = nullptr;
    }
    // The pool's producer side is the audio thread's: a packet left at hand waits here for the
    // next call instead.
    m_pSpare = atHand;
}

bool TOSCPortManager::dataHandler(void* manager, tDataListenerData& data)
{
    return static_cast<TOSCPortManager*>(manager)->handleData(data);
}

bool TOSCPortManager::handleData(tDataListenerData& data)
{
    return m_clock.handleSlaveRequest(data.m_sender, data.m_pData, data.m_uLength);
}

void TOSCPortManager::tick(unsigned long frames, double sampleRate)
{
    // Published before the socket is read, so that stop either sees this block or this block
    // sees no socket.
    m_bInTick.store(true);
    if (m_pSocket.load() != nullptr)
    {
        if (m_bTempoToSend)
        {
            m_bTempoToSend = false;
            broadcastControl(eSendLevel0, "/__BPM", static_cast<float>(m_clock.getTempo()));
        }
        if (m_bStopToSend)
        {
            m_bStopToSend = false;
            broadcastControl(eSendLevel0, "/__REALTIME", 252.0f);
        }
        if (m_bContinueToSend)
        {
            m_bContinueToSend = false;
            broadcastControl(eSendLevel0, "/__REALTIME", 251.0f);
        }
        if (m_bStartToSend)
        {
            m_bStartToSend = false;
            broadcastControl(eSendLevel0, "/__REALTIME", 250.0f);
        }
        m_clock.tick(frames, sampleRate);
        sendUData();
        while (m_receiveRing.getOccupied() > 0)
        {
            OSC::TPacket* packet = m_receiveRing.getReadSlot();
            m_receiveRing.release();
            m_server.putPacket(packet);
        }
    }
    m_bInTick.store(false);
}

bool TOSCPortManager::messageHandler(void* manager, const OSC::TMessage* message)
{
    return static_cast<TOSCPortManager*>(manager)->handleMessage(message);
}

bool TOSCPortManager::readFirstNumber(const OSC::TMessage* message, float& value, bool& present)
{
    OSC::TArgStream args = message->m_args;
    present = args.hasArguments();
    if (!present)
        return true;
    if (args.readFloat(value))
        return true;
    countParseError();
    return false;
}

bool TOSCPortManager::takePong(const OSC::TMessage* message)
{
    OSC::TArgStream args = message->m_args;
    if (!args.hasArguments())
        return true;
    const char* identity = nullptr;
    size_t length = 0;
    if (!args.readString(identity, length))
    {
        countParseError();
        return true;
    }
    // This instance's own answer to its broadcast ping comes from its own port, by the local
    // address or by loopback (where the broadcast route's source is 127.0.0.1).
    const TUDPAddress& sender = message->m_sender;
    const uint32_t ownPort = getBoundPort() != 0 ? getBoundPort() : m_uPort;
    if (sender.m_uPort == ownPort && (sender.m_uAddress == m_localAddress.m_uAddress || (sender.m_uAddress >> 24) == 127))
        return true;
    // The audio thread does not wait for the map: a pong that finds it busy is dropped, and the
    // next ping brings it again.
    m_ports.addPort(identity, length, sender, false);
    return true;
}

bool TOSCPortManager::handleMessage(const OSC::TMessage* message)
{
    const char* address = message->m_pAddress;
    if (address == nullptr)
        return false;
    if (std::strcmp(address, "/__PING") == 0)
    {
        answerPing(message->m_sender);
        return true;
    }
    if (std::strcmp(address, "/__PONG") == 0)
        return takePong(message);
    if (std::strcmp(address, "/__BPM") == 0)
    {
        float tempo = 0;
        bool present = false;
        if (readFirstNumber(message, tempo, present) && present)
        {
            m_bTempoReceived = true;
            m_clock.setTempo(tempo);
        }
        return true;
    }
    if (std::strcmp(address, "/__REALTIME") == 0)
    {
        float code = 0;
        bool present = false;
        if (!readFirstNumber(message, code, present))
            return true; // malformed: dropped here, the application never sees it
        if (present && std::isfinite(code) && std::fabs(code) < 2147483647.0f)
            handleRealTimeMessage(static_cast<int>(std::trunc(code)));
        return false;
    }
    return false;
}

int TOSCPortManager::handleRealTimeMessage(int code)
{
    const int state = m_iSyncState;
    if (state != 2 && state != 4)
        return 0;
    switch (code)
    {
    case 250:
        m_bStartReceived = true;
        m_clock.startClock(m_dClockSecondOffset);
        break;
    case 251:
        m_bContinueReceived = true;
        m_clock.continueClock();
        break;
    case 252:
        m_bStopReceived = true;
        m_clock.stopClock();
        break;
    default:
        break;
    }
    return 0;
}

void TOSCPortManager::dispatch(uint64_t now)
{
    if (!m_messageListeners.tryEnter())
        return;
    while (OSC::TPacket* packet = m_server.getPacket(now))
    {
        OSC::TMessage message;
        while (packet->getNextMessage(message))
        {
            if (message.m_pAddress == nullptr)
                continue;
            bool taken = false;
            m_messageListeners.tryCall(&message, taken);
        }
        packet->release();
    }
    m_messageListeners.leave();
}

} // namespace mapping::osc
