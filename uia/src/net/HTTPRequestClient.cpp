/*
 * Turns a URL and the caller's settings into the text of an HTTP/1.0 request and feeds it to the
 * socket as space allows. requestURL checks the settings, resolves the URL, has prepareRequest
 * build the text and opens the socket, so credentials, body and extra header lines must be set
 * before it. From then on onSocketEvent works through m_strRequest and then m_vecBody, erasing
 * what was written; both being empty means the request is out.
 */
#include "uia/src/net/HTTPRequestClient.h"

#include <algorithm>

namespace QV::UIA
{

namespace
{
bool hasControlCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c)
                       {
                           // The cast keeps bytes from 0x80 up, as in UTF-8 text, from turning
                           // negative where char is signed and passing for control characters.
                           auto byte = static_cast<unsigned char>(c);
                           return byte < 0x20 || byte == 0x7F;
                       });
}

std::string hostAndPort(const std::string& host, unsigned port)
{
    return host + ":" + std::to_string(port);
}
} // namespace

HTTPRequestClient::HTTPRequestClient(bool acceptGzip) : ProtocolClient(eHTTP), m_bAcceptGzip(acceptGzip) {}

HTTPRequestClient::~HTTPRequestClient()
{
    detachSocket();
}

void HTTPRequestClient::setAuthentication(tAuthType type, const std::string& user,
                                          const std::string& password)
{
    m_eAuth = type;
    m_strUser = user;
    m_strPassword = password;
}

void HTTPRequestClient::setAdditionalRequestData(const void* bytes, unsigned long count)
{
    const auto* begin = static_cast<const unsigned char*>(bytes);
    m_vecBody.assign(begin, begin + count);
}

bool HTTPRequestClient::requestURL(tRequestType type, const std::string& url)
{
    // The client name and the extra lines go into the header unchanged, so a CR or LF in one would
    // end its line early and start another.
    if (hasControlCharacter(m_strClientName) || hasControlCharacter(m_strUser) ||
        hasControlCharacter(m_strPassword) ||
        std::any_of(m_vecAdditionalHeaderLines.begin(), m_vecAdditionalHeaderLines.end(),
                    hasControlCharacter))
        return false;
    if (!resolveURL(url))
        return false;
    prepareRequest(type);
    return openSocket();
}

void HTTPRequestClient::prepareRequest(tRequestType type)
{
    const tResolvedURL& url = getResolvedURL();
    m_strRequest.clear();
    m_strRequest += type == ePOST ? "POST " : type == eSOURCE ? "SOURCE " : "GET ";
    // Through a tunnel the origin gets the path alone, as on a direct connection.
    if (isViaProxy() && !isSSLProtocol(url.m_eProtocol))
        m_strRequest += "http://" + hostAndPort(url.m_strHost, url.m_uPort);
    m_strRequest += url.m_strPath;
    m_strRequest += " HTTP/1.0\r\n";
    if (!m_strClientName.empty())
        m_strRequest += "User-Agent: " + m_strClientName + "\r\n";
    std::string user = m_strUser;
    std::string password = m_strPassword;
    bool basic = m_eAuth == eAuthBasic;
    // Credentials in the URL serve only when setAuthentication chose no Basic login.
    if (!basic && !url.m_strUser.empty())
    {
        basic = true;
        user = url.m_strUser;
        password = url.m_strPassword;
    }
    if (basic)
        m_strRequest += "Authorization: Basic " + base64Encode(user + ":" + password) + "\r\n";
    m_strRequest += "Host: " + hostAndPort(url.m_strHost, url.m_uPort) + "\r\n";
    m_strRequest += "Accept: */*\r\n";
    m_strRequest += "Connection: Close\r\n";
    m_strRequest +=
        m_bAcceptGzip ? "Accept-Encoding: identity;q=0.5, gzip;q=1.0\r\n" : "Accept-Encoding: identity\r\n";
    addRequestCookies();
    for (const std::string& line : m_vecAdditionalHeaderLines)
        m_strRequest += line + "\r\n";
    // With additional data the empty line that ends the header is left out and those bytes follow
    // the last header line directly, so they have to bring that empty line themselves.
    if (m_vecBody.empty())
        m_strRequest += "\r\n";
    // Sending erases m_strRequest, so getPreparedRequest needs a copy of its own. It includes the
    // Authorization line and is as confidential as the credentials.
    m_strPrepared = m_strRequest;
}

bool HTTPRequestClient::onSocketEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                                      EventData* data)
{
    bool result = callNextHook(handle, target, id, data);
    if (id != kEventSocketWritable)
        return result;
    bool wrote = false;
    // The socket may take only part of the text. The rest waits for the next writable event, and
    // the body stays back until the header is gone.
    if (!m_strRequest.empty())
    {
        unsigned long written = writeSocket(m_strRequest.data(), m_strRequest.size());
        m_strRequest.erase(0, std::min<size_t>(written, m_strRequest.size()));
        wrote = written > 0;
        if (!m_strRequest.empty())
            return true;
    }
    if (!m_vecBody.empty())
    {
        unsigned long written = writeSocket(m_vecBody.data(), m_vecBody.size());
        m_vecBody.erase(m_vecBody.begin(),
                        m_vecBody.begin() + static_cast<long>(std::min<size_t>(written, m_vecBody.size())));
        wrote = wrote || written > 0;
    }
    return wrote || result;
}

std::string HTTPRequestClient::base64Encode(const std::string& bytes)
{
    static const char s_arrBase64Table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes gives four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3)
    {
        unsigned value = (static_cast<unsigned char>(bytes[i]) << 16) |
                         (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                         static_cast<unsigned char>(bytes[i + 2]);
        out += s_arrBase64Table[(value >> 18) & 63];
        out += s_arrBase64Table[(value >> 12) & 63];
        out += s_arrBase64Table[(value >> 6) & 63];
        out += s_arrBase64Table[value & 63];
    }
    if (i < bytes.size())
    {
        // One or two bytes are left; the missing ones count as zero bits and '=' fills the group.
        // "ab" gives 0x616200, the indices 24, 22 and 8, and so "YWI="; "a" alone gives "YQ==".
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += s_arrBase64Table[(value >> 18) & 63];
        out += s_arrBase64Table[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? s_arrBase64Table[(value >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace QV::UIA
