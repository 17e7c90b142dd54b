// The sending half of the port manager: the send rings' writers and the per-block send.
#include "mapping/osc/OSCPortManager.h"

#include <cctype>
#include <cstring>
#include <sstream>

namespace mapping::osc
{

// A null from openBuffer, for an unusable address or a full ring, drops the message without a
// report. Otherwise nothing is queued until closeBuffer publishes the slot.
void TOSCPortManager::writeControl(TOSCSender& sender, const TUDPAddress& to, uint64_t timeTag, const char* name,
                                   int count, const float* values)
{
    uint8_t* data = sender.openBuffer(to);
    if (data == nullptr)
        return;
    OSC::TClient client(data, sender.getBufferSize());
    client.initBundle(timeTag);
    client.openMessage(name, static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i)
        client.addFloat(values[i]);
    client.closeMessage();
    // A message too large for the buffer leaves nothing queued.
    sender.closeBuffer(static_cast<unsigned>(client.getLength()));
}

// The level picks the ring, and a ring has one writing thread, so threads sending at the same time
// need different levels.
void TOSCPortManager::sendControl(eSendLevel level, TOSCPort* peer, const char* name, float value)
{
    if (!m_bEnabled || peer == nullptr || !peer->isValid() || m_senders.empty())
        return;
    writeControl(*m_senders[level], peer->getAddress(), m_clock.getRemoteTime(m_dClockSecondOffset), name, 1, &value);
}

void TOSCPortManager::broadcastControl(eSendLevel level, const char* name, float value)
{
    m_ports.forEachValid([&](TOSCPort* peer) { sendControl(level, peer, name, value); });
}

void TOSCPortManager::sendMidiEvent(eSendLevel level, TOSCPort* peer, const char* name, float a, float b, float c)
{
    if (!m_bEnabled || peer == nullptr || !peer->isValid() || m_senders.empty())
        return;
    const float values[3] = {a, b, c};
    writeControl(*m_senders[level], peer->getAddress(), m_clock.getRemoteTime(m_dClockSecondOffset), name, 3, values);
}

void TOSCPortManager::sendModulEvent(eSendLevel level, TOSCPort* peer, const char* name, double time, int count,
                                     const float* values)
{
    // A negative count must stop here: writeControl casts it to unsigned, where -1 would announce
    // 4294967295 arguments.
    if (!m_bEnabled || m_senders.empty() || count < 0)
        return;
    if (peer == nullptr)
    {
        m_ports.forEachValid([&](TOSCPort* each) { sendModulEvent(level, each, name, time, count, values); });
        return;
    }
    if (!peer->isValid())
        return;
    writeControl(*m_senders[level], peer->getAddress(), getSendTime(time), name, count, values);
}

// Turns a delay in seconds into an absolute time tag. With the clock off, or as a slave without
// lock, the delay is ignored and the tag is immediate.
uint64_t TOSCPortManager::getSendTime(double delay) const
{
    const int state = m_clock.getState();
    if (state == TOSCClock::eOff || (state == TOSCClock::eSlave && !m_clock.getInfo().m_bLocked))
        return OSC::kImmediately;
    double factor = 1.0;
    // A locked slave scales the delay by half the clock's relative correction: a correction of
    // 0.001 in a block of 0.01 gives 1.05, so a delay of 2 s becomes 2.1 s.
    if (state == TOSCClock::eSlave && m_clock.getBlockDuration() > 0)
        factor = 1.0 + 0.5 * (m_clock.getCorrection() / m_clock.getBlockDuration());
    const double seconds = factor * delay + m_dClockSecondOffset + m_clock.getLocalSeconds();
    // A time tag counts 2^32 units to the second, so 1.5 s becomes 6442450944.
    const double scaled = seconds * 4294967296.0;
    // Written as a negation so that NaN, as well as zero and negative times, ends here.
    if (!(scaled > 0))
        return OSC::kImmediately;
    // As a double this limit is 2^64, and converting a value that large to uint64_t would be
    // undefined.
    if (scaled >= 18446744073709551615.0)
        return OSC::kLatestTimeTag;
    return OSC::clampTimeTag(static_cast<uint64_t>(scaled));
}

// A word is a number only when it has a digit and no letter: "-3.5" is one, while "1e3", "-" and
// an empty word are symbols.
bool TOSCPortManager::IsSymbol(const std::string& word)
{
    bool digit = false;
    for (const char c : word)
    {
        if (std::isalpha(static_cast<unsigned char>(c)))
            return true;
        if (std::isdigit(static_cast<unsigned char>(c)))
            digit = true;
    }
    return !digit;
}

void TOSCPortManager::sendArbitraryEvent(eSendLevel level, TOSCPort* peer, const std::string& text, double time)
{
    if (!m_bEnabled || m_senders.empty() || text.empty())
        return;
    if (peer == nullptr)
    {
        m_ports.forEachValid([&](TOSCPort* each) { sendArbitraryEvent(level, each, text, 0); });
        return;
    }
    if (!peer->isValid())
        return;
    // Each whitespace character starts a new word, so spaces is exactly the argument count that
    // openMessage needs. "note 60 on" gives the address /note, the float 60 and the string "on"; a
    // doubled space adds an empty string argument.
    std::vector<std::string> words(1);
    unsigned spaces = 0;
    for (const char c : text)
    {
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++spaces;
            words.emplace_back();
        }
        else
            words.back() += c;
    }
    TOSCSender& sender = *m_senders[level];
    uint8_t* data = sender.openBuffer(peer->getAddress());
    if (data == nullptr)
        return;
    TOSCLabel label;
    label.setLabel(words.front());
    OSC::TClient client(data, sender.getBufferSize());
    client.initBundle(getSendTime(time));
    client.openMessage(label.get(), spaces);
    for (size_t i = 1; i < words.size(); ++i)
    {
        if (IsSymbol(words[i]))
            client.addString(words[i].data(), words[i].size());
        else
        {
            // Reading stops at the first character that cannot continue a number, so "12:30" sends
            // 12 and "#5" sends 0.
            float value = 0;
            std::istringstream(words[i]) >> value;
            client.addFloat(value);
        }
    }
    client.closeMessage();
    sender.closeBuffer(static_cast<unsigned>(client.getLength()));
}

