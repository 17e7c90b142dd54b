#include "uia/src/net/HTTPResponseClient.h"

#include "tests/uia/net/HttpResponseTestSupport.h"
#include "tests/uia/net/HttpTestServer.h"
#include "tests/uia/net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace QV::UIA;
using nettest::HttpTestServer;
using nettest::ResponseCollector;

namespace
{

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

class HTTPResponseClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        for (int type = 0; type < 4; ++type)
            ProtocolClient::setProxyMode(static_cast<ProtocolClient::tProtocolType>(type),
                                         ProtocolClient::eProxyDirect);
        s_server = new HttpTestServer;
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        for (int type = 0; type < 4; ++type)
            ProtocolClient::s_ProxyData[type] = ProtocolClient::tProxyData();
        std::lock_guard guard(HTTPRequestClient::s_CookiesGuard);
        HTTPRequestClient::s_Cookies.clear();
    }

    // Runs one GET to the path and waits until the connection has closed.
    void get(const std::string& path)
    {
        m_collector.attach(m_client);
        ASSERT_TRUE(m_client.requestURL(HTTPRequestClient::eGET, s_server->url(path)));
        ASSERT_TRUE(m_collector.waitClosed()) << path;
    }

    static HttpTestServer* s_server;
    ResponseCollector m_collector;
    HTTPResponseClient m_client;
};

HttpTestServer* HTTPResponseClientTest::s_server = nullptr;

} // namespace

TEST_F(HTTPResponseClientTest, RequestArrivesByteForByte)
{
    m_client.m_vecAdditionalHeaderLines.push_back("Range:bytes=5-");
    get("/echo?x=1");
    std::string port = std::to_string(s_server->port());
    std::vector<std::string> expected = {"GET /echo?x=1 HTTP/1.0\r",
                                         "User-Agent: Orvane Labs HTTP Client\r",
                                         "Host: 127.0.0.1:" + port + "\r",
                                         "Accept: */*\r",
                                         "Connection: Close\r",
                                         "Accept-Encoding: identity;q=0.5, gzip;q=1.0\r",
                                         "Range:bytes=5-\r",
                                         "\r"};
    EXPECT_EQ(lines(m_collector.body()), expected);
    EXPECT_EQ(m_collector.count(kEventHTTPHeaderReceived), 1);
    EXPECT_EQ(m_collector.count(kEventHTTPContentEnded), 1);
    EXPECT_EQ(m_client.getStatusLine(), "HTTP/1.0 200 OK");
    unsigned length = 0;
    EXPECT_TRUE(m_client.getHeaderLineValue("content-length", length));
    EXPECT_EQ(length, m_collector.body().size());
}

TEST_F(HTTPResponseClientTest, LargeBodyGoesOutInPieces)
{
    std::string payload = nettest::testData(0, 3000000);
    std::string body = "Content-Length: " + std::to_string(payload.size()) + "\r\n\r\n" + payload;
    m_client.setAdditionalRequestData(body.data(), body.size());
    m_collector.attach(m_client);
    ASSERT_TRUE(m_client.requestURL(HTTPRequestClient::ePOST, s_server->url("/echo")));
    ASSERT_TRUE(m_collector.waitClosed());
    std::string echoed = m_collector.body();
    size_t headerEnd = echoed.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_EQ(echoed.substr(0, 5), "POST ");
    EXPECT_TRUE(echoed.substr(headerEnd + 4) == payload) << "the body arrived changed";
    EXPECT_TRUE(m_client.getRequestComplete());
}

TEST_F(HTTPResponseClientTest, ChunkedAndGzipBodies)
{
    struct Case
    {
        const char* path;
        std::string expected;
    } cases[] = {{"/chunked", nettest::testData(0, 5000)},
                 {"/gzipchunked", nettest::testData(0, 5000)},
                 {"/gzip", nettest::testData(0, 100000)},
                 {"/data?size=20000", nettest::testData(0, 20000)}};
    for (const Case& c : cases)
    {
        ResponseCollector collector;
        HTTPResponseClient client;
        collector.attach(client);
        ASSERT_TRUE(client.requestURL(HTTPRequestClient::eGET, s_server->url(c.path)));
        ASSERT_TRUE(collector.waitClosed()) << c.path;
        EXPECT_EQ(collector.body().size(), c.expected.size()) << c.path;
        EXPECT_TRUE(collector.body() == c.expected) << c.path;
        EXPECT_EQ(collector.count(kEventHTTPContentEnded), 1) << c.path;
    }
}

TEST_F(HTTPResponseClientTest, CookiesSetAndSentBack)
{
    get("/store/cookie");
    ResponseCollector collector;
    HTTPResponseClient client;
    collector.attach(client);
    ASSERT_TRUE(client.requestURL(HTTPRequestClient::eGET, s_server->url("/store/echo")));
    ASSERT_TRUE(collector.waitClosed());
    std::vector<std::string> sent = lines(collector.body());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "Cookie: $Version=1; id=ab;$Path=/store;\r"), sent.end());
    EXPECT_EQ(collector.body().find("evil"), std::string::npos) << "a cookie for another domain is not kept";
    EXPECT_EQ(collector.body().find("theme"), std::string::npos);
}

TEST_F(HTTPResponseClientTest, HostileServersFailCleanly)
{
    struct Case
    {
        const char* path;
        bool accepted;
        const char* body;
    } cases[] = {
        {"/endless", false, ""},                            // header without end: refused at 64 KiB
        {"/manylines", false, ""},   {"/found", false, ""}, // 3xx is refused
        {"/headerclose", false, ""}, {"/badchunk", true, "hello"}, {"/hugechunk", true, ""},
        {"/badgzip", true, ""},      {"/early", true, nullptr}, // 600 of 1000 bytes, then the end: the caller
                                                                // sees the shortfall
    };
    for (const Case& c : cases)
    {
        ResponseCollector collector;
        HTTPResponseClient client;
        collector.attach(client);
        ASSERT_TRUE(client.requestURL(HTTPRequestClient::eGET, s_server->url(c.path)));
        ASSERT_TRUE(collector.waitClosed()) << c.path;
        EXPECT_EQ(collector.accepted(), c.accepted) << c.path;
        if (c.body != nullptr)
            EXPECT_EQ(collector.body(), c.body) << c.path;
        else
            EXPECT_EQ(collector.body().size(), 600u) << c.path;
        if (!c.accepted)
            EXPECT_EQ(collector.count(kEventHTTPContent), 0) << c.path;
    }
}

TEST_F(HTTPResponseClientTest, RefusedConnectionEndsTheRequest)
{
    nettest::Listener closedPort(false);
    m_collector.attach(m_client);
    ASSERT_TRUE(m_client.requestURL(HTTPRequestClient::eGET,
                                    "http://127.0.0.1:" + std::to_string(closedPort.port()) + "/"));
    ASSERT_TRUE(m_collector.waitClosed());
    EXPECT_EQ(m_collector.count(kEventHTTPHeaderReceived), 0);
}

TEST(HTTPStatusLineTest, AcceptsOnlyInformationalAndSuccess)
{
    struct Case
    {
        const char* line;
        bool accepted;
    } cases[] = {{"ICY 200 OK", true},
                 {"HTTP/1.1 206 Partial Content", true},
                 {"HTTP/1.1 100 Continue", true},
                 {"HTTP/1.1 302 Found", false},
                 {"HTTP/1.0 404 Not Found", false},
                 {"http/1.1 200 OK", false},
                 {"HTTP/1.1  200 OK", false},
                 {"HTTP/1.1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(HTTPResponseClient::parseStatusLine(c.line), c.accepted) << c.line;
}
