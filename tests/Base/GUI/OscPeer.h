// An OSC peer of the program for its program tests: it announces itself to the program, which
// then sends it its controls and read-only values, and keeps the last value of each address.
#pragma once

#include "tests/mapping/osc/OSCTestSupport.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace programtest
{

// An OSC peer of the program's: it announces itself with a pong, answers the program's pings and
// keeps the last value of every deck address the program sends it.
class OscPeer
{
public:
    OscPeer(uint32_t programPort, std::string identity)
        : m_programPort(programPort), m_identity(std::move(identity)), m_reader([this] { read(); })
    {
    }
    ~OscPeer()
    {
        m_bStop = true;
        m_reader.join();
    }
    void announce() const
    {
        std::vector<uint8_t> identity;
        osctest::oscText(identity, m_identity);
        m_socket.sendTo(m_programPort, osctest::oscMessage("/__PONG", "s", identity));
    }
    // The last value sent for the address, NaN before the first.
    float value(const std::string& address)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_values.find(address);
        return found != m_values.end() ? found->second : std::nanf("");
    }
    int count(const std::string& address)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_counts.find(address);
        return found != m_counts.end() ? found->second : 0;
    }

private:
    void read()
    {
        std::vector<uint8_t> bytes;
        while (!m_bStop)
        {
            if (!m_socket.receive(bytes, 100))
                continue;
            const std::string text(bytes.begin(), bytes.end());
            if (text.find("/__PING") != std::string::npos)
                announce();
            // Every message of the datagram (or of its bundle): an address, its type tags and
            // one float, each padded to four bytes.
            for (size_t at = text.find("/Disqora."); at != std::string::npos;
                 at = text.find("/Disqora.", at + 1))
            {
                const size_t end = text.find('\0', at);
                if (end == std::string::npos)
                    break;
                const size_t tags = (end + 4) & ~size_t(3);
                if (tags + 8 > text.size() || text.compare(tags, 3, std::string(",f\0", 3)) != 0)
                    continue;
                const uint32_t word = uint32_t(bytes[tags + 4]) << 24 | uint32_t(bytes[tags + 5]) << 16 |
                                      uint32_t(bytes[tags + 6]) << 8 | uint32_t(bytes[tags + 7]);
                float value = 0;
                std::memcpy(&value, &word, 4);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_values[text.substr(at, end - at)] = value;
                ++m_counts[text.substr(at, end - at)];
            }
        }
    }

    uint32_t m_programPort;
    std::string m_identity;
    osctest::LoopPeer m_socket;
    std::mutex m_mutex;
    std::map<std::string, float> m_values;
    std::map<std::string, int> m_counts;
    std::atomic<bool> m_bStop{false};
    std::thread m_reader;
};

} // namespace programtest
