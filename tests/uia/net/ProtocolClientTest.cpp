#include "uia/src/net/HTTPRequestClient.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace QV::UIA;
using URL = ProtocolClient::tResolvedURL;

namespace
{

// Every proxy entry back to the system's settings, and no proxy in the environment.
struct ProxyScope
{
    ProxyScope()
    {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
    }
    ~ProxyScope()
    {
        for (int type = 0; type < 4; ++type)
            ProtocolClient::s_ProxyData[type] = ProtocolClient::tProxyData();
        for (const char* name : {"http_proxy", "https_proxy", "no_proxy"})
            unsetenv(name);
    }
};

} // namespace

TEST(ProtocolClientTest, ParsesURLs)
{
    struct Case
    {
        const char* url;
        ProtocolClient::tProtocolType defaultType;
        bool ok;
        const char* host;
        unsigned port;
        const char* path;
        ProtocolClient::tProtocolType protocol;
    } cases[] = {
        {"HTTP://Example.org", ProtocolClient::eHTTP, true, "Example.org", 80, "/", ProtocolClient::eHTTP},
        {"https://h:8443/a/b?x=1", ProtocolClient::eHTTP, true, "h", 8443, "/a/b?x=1",
         ProtocolClient::eHTTPS},
        {"host:81", ProtocolClient::eHTTP, true, "host", 81, "/", ProtocolClient::eHTTP},
        {"host/x:81", ProtocolClient::eHTTP, true, "host", 80, "/x:81", ProtocolClient::eHTTP},
        {"ftps://h", ProtocolClient::eHTTP, true, "h", 21, "/", ProtocolClient::eFTPS},
        {"http://", ProtocolClient::eHTTP, true, "", 80, "/", ProtocolClient::eHTTP},
        {"http://h:12ab/", ProtocolClient::eHTTP, true, "h", 12, "/", ProtocolClient::eHTTP},
        {"http://user:secret@h:8080/p", ProtocolClient::eHTTP, true, "h", 8080, "/p", ProtocolClient::eHTTP},
        {"http://user@h/p@q", ProtocolClient::eHTTP, true, "h", 80, "/p@q", ProtocolClient::eHTTP},
        {"", ProtocolClient::eHTTP, false},
        {"gopher://h/", ProtocolClient::eHTTP, false},
        {"http://h:/", ProtocolClient::eHTTP, false},
        {"http://h:x/", ProtocolClient::eHTTP, false},
        {"http://h:0/", ProtocolClient::eHTTP, false},
        {"http://h:65536/", ProtocolClient::eHTTP, false},
        {"http://h:99999999999/", ProtocolClient::eHTTP, false},
        {"h/search?u=x://y", ProtocolClient::eHTTP, false},
        {"http://h/a\r\nX-Injected: 1", ProtocolClient::eHTTP, false},
        {"http://h/a b", ProtocolClient::eHTTP, false},
        {"http://h/\x7f", ProtocolClient::eHTTP, false},
    };
    for (const Case& c : cases)
    {
        URL url;
        ASSERT_EQ(url.parse(c.url, c.defaultType), c.ok) << c.url;
        if (!c.ok)
            continue;
        EXPECT_EQ(url.m_strHost, c.host) << c.url;
        EXPECT_EQ(url.m_uPort, c.port) << c.url;
        EXPECT_EQ(url.m_strPath, c.path) << c.url;
        EXPECT_EQ(url.m_eProtocol, c.protocol) << c.url;
    }
    URL url;
    ASSERT_TRUE(url.parse("http://user:secret@h/", ProtocolClient::eHTTP));
    EXPECT_EQ(url.m_strUser, "user");
    EXPECT_EQ(url.m_strPassword, "secret");
}

TEST(ProtocolClientTest, ProtocolTable)
{
    EXPECT_STREQ(ProtocolClient::getProtocolId(ProtocolClient::eFTPS), "ftps");
    EXPECT_STREQ(ProtocolClient::getProtocolId(ProtocolClient::eNone), "http");
    EXPECT_EQ(ProtocolClient::getStandardPort(ProtocolClient::eFTPS), 21u);
    EXPECT_EQ(ProtocolClient::getStandardPort(ProtocolClient::eNone), 80u);
    EXPECT_TRUE(ProtocolClient::isSSLProtocol(ProtocolClient::eHTTPS));
    EXPECT_FALSE(ProtocolClient::isSSLProtocol(ProtocolClient::eFTP));
}

TEST(ProtocolClientTest, ChoosesTheConnection)
{
    ProxyScope scope;
    HTTPRequestClient client(true);
    ASSERT_TRUE(client.resolveURL("http://origin.test:81/x"));
    EXPECT_FALSE(client.isViaProxy());
    EXPECT_EQ(client.getConnectHost(), "origin.test");
    EXPECT_EQ(client.getConnectPort(), 81u);

    setenv("http_proxy", "http://proxy.test:3128/", 1);
    ASSERT_TRUE(client.resolveURL("http://origin.test/x"));
    EXPECT_TRUE(client.isViaProxy());
    EXPECT_EQ(client.getConnectHost(), "proxy.test");
    EXPECT_EQ(client.getConnectPort(), 3128u);

    setenv("no_proxy", "localhost, .test", 1);
    ASSERT_TRUE(client.resolveURL("http://origin.test/x"));
    EXPECT_FALSE(client.isViaProxy());
    unsetenv("no_proxy");

    ProtocolClient::setProxyMode(ProtocolClient::eHTTP, ProtocolClient::eProxyDirect);
    ASSERT_TRUE(client.resolveURL("http://origin.test/x"));
    EXPECT_FALSE(client.isViaProxy());

    std::string longest(1022, 'h');
    EXPECT_TRUE(ProtocolClient::setCustomProxyMode(ProtocolClient::eHTTP, longest.c_str(), 8080));
    EXPECT_FALSE(ProtocolClient::setCustomProxyMode(ProtocolClient::eHTTP, (longest + "h").c_str(), 1));
    ASSERT_TRUE(client.resolveURL("http://origin.test/x"));
    EXPECT_EQ(client.getConnectHost(), longest);
    EXPECT_EQ(client.getConnectPort(), 8080u);

    // Mode 2 with an empty host falls back to the system's settings.
    ASSERT_TRUE(ProtocolClient::setCustomProxyMode(ProtocolClient::eHTTP, "", 1));
    ASSERT_TRUE(client.resolveURL("http://origin.test/x"));
    EXPECT_EQ(client.getConnectHost(), "proxy.test");

    std::string host;
    unsigned port = 1;
    setenv("http_proxy", "proxy.test", 1);
    ProtocolClient::fetchGlobalProxySettings(ProtocolClient::eHTTP, "origin.test", host, port);
    EXPECT_EQ(host, "proxy.test");
    EXPECT_EQ(port, 80u);
}

