#include "uia/src/net/HTTPResponseClient.h"
#include "uia/src/net/SocketImplPOSIX.h"

#include "tests/support/TestSupport.h"
#include "tests/uia/net/HttpResponseTestSupport.h"
#include "tests/uia/net/ServerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace QV::UIA;
using nettest::ResponseCollector;
using nettest::ServerProcess;
using testsupport::runCommand;

namespace
{

// Both test proxies: the imports, an end with the test program, and a listening socket whose port
// is the first line of output.
const char* const kListenerPrelude = R"PY(
import os, socket, sys, threading, time

def watch_parent(parent=os.getppid()):
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)
threading.Thread(target=watch_parent, daemon=True).start()

server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(8)
print(server.getsockname()[1], flush=True)
)PY";

// A CONNECT proxy that relays bytes both ways and refuses anything else.
std::string proxyScript()
{
    return std::string(kListenerPrelude) + R"PY(
def relay(a, b):
    try:
        while True:
            data = a.recv(65536)
            if not data:
                break
            b.sendall(data)
    except OSError:
        pass
    for s in (a, b):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

def handle(client):
    head = b""
    while b"\r\n\r\n" not in head:
        data = client.recv(1)
        if not data:
            return
        head += data
    line = head.split(b"\r\n")[0].split()
    if line[0] != b"CONNECT":
        client.sendall(b"HTTP/1.0 405 Not Allowed\r\n\r\n")
        client.close()
        return
    host, port = line[1].rsplit(b":", 1)
    upstream = socket.create_connection((host.decode(), int(port)))
    client.sendall(b"HTTP/1.0 200 Connection established\r\n\r\n")
    threading.Thread(target=relay, args=(client, upstream), daemon=True).start()
    relay(upstream, client)

while True:
    connection, _ = server.accept()
    threading.Thread(target=handle, args=(connection,), daemon=True).start()
)PY";
}

// A proxy that grants every CONNECT and then closes at once, so the client's TLS handshake meets a
// peer that has gone.
std::string closingProxyScript()
{
    return std::string(kListenerPrelude) + R"PY(
while True:
    connection, _ = server.accept()
    head = b""
    while b"\r\n\r\n" not in head:
        data = connection.recv(1)
        if not data:
            break
        head += data
    connection.sendall(b"HTTP/1.1 200 OK\r\n\r\n")
    connection.close()
)PY";
}

// A test CA, a server certificate it signed for "localhost" only, and a self-signed one.
class TLSClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!testsupport::haveTool("openssl"))
            return;
        s_dir = new testsupport::TempDir;
        auto at = [](const char* name) { return (s_dir->path() / name).string(); };
        testsupport::writeFile(s_dir->path() / "ext.cnf", "subjectAltName=DNS:localhost\n");
        bool ok = true;
        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at("ca.key"), "-out",
                  at("ca.pem"), "-days", "2", "-subj", "/CN=Disqora Test CA"},
                 {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", at("server.key"), "-out",
                  at("server.csr"), "-subj", "/CN=localhost"},
                 {"openssl", "x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey",
                  at("ca.key"), "-CAcreateserial", "-out", at("server.pem"), "-days", "2", "-extfile",
                  at("ext.cnf")},
                 {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at("self.key"),
                  "-out", at("self.pem"), "-days", "2", "-subj", "/CN=localhost", "-addext",
                  "subjectAltName=DNS:localhost"}})
            ok = ok && runCommand(command).exitCode == 0;
        if (!ok)
            return;
        // Only the test CA is trusted; the shared context reads this when the first TLS socket needs it.
        setenv("SSL_CERT_FILE", at("ca.pem").c_str(), 1);
        setenv("SSL_CERT_DIR", s_dir->path().c_str(), 1);
        for (int type = 0; type < 4; ++type)
            ProtocolClient::setProxyMode(static_cast<ProtocolClient::tProtocolType>(type),
                                         ProtocolClient::eProxyDirect);
        s_bReady = true;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
        s_bReady = false;
        unsetenv("SSL_CERT_FILE");
        unsetenv("SSL_CERT_DIR");
        for (int type = 0; type < 4; ++type)
            ProtocolClient::s_ProxyData[type] = ProtocolClient::tProxyData();
    }
    void SetUp() override
    {
        if (!s_bReady)
            GTEST_SKIP() << "openssl is not usable here";
    }

    // A test server for one connection, which it ends by exiting (it answers with a status page).
    static std::unique_ptr<ServerProcess> serve(const char* certificate, const char* key)
    {
        return std::make_unique<ServerProcess>(std::vector<std::string>{
            "openssl", "s_server", "-accept", "0", "-naccept", "1", "-cert",
            (s_dir->path() / certificate).string(), "-key", (s_dir->path() / key).string(), "-www"});
    }

    // GET over TLS; the body the client delivered.
    static std::string fetch(const std::string& url, bool& accepted)
    {
        ResponseCollector collector;
        HTTPResponseClient client;
        collector.attach(client);
        EXPECT_TRUE(client.requestURL(HTTPRequestClient::eGET, url));
        // The test server keeps the connection open after its page, so a good answer ends with the
        // page and a refused one with the connection.
        collector.waitForBody("</HTML>");
        accepted = collector.accepted();
        return collector.body();
    }

    static testsupport::TempDir* s_dir;
    static bool s_bReady;
};

