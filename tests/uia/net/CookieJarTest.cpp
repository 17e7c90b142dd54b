/*
 * Checks which cookies HTTPRequestClient stores and which it sends back, without any network
 * traffic. The jar is static and shared by all clients, so one client can store a cookie and
 * another, made for a later URL, can send it. setFrom plays the response and cookiesFor the next
 * request, whose prepared text is searched for Cookie lines. Since the jar and the proxy settings
 * outlive a test, the fixture resets them before and after each one.
 */
#include "uia/src/net/HTTPRequestClient.h"

#include <gtest/gtest.h>

using namespace QV::UIA;

namespace
{

class CookieJarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearJar();
        // The four protocol types are addressed by number; direct mode keeps proxy settings out of
        // the prepared requests.
        for (int type = 0; type < 4; ++type)
            ProtocolClient::setProxyMode(static_cast<ProtocolClient::tProtocolType>(type),
                                         ProtocolClient::eProxyDirect);
    }
    void TearDown() override
    {
        clearJar();
        for (int type = 0; type < 4; ++type)
            ProtocolClient::s_ProxyData[type] = ProtocolClient::tProxyData();
    }
    static void clearJar()
    {
        // The lock covers one access to the jar only, here and in jarSize.
        std::lock_guard guard(HTTPRequestClient::s_CookiesGuard);
        HTTPRequestClient::s_Cookies.clear();
    }

    // A response to `url` set these cookies.
    static void setFrom(const std::string& url, const std::string& headerValue)
    {
        HTTPRequestClient client(true);
        // The URL must be resolved first, because a cookie without attributes of its own is tied
        // to the host taken from it.
        ASSERT_TRUE(client.resolveURL(url));
        client.setCookie(headerValue);
    }
    // The Cookie lines a request to `url` carries.
    static std::string cookiesFor(const std::string& url)
    {
        HTTPRequestClient client(true);
        EXPECT_TRUE(client.resolveURL(url));
        client.prepareRequest(HTTPRequestClient::eGET);
        std::string lines;
        const std::string& text = client.getPreparedRequest();
        // Collects every Cookie line, each with its closing line break (the + 2), since cookies of
        // different versions go out on separate lines.
        for (size_t at = text.find("Cookie: "); at != std::string::npos; at = text.find("Cookie: ", at + 1))
            lines += text.substr(at, text.find("\r\n", at) + 2 - at);
        return lines;
    }
    static size_t jarSize()
    {
        std::lock_guard guard(HTTPRequestClient::s_CookiesGuard);
        return HTTPRequestClient::s_Cookies.size();
    }
};

} // namespace

TEST_F(CookieJarTest, SetAndSendBack)
{
    setFrom("http://192.0.2.7/store/login.php", "theme=light");
    // The comma separates two cookies, id and theme, each with its own attributes. The second one
    // deletes the theme stored by the line above, which leaves only id.
    setFrom("http://192.0.2.7/store/login.php", "id=ab;Version=1;Path=/store, theme=dark; Max-Age=0");
    EXPECT_EQ(jarSize(), 1u) << "Max-Age=0 removes theme and does not store it";
    EXPECT_EQ(cookiesFor("http://192.0.2.7/store/cart"), "Cookie: $Version=1; id=ab;$Path=/store;\r\n");
    EXPECT_EQ(cookiesFor("http://192.0.2.7/storefront"), "") << "path-match is by whole segments";
    EXPECT_EQ(cookiesFor("http://192.0.2.8/store/cart"), "") << "a cookie goes only to the host that set it";
}

