// The OSC endpoint: the local identity and port, the socket with its receiving thread, the
// discovery addresses, the known peers, the send rings, the receive ring and queue, the
// listener lists and the network clock, with its settings kept in the preferences registry.
//
// Threads: initialize, start, stop, release, the setters and the registry functions run on the
// main thread; the socket thread runs recvUData and the data listeners; the audio thread runs
// tick, dispatch, the message handler and the send operations of level 0. sendPing (level 1)
// belongs to the main thread.
#pragma once

#include "ab/src/OSCPortLink.h"
#include "dsp/src/TRingBuffer.h"
#include "engine/sync/NetClockPort.h"
#include "mapping/osc/ListenerList.h"
#include "mapping/osc/OSCClock.h"
#include "mapping/osc/OSCPacket.h"
#include "mapping/osc/OSCPortMap.h"
#include "mapping/osc/OSCSender.h"
#include "mapping/osc/OSCServer.h"
#include "foundation/LogRateLimit.h"
#include "mapping/osc/PeerFilter.h"
#include "mapping/osc/UDPSocket.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace mapping::osc
{

class TOSCPortManager : public QV::AB::OSCPortLink, public engine::sync::NetClockPort
{
public:
    enum eSendLevel : int
    {
        eSendLevel0 = 0,
        eSendLevel1 = 1,
    };
    struct tDataListenerData
    {
        TUDPAddress m_sender;
        const uint8_t* m_pData;
        unsigned long m_uLength;
    };
    static constexpr size_t kReceiveSize = 4096;
    static constexpr unsigned kReceiveRingSlots = 256;
    static constexpr size_t kQueueCapacity = 512;
    static constexpr unsigned kSendSlots = 128;
    static constexpr unsigned kSendBufferSize = 256;
    static constexpr uint32_t kFirstDiscoveryPort = 10000;
    static constexpr int kDiscoveryPorts = 16;
    // The registry value with the hosts OSC is taken from (PeerFilter's form).
    static constexpr const char* kAllowedPeersKey = "OscAllowedPeers";

    TOSCPortManager();
    ~TOSCPortManager() override;
    TOSCPortManager(const TOSCPortManager&) = delete;
    TOSCPortManager& operator=(const TOSCPortManager&) = delete;

    // --- life cycle, identity and settings (main thread)
    bool initialize();
    bool start();
    // Closes the socket and ends its thread at once. The socket is freed only once the audio
    // thread is not inside tick, so a block never sends through a freed socket.
    void stop();
    bool release();
    bool isInitialised() const { return m_bInitialised; }
    bool isStarted() const { return m_pSocket.load() != nullptr; }
    const std::string& getIdent() const { return m_sIdent; }
    void setIdent(const std::string& name);
    void setAppIdent(const std::string& name) { m_sAppIdent = name; }
    std::string getDefaultIdent() const;
    uint32_t getPort() const { return m_uPort; }
    void setPort(uint32_t port) { m_uPort = port; }
    // The network-sync preferences applying a changed identity or port: a running manager stops,
    // every "|" of the identity (the stored targets' separator) becomes "_", and a manager that
    // was running starts again and pings. False when it was running and cannot start again.
    bool applyIdentity(const std::string& identity, uint32_t port);
    std::pair<uint32_t, uint32_t> getPortRange() const;
    const TUDPAddress& getLocalAddress() const { return m_localAddress; }
    void setClockSecondOffset(double seconds) { m_dClockSecondOffset = seconds > 0 ? seconds : 0; }
    double getClockSecondOffset() const { return m_dClockSecondOffset; }
    void setClockMaster(TOSCPort* peer);
    TOSCPort* getClockMaster() const { return m_pClockMaster.load(); }
    void setSyncState(int state) { m_iSyncState = state; }
    bool readFromRegistry();
    void flushToRegistry();
    // The discovery addresses' host (broadcast by default); a test points it at loopback.
    void setDiscoveryAddress(uint32_t address);
    // The hosts datagrams are taken from; false and unchanged when the text does not parse.
    bool setAllowedPeers(const std::string& text);
    std::string getAllowedPeers() const;
    // The local port of the open socket (0 while stopped).
    uint32_t getBoundPort() const { return m_uBoundPort.load(std::memory_order_relaxed); }

    // --- OSCPortLink and NetClockPort
    void setActive(bool active) override { m_bEnabled = active; }
    bool isRunning() const override { return isStarted(); }
    bool isEnabled() const { return m_bEnabled; }
    int getNetSyncState() const override { return m_iSyncState; }
    int getNetSyncState() override { return m_iSyncState; }
    bool fetchTempoReceived() override { return fetch(m_bTempoReceived); }
    bool fetchStartReceived() override { return fetch(m_bStartReceived); }
    bool fetchContinueReceived() override { return fetch(m_bContinueReceived); }
    bool fetchStopReceived() override { return fetch(m_bStopReceived); }
    double getClockTempo() override { return m_clock.getTempo(); }
    double getClockTempoPhase() override { return m_clock.getTempoPhase(); }
    void sendTempo(double bpm) override;
    void sendClockStart() override;
    void sendClockStop() override;
    void sendClockContinue();
    void tick(unsigned long frames, double sampleRate) override;

    // --- peers and discovery
    TOSCPortMap& getPortMap() { return m_ports; }
    void sendPing();

    // --- sending (level 0 audio thread, level 1 main thread); nothing allocates
    void sendControl(eSendLevel level, TOSCPort* peer, const char* name, float value);
    void broadcastControl(eSendLevel level, const char* name, float value);
    void sendMidiEvent(eSendLevel level, TOSCPort* peer, const char* name, float a, float b, float c);
    void sendModulEvent(eSendLevel level, TOSCPort* peer, const char* name, double time, int count,
                        const float* values);
    void sendArbitraryEvent(eSendLevel level, TOSCPort* peer, const std::string& text, double time);
    uint64_t getSendTime(double delay) const;
    int sendUData();
    static bool IsSymbol(const std::string& word);
    TOSCSender& getSender(eSendLevel level) { return *m_senders[level]; }

    // --- receiving
    static void socketEventHandler(void* manager);
    void recvUData();
    static bool dataHandler(void* manager, tDataListenerData& data);
    bool handleData(tDataListenerData& data);
    static bool messageHandler(void* manager, const OSC::TMessage* message);
    // Audio thread. Taken (true) ends the listener pass. A malformed argument counts as a parse
    // error, and the message is dropped.
    bool handleMessage(const OSC::TMessage* message);
    int handleRealTimeMessage(int code);
    // Audio thread, after the engine's block: gives every packet due at now to the message
    // listeners, message by message, and returns the packets to the pool. Nothing is dispatched
    // while another thread holds the listener list (start-up, shutdown); the packets wait.
    void dispatch(uint64_t now);

    TListenerList<const OSC::TMessage*>& getMessageListeners() { return m_messageListeners; }
    TOSCClock& getClock() { return m_clock; }
    OSC::TServer& getReceiveQueue() { return m_server; }
    // Packets the socket thread has handed over that tick has not taken yet.
    uint32_t getReceivedWaiting() const { return m_receiveRing.getOccupied(); }

    // Counters for the log and the tests.
    uint64_t getDroppedForeign() const { return m_uDroppedForeign.load(); }
    uint64_t getDroppedOversized() const { return m_uDroppedOversized.load(); }
    uint64_t getDroppedFull() const { return m_uDroppedFull.load(); }
    uint64_t getDroppedDisabled() const { return m_uDroppedDisabled.load(); }
    uint64_t getParseErrors() const { return m_uParseErrors.load(); }
    void countParseError() { m_uParseErrors.fetch_add(1, std::memory_order_relaxed); }

private:
    static bool fetch(bool& flag)
    {
        const bool value = flag;
        flag = false;
        return value;
    }
    static void releasePooled(void* manager, OSC::TPacket* packet);
    void answerPing(const TUDPAddress& sender);
    bool takePong(const OSC::TMessage* message);
    bool readFirstNumber(const OSC::TMessage* message, float& value, bool& present);
    void writeControl(TOSCSender& sender, const TUDPAddress& to, uint64_t timeTag, const char* name, int count,
                      const float* values);
    void destroySocket(TUDPSocket* socket);
    void noteForeign(const TUDPAddress& sender);

    std::string m_sIdent;
    std::string m_sAppIdent = "Generic";
    uint32_t m_uPort = kFirstDiscoveryPort;
    TUDPAddress m_localAddress;
    std::atomic<TUDPSocket*> m_pSocket{nullptr};
    std::atomic<uint32_t> m_uBoundPort{0};
    // Set by the audio thread while tick uses the socket; stop waits for it to clear.
    std::atomic<bool> m_bInTick{false};
    bool m_bInitialised = false;
    std::atomic<bool> m_bEnabled{false};
    OSC::TServer m_server;
    TRingBuffer<OSC::TPacket*> m_receiveRing;
    // The received-packet pool: every packet and its 4,096-byte buffer are made once; the socket
    // thread takes free ones, the audio thread gives them back after dispatch. No allocation
    // on either side, and memory stays bounded under any flood.
    std::vector<std::unique_ptr<OSC::TPacket>> m_packets;
    std::unique_ptr<uint8_t[]> m_pPacketMemory;
    TRingBuffer<OSC::TPacket*> m_freePackets;
    std::vector<std::unique_ptr<TOSCSender>> m_senders;
    TOSCPortMap m_ports;
    std::vector<TUDPAddress> m_discovery;
    uint32_t m_uDiscoveryAddress = 0xffffffffu;
    TListenerList<tDataListenerData&> m_dataListeners;
    TListenerList<const OSC::TMessage*> m_messageListeners;
    TOSCClock m_clock;
    double m_dClockSecondOffset = 0;
    std::atomic<TOSCPort*> m_pClockMaster{nullptr};
    bool m_bTempoToSend = false;
    bool m_bTempoReceived = false;
    bool m_bStartToSend = false;
    bool m_bStartReceived = false;
    bool m_bStopToSend = false;
    bool m_bStopReceived = false;
    bool m_bContinueToSend = false;
    bool m_bContinueReceived = false;
    std::atomic<int> m_iSyncState{0};
    // Socket thread: the filter (its lock is taken there and on the main thread only) and the
    // senders already named in the log.
    mutable std::mutex m_filterLock;
    PeerFilter m_filter;
    LogRateLimit m_oversizedWarnings;
    std::set<uint32_t> m_loggedForeign;
    OSC::TPacket* m_pSpare = nullptr;
    std::atomic<uint64_t> m_uDroppedForeign{0};
    std::atomic<uint64_t> m_uDroppedOversized{0};
    std::atomic<uint64_t> m_uDroppedFull{0};
    std::atomic<uint64_t> m_uDroppedDisabled{0};
    std::atomic<uint64_t> m_uParseErrors{0};
};

} // namespace mapping::osc
