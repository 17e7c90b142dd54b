// Download throughput over loopback: one HTTP response client reading a body from a local server
// thread that answers every connection with the same response.
#include "uia/src/net/HTTPResponseClient.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace QV::UIA;

namespace
{

// Serves `bodySize` bytes with a Content-Length to every connection, then closes it.
class LoopbackServer
{
public:
    // Binds, listens and builds the response before the thread starts. A client may connect as
    // soon as the constructor returns: the connection waits in the listen queue until serve()
    // accepts it.
    explicit LoopbackServer(size_t bodySize)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname
        // then reads it back for port().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        ::listen(m_fd, 8);
        // Built once and only read afterwards. For a body of 1,048,576 bytes the head adds 44, so
        // each connection is sent 1,048,620 bytes.
        m_response = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n" +
                     std::string(bodySize, 'x');
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        // The flag is set before the shutdown wakes a blocked accept, so the thread finds it set
        // or leaves on the failed accept. The join comes before the members it uses are destroyed.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    uint16_t port() const { return m_port; }

private:
    void serve()
    {
        while (!m_stop)
        {
            int peer = ::accept(m_fd, nullptr, nullptr);
            if (peer < 0)
                return;
            char request[4096];
            // The request fits one read on loopback.
            [[maybe_unused]] ssize_t got = ::recv(peer, request, sizeof request, 0);
            size_t sent = 0;
            while (sent < m_response.size())
            {
                // send may take only part of the data, so the loop goes on from the offset
                // reached. MSG_NOSIGNAL turns a client that has gone into an error return instead
                // of a SIGPIPE that would end the process.
                ssize_t n = ::send(peer, m_response.data() + sent, m_response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            ::close(peer);
        }
    }

    int m_fd = -1;
    uint16_t m_port = 0;
    std::string m_response;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// Reads the body in the pieces the download client uses and signals the end.
struct BodyReader : EventHook
{
    std::mutex mutex;
    std::condition_variable done;
    bool closed = false;
    // Added to without the mutex. Additions made before closed is set under it are visible to the
    // waiter that sees closed.
    size_t bytes = 0;
    bool onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id, EventData* data) override
    {
        if (id == kEventHTTPContent)
        {
            char buffer[1000];
            auto* client = static_cast<HTTPResponseEventData*>(data)->m_pClient;
            // Reads until nothing is left: 2500 waiting bytes come as 1000, 1000 and 500, then 0
            // ends the loop.
            for (unsigned got; (got = client->readContent(buffer, sizeof buffer)) > 0;)
                bytes += got;
        }
        if (id == kEventHTTPSocketState &&
            static_cast<HTTPSocketStateEventData*>(data)->m_pState->m_eNewState == eSocketClosed)
        {
            std::lock_guard lock(mutex);
            closed = true;
            // Notified with the mutex held, so the waiter cannot return and destroy the condition
            // variable during the call.
            done.notify_all();
        }
        return callNextHook(handle, target, id, data);
    }
};

void BM_DownloadLoopback(benchmark::State& state)
{
    // Goes straight to the server, so that a proxy setting cannot affect the measurement.
    ProtocolClient::setProxyMode(ProtocolClient::eHTTP, ProtocolClient::eProxyDirect);
    const size_t size = static_cast<size_t>(state.range(0));
    LoopbackServer server(size);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/file";
    for (auto _ : state)
    {
        // Declared before the client, so the hook outlives the client it is installed on. Both are
        // new in each pass, which puts connection set-up into the measured time.
        BodyReader reader;
        HTTPResponseClient client;
        client.installHook(&reader);
        client.requestURL(HTTPRequestClient::eGET, url);
        std::unique_lock lock(reader.mutex);
        // The predicate also covers a socket that closed before the wait began.
        reader.done.wait(lock, [&] { return reader.closed; });
        if (reader.bytes != size)
            state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_DownloadLoopback)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
