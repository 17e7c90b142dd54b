// URL requests and streams of the host context with the real test plug-in: remote resources from
// a loopback file server (and a TLS server), texts, local files, posts, and the refusals.
#include "uia/src/plugin/HostStream.h"
#include "uia/src/net/ProtocolClient.h"
#include "uia/src/plugin/BrowserFunctions.h"
#include "uia/src/plugin/HostContext.h"

#include "tests/support/ManualTimers.h"
#include "tests/support/TempFolderTest.h"
#include "tests/uia/plugin/PlugInTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using QV::UIA::NPH::HostContext;
using QV::UIA::NPH::PlugInInfo;
using QV::UIA::NPH::PlugInManager;

const char* const c_hsNames[] = {"wmode", "quality", "allowScriptAccess"};
const char* const c_hsValues[] = {"opaque", "high", "always"};

std::string hsBytes(size_t count)
{
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
        bytes += static_cast<char>((i * 13 + i / 251) % 256);
    return bytes;
}

class HostStreamTest : public TempFolderTest
{
protected:
    static void SetUpTestSuite()
    {
        for (int type = 0; type < 4; ++type)
            QV::UIA::ProtocolClient::setProxyMode(static_cast<QV::UIA::ProtocolClient::tProtocolType>(type),
                                                  QV::UIA::ProtocolClient::eProxyDirect);
    }
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(QV::UIA::AsyncEventTargetImpl::init());
        fs::create_directories(m_site / "movies");
        m_plugIn = std::make_unique<plugintest::TestPlugIn>(m_dir.path(), m_library, m_flash);
        m_info = m_flash ? m_manager.LoadFlashPlugin(m_plugIn->folderName(), true)
                         : m_manager.LoadPlugin(m_plugIn->folderName(), "application/x-disqora-other");
        ASSERT_TRUE(m_info && m_info->m_library);
        m_context = std::make_unique<HostContext>(nullptr);
        ASSERT_TRUE(m_context->openPlugIn(m_info, true, 3, c_hsNames, c_hsValues));
        m_plugIn->reset();
    }
    void TearDown() override
    {
        m_context.reset();
        PlugInManager::UnloadPlugin(m_info);
        m_plugIn.reset();
        QV::UIA::AsyncEventTargetImpl::deInit();
        TempFolderTest::TearDown();
    }

    bool waitForLine(const std::string& prefix, size_t count = 1)
    {
        return plugintest::pumpUntil([&] { return m_plugIn->lines(prefix).size() >= count; });
    }
    fs::path tempFolder() const { return m_context->getTempFolder().getSystemPath(true); }

    testsupport::ManualTimers m_timers;
    fs::path m_site = m_dir.path() / "site";
    plugintest::FileServer m_server{m_site};
    const char* m_library = DISQORA_TEST_PLUGIN_FULL;
    bool m_flash = true;
    std::unique_ptr<plugintest::TestPlugIn> m_plugIn;
    PlugInManager m_manager;
    PlugInInfo* m_info = nullptr;
    std::unique_ptr<HostContext> m_context;
};

} // namespace

TEST_F(HostStreamTest, ARemoteMovieArrivesInPiecesNoLargerThanThePlugInIsReadyFor)
{
    const std::string movie = hsBytes(5000);
    testsupport::writeFile(m_site / "movies" / "store.swf", movie);
    m_plugIn->set("ready", 1000);
    const std::string url = m_server.url("/movies/store.swf");
    m_context->startRemote(url.c_str());
    EXPECT_EQ(m_context->getLocation(), url);
    ASSERT_TRUE(waitForLine("NPP_DestroyStream"));
    const auto opened = m_plugIn->lines("NPP_NewStream");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("NPP_NewStream url=" + url + " type=", 0), 0u) << opened[0];
    EXPECT_NE(opened[0].find("flash"), std::string::npos) << opened[0]; // the server's type for .swf
    EXPECT_NE(opened[0].find(" end=5000"), std::string::npos) << opened[0];
    EXPECT_EQ(m_plugIn->lines("NPP_DestroyStream"), std::vector<std::string>{"NPP_DestroyStream reason=0"});
    EXPECT_TRUE(m_plugIn->streamData(url) == movie);
    for (const std::string& write : m_plugIn->lines("NPP_Write"))
        EXPECT_LE(std::atoi(write.substr(write.find("len=") + 4).c_str()), 1000) << write;
    EXPECT_TRUE(m_plugIn->lines("NPP_URLNotify").empty()); // no notify data was given
}

