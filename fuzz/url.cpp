// URLs as the network clients resolve them, for every default protocol.
#include "uia/src/net/ProtocolClient.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Parses the whole input, zero bytes included, once per protocol value from 0 through eNone, with
// a new result object each time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int type = 0; type <= QV::UIA::ProtocolClient::eNone; ++type)
    {
        QV::UIA::ProtocolClient::tResolvedURL url;
        if (url.parse(text, static_cast<QV::UIA::ProtocolClient::tProtocolType>(type)))
        {
            // The volatile keeps the reads of the parsed parts from being optimised away.
            volatile size_t length = url.m_strHost.size() + url.m_strPath.size() + url.m_strUser.size();
            (void)length;
        }
    }
    return 0;
}
