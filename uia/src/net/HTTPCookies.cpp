// The process-wide cookie jar of the HTTP clients.
#include "gp/src/Timer.h"
#include "uia/src/net/HTTPRequestClient.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <map>
#include <strings.h>

namespace QV::UIA
{

// Keyed by cookie name alone, so the jar holds at most one cookie of a given name.
std::map<std::string, HTTPRequestClient::tCookie> HTTPRequestClient::s_Cookies;
// Held by setCookie and addRequestCookies for their whole run, since both walk and change the jar.
std::recursive_mutex HTTPRequestClient::s_CookiesGuard;

namespace
{
uint64_t nowSeconds()
{
    return QV::GP::Timer::getCurrentTicks() / QV::GP::Timer::getTicksPerSec();
}

// Splits at the separator outside double quotes; the quotes themselves are dropped.
std::vector<std::string> tokenize(const std::string& text, char separator)
{
    // Starting with one empty token means that empty text gives one empty token, and "a,,b" gives
    // three with an empty middle one.
    std::vector<std::string> tokens(1);
    bool quoted = false;
    for (char c : text)
    {
        // Split at ',', the text a="x,y",b gives a=x,y and b. After an unpaired quote no separator
        // counts any more.
        if (c == '"')
            quoted = !quoted;
        else if (c == separator && !quoted)
            tokens.emplace_back();
        else
            tokens.back() += c;
    }
    return tokens;
}

std::string trimSpaces(const std::string& text)
{
    // Only spaces are stripped, not tabs; text made of spaces alone becomes empty.
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool isNumericAddress(const std::string& host)
{
    // The parsed address is thrown away; in6_addr is large enough to receive the IPv4 form as
    // well.
    in6_addr scratch;
    return inet_pton(AF_INET, host.c_str(), &scratch) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &scratch) == 1;
}

std::string lowered(std::string text)
{
    // Converts ASCII letters only, so the result does not depend on the locale.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The host equals the domain, or ends in "." + domain and is a name, not an address.
bool domainMatch(const std::string& hostText, const std::string& domainText)
{
    std::string host = lowered(hostText);
    std::string domain = lowered(domainText);
    // A leading dot makes no difference: ".example.com" matches like "example.com". A domain that
    // is empty or just "." matches nothing.
    if (!domain.empty() && domain.front() == '.')
        domain.erase(0, 1);
    if (domain.empty())
        return false;
    if (host == domain)
        return true;
    return !isNumericAddress(host) && host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

// The request path without its query.
std::string pathOnly(const std::string& path)
{
    return path.substr(0, path.find('?'));
}

bool pathMatch(const std::string& requestPathText, const std::string& cookiePath)
{
    std::string requestPath = pathOnly(requestPathText);
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
        return false;
    // The prefix has matched, so the request path is at least as long as the cookie path. The
    // match must end at a folder boundary: "/store" covers "/store" and "/store/cart" but not
    // "/storefront".
    return requestPath.size() == cookiePath.size() || (!cookiePath.empty() && cookiePath.back() == '/') ||
           requestPath[cookiePath.size()] == '/';
}

// The folder of the request path: "/store/login.php" gives "/store", "/a" and "/" give "/".
std::string defaultPath(const std::string& requestPath)
{
    std::string path = pathOnly(requestPath);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool portListHolds(const std::string& list, unsigned port)
{
    for (const std::string& entry : tokenize(list, ','))
    {
        std::string number = trimSpaces(entry);
        // Entries that are not plain digits are skipped, not treated as an error; five digits at
        // most keep strtoul from overflowing. "80, 8080" holds port 8080 because each entry is
        // trimmed first.
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
            number.size() > 5)
            continue;
        if (std::strtoul(number.c_str(), nullptr, 10) == port)
            return true;
    }
    return false;
}
} // namespace

void HTTPRequestClient::setDefaultValues(tCookie& cookie)
{
    const tResolvedURL& url = getResolvedURL();
    cookie.m_iVersion = 1;
    cookie.m_uCreated = nowSeconds();
    // Applies when no Max-Age is sent; in the seconds used by the expiry test this is 3650 days.
    cookie.m_iMaxAge = 315360000;
    cookie.m_strDomain = url.m_strHost;
    cookie.m_strPath = defaultPath(url.m_strPath);
    cookie.m_uPort = url.m_uPort;
    cookie.m_strPortList.clear();
    // These flags record that a value came from the request URL and not from the server.
    // matchCookie then compares differently, and addRequestCookies leaves the attribute out.
    cookie.m_bDomainDefault = true;
    cookie.m_bPathDefault = true;
    cookie.m_bPortDefault = true;
    cookie.m_bSecure = false;
}

// Fills the cookie in place and returns its name, or an empty name when the first token has no
// '='. "id=7; Path=/shop; Secure" returns "id" with value "7", path "/shop" and the secure flag.
// Attributes it does not know are ignored.
std::string HTTPRequestClient::parseCookie(const std::string& text, tCookie& cookie)
{
    std::string name;
    bool first = true;
    for (const std::string& token : tokenize(text, ';'))
    {
        // Only the first '=' splits, so a value may contain more of them. Without one, the whole
        // token becomes the attribute.
        size_t equals = token.find('=');
        std::string attribute = trimSpaces(token.substr(0, equals));
        std::string value =
            equals == std::string::npos ? std::string() : trimSpaces(token.substr(equals + 1));
        if (first)
        {
            if (equals == std::string::npos)
                return std::string();
            name = attribute;
            cookie.m_strValue = value;
            // Must come before the remaining tokens, which overwrite these defaults one at a time.
            setDefaultValues(cookie);
            first = false;
            continue;
        }
        const char* key = attribute.c_str();
        if (strcasecmp(key, "Secure") == 0)
            cookie.m_bSecure = true;
        else if (strcasecmp(key, "Port") == 0)
        {
            // Port without a value leaves the list empty, which matchCookie takes as the port of
            // the URL that set the cookie.
            cookie.m_bPortDefault = false;
            if (equals != std::string::npos)
                cookie.m_strPortList = value;
        }
        else if (equals == std::string::npos)
            continue;
        else if (strcasecmp(key, "Max-Age") == 0)
            cookie.m_iMaxAge = std::strtol(value.c_str(), nullptr, 10);
        else if (strcasecmp(key, "Path") == 0)
        {
            cookie.m_strPath = value;
            cookie.m_bPathDefault = false;
        }
        else if (strcasecmp(key, "Domain") == 0)
        {
            cookie.m_strDomain = value;
            cookie.m_bDomainDefault = false;
        }
        else if (strcasecmp(key, "Version") == 0)
            cookie.m_iVersion = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
    }
    return name;
}

void HTTPRequestClient::setCookie(const std::string& headerValue)
{
    std::lock_guard guard(s_CookiesGuard);
    for (const std::string& token : tokenize(headerValue, ','))
    {
        tCookie cookie;
        std::string name = parseCookie(token, cookie);
        if (name.empty())
            continue;
        // A server may only set cookies for its own domain.
        if (!cookie.m_bDomainDefault && !domainMatch(getResolvedURL().m_strHost, cookie.m_strDomain))
            continue;
        // Max-Age 0 deletes a stored cookie and is not stored itself; a value without digits
        // parses as 0 and acts the same. Otherwise the old entry is replaced whole, including its
        // creation time.
        auto found = s_Cookies.find(name);
        if (found == s_Cookies.end())
        {
            if (cookie.m_iMaxAge != 0)
                s_Cookies.emplace(name, cookie);
        }
        else if (cookie.m_iMaxAge != 0)
            found->second = cookie;
        else
            s_Cookies.erase(found);
    }
}

bool HTTPRequestClient::matchCookie(const tCookie& cookie) const
{
    const tResolvedURL& url = getResolvedURL();
    if (cookie.m_bSecure && !isSSLProtocol(url.m_eProtocol))
        return false;
    // A domain taken from the URL demands the same host; one named by the server also admits its
    // subdomains.
    if (cookie.m_bDomainDefault ? lowered(url.m_strHost) != lowered(cookie.m_strDomain)
                                : !domainMatch(url.m_strHost, cookie.m_strDomain))
        return false;
    if (!pathMatch(url.m_strPath, cookie.m_strPath))
        return false;
    // Without a Port attribute the cookie goes to every port.
    if (cookie.m_bPortDefault)
        return true;
    if (!cookie.m_strPortList.empty())
        return portListHolds(cookie.m_strPortList, url.m_uPort);
    return cookie.m_uPort == url.m_uPort;
}

void HTTPRequestClient::addRequestCookies()
{
    std::lock_guard guard(s_CookiesGuard);
    uint64_t now = nowSeconds();
    // Each version gets a Cookie line of its own, in ascending order.
    std::map<int, std::string> byVersion;
    for (auto it = s_Cookies.begin(); it != s_Cookies.end();)
    {
        const tCookie& cookie = it->second;
        // Expired cookies are dropped during the walk. erase returns the next entry, so the loop
        // advances by hand and skips the increment here.
        if (cookie.m_uCreated + static_cast<uint64_t>(cookie.m_iMaxAge) < now)
        {
            it = s_Cookies.erase(it);
            continue;
        }
        if (matchCookie(cookie))
        {
            std::string& text = byVersion[cookie.m_iVersion];
            // A cookie id=7 of version 1 with an explicit path ends up as "Cookie: $Version=1;
            // id=7;$Path=/shop;".
            text += it->first + "=" + cookie.m_strValue + ";";
            if (!cookie.m_bPathDefault)
                text += "$Path=" + cookie.m_strPath + ";";
            if (!cookie.m_bDomainDefault)
                text += "$Domain=" + cookie.m_strDomain + ";";
            if (!cookie.m_bPortDefault)
            {
                text += "$Port";
                if (!cookie.m_strPortList.empty())
                    text += "=" + cookie.m_strPortList;
                text += ";";
            }
        }
        ++it;
    }
    for (const auto& [version, text] : byVersion)
    {
        // Cookie text from a server must not break the request into extra lines.
        std::string line = "Cookie: $Version=" + std::to_string(version) + "; " + text;
        // One control character drops the whole line, with all cookies of that version. The
        // unsigned cast lets bytes from 0x80 up pass instead of counting as negative.
        bool clean = true;
        for (char c : line)
            clean = clean && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
        if (clean)
            m_strRequest += line + "\r\n";
    }
}

} // namespace QV::UIA