TEST_F(HostStreamTest, AnEmptyBodyStillOpensAndClosesTheStreamAndNotifies)
{
    testsupport::writeFile(m_site / "empty.txt", "");
    const std::string url = m_server.url("/empty.txt");
    EXPECT_EQ(m_plugIn->getURL(url.c_str(), nullptr, true), NPERR_NO_ERROR);
    ASSERT_TRUE(waitForLine("NPP_URLNotify"));
    EXPECT_EQ(m_plugIn->lines("NPP_Write").size(), 0u);
    EXPECT_EQ(m_plugIn->lines("NPP_DestroyStream"), std::vector<std::string>{"NPP_DestroyStream reason=0"});
    EXPECT_EQ(m_plugIn->lines("NPP_URLNotify"),
              std::vector<std::string>{"NPP_URLNotify " + url + " reason=0"});
}

TEST_F(HostStreamTest, StreamTypesThreeAndFour)
{
    const std::string movie = hsBytes(3000);
    testsupport::writeFile(m_site / "movies" / "store.swf", movie);
    const std::string url = m_server.url("/movies/store.swf");

    // As file: the data and, at the end, a numbered file with the address's extension.
    m_plugIn->set("streamType", NP_ASFILE);
    const unsigned before = QV::UIA::NPH::HostStream::getTempFileCount();
    EXPECT_EQ(m_plugIn->getURL(url.c_str(), nullptr, false), NPERR_NO_ERROR);
    ASSERT_TRUE(waitForLine("NPP_DestroyStream"));
    const fs::path file = tempFolder() / ("qvnph" + std::to_string(before + 1) + ".swf");
    EXPECT_EQ(m_plugIn->lines("NPP_StreamAsFile"),
              std::vector<std::string>{"NPP_StreamAsFile " + file.string()});
    EXPECT_TRUE(testsupport::readFile(file) == movie);
    EXPECT_TRUE(m_plugIn->streamData(url) == movie);

    // As file only: served like a normal stream.
    m_plugIn->reset();
    m_plugIn->set("streamType", NP_ASFILEONLY);
    EXPECT_EQ(m_plugIn->getURL(url.c_str(), nullptr, false), NPERR_NO_ERROR);
    ASSERT_TRUE(waitForLine("NPP_DestroyStream"));
    EXPECT_TRUE(m_plugIn->lines("NPP_StreamAsFile").empty());
    EXPECT_TRUE(m_plugIn->streamData(url) == movie);
}

TEST_F(HostStreamTest, DataThePlugInNeverTakesEndsTheStreamAsANetworkError)
{
    testsupport::writeFile(m_site / "page.html", hsBytes(2000));
    m_plugIn->set("ready", 0);
    const std::string url = m_server.url("/page.html");
    EXPECT_EQ(m_plugIn->getURL(url.c_str(), nullptr, true), NPERR_NO_ERROR);
    ASSERT_TRUE(waitForLine("NPP_URLNotify"));
    EXPECT_TRUE(m_plugIn->lines("NPP_Write").empty());
    EXPECT_EQ(m_plugIn->lines("NPP_DestroyStream"), std::vector<std::string>{"NPP_DestroyStream reason=1"});
}

