/*
 * Fills address values from a host name or a symbolic number and turns addresses and error codes
 * into text; the lookups themselves are left to TUDPSocket::addressSet, which writes address and
 * port back into this object.
 */
#include "mapping/osc/UDPAddress.h"

#include "mapping/osc/UDPSocket.h"

#include <cstdio>
#include <cstring>

namespace mapping::osc
{

const char* UDP::getErrorText(int code)
{
    switch (code)
    {
    case eBadValue:
        return "bad value";
    case eBadPointer:
        return "bad pointer";
    case eHostNotFound:
        return "host not found";
    case eAddressInUse:
        return "address in use";
    default:
        // eWouldBlock (-9999) has no case of its own and lies above eUnknown (-50000), so it reads
        // as "internal error".
        return code <= eUnknown ? "unknown error" : "internal error";
    }
}

int TUDPAddress::set(const char* name, uint32_t port)
{
    m_uAddress = 0;
    m_uPort = 0;
    const int result = TUDPSocket::addressSet(this, name, port);
    if (result == 0)
    {
        std::snprintf(m_acName, sizeof(m_acName), "%s", name);
    }
    return result;
}

int TUDPAddress::set(int symbolic, uint32_t port)
{
    if (symbolic < eAny || symbolic > eBroadcast)
        return UDP::eBadValue;
    m_uAddress = 0;
    m_uPort = 0;
    return TUDPSocket::addressSet(this, static_cast<tSymbolicAddress>(symbolic), port);
}

void TUDPAddress::printIPAddressInto(uint32_t address, char* buffer)
{
    std::snprintf(buffer, 16, "%u.%u.%u.%u", (address >> 24) & 0xff, (address >> 16) & 0xff, (address >> 8) & 0xff,
                  address & 0xff);
}

const char* TUDPAddress::getName() const
{
    if (isUsable() && m_acName[0] == 0)
        printIPAddressInto(m_uAddress, m_acName);
    return m_acName;
}

std::string TUDPAddress::getIPAddressString() const
{
    char text[16];
    printIPAddressInto(m_uAddress, text);
    return text;
}

} // namespace mapping::osc
