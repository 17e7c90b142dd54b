// The network clock: one time base and one tempo for the peers. The master's local time counts
// its played frames; a slave asks the master for its time about once a second and steers its
// own local time toward it block by block.
#pragma once

#include "dsp/src/TRingBuffer.h"
#include "gp/src/Timer.h"
#include "mapping/osc/UDPAddress.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace mapping::osc
{

class TOSCPortManager;
class TUDPSocket;

class TOSCClock
{
public:
    enum tState : int
    {
        eOff = 0,
        eMaster = 1,
        eSlave = 2,
    };
    enum tMode : uint8_t
    {
        eReply = 0,
        eRequest = 1,
    };
    struct TIsTimePacket
    {
        uint8_t m_aBytes[6] = {'#', 't', 'i', 'm', 'e', 0};
    };
    struct tTimeInfo
    {
        double m_dSend = 0;
        double m_dMaster = 0;
        double m_dReceive = 0;
    };
    struct tInfo
    {
        double m_dOffset = 0;
        bool m_bLocked = false;
        double m_dDelay = 0;
        int m_iResync = 0;
    };
    static constexpr size_t kPacketSize = 24;

    explicit TOSCClock(TOSCPortManager* manager);
    ~TOSCClock();
    TOSCClock(const TOSCClock&) = delete;
    TOSCClock& operator=(const TOSCClock&) = delete;

    // Main thread: opens the clock's own unbound socket, once.
    bool initialize();
    bool hasSocket() const { return m_pSocket != nullptr; }
    TUDPSocket* getSocket() const { return m_pSocket.get(); }

    void setStateOff();
    void setStateMaster();
    void setStateSlave();
    int getState() const { return m_iState.load(std::memory_order_relaxed); }

    // Audio thread, once per block: no allocation, no lock, at most one send a second.
    void tick(unsigned long frames, double sampleRate);
    // The port manager's socket thread: true for every clock packet; answers requests while master.
    bool handleSlaveRequest(const TUDPAddress& from, const uint8_t* data, unsigned long length);
    static void socketEventHandler(void* clock);
    // The clock socket's thread: takes in the replies; only those from the master peer's host count.
    void handleMasterReply();
    int sendPacket(const TUDPAddress& to, tMode mode, uint64_t tag1, uint64_t tag2);

    uint64_t getLocalTime(double delta) const;
    uint64_t getRemoteTime(double delta) const;
    double getLocalSeconds() const { return m_dLocalTime.load(std::memory_order_relaxed); }
    void setTempo(double bpm) { m_dTempo = bpm; }
    double getTempo() const { return m_dTempo; }
    void startClock(double secondsAhead);
    void stopClock() { m_bRunning = false; }
    void continueClock() { m_bRunning = true; }
    bool isRunning() const { return m_bRunning; }
    double getTempoPosition() const { return m_dPosition; }
    double getTempoPhase() const;
    const tInfo& getInfo() const { return m_info; }
    double getNetworkDelay() const { return m_info.m_dDelay; }
    bool getNetworkActivity();
    void updateInfo(double offset, double delay);
    // The correction applied per block and the duration of the last block, in seconds.
    double getCorrection() const { return m_dCorrection; }
    double getBlockDuration() const { return m_dBlockDuration; }
    // Replies refused because they came from another address than the master peer's.
    uint32_t getForeignReplies() const { return m_uForeignReplies.load(std::memory_order_relaxed); }

private:
    static uint64_t toTag(double seconds);
    void resetOff();
    void sendRequest();

    TOSCPortManager* m_pManager;
    std::atomic<int> m_iState{eOff};
    TIsTimePacket m_header;
    double m_dTempo = 0;
    bool m_bRunning = false;
    double m_dPosition = 0;
    uint64_t m_uFrames = 0;
    double m_dSampleRate = 0;
    std::atomic<double> m_dLocalTime{0};
    tInfo m_info;
    // Set by the socket thread's replies as well as the audio thread's block, and cleared by a
    // state change on the main thread: on its own, apart from the audio thread's m_info.
    std::atomic<bool> m_bNetworkActivity{false};
    std::unique_ptr<TUDPSocket> m_pSocket;
    TRingBuffer<tTimeInfo> m_samples;
    const double m_dTolerance = 0.1;
    const double m_dIntegralGain = 0.1;
    const double m_dLoopGain = 1.0;
    const double m_dRequestInterval = 1.0;
    const int m_iUnansweredLimit = 5;
    double m_dIntegral = 0;
    double m_dBlockDuration = 0;
    double m_dCorrection = 0;
    double m_dPreviousHalf = 0.02;
    int m_iUnanswered = 0;
    QV::GP::Timer m_timer;
    bool m_bTimerRunning = false;
    uint64_t m_uLastRequest = 0;
    uint8_t m_aReceive[kPacketSize] = {};
    uint8_t m_aSend[kPacketSize] = {};
    std::atomic<uint32_t> m_uForeignReplies{0};
};

} // namespace mapping::osc
