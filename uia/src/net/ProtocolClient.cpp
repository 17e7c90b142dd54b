/*
 * Splits a URL, chooses between the origin and a proxy, and opens the socket, with a CONNECT
 * tunnel when TLS has to pass a proxy. resolveURL must succeed before openSocket, which connects
 * to the host and port it left behind. Socket events arrive in onHookEvent: while a tunnel is
 * being set up they go to handleTunnelEvent first, otherwise straight to onSocketEvent. The proxy
 * settings are static and so shared by all clients.
 */
#include "uia/src/net/ProtocolClient.h"

#include "foundation/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace QV::UIA
{

// Indexed by the protocol type's value, hence the range checks of 0 to 3 wherever a type is used
// as an index.
ProtocolClient::tProxyData ProtocolClient::s_ProxyData[4];

namespace
{
// Finds blanks, control characters and DEL. A line break in the host would otherwise end a line of
// the CONNECT request early.
bool hasUnsafeCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c)
                       {
                           // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and
                           // count as a control character without the cast.
                           auto byte = static_cast<unsigned char>(c);
                           return byte <= 0x20 || byte == 0x7F;
                       });
}

// Leading decimal digits as a port; 0 when there are none or the number is not a port.
unsigned readPort(const std::string& text)
{
    unsigned long value = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
        // Checked after every digit, so a long number cannot overflow: "65536" gives 0. Text
        // behind the digits is ignored, so "8080x" gives 8080.
        if (value > 65535)
            return 0;
    }
    return static_cast<unsigned>(value);
}

const char* proxyVariable(ProtocolClient::tProtocolType type)
{
    switch (type)
    {
    case ProtocolClient::eHTTPS:
        return "https_proxy";
    case ProtocolClient::eFTP:
    case ProtocolClient::eFTPS:
        return "ftp_proxy";
    default:
        return "http_proxy";
    }
}

// The lower-case variable wins; when it is unset or empty the upper-case one is read, such as
// HTTP_PROXY for http_proxy.
std::string environment(const char* lowerName)
{
    if (const char* value = std::getenv(lowerName); value != nullptr && *value != 0)
        return value;
    std::string upper(lowerName);
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const char* value = std::getenv(upper.c_str());
    return value != nullptr ? value : "";
}

// no_proxy: comma-separated host names or domain suffixes; "*" matches every host.
bool bypassesProxy(const std::string& host)
{
    std::string list = environment("no_proxy");
    size_t start = 0;
    while (start <= list.size())
    {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        // An entry of blanks only is emptied here and then matches nothing.
        entry.erase(0, entry.find_first_not_of(' '));
        entry.erase(entry.find_last_not_of(' ') + 1);
        if (!entry.empty() && entry.front() == '.')
            entry.erase(0, 1);
        if (entry == "*")
            return true;
        if (!entry.empty() && host.size() >= entry.size() &&
            strcasecmp(host.c_str() + host.size() - entry.size(), entry.c_str()) == 0 &&
            (host.size() == entry.size() || host[host.size() - entry.size() - 1] == '.'))
            return true;
        start = end + 1;
    }
    return false;
}
} // namespace

bool ProtocolClient::tResolvedURL::parse(std::string url, tProtocolType defaultType)
{
    if (url.empty() || hasUnsafeCharacter(url))
        return false;
    m_strUser.clear();
    m_strPassword.clear();
    size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        m_eProtocol = defaultType;
    else
    {
        // The order must match the values of tProtocolType, because the index is cast to the type.
        static const char* const names[] = {"http", "ftp", "https", "ftps"};
        std::string name = url.substr(0, scheme);
        m_eProtocol = eNone;
        for (int type = 0; type < 4 && m_eProtocol == eNone; ++type)
            if (strcasecmp(name.c_str(), names[type]) == 0)
                m_eProtocol = static_cast<tProtocolType>(type);
        if (m_eProtocol == eNone)
            return false;
        url.erase(0, scheme + 3);
    }
    // User information ends at the last '@' before the path.
    size_t slash = url.find('/');
    // Searching back from the first slash leaves an '@' in the path alone.
    size_t at = url.rfind('@', slash == std::string::npos ? std::string::npos : slash);
    if (at != std::string::npos && (slash == std::string::npos || at < slash))
    {
        std::string info = url.substr(0, at);
        // The first colon divides the two, so a password may contain colons itself.
        size_t colon = info.find(':');
        m_strUser = info.substr(0, colon);
        if (colon != std::string::npos)
            m_strPassword = info.substr(colon + 1);
        url.erase(0, at + 1);
        // The erase has moved the path, so its start is looked up again.
        slash = url.find('/');
    }
    // A colon behind the first slash belongs to the path and names no port.
    size_t colon = url.find(':');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
    {
        m_strHost = url.substr(0, colon);
        std::string portText;
        if (slash == std::string::npos)
        {
            m_strPath = "/";
            portText = url.substr(colon + 1);
        }
        else
        {
            m_strPath = url.substr(slash);
            portText = url.substr(colon + 1, slash - colon - 1);
        }
        m_uPort = readPort(portText);
        // A colon must be followed by a port from 1 to 65535; "host:/" is refused rather than
        // given the standard port.
        if (m_uPort == 0)
            return false;
    }
    else
    {
        m_uPort = getStandardPort(m_eProtocol);
        m_strHost = url.substr(0, slash);
        m_strPath = slash == std::string::npos ? "/" : url.substr(slash);
    }
    return true;
}

