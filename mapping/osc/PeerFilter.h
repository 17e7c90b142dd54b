// The hosts OSC is taken from: addresses and networks the user allowed, loopback by default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mapping::osc
{

class PeerFilter
{
public:
    static constexpr const char* kDefault = "127.0.0.0/8";

    PeerFilter() { set(kDefault); }

    // A list of IPv4 addresses and networks ("a.b.c.d" or "a.b.c.d/bits") separated by commas,
    // semicolons or spaces. False (and the list unchanged) when an entry does not parse.
    bool set(const std::string& text);
    bool isAllowed(uint32_t address) const;
    const std::string& getText() const { return m_sText; }

private:
    struct Network
    {
        uint32_t m_uAddress;
        uint32_t m_uMask;
    };
    std::vector<Network> m_networks;
    std::string m_sText;
};

} // namespace mapping::osc