TEST_F(CookieJarTest, ParsingRules)
{
    setFrom("http://h.test/a", "secure");
    EXPECT_EQ(jarSize(), 0u) << "a name without a value is no cookie";

    // The value ends at the semicolon although it stands inside the quotes, so x,y is kept and the
    // rest is dropped.
    setFrom("http://h.test/a", "q=\"x,y;z\"; path=/a");
    EXPECT_EQ(cookiesFor("http://h.test/a/b"), "Cookie: $Version=1; q=x,y;$Path=/a;\r\n")
        << "quotes protect the comma, not the semicolon, and attribute names ignore case";

    setFrom("http://h.test/a", "old=1; Max-Age=-1");
    EXPECT_EQ(jarSize(), 2u);
    // Called only for its side effect: preparing a request clears out expired cookies. The jar
    // goes from q and old to q alone.
    cookiesFor("http://h.test/a");
    EXPECT_EQ(jarSize(), 1u) << "a negative Max-Age is dropped as expired by the next request";

    // Expires with a comma splits the cookie; the part after the comma is no cookie.
    setFrom("http://h.test/a", "e=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Path=/a");
    EXPECT_EQ(jarSize(), 2u);
}

TEST_F(CookieJarTest, VersionsAndOrder)
{
    setFrom("http://h.test/", "b=2; Version=0");
    setFrom("http://h.test/", "a=1; Version=0");
    setFrom("http://h.test/", "c=3");
    // Cookies of one version share a line and are sorted by name, so a comes before b although b
    // was set first.
    EXPECT_EQ(cookiesFor("http://h.test/x"), "Cookie: $Version=0; a=1;b=2;\r\n"
                                             "Cookie: $Version=1; c=3;\r\n");
}

TEST_F(CookieJarTest, SameNameFromAnotherHostReplaces)
{
    setFrom("http://one.test/", "id=1");
    // A cookie is replaced by name alone, whichever host set it, so the first host loses its own.
    setFrom("http://two.test/", "id=2");
    EXPECT_EQ(cookiesFor("http://one.test/"), "");
    EXPECT_EQ(cookiesFor("http://two.test/"), "Cookie: $Version=1; id=2;\r\n");
}

TEST_F(CookieJarTest, DomainMatch)
{
    setFrom("http://www.shop.test/", "d=1; Domain=.shop.test");
    // Refused because the host lies outside bank.test. The next one is refused because its domain
    // is narrower than the host itself.
    setFrom("http://www.shop.test/", "evil=1; Domain=bank.test");
    setFrom("http://www.shop.test/", "sub=1; Domain=deeper.www.shop.test");
    EXPECT_EQ(jarSize(), 1u) << "a server sets cookies for its own domain only";
    EXPECT_EQ(cookiesFor("http://img.shop.test/"), "Cookie: $Version=1; d=1;$Domain=.shop.test;\r\n");
    EXPECT_EQ(cookiesFor("http://shop.test/"), "Cookie: $Version=1; d=1;$Domain=.shop.test;\r\n");
    // The match needs a dot before the domain: evilshop.test ends in shop.test but is not part of
    // it.
    EXPECT_EQ(cookiesFor("http://evilshop.test/"), "");
    EXPECT_EQ(cookiesFor("http://shop.test.evil/"), "");
}

TEST_F(CookieJarTest, PortsAndSecure)
{
    setFrom("http://h.test:8000/", "listed=1; Port=\"8080,443\"");
    // Port without a value limits the cookie to the port that set it, here 8000.
    setFrom("http://h.test:8000/", "same=1; Port");
    setFrom("https://h.test/", "s=1; Secure");
    EXPECT_EQ(cookiesFor("http://h.test:80/"), "") << "80 is not in the list 8080,443";
    EXPECT_EQ(cookiesFor("http://h.test:8080/"), "Cookie: $Version=1; listed=1;$Port=8080,443;\r\n");
    EXPECT_EQ(cookiesFor("http://h.test:8000/"), "Cookie: $Version=1; same=1;$Port;\r\n");
    EXPECT_EQ(cookiesFor("http://h.test:443/"), "Cookie: $Version=1; listed=1;$Port=8080,443;\r\n")
        << "a secure cookie never goes over plain http";
    // Both go out: listed because 443 is in its list, s because the request is https. The cookie
    // bound to port 8000 stays behind.
    EXPECT_EQ(cookiesFor("https://h.test/"), "Cookie: $Version=1; listed=1;$Port=8080,443;s=1;\r\n");
}
