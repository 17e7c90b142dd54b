/*
 * Keeps the time and tempo position that peers share. On a master, tick derives local time from
 * the frames played and handleSlaveRequest answers requests with it. On a slave, tick sends
 * requests, handleMasterReply turns the replies into samples on the socket's thread, and the ring
 * m_samples carries them back to tick, which steers local time. The tempo position follows
 * whatever local time does while the clock runs. No packet can be sent before initialize has
 * created the socket, and each change of state resets the timing first.
 */
#include "mapping/osc/OSCClock.h"

#include "mapping/osc/OSCPacket.h"
#include "mapping/osc/OSCPortManager.h"
#include "mapping/osc/UDPSocket.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mapping::osc
{

TOSCClock::TOSCClock(TOSCPortManager* manager) : m_pManager(manager), m_samples(64, tTimeInfo()) {}

TOSCClock::~TOSCClock() = default;

bool TOSCClock::initialize()
{
    if (!m_pSocket)
    {
        m_pSocket = std::make_unique<TUDPSocket>();
        m_pSocket->open(nullptr, &TOSCClock::socketEventHandler, this);
    }
    return true;
}

uint64_t TOSCClock::toTag(double seconds)
{
    // Written as a negation so that NaN is caught too.
    if (!(seconds > 0))
        return 1;
    // Seconds become 32.32 fixed point: 1.5 s scales to 0x180000000. Converting 2^64 or more to an
    // integer would be undefined, hence the limit that follows.
    const double scaled = seconds * 4294967296.0;
    if (scaled >= 18446744073709551615.0)
        return OSC::kLatestTimeTag;
    return OSC::clampTimeTag(static_cast<uint64_t>(scaled));
}

void TOSCClock::resetOff()
{
    m_info = tInfo();
    m_bNetworkActivity.store(false, std::memory_order_relaxed);
    m_dSampleRate = 0;
    m_dLocalTime = 0;
    m_uFrames = 0;
    m_bTimerRunning = false;
}

void TOSCClock::setStateOff()
{
    m_iState = eOff;
    resetOff();
}

void TOSCClock::setStateMaster()
{
    m_iState = eOff;
    resetOff();
    m_iState = eMaster;
}

void TOSCClock::setStateSlave()
{
    // Off during the reset, so that replies checked meanwhile fail handleMasterReply's state test
    // and add no samples.
    m_iState = eOff;
    resetOff();
    m_dIntegral = 0;
    m_dCorrection = 0;
    // Starts the interval without sending, so the first request leaves from tick about a second
    // later.
    m_uLastRequest = m_timer.doStart();
    m_bTimerRunning = true;
    m_iUnanswered = 0;
    m_iState = eSlave;
}

uint64_t TOSCClock::getLocalTime(double delta) const
{
    if (getState() == eOff)
        return OSC::kLatestTimeTag;
    return toTag(getLocalSeconds() + delta);
}

uint64_t TOSCClock::getRemoteTime(double delta) const
{
    const int state = getState();
    // A slave's time means nothing to its peers until a sample has locked it to the master.
    if (state == eOff || (state == eSlave && !m_info.m_bLocked))
        return OSC::kImmediately;
    return toTag(getLocalSeconds() + delta);
}

void TOSCClock::startClock(double secondsAhead)
{
    m_bRunning = true;
    // A negative position counts in: at 120 bpm, 2 seconds ahead starts at -4 beats and reaches 0
    // once local time has advanced 2 seconds.
    m_dPosition = -(m_dTempo * secondsAhead / 60.0);
}

double TOSCClock::getTempoPhase() const
{
    // Truncation keeps the sign, so during a count-in the phase is negative: -3.25 gives -0.25.
    return m_dPosition - std::trunc(m_dPosition);
}

bool TOSCClock::getNetworkActivity()
{
    return m_bNetworkActivity.exchange(false, std::memory_order_relaxed);
}

void TOSCClock::updateInfo(double offset, double delay)
{
    m_info.m_dOffset = 0.1 * offset + 0.9 * m_info.m_dOffset;
    m_info.m_dDelay = 0.1 * delay + 0.9 * m_info.m_dDelay;
}

int TOSCClock::sendPacket(const TUDPAddress& to, tMode mode, uint64_t tag1, uint64_t tag2)
{
    if (!m_pSocket)
        return UDP::eUnknown;
    tag1 = OSC::clampTimeTag(tag1);
    tag2 = OSC::clampTimeTag(tag2);
    // Layout: six header bytes, the mode, a zero byte, then two 64-bit tags at offsets 8 and 16,
    // high word first.
    std::memcpy(m_aSend, m_header.m_aBytes, 6);
    m_aSend[6] = mode;
    m_aSend[7] = 0;
    OSC::writeBE32(m_aSend + 8, uint32_t(tag1 >> 32));
    OSC::writeBE32(m_aSend + 12, uint32_t(tag1));
    OSC::writeBE32(m_aSend + 16, uint32_t(tag2 >> 32));
    OSC::writeBE32(m_aSend + 20, uint32_t(tag2));
    return m_pSocket->send(m_aSend, kPacketSize, &to);
}

bool TOSCClock::handleSlaveRequest(const TUDPAddress& from, const uint8_t* data, unsigned long length)
{
    if (length != kPacketSize || std::memcmp(data, m_header.m_aBytes, 6) != 0)
        return false;
    if (data[6] == eRequest && getState() == eMaster)
    {
        const uint64_t first = (uint64_t(OSC::readBE32(data + 8)) << 32) | OSC::readBE32(data + 12);
        // Returns the slave's send time beside the master's time, so the slave can work out the
        // round trip without remembering its requests.
        sendPacket(from, eReply, first, toTag(getLocalSeconds()));
        m_bNetworkActivity.store(true, std::memory_order_relaxed);
    }
    return true;
}

void TOSCClock::socketEventHandler(void* clock)
{
    static_cast<TOSCClock*>(clock)->handleMasterReply();
}

void TOSCClock::handleMasterReply()
{
    // The socket thread drains every waiting datagram before it waits again.
    for (;;)
    {
        TUDPAddress from;
        size_t fullLength = 0;
        const int got = m_pSocket->recv(m_aReceive, kPacketSize, &from, &fullLength);
        if (got < 0)
            return;
        if (fullLength != kPacketSize || std::memcmp(m_aReceive, m_header.m_aBytes, 6) != 0)
            continue;
        // With the ring full the reply is read and dropped, so the loop still empties the socket.
        if (m_samples.getFree() == 0)
            continue;
        if (m_aReceive[6] != eReply || getState() != eSlave)
            continue;
        // Only the master peer's host may move this clock (it answers from its clock socket,
        // whose port is the system's choice).
        TOSCPort* master = m_pManager != nullptr ? m_pManager->getClockMaster() : nullptr;
        if (master == nullptr || !master->isValid() || master->getAddress().m_uAddress != from.m_uAddress)
        {
            m_uForeignReplies.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        tTimeInfo& sample = m_samples.getWriteSlot();
        sample.m_dSend = double((uint64_t(OSC::readBE32(m_aReceive + 8)) << 32) | OSC::readBE32(m_aReceive + 12)) /
                         4294967296.0;
        sample.m_dMaster =
            double((uint64_t(OSC::readBE32(m_aReceive + 16)) << 32) | OSC::readBE32(m_aReceive + 20)) / 4294967296.0;
        // Local time moves once per tick, so this stamp is only as fine as an audio block.
        sample.m_dReceive = getLocalSeconds();
        m_samples.publish();
    }
}

void TOSCClock::sendRequest()
{
    TOSCPort* master = m_pManager != nullptr ? m_pManager->getClockMaster() : nullptr;
    if (master != nullptr && master->isValid())
        sendPacket(master->getAddress(), eRequest, toTag(getLocalSeconds()), 0);
    m_uLastRequest = m_timer.doStart();
    m_bTimerRunning = true;
}

void TOSCClock::tick(unsigned long frames, double sampleRate)
{
    // Taken before local time changes: the tempo position advances by the difference at the end,
    // jumps included.
    const double before = getLocalSeconds();
    if (sampleRate != m_dSampleRate)
    {
        m_dSampleRate = sampleRate;
        m_uFrames = 0;
    }
    const int state = getState();
    if (state == eMaster && sampleRate > 0)
        m_dLocalTime = double(m_uFrames) / sampleRate;
    else if (state == eSlave && sampleRate > 0)
    {
        m_dBlockDuration = double(frames) / sampleRate;
        bool requestNow = false;
        double local = before;
        if (m_samples.getOccupied() > 0)
        {
            m_iUnanswered = 0;
            m_bNetworkActivity.store(true, std::memory_order_relaxed);
            // Keeps only the newest sample; older ones describe a local time that has since moved
            // on.
            while (m_samples.getOccupied() > 1)
                m_samples.release();
            const tTimeInfo sample = m_samples.getReadSlot();
            m_samples.release();
            // How far the master leads local time at the middle of the round trip: sent at 10.00,
            // received at 10.04 and master time 10.05 give u = 0.03, t = 0.04 and half = 0.02.
            const double u = sample.m_dMaster - (sample.m_dSend + sample.m_dReceive) / 2.0;
            const double t = sample.m_dReceive - sample.m_dSend;
            const double half = t / 2.0;
            if (u < -m_dTolerance || u > m_dTolerance)
            {
                // More than 0.1 s off either way, local time jumps to the master's instead of
                // being steered, and the loop's history is cleared because it belongs to the old
                // time base.
                m_info.m_bLocked = false;
                m_info.m_iResync = 1;
                local = sample.m_dMaster + t / 4.0;
                m_dIntegral = 0;
                m_dCorrection = 0;
            }
            else
            {
                m_info.m_iResync = 0;
                // Only a round trip no longer than the previous one steers the clock, since extra
                // delay makes the midpoint less certain. Otherwise the old correction stays and a
                // new request goes out at once.
                if (half <= m_dPreviousHalf)
                {
                    m_info.m_bLocked = true;
                    m_dIntegral += u;
                    // A first u of 0.01 s with 10 ms blocks gives (0.001 + 0.01) * 0.01 = 0.00011
                    // s, added in every block until a later sample changes it.
                    m_dCorrection = (m_dIntegralGain * m_dIntegral + u) * m_dBlockDuration * m_dLoopGain;
                }
                else
                    requestNow = true;
                // The floor of 0 keeps a large negative correction from running local time
                // backwards.
                local += std::max(m_dCorrection + m_dBlockDuration, 0.0);
            }
            // Stored even when the sample was passed over: after halves of 0.01, 0.03 and 0.02 s
            // the second is refused and the third accepted.
            m_dPreviousHalf = half;
            m_info.m_dOffset = 0.1 * u + 0.9 * m_info.m_dOffset;
            m_info.m_dDelay = 0.05 * t + 0.9 * m_info.m_dDelay;
        }
        else
            local += std::max(m_dCorrection + m_dBlockDuration, 0.0);
        m_dLocalTime = local;
        if (requestNow)
            sendRequest();
        else
        {
            const uint64_t now = QV::GP::Timer::getCurrentTicks();
            const double since = double(now - m_uLastRequest) / double(QV::GP::Timer::getTicksPerSec());
            if (m_bTimerRunning && since >= m_dRequestInterval)
            {
                // Tested before it is incremented, so the seventh timeout in a row clears the
                // activity flag.
                if (m_iUnanswered++ > m_iUnansweredLimit)
                {
                    m_bNetworkActivity.store(false, std::memory_order_relaxed);
                    m_iUnanswered = 0;
                }
                sendRequest();
            }
        }
    }
    if (m_bRunning)
        m_dPosition += (getLocalSeconds() - before) * m_dTempo / 60.0;
    // Added last, so a master's time marks the start of the block: with 480 frames at 48000 Hz the
    // first tick gives 0 and the second 0.01 s.
    m_uFrames += frames;
}

} // namespace mapping::osc