ProtocolClient::ProtocolClient(tProtocolType defaultType) : m_eDefaultType(defaultType)
{
    m_socket.installHook(this);
}

ProtocolClient::~ProtocolClient()
{
    // The hook has to come off while the socket member still exists.
    detachSocket();
}

void ProtocolClient::detachSocket()
{
    m_socket.deinstallHook(this);
}

const char* ProtocolClient::getProtocolId(tProtocolType type)
{
    switch (type)
    {
    case eFTP:
        return "ftp";
    case eHTTPS:
        return "https";
    case eFTPS:
        return "ftps";
    default:
        return "http";
    }
}

unsigned ProtocolClient::getStandardPort(tProtocolType type)
{
    switch (type)
    {
    case eFTP:
    case eFTPS:
        return 21;
    case eHTTPS:
        return 443;
    default:
        return 80;
    }
}

void ProtocolClient::setProxyMode(tProtocolType type, tProxyMode mode)
{
    if (type >= 0 && type < 4)
        s_ProxyData[type].m_eMode = mode;
}

bool ProtocolClient::setCustomProxyMode(tProtocolType type, const char* host, unsigned port)
{
    // strcpy below checks no length, so this limit has to stay under the size of m_szHost. An
    // empty host is accepted and makes resolveURL use the system's proxy.
    if (type < 0 || type >= 4 || host == nullptr || std::strlen(host) > 1022)
        return false;
    tProxyData& entry = s_ProxyData[type];
    entry.m_eMode = eProxyCustom;
    entry.m_uPort = port;
    std::memset(entry.m_szHost, 0, sizeof entry.m_szHost);
    std::strcpy(entry.m_szHost, host);
    return true;
}

void ProtocolClient::fetchGlobalProxySettings(tProtocolType type, const std::string& targetHost,
                                              std::string& host, unsigned& port)
{
    host.clear();
    port = 0;
    std::string value = environment(proxyVariable(type));
    if (value.empty() || bypassesProxy(targetHost))
        return;
    // "http://host:port/" or "host:port"; no port means 80.
    if (size_t scheme = value.find("://"); scheme != std::string::npos)
        value.erase(0, scheme + 3);
    if (size_t at = value.rfind('@'); at != std::string::npos)
        value.erase(0, at + 1);
    if (size_t slash = value.find('/'); slash != std::string::npos)
        value.erase(slash);
    size_t colon = value.find(':');
    if (colon == std::string::npos)
    {
        host = value;
        port = 80;
        return;
    }
    port = readPort(value.substr(colon + 1));
    // An unusable port discards the whole proxy setting, so the connection is then made directly.
    host = port == 0 ? std::string() : value.substr(0, colon);
}

// Starts from a direct connection to the origin and replaces host and port only when a proxy
// applies. m_resolvedURL keeps the origin in either case, which the tunnel request and the TLS
// host name rely on.
bool ProtocolClient::resolveURL(const std::string& url)
{
    if (!m_resolvedURL.parse(url, m_eDefaultType))
        return false;
    m_bViaProxy = false;
    m_strConnectHost = m_resolvedURL.m_strHost;
    m_uConnectPort = m_resolvedURL.m_uPort;
    tProtocolType type = m_resolvedURL.m_eProtocol;
    if (type < 0 || type >= 4)
        return true;
    const tProxyData& entry = s_ProxyData[type];
    if (entry.m_eMode == eProxyCustom && entry.m_szHost[0] != 0)
    {
        m_strConnectHost = entry.m_szHost;
        m_uConnectPort = entry.m_uPort;
        m_bViaProxy = true;
    }
    else if (entry.m_eMode == eProxySystem || entry.m_eMode == eProxyCustom)
    {
        // Also reached in custom mode when no host was set.
        std::string host;
        unsigned port;
        fetchGlobalProxySettings(type, m_resolvedURL.m_strHost, host, port);
        if (!host.empty())
        {
            m_strConnectHost = host;
            m_uConnectPort = port;
            m_bViaProxy = true;
        }
    }
    return true;
}

