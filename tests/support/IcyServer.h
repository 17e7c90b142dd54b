// A small Internet radio station for tests, in Python: it answers one GET (connections that end
// before sending a request, such as readiness probes, are passed over) with the given header and
// a body of audio bytes and in-band metadata blocks, then closes, or goes quiet with the
// connection open (a stalled station). Header only.
#pragma once

#include "tests/support/IcecastServer.h"

#include <string>
#include <thread>

namespace testsupport
{

// How the station ends its answer.
struct IcyAnswer
{
    bool endHeader = true; // false: the header's empty line is never sent
    bool stall = false;    // true: after the body the station keeps the connection, silent, for 10 s
};

class IcyServer
{
public:
    // header: the answer's status line and header lines, each ended by CR LF, without the empty
    // line. body: the file whose bytes follow the header, sent in 4,096-byte pieces pauseMs apart.
    // The request is written to request.
    IcyServer(const std::string& header, const std::string& body, const std::string& request, int pauseMs = 0,
              IcyAnswer how = {})
        : m_port(freeLoopbackPort())
    {
        m_thread = std::thread(
            [=, this]
            {
                runCommand({"python3", "-c",
                            "import socket, sys, time\n"
                            "s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                            "s.bind(('127.0.0.1', int(sys.argv[1]))); s.listen(4); s.settimeout(60)\n"
                            "while True:\n"
                            "    c, _ = s.accept(); data = b''\n"
                            "    while not data.endswith(b'\\r\\n\\r\\n'):\n"
                            "        b = c.recv(1)\n"
                            "        if not b: break\n"
                            "        data += b\n"
                            "    if data.endswith(b'\\r\\n\\r\\n'): break\n"
                            "open(sys.argv[4], 'wb').write(data)\n"
                            "c.sendall(sys.argv[2].encode('latin-1') + (b'\\r\\n' if sys.argv[6] == '1' else b''))\n"
                            "body = open(sys.argv[3], 'rb').read()\n"
                            "pause = int(sys.argv[5]) / 1000.0\n"
                            "for i in range(0, len(body), 4096):\n"
                            "    c.sendall(body[i:i + 4096])\n"
                            "    if pause: time.sleep(pause)\n"
                            "if sys.argv[7] == '1':\n"
                            "    c.settimeout(10)\n"
                            "    try:\n"
                            "        c.recv(1)\n"
                            "    except Exception:\n"
                            "        pass\n"
                            "c.close()\n",
                            std::to_string(m_port), header, body, request, std::to_string(pauseMs),
                            how.endHeader ? "1" : "0", how.stall ? "1" : "0"});
            });
        // The bound only guards against a hang: Python may start slowly on a loaded machine.
        m_ready = waitFor([this] { return acceptsConnections(m_port); }, 120000);
    }
    ~IcyServer() { m_thread.join(); }
    IcyServer(const IcyServer&) = delete;
    IcyServer& operator=(const IcyServer&) = delete;

    bool ready() const { return m_ready; }
    int port() const { return m_port; }
    std::string url(const std::string& path) const { return "127.0.0.1:" + std::to_string(m_port) + path; }

private:
    int m_port;
    bool m_ready = false;
    std::thread m_thread;
};

} // namespace testsupport