// The result is that of the last ring alone; a failure in an earlier one shows only in that ring's
// own counter.
int TOSCPortManager::sendUData()
{
    TUDPSocket* socket = m_pSocket.load();
    if (socket == nullptr)
        return UDP::eUnknown;
    int result = 0;
    for (auto& sender : m_senders)
        result = sender->sendData(socket);
    return result;
}

void TOSCPortManager::sendPing()
{
    if (!m_bEnabled || m_senders.empty())
        return;
    TOSCSender& sender = *m_senders[eSendLevel1];
    for (const TUDPAddress& address : m_discovery)
    {
        uint8_t* data = sender.openBuffer(address);
        if (data == nullptr)
            continue;
        OSC::TClient client(data, sender.getBufferSize());
        client.initMessage();
        client.openMessage("/__PING", 0);
        sender.closeBuffer(static_cast<unsigned>(client.getLength()));
    }
}

void TOSCPortManager::answerPing(const TUDPAddress& sender)
{
    if (!sender.isUsable() || m_senders.empty())
        return;
    TOSCSender& ring = *m_senders[eSendLevel0];
    uint8_t* data = ring.openBuffer(sender);
    if (data == nullptr)
        return;
    OSC::TClient client(data, ring.getBufferSize());
    client.initMessage();
    client.openMessage("/__PONG", 1);
    client.addString(m_sIdent.data(), m_sIdent.size());
    // An identity too long for one buffer sends no reply rather than a cut one.
    ring.closeBuffer(static_cast<unsigned>(client.getLength()));
}

// The clock is set first because tick, on finding the flag, broadcasts the tempo it then reads
// from the clock.
void TOSCPortManager::sendTempo(double bpm)
{
    m_clock.setTempo(bpm);
    m_bTempoToSend = true;
}

// The flag leaves the sending to tick, which checks stop, then continue, then start. A stop and a
// start requested between two ticks therefore leave as 252 followed by 250, whichever was called
// first.
void TOSCPortManager::sendClockStart()
{
    m_clock.startClock(0);
    m_bStartToSend = true;
}

void TOSCPortManager::sendClockStop()
{
    m_clock.stopClock();
    m_bStopToSend = true;
}

void TOSCPortManager::sendClockContinue()
{
    m_clock.continueClock();
    m_bContinueToSend = true;
}

} // namespace mapping::osc
