// The loopback HTTP server of the client tests: a Python http.server subclass whose behaviour is
// chosen by the request path. It records every request's bytes exactly as they arrived.
#pragma once

#include "tests/support/TestSupport.h"
#include "tests/uia/net/ServerProcess.h"

#include <memory>

namespace nettest
{

inline const char* httpServerScript()
{
    return R"PY(
import gzip, http.server, io, socketserver, sys, time, urllib.parse, zlib

DATA = bytes((i * 7 + i // 256) % 256 for i in range(200000))
requests = []

class Recorder(io.RawIOBase):
    def __init__(self, raw):
        self.raw = raw
        self.seen = b""
    def readable(self):
        return True
    def readinto(self, b):
        n = self.raw.readinto(b)
        if n:
            self.seen += bytes(b[:n])
        return n

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *args):
        pass
    def setup(self):
        super().setup()
        self.recorder = Recorder(self.rfile)
        self.rfile = io.BufferedReader(self.recorder, 1)
    def send_raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        self.do_GET()
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        path = url.path
        if path.startswith("/store/"):
            path = path[6:]
        if path == "/echo":
            body = self.recorder.seen
            self.send_raw(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        elif path == "/last":
            body = requests[-1] if requests else b""
            self.send_raw(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        elif path == "/data":
            size = int(query.get("size", ["1000"])[0])
            start = 0
            rng = self.headers.get("Range")
            status = b"200 OK"
            if rng and "norange" not in query:
                start = int(rng.split("=")[1].rstrip("-"))
                status = b"206 Partial Content"
            body = DATA[start:size]
            cut = int(query.get("cut", ["-1"])[0])
            head = b"HTTP/1.1 " + status + b"\r\nContent-Length: %d\r\n\r\n" % len(body)
            if cut >= 0 and not rng:
                self.send_raw(head + body[:cut - start])
            else:
                self.send_raw(head + body)
        elif path == "/chunked" or path == "/gzipchunked":
            body = DATA[:5000]
            head = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n"
            if path == "/gzipchunked":
                body = gzip.compress(body)
                head += b"Content-Encoding: gzip\r\n"
            out = head + b"\r\n"
            sizes = [1, 700, 3, 1500]
            pos = 0
            i = 0
            while pos < len(body):
                n = sizes[i % len(sizes)]
                part = body[pos:pos + n]
                out += b"%x;name=value\r\n" % len(part) + part + b"\r\n"
                pos += n
                i += 1
            out += b"0\r\nX-Trailer: 1\r\n\r\n"
            self.send_raw(out)
        elif path == "/gzip":
            body = gzip.compress(DATA[:100000])
            self.send_raw(b"HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + body)
        elif path == "/badgzip":
            self.send_raw(b"HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + b"not gzip at all" * 10)
        elif path == "/cookie":
            self.send_raw(b"HTTP/1.0 200 OK\r\nSet-Cookie: id=ab;Version=1;Path=/store, theme=dark; Max-Age=0\r\n"
                          b"Set-Cookie: evil=1; Domain=example.org\r\nContent-Length: 2\r\n\r\nok")
        elif path == "/endless":
            self.send_raw(b"HTTP/1.0 200 OK\r\n")
            try:
                while True:
                    self.send_raw(b"X-Filler: " + b"a" * 1000 + b"\r\n")
            except OSError:
                pass
        elif path == "/manylines":
            self.send_raw(b"HTTP/1.0 200 OK\r\n" + b"X: 1\r\n" * 1000 + b"\r\nbody")
        elif path == "/badchunk":
            self.send_raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\nmore\r\n")
        elif path == "/hugechunk":
            self.send_raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\nabc")
        elif path == "/early":
            self.send_raw(b"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + DATA[:600])
        elif path == "/headerclose":
            self.send_raw(b"HTTP/1.0 200 OK\r\nContent-Len")
        elif path == "/found":
            self.send_raw(b"HTTP/1.1 302 Found\r\nLocation: /echo\r\n\r\n")
        else:
            self.send_raw(b"HTTP/1.0 404 Not Found\r\n\r\n")
        requests.append(self.recorder.seen)

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

import os, threading
def watch_parent(parent=os.getppid()):
    # A test that dies leaves no server behind.
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)
threading.Thread(target=watch_parent, daemon=True).start()

server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";
}

// Writes the script into a temporary folder and runs it.
class HttpTestServer
{
public:
    HttpTestServer()
    {
        testsupport::writeFile(m_dir / "server.py", httpServerScript());
        m_process = std::make_unique<ServerProcess>(
            std::vector<std::string>{"python3", (m_dir / "server.py").string()});
    }
    uint16_t port() const { return m_process->port(); }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }

private:
    testsupport::TempDir m_dir;
    std::unique_ptr<ServerProcess> m_process;
};

} // namespace nettest