TEST_F(HostStreamTest, APostOfAFileSendsTheFilesContentsAndOnlyOfAFileThePlugInMayRead)
{
    // As a plug-in posts: its own header lines, an empty line, then the body.
    const std::string body = "field=value&more=" + hsBytes(100);
    testsupport::writeFile(tempFolder() / "form.txt",
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    const std::string url = m_server.url("/echo");
    EXPECT_EQ(m_plugIn->postFile(url.c_str(), (tempFolder() / "form.txt").c_str()), NPERR_NO_ERROR);
    ASSERT_TRUE(waitForLine("NPP_DestroyStream"));
    EXPECT_TRUE(m_plugIn->streamData(url) == body);

    testsupport::writeFile(m_dir.path() / "secret.txt", "private");
    EXPECT_EQ(m_plugIn->postFile(url.c_str(), (m_dir.path() / "secret.txt").c_str()), NPERR_FILE_NOT_FOUND);
    EXPECT_EQ(m_context->getStreamCount(), 1u);
}

TEST_F(HostStreamTest, JavascriptRequestsAreAnsweredWithThePageLocation)
{
    // Before any start the location is empty.
    EXPECT_EQ(m_plugIn->getURL("javascript:window.location.href", nullptr, true), NPERR_NO_ERROR);
    EXPECT_EQ(m_plugIn->streamData("javascript:window.location.href"), "__flashplugin_unique__");

    testsupport::writeFile(m_site / "store.swf", "");
    const std::string url = m_server.url("/store.swf");
    m_context->startRemote(url.c_str());
    m_plugIn->reset();
    EXPECT_EQ(m_plugIn->getURL("javascript:window.location.href", "_self", true), NPERR_NO_ERROR);
    EXPECT_EQ(m_plugIn->streamData("javascript:window.location.href"), url + "__flashplugin_unique__");
    EXPECT_EQ(m_plugIn->lines("NPP_DestroyStream"), std::vector<std::string>{"NPP_DestroyStream reason=0"});
    EXPECT_EQ(m_plugIn->lines("NPP_URLNotify"),
              std::vector<std::string>{"NPP_URLNotify javascript:window.location.href reason=0"});
}

TEST_F(HostStreamTest, TargetsAndSchemesOutsideWhatTheHostServesAreRefused)
{
    struct Case
    {
        std::string url;
        const char* target;
        NPError expected;
    };
    const Case cases[] = {
        {"https://127.0.0.1/help", "_self", NPERR_INVALID_URL},
        {"http://127.0.0.1/help", "_blank", NPERR_NO_ERROR}, // the system browser (none in tests)
        {"http://127.0.0.1/help", "_new", NPERR_NO_ERROR},
        {"http://127.0.0.1/a b", "_blank", NPERR_INVALID_URL}, // not one clean address
        {"ftp://127.0.0.1/file", nullptr, NPERR_INVALID_URL},
        {"mailto:dj@example.org", "_blank", NPERR_INVALID_URL},
        {"http://127.0.0.1/" + std::string(9000, 'a'), nullptr, NPERR_INVALID_URL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_plugIn->getURL(c.url.c_str(), c.target, false), c.expected) << c.url.substr(0, 60);
    EXPECT_EQ(m_context->getStreamCount(), 0u);
    EXPECT_TRUE(m_plugIn->lines("NPP_NewStream").empty());
}

TEST_F(HostStreamTest, LocalFilesAreServedInBoundedChunksOnlyFromTheContextsOwnFiles)
{
    const std::string content = hsBytes(150000);
    testsupport::writeFile(tempFolder() / "movie.swf", content);
    m_plugIn->set("ready", 100000);
    const std::string url = "file://" + (tempFolder() / "movie.swf").string();
    EXPECT_EQ(m_plugIn->getURL(url.c_str(), nullptr, true), NPERR_NO_ERROR);
    EXPECT_EQ(m_plugIn->lines("NPP_Write"),
              (std::vector<std::string>{"NPP_Write offset=0 len=65536", "NPP_Write offset=65536 len=65536",
                                        "NPP_Write offset=131072 len=18928"}));
    EXPECT_TRUE(m_plugIn->streamData(url) == content);
    EXPECT_EQ(m_plugIn->lines("NPP_DestroyStream"), std::vector<std::string>{"NPP_DestroyStream reason=0"});
    EXPECT_EQ(m_plugIn->lines("NPP_URLNotify"),
              std::vector<std::string>{"NPP_URLNotify " + url + " reason=0"});

    m_plugIn->reset();
    m_plugIn->set("streamType", NP_ASFILEONLY);
    EXPECT_EQ(m_plugIn->getURL(url.c_str(), nullptr, false), NPERR_NO_ERROR);
    EXPECT_TRUE(m_plugIn->lines("NPP_Write").empty());
    EXPECT_EQ(m_plugIn->lines("NPP_StreamAsFile"),
              std::vector<std::string>{"NPP_StreamAsFile " + (tempFolder() / "movie.swf").string()});
    EXPECT_EQ(m_plugIn->lines("NPP_DestroyStream"), std::vector<std::string>{"NPP_DestroyStream reason=0"});

    // A hostile movie reaches nothing else.
    testsupport::writeFile(m_dir.path() / "secret.txt", "private");
    fs::create_symlink(m_dir.path() / "secret.txt", tempFolder() / "link.txt");
    m_plugIn->reset();
    for (const std::string& hostile :
         {"file://" + (m_dir.path() / "secret.txt").string(),
          "file://" + (tempFolder() / ".." / "secret.txt").string(),
          "file://" + (tempFolder() / "link.txt").string(),
          "file://evil.example" + (tempFolder() / "movie.swf").string(),
          "file://" + (tempFolder() / "missing.swf").string(), std::string("file:///etc/passwd")})
        EXPECT_EQ(m_plugIn->getURL(hostile.c_str(), nullptr, true), NPERR_INVALID_URL) << hostile;
    EXPECT_TRUE(m_plugIn->lines("NPP_NewStream").empty());

    // The file a local start opened may be asked for again.
    QV::GP::FileName local;
    ASSERT_TRUE(local.setFullFromSystemPath((m_dir.path() / "secret.txt").string(), true));
    m_context->startLocal(local, nullptr);
    EXPECT_EQ(m_context->getLocation(), (m_dir.path() / "secret.txt").string());
    const std::string again = "file://" + (m_dir.path() / "secret.txt").string();
    EXPECT_EQ(m_plugIn->getURL(again.c_str(), nullptr, false), NPERR_NO_ERROR);
    EXPECT_EQ(m_plugIn->streamData(again), "private");
}

TEST_F(HostStreamTest, FinishedStreamsAreDeletedByTheHousekeepingTimer)
{
    testsupport::writeFile(m_site / "page.html", "hello");
    const std::string url = m_server.url("/page.html");
    EXPECT_EQ(m_plugIn->getURL(url.c_str(), nullptr, false), NPERR_NO_ERROR);
    ASSERT_TRUE(waitForLine("NPP_DestroyStream"));
    // The connection's end may come a little after the stream's: a tick every 50 ms until then.
    for (int tick = 0; tick < 400 && m_context->getFinishedStreamCount() == 0u; ++tick)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_timers.tick(1000);
    }
    ASSERT_EQ(m_context->getFinishedStreamCount(), 1u);
    EXPECT_EQ(m_context->getStreamCount(), 0u);
    m_timers.tick(1000);
    EXPECT_EQ(m_context->getFinishedStreamCount(), 0u);
}

TEST_F(HostStreamTest, ClosingTheInstanceBreaksOffARunningStream)
{
    const std::string url = m_server.url("/stall/track.mp3");
    EXPECT_EQ(m_plugIn->getURL(url.c_str(), nullptr, true), NPERR_NO_ERROR);
    ASSERT_TRUE(waitForLine("NPP_Write"));
    m_context->closePlugIn();
    EXPECT_EQ(m_plugIn->lines("NPP_DestroyStream"), std::vector<std::string>{"NPP_DestroyStream reason=2"});
    EXPECT_EQ(m_plugIn->lines("NPP_URLNotify"),
              std::vector<std::string>{"NPP_URLNotify " + url + " reason=2"});
    EXPECT_EQ(m_plugIn->streamData(url), std::string(42, 'x'));
}

TEST_F(HostStreamTest, AnHTTPSMovieArrivesOverTLS)
{
    if (!testsupport::haveTool("openssl"))
        GTEST_SKIP() << "openssl is not usable here";
    const fs::path key = m_dir.path() / "server.key", certificate = m_dir.path() / "server.pem";
    ASSERT_EQ(testsupport::runCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                       key.string(), "-out", certificate.string(), "-days", "2", "-subj",
                                       "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"})
                  .exitCode,
              0);
    // Only this certificate is trusted.
    setenv("SSL_CERT_FILE", certificate.c_str(), 1);
    setenv("SSL_CERT_DIR", m_dir.path().c_str(), 1);
    nettest::ServerProcess server({"openssl", "s_server", "-accept", "0", "-naccept", "1", "-cert",
                                   certificate.string(), "-key", key.string(), "-www"});
    ASSERT_NE(server.port(), 0);
    const std::string url = "https://localhost:" + std::to_string(server.port()) + "/store.swf";
    m_context->startRemote(url.c_str());
    ASSERT_TRUE(waitForLine("NPP_Write"));
    // The test server keeps the connection after its page; the page is there once the stream ends.
    ASSERT_TRUE(plugintest::pumpUntil(
        [&]
        {
            m_context->closePlugIn();
            return !m_plugIn->lines("NPP_DestroyStream").empty();
        }));
    EXPECT_NE(m_plugIn->streamData(url).find("<HTML>"), std::string::npos);
    EXPECT_NE(m_plugIn->lines("NPP_NewStream")[0].find("type=text/html"), std::string::npos);
}

