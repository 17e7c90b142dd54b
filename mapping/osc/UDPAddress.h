// An IPv4 address with a UDP port, and the error codes and texts of the UDP layer.
#pragma once

#include <cstdint>
#include <string>

namespace mapping::osc
{

namespace UDP
{
// Results of the socket operations; 0 or a byte count is success.
enum eError : int
{
    eUnknown = -50000,
    eBadValue = -49999,
    eBadPointer = -49998,
    eHostNotFound = -49997,
    eAddressInUse = -49996,
    eWouldBlock = -9999,
};
const char* getErrorText(int code);
} // namespace UDP

// A plain value. Address and port are in host order; 0 means none (or any). Copying copies
// address and port and leaves the copy's name empty.
class TUDPAddress
{
public:
    enum tSymbolicAddress : int
    {
        eAny = 0,
        eLoopback = 1,
        eBroadcast = 2,
    };

    TUDPAddress() = default;
    TUDPAddress(uint32_t address, uint32_t port) : m_uAddress(address), m_uPort(port) {}
    TUDPAddress(const TUDPAddress& other) : m_uAddress(other.m_uAddress), m_uPort(other.m_uPort) {}
    TUDPAddress& operator=(const TUDPAddress& other)
    {
        m_uAddress = other.m_uAddress;
        m_uPort = other.m_uPort;
        m_acName[0] = 0;
        return *this;
    }

    // Resolves the host name (Linux: the resolver; "localhost" stands for this machine's own
    // primary address). 0 or an error code; on failure address 255.255.255.255 and port 0.
    int set(const char* name, uint32_t port);
    // 0, 1 or 2 (any, loopback, broadcast); any other value gives eBadValue and changes nothing.
    int set(int symbolic, uint32_t port);

    static void printIPAddressInto(uint32_t address, char* buffer);
    // The stored name; an usable address without a name first gets its dotted form as name.
    const char* getName() const;
    std::string getIPAddressString() const;

    // A destination needs both parts.
    bool isUsable() const { return m_uAddress != 0 && m_uPort != 0; }
    bool sameEndpoint(const TUDPAddress& other) const
    {
        return m_uAddress == other.m_uAddress && m_uPort == other.m_uPort;
    }

    uint32_t m_uAddress = 0;
    uint32_t m_uPort = 0;
    mutable char m_acName[256] = {};
};

} // namespace mapping::osc