testsupport::TempDir* TLSClientTest::s_dir = nullptr;
bool TLSClientTest::s_bReady = false;

} // namespace

TEST_F(TLSClientTest, TrustedCertificatePasses)
{
    auto server = serve("server.pem", "server.key");
    bool accepted = false;
    std::string body = fetch("https://localhost:" + std::to_string(server->port()) + "/", accepted);
    EXPECT_TRUE(accepted);
    EXPECT_NE(body.find("</HTML>"), std::string::npos) << body.substr(0, 200);
}

TEST_F(TLSClientTest, WrongHostNameIsRefused)
{
    bool accepted = true;
    // The certificate names localhost only, not the address.
    auto server = serve("server.pem", "server.key");
    std::string body = fetch("https://127.0.0.1:" + std::to_string(server->port()) + "/", accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(body, "");
}

TEST_F(TLSClientTest, SelfSignedCertificateIsRefused)
{
    bool accepted = true;
    auto server = serve("self.pem", "self.key");
    std::string body = fetch("https://localhost:" + std::to_string(server->port()) + "/", accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(body, "");
}

// Under load the whole handshake can complete inside the first handshake step; the request must
// still go out then.
TEST_F(TLSClientTest, HTTPSThroughAProxyTunnelsToTheOrigin)
{
    testsupport::writeFile(s_dir->path() / "proxy.py", proxyScript());
    ServerProcess proxy({"python3", (s_dir->path() / "proxy.py").string()});
    ASSERT_NE(proxy.port(), 0);
    ASSERT_TRUE(ProtocolClient::setCustomProxyMode(ProtocolClient::eHTTPS, "127.0.0.1", proxy.port()));
    auto server = serve("server.pem", "server.key");
    bool accepted = false;
    // The certificate is checked against the origin's name, not the proxy's.
    std::string body = fetch("https://localhost:" + std::to_string(server->port()) + "/", accepted);
    ProtocolClient::setProxyMode(ProtocolClient::eHTTPS, ProtocolClient::eProxyDirect);
    EXPECT_TRUE(accepted);
    EXPECT_NE(body.find("</HTML>"), std::string::npos) << body.substr(0, 200);
}

// Writing to a peer that has closed must fail the request, not end the process with SIGPIPE
// (OpenSSL's own socket writes raise it).
TEST_F(TLSClientTest, PeerClosingDuringTheHandshakeFailsTheRequestOnly)
{
    testsupport::writeFile(s_dir->path() / "closing.py", closingProxyScript());
    ServerProcess proxy({"python3", (s_dir->path() / "closing.py").string()});
    ASSERT_NE(proxy.port(), 0);
    ASSERT_TRUE(ProtocolClient::setCustomProxyMode(ProtocolClient::eHTTPS, "127.0.0.1", proxy.port()));
    bool accepted = true;
    std::string body = fetch("https://localhost:4433/", accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(body, "");
    ProtocolClient::setProxyMode(ProtocolClient::eHTTPS, ProtocolClient::eProxyDirect);
}