namespace
{

// The same requests from a plug-in that is not the movie player.
class HostStreamOtherPlugInTest : public HostStreamTest
{
protected:
    void SetUp() override
    {
        m_library = DISQORA_TEST_PLUGIN_PLAIN;
        m_flash = false;
        HostStreamTest::SetUp();
    }
};

} // namespace

TEST_F(HostStreamOtherPlugInTest, JavascriptRequestsOfOtherPlugInsAreRefused)
{
    EXPECT_EQ(m_plugIn->getURL("javascript:window.location.href", nullptr, true), NPERR_INVALID_URL);
    EXPECT_TRUE(m_plugIn->lines("NPP_NewStream").empty());
}

TEST(HostStreamLengthTest, ContentLengthIsABoundedDecimal)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"5000", 5000}, {" 12 ", 12}, {"4294967295", 4294967295u}, {"4294967296", 0}, {"-1", 0}, {"12abc", 0},
        {"", 0},        {"0x10", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(QV::UIA::NPH::parseContentLength(text), expected) << text;
}

TEST(HostTraceTest, TracedURLsCarryNoCredentialsOrTokens)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://dj:secret@store.example/buy?token=abc#top", "https://store.example/buy"},
        {"http://store.example/a@b/c?x=1", "http://store.example/a@b/c"},
        {"javascript:window.location.href", "javascript:window.location.href"},
        {"file:///tmp/a\nb", "file:///tmp/a?b"},
        {nullptr, ""},
    };
    for (const auto& [url, traced] : cases)
        EXPECT_EQ(QV::UIA::NPH::traceableURL(url), traced) << (url ? url : "(null)");
    EXPECT_EQ(QV::UIA::NPH::traceableURL(std::string(500, 'a').c_str()).size(), 200u);
}