TEST(ProtocolClientTest, ThroughAProxyOnlyTheProxyIsConnectedWhateverTheAddressNames)
{
    // The connection's host is the one name the socket looks up.
    ProxyScope scope;
    for (auto type : {ProtocolClient::eHTTP, ProtocolClient::eHTTPS})
        ASSERT_TRUE(ProtocolClient::setCustomProxyMode(type, "127.0.0.1", 3128));
    for (const char* url : {"http://origin.test/x", "https://origin.test:444/x", "origin.test/x",
                            "http://user:secret@origin.test:81/x", "http://127.0.0.1:9@origin.test/x",
                            "https://a@b@origin.test", "HTTPS://origin.test/?q=http://other.test/"})
    {
        HTTPRequestClient client(true);
        ASSERT_TRUE(client.resolveURL(url)) << url;
        EXPECT_TRUE(client.isViaProxy()) << url;
        EXPECT_EQ(client.getConnectHost(), "127.0.0.1") << url;
        EXPECT_EQ(client.getConnectPort(), 3128u) << url;
    }
}

TEST(HTTPRequestClientTest, RequestText)
{
    ProxyScope scope;
    ProtocolClient::setProxyMode(ProtocolClient::eHTTP, ProtocolClient::eProxyDirect);
    HTTPRequestClient client(true);
    ASSERT_TRUE(client.resolveURL("http://192.0.2.7/a?b=1"));
    client.prepareRequest(HTTPRequestClient::eGET);
    EXPECT_EQ(client.getPreparedRequest(), "GET /a?b=1 HTTP/1.0\r\n"
                                           "User-Agent: Orvane Labs HTTP Client\r\n"
                                           "Host: 192.0.2.7:80\r\n"
                                           "Accept: */*\r\n"
                                           "Connection: Close\r\n"
                                           "Accept-Encoding: identity;q=0.5, gzip;q=1.0\r\n"
                                           "\r\n");

    ASSERT_TRUE(ProtocolClient::setCustomProxyMode(ProtocolClient::eHTTP, "proxy.test", 3128));
    ASSERT_TRUE(client.resolveURL("http://192.0.2.7/a?b=1"));
    client.prepareRequest(HTTPRequestClient::eGET);
    EXPECT_EQ(client.getPreparedRequest().substr(0, 40), "GET http://192.0.2.7:80/a?b=1 HTTP/1.0\r\n");
    ProtocolClient::setProxyMode(ProtocolClient::eHTTP, ProtocolClient::eProxyDirect);

    HTTPRequestClient plain(false);
    plain.m_strClientName.clear();
    plain.setAuthentication(HTTPRequestClient::eAuthBasic, "source", "");
    plain.m_vecAdditionalHeaderLines.push_back("content-type: application/ogg");
    const char body[] = "Content-Length: 2\r\n\r\nhi";
    plain.setAdditionalRequestData(body, sizeof body - 1);
    ASSERT_TRUE(plain.resolveURL("http://h:8000/mount"));
    plain.prepareRequest(HTTPRequestClient::eSOURCE);
    EXPECT_EQ(plain.getPreparedRequest(), "SOURCE /mount HTTP/1.0\r\n"
                                          "Authorization: Basic c291cmNlOg==\r\n"
                                          "Host: h:8000\r\n"
                                          "Accept: */*\r\n"
                                          "Connection: Close\r\n"
                                          "Accept-Encoding: identity\r\n"
                                          "content-type: application/ogg\r\n");
}

TEST(HTTPRequestClientTest, RefusesControlCharactersBeforeSending)
{
    HTTPRequestClient client(true);
    client.m_vecAdditionalHeaderLines.push_back("X-A: 1\r\nX-B: 2");
    EXPECT_FALSE(client.requestURL(HTTPRequestClient::eGET, "http://127.0.0.1:9/"));
    client.m_vecAdditionalHeaderLines.clear();
    client.setAuthentication(HTTPRequestClient::eAuthBasic, "a\nb", "c");
    EXPECT_FALSE(client.requestURL(HTTPRequestClient::eGET, "http://127.0.0.1:9/"));
    client.setAuthentication(HTTPRequestClient::eAuthNone, "", "");
    EXPECT_FALSE(client.requestURL(HTTPRequestClient::eGET, "http://127.0.0.1:9/\r\n"));
}

TEST(HTTPRequestClientTest, Base64)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}};
    for (const Case& c : cases)
        EXPECT_EQ(HTTPRequestClient::base64Encode(c.in), c.out) << c.in;
    EXPECT_EQ(HTTPRequestClient::base64Encode(std::string("\xff\xfe", 2)), "//4=");
}
