/*
 * Parses the user's list into address and mask pairs in host byte order and tests a sender against
 * each until one matches; an empty list allows nobody.
 */
#include "mapping/osc/PeerFilter.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <sstream>

namespace mapping::osc
{

bool PeerFilter::set(const std::string& text)
{
    std::vector<Network> networks;
    std::string spaced = text;
    for (char& c : spaced)
    {
        if (c == ',' || c == ';')
            c = ' ';
    }
    std::istringstream words(spaced);
    std::string word;
    while (words >> word)
    {
        std::string host = word;
        int bits = 32;
        const size_t slash = word.find('/');
        if (slash != std::string::npos)
        {
            host = word.substr(0, slash);
            const std::string bitText = word.substr(slash + 1);
            char* end = nullptr;
            const long value = std::strtol(bitText.c_str(), &end, 10);
            if (bitText.empty() || *end != 0 || value < 0 || value > 32)
                return false;
            bits = static_cast<int>(value);
        }
        in_addr parsed{};
        if (inet_pton(AF_INET, host.c_str(), &parsed) != 1)
            return false;
        const uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
        networks.push_back({ntohl(parsed.s_addr) & mask, mask});
    }
    m_networks = std::move(networks);
    m_sText = text;
    return true;
}

bool PeerFilter::isAllowed(uint32_t address) const
{
    for (const Network& network : m_networks)
    {
        if ((address & network.m_uMask) == network.m_uAddress)
            return true;
    }
    return false;
}

} // namespace mapping::osc
