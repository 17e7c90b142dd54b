// Set-Cookie header values from a response, stored in the jar and sent back with a request.
#include "uia/src/net/HTTPRequestClient.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using QV::UIA::HTTPRequestClient;
    using QV::UIA::ProtocolClient;
    // The proxy modes are set once per process, on the first input.
    static const bool s_direct = []
    {
        for (int type = 0; type < 4; ++type)
            ProtocolClient::setProxyMode(static_cast<ProtocolClient::tProtocolType>(type),
                                         ProtocolClient::eProxyDirect);
        return true;
    }();
    (void)s_direct;
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        // The jar is static and outlives a call; emptying it keeps the cookies of earlier inputs
        // from affecting this one. The lock covers only the clearing.
        std::lock_guard guard(HTTPRequestClient::s_CookiesGuard);
        HTTPRequestClient::s_Cookies.clear();
    }
    {
        HTTPRequestClient client(true);
        if (client.resolveURL("http://192.0.2.7:8080/store/login.php"))
            client.setCookie(text);
        // Parsed directly as well, so the parser sees the text even when the URL above doesn't
        // resolve.
        HTTPRequestClient::tCookie cookie;
        client.parseCookie(text, cookie);
    }
    // The addresses vary scheme, host, port and path against the one that set the cookie.
    for (const char* url : {"http://192.0.2.7:8080/store/cart", "https://www.192.0.2.7/", "http://192.0.2.7/"})
    {
        HTTPRequestClient client(true);
        if (client.resolveURL(url))
            client.prepareRequest(HTTPRequestClient::eGET);
    }
    return 0;
}
