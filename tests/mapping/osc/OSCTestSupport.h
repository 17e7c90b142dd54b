// Loopback peers for the OSC tests: a plain UDP socket the test reads and writes, and OSC bytes
// built by hand.
#pragma once

#include "mapping/osc/OSCPacket.h"
#include "mapping/osc/UDPAddress.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace osctest
{

constexpr uint32_t kOscLoopback = 0x7f000001;

// A blocking loopback socket bound to a port the system picks.
class LoopPeer
{
public:
    // Binds with port 0, then reads the chosen port back with getsockname, which overwrites the
    // same structure. The port is therefore known before a test sends anything.
    LoopPeer()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(kOscLoopback);
        bind(m_fd, reinterpret_cast<sockaddr*>(&in), sizeof(in));
        socklen_t length = sizeof(in);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&in), &length);
        m_port = ntohs(in.sin_port);
    }
    ~LoopPeer() { close(m_fd); }
    // Not copyable, since the destructor closes the descriptor and a copy would close it a second
    // time.
    LoopPeer(const LoopPeer&) = delete;
    LoopPeer& operator=(const LoopPeer&) = delete;

    uint32_t port() const { return m_port; }
    mapping::osc::TUDPAddress address() const { return mapping::osc::TUDPAddress(kOscLoopback, m_port); }

    // Sends from the bound socket, so the receiver sees port() as the source and can answer to it.
    void sendTo(uint32_t port, const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(kOscLoopback);
        in.sin_port = htons(static_cast<uint16_t>(port));
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&in), sizeof(in));
    }
    // One datagram within the time, or nothing; from receives the sender's port.
    bool receive(std::vector<uint8_t>& bytes, int timeoutMs = 1000, uint32_t* fromPort = nullptr) const
    {
        pollfd wait{m_fd, POLLIN, 0};
        // A timeout gives 0 and an error gives -1; both count as nothing received and leave bytes
        // untouched.
        if (poll(&wait, 1, timeoutMs) != 1)
            return false;
        // Larger than any UDP payload, so a datagram is never cut; the buffer shrinks to the real
        // length afterwards. An empty datagram still returns true, with bytes empty.
        bytes.resize(65536);
        sockaddr_in in{};
        socklen_t length = sizeof(in);
        const ssize_t got = recvfrom(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&in), &length);
        if (got < 0)
            return false;
        bytes.resize(static_cast<size_t>(got));
        if (fromPort != nullptr)
            *fromPort = ntohs(in.sin_port);
        return true;
    }

private:
    int m_fd = -1;
    uint32_t m_port = 0;
};

// Appends at least one zero, because an OSC string needs its terminator even when its length is
// already a multiple of four: 2 characters grow to 4 bytes, 4 characters to 8. Alignment is
// counted from the start of the vector, so what is already there must be a multiple of four long.
inline void oscPad(std::vector<uint8_t>& bytes)
{
    do
        bytes.push_back(0);
    while (bytes.size() % 4 != 0);
}

inline void oscText(std::vector<uint8_t>& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    oscPad(bytes);
}

// Most significant byte first, as OSC requires: 250 becomes 0, 0, 0, 250. The shift is signed so
// that the loop can end below zero.
inline void oscWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(word >> shift));
}

inline void oscFloat(std::vector<uint8_t>& bytes, float value)
{
    uint32_t word;
    // Copies the bit pattern instead of converting the value: 1.0f becomes the word 0x3f800000.
    std::memcpy(&word, &value, 4);
    oscWord(bytes, word);
}

// A message with float arguments ('f'), or with the given tags and raw argument bytes.
inline std::vector<uint8_t> oscMessage(const std::string& address, const std::string& tags,
                                       const std::vector<uint8_t>& arguments)
{
    std::vector<uint8_t> bytes;
    oscText(bytes, address);
    oscText(bytes, "," + tags);
    bytes.insert(bytes.end(), arguments.begin(), arguments.end());
    return bytes;
}

inline std::vector<uint8_t> oscFloats(const std::string& address, std::initializer_list<float> values)
{
    std::vector<uint8_t> arguments;
    for (float value : values)
        oscFloat(arguments, value);
    return oscMessage(address, std::string(values.size(), 'f'), arguments);
}

// Each element follows its own 32-bit size. A message "/n" with one float takes 4 + 4 + 4 = 12
// bytes, so its bundle is 16 + 4 + 12 = 32 bytes long.
inline std::vector<uint8_t> oscBundle(uint64_t timeTag, const std::vector<std::vector<uint8_t>>& elements)
{
    std::vector<uint8_t> bytes = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
    oscWord(bytes, static_cast<uint32_t>(timeTag >> 32));
    oscWord(bytes, static_cast<uint32_t>(timeTag));
    for (const auto& element : elements)
    {
        oscWord(bytes, static_cast<uint32_t>(element.size()));
        bytes.insert(bytes.end(), element.begin(), element.end());
    }
    return bytes;
}

// Polls until the condition holds or the time is over.
template <typename F> bool oscWaitFor(F&& condition, int timeoutMs = 2000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition runs at least once, and again at each poll, so callers may do work in it. The
    // time limit is checked only between runs and cannot interrupt a slow one.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        usleep(1000);
    }
    return true;
}

} // namespace osctest