bool ProtocolClient::openSocket()
{
    if (!m_socket.create(Socket::eTCPv4))
        return false;
    m_strTunnelAnswer.clear();
    bool tls = isSSLProtocol(m_resolvedURL.m_eProtocol);
    // TLS through a proxy runs end to end with the origin inside a CONNECT tunnel, so the proxy
    // sees neither the request nor the certificate check.
    m_eTunnel = tls && m_bViaProxy ? eTunnelRequested : eTunnelNone;
    // The origin's name even when a proxy is connected to, since the TLS peer is the origin in
    // both cases.
    m_socket.setSSLHostName(m_resolvedURL.m_strHost);
    // Through a proxy the socket starts out plain; handleTunnelEvent switches TLS on once the
    // tunnel stands.
    m_socket.setUseSSL(tls && !m_bViaProxy);
    // A custom proxy's port arrives here unchecked, and the cast below would turn 65537 into 1.
    if (m_uConnectPort == 0 || m_uConnectPort > 65535 ||
        !m_socket.connect(m_strConnectHost, static_cast<uint16_t>(m_uConnectPort)))
    {
        m_socket.close();
        return false;
    }
    return true;
}

bool ProtocolClient::onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                                 EventData* data)
{
    // An event the tunnel does not use, such as one that is neither readable nor writable, still
    // goes on to onSocketEvent.
    if (m_eTunnel != eTunnelNone && m_eTunnel != eTunnelOpen && handleTunnelEvent(id))
        return true;
    return onSocketEvent(handle, target, id, data);
}

// Moves the tunnel from requested to waiting to open, and back to none on a refusal. True means
// the event is used up and must not reach onSocketEvent.
bool ProtocolClient::handleTunnelEvent(uint32_t id)
{
    if (id == kEventSocketWritable && m_eTunnel == eTunnelRequested)
    {
        std::string target = m_resolvedURL.m_strHost + ":" + std::to_string(m_resolvedURL.m_uPort);
        std::string request = "CONNECT " + target + " HTTP/1.0\r\nHost: " + target + "\r\n\r\n";
        // A request this small goes out whole on a fresh connection.
        if (writeSocket(request.data(), request.size()) != request.size())
        {
            Log::warnf("Cannot send the tunnel request to proxy %s", m_strConnectHost.c_str());
            terminateConnection();
            return true;
        }
        m_eTunnel = eTunnelWaiting;
        return true;
    }
    // Swallowed while the answer is awaited; passed on, it would invite the request to be sent
    // before the tunnel stands.
    if (id == kEventSocketWritable)
        return true;
    if (id != kEventSocketReadable || m_eTunnel != eTunnelWaiting)
        return false;
    char byte;
    // One byte at a time, so nothing of the TLS stream behind the answer is taken.
    while (readSocket(&byte, 1) == 1)
    {
        m_strTunnelAnswer += byte;
        // Bounds the memory a proxy can take up when its answer never ends.
        if (m_strTunnelAnswer.size() > 16384)
            break;
        // The size test comes first because size() - 4 would wrap around on a shorter answer.
        if (m_strTunnelAnswer.size() < 4 ||
            m_strTunnelAnswer.compare(m_strTunnelAnswer.size() - 4, 4, "\r\n\r\n") != 0)
            continue;
        // Both prefixes are 9 characters long, so index 9 holds the first digit of the status:
        // "HTTP/1.1 200" has '2' there and is accepted, 407 is not.
        bool accepted = (m_strTunnelAnswer.compare(0, 9, "HTTP/1.0 ") == 0 ||
                         m_strTunnelAnswer.compare(0, 9, "HTTP/1.1 ") == 0) &&
                        m_strTunnelAnswer.size() > 9 && m_strTunnelAnswer[9] == '2';
        if (!accepted)
            break;
        // Open before the handshake starts: on a fast peer the handshake completes inside
        // startSSL, and the writable report it sends then must reach the request, not the tunnel.
        m_eTunnel = eTunnelOpen;
        if (m_socket.startSSL())
            return true;
        // Puts the state back so that the check below handles a failed TLS start like a refusal.
        m_eTunnel = eTunnelWaiting;
        break;
    }
    // Tells a failure from an answer that is still incomplete. In the latter case the bytes stay
    // in m_strTunnelAnswer and the next readable event carries on from there.
    if (m_eTunnel == eTunnelWaiting && m_strTunnelAnswer.size() > 0 &&
        (m_strTunnelAnswer.size() > 16384 || m_strTunnelAnswer.find("\r\n\r\n") != std::string::npos))
    {
        Log::warnf("Proxy %s refused the tunnel to %s", m_strConnectHost.c_str(),
                      m_resolvedURL.m_strHost.c_str());
        // Cleared before the connection is ended, so that events raised from then on go straight
        // to onSocketEvent.
        m_eTunnel = eTunnelNone;
        terminateConnection();
    }
    return true;
}

} // namespace QV::UIA
