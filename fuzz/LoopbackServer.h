// A server on 127.0.0.1 for the targets whose parser reads what a peer answers: each connection
// gets the current input once its request has arrived, then the server closes its side.
#pragma once

#include "uia/src/net/ProtocolClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace fuzzinput
{

// Lives as long as the process.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 4) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }
    uint16_t port() const { return m_port; }
    void setAnswer(std::string bytes)
    {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(bytes);
    }

private:
    void serve()
    {
        for (;;)
        {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(got));
            }
            std::string answer;
            {
                std::lock_guard lock(m_mutex);
                answer = m_answer;
            }
            for (size_t sent = 0; sent < answer.size();)
            {
                const ssize_t n =
                    ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            ::shutdown(connection, SHUT_WR);
            ::close(connection);
        }
    }

    int m_listener = -1;
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::string m_answer;
};

// The process's server, made on first use with every protocol going direct (no proxy between the
// client and 127.0.0.1), answering with these bytes from now on. Null when no port could be had.
inline LoopbackServer* answeringServer(const uint8_t* data, size_t size)
{
    static LoopbackServer* const s_server = []
    {
        using QV::UIA::ProtocolClient;
        for (int type = 0; type < 4; ++type)
            ProtocolClient::setProxyMode(static_cast<ProtocolClient::tProtocolType>(type), ProtocolClient::eProxyDirect);
        return new LoopbackServer;
    }();
    if (s_server->port() == 0)
        return nullptr;
    s_server->setAnswer(std::string(reinterpret_cast<const char*>(data), size));
    return s_server;
}

// The address of a path on that server.
inline std::string loopbackURL(const LoopbackServer& server, const char* path)
{
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

} // namespace fuzzinput
