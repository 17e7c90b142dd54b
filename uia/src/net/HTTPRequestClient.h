// Builds an HTTP/1.0 request and writes it, with an optional body, whenever the socket can take
// data; adds the matching cookies of the process-wide jar.
#pragma once

#include "uia/src/net/ProtocolClient.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace QV::UIA
{

class HTTPRequestClient : public ProtocolClient
{
public:
    enum tRequestType : int32_t
    {
        eGET = 0,
        ePOST = 1,
        eSOURCE = 2,
    };
    enum tAuthType : int32_t
    {
        eAuthNone = 0,
        eAuthBasic = 1,
    };

    struct tCookie
    {
        int m_iVersion = 1;
        std::string m_strValue;
        uint64_t m_uCreated = 0;       // seconds since system start
        int64_t m_iMaxAge = 315360000; // seconds
        std::string m_strDomain;
        std::string m_strPath;
        unsigned m_uPort = 0;
        std::string m_strPortList;
        bool m_bDomainDefault = true;
        bool m_bPathDefault = true;
        bool m_bPortDefault = true;
        bool m_bSecure = false;
    };

    explicit HTTPRequestClient(bool acceptGzip);
    ~HTTPRequestClient() override;

    // The credentials are never logged.
    void setAuthentication(tAuthType type, const std::string& user, const std::string& password);
    void setAdditionalRequestData(const void* bytes, unsigned long count);
    // False without sending anything for a URL that does not parse, or a client name, credential or
    // additional header line holding a control character; otherwise the result of openSocket.
    bool requestURL(tRequestType type, const std::string& url);
    void prepareRequest(tRequestType type);
    bool getRequestComplete() const { return m_strRequest.empty() && m_vecBody.empty(); }

    // Cookies.
    void setCookie(const std::string& headerValue);
    std::string parseCookie(const std::string& text, tCookie& cookie);
    void setDefaultValues(tCookie& cookie);
    bool matchCookie(const tCookie& cookie) const;
    void addRequestCookies();

    static std::string base64Encode(const std::string& bytes);
    // Every client of the process shares the jar; s_CookiesGuard guards it.
    static std::map<std::string, tCookie> s_Cookies;
    static std::recursive_mutex s_CookiesGuard;

    // Each a header line without its line end; set before requestURL.
    std::vector<std::string> m_vecAdditionalHeaderLines;
    std::string m_strClientName = "Orvane Labs HTTP Client";
    const std::string& getPreparedRequest() const { return m_strPrepared; }

protected:
    bool onSocketEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                       EventData* data) override;

private:
    std::string m_strRequest;
    std::string m_strPrepared;
    std::vector<unsigned char> m_vecBody;
    tAuthType m_eAuth = eAuthNone;
    std::string m_strUser;
    std::string m_strPassword;
    bool m_bAcceptGzip;
};

} // namespace QV::UIA
