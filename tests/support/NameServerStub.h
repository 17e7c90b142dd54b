// A name server on 127.0.0.1 for tests (DNS over UDP, on a thread of its own): it answers the
// address queries for the names it was given with their IPv4 address (an IPv6 query for them with
// no address), and every other query with "no such name"; or it holds every query unanswered until
// the test releases it, as the name servers of a machine without a network keep a look-up waiting.
// While it lives, the program's host-name look-ups ask it (DISQORA_NAME_SERVERS). Header only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport
{

class NameServerStub
{
public:
    // addresses: name to dotted IPv4 address. hold: queries wait for release().
    explicit NameServerStub(std::map<std::string, std::string> addresses = {}, bool hold = false)
        : m_addresses(std::move(addresses)), m_bHold(hold)
    {
        m_iSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_iSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(m_iSocket, reinterpret_cast<sockaddr*>(&address), &size);
        m_uPort = ntohs(address.sin_port);
        m_iWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (const char* before = std::getenv(kVariable))
            m_previous = before;
        ::setenv(kVariable, ("127.0.0.1:" + std::to_string(m_uPort)).c_str(), 1);
        m_thread = std::thread([this] { serve(); });
    }

    ~NameServerStub()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        poke();
        m_thread.join();
        ::close(m_iSocket);
        ::close(m_iWake);
        if (m_previous)
            ::setenv(kVariable, m_previous->c_str(), 1);
        else
            ::unsetenv(kVariable);
    }

    NameServerStub(const NameServerStub&) = delete;
    NameServerStub& operator=(const NameServerStub&) = delete;

    uint16_t port() const { return m_uPort; }

    // Held queries are answered now, later ones at once.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bHold = false;
        }
        poke();
    }

    // Waits (10 s at most) until a query for the name has come in (among the latest).
    bool waitForQuery(const std::string& name)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(
            lock, std::chrono::seconds(10),
            [&] { return std::count(m_queries.begin(), m_queries.end(), lower(name)) > 0; });
    }

    // The number of questions so far (an address look-up asks two: IPv4 and IPv6).
    size_t queryCount()
    {
        std::lock_guard lock(m_mutex);
        return m_queryCount;
    }

private:
    static constexpr const char* kVariable = "DISQORA_NAME_SERVERS";
    static constexpr size_t kKeptNames = 64;

    struct Query
    {
        std::string packet;
        sockaddr_in from{};
        std::string name; // lower case
        int type = 0;
        size_t questionEnd = 0;
    };

    // Reads the question's name and type; false for a packet that is no question.
    static bool parse(Query& query)
    {
        const std::string& packet = query.packet;
        size_t at = 12;
        while (at < packet.size() && packet[at] != 0)
        {
            const size_t label = static_cast<unsigned char>(packet[at]);
            if (label > 63 || at + 1 + label > packet.size())
                return false;
            if (!query.name.empty())
                query.name += '.';
            query.name.append(packet, at + 1, label);
            at += 1 + label;
        }
        if (at + 5 > packet.size())
            return false;
        query.name = lower(query.name);
        query.type =
            (static_cast<unsigned char>(packet[at + 1]) << 8) | static_cast<unsigned char>(packet[at + 2]);
        query.questionEnd = at + 5;
        return true;
    }

    static std::string lower(std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    void poke()
    {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(m_iWake, &one, sizeof one);
    }

    void serve()
    {
        std::vector<Query> held;
        for (;;)
        {
            pollfd fds[2] = {{m_iSocket, POLLIN, 0}, {m_iWake, POLLIN, 0}};
            ::poll(fds, 2, -1);
            uint64_t scratch;
            [[maybe_unused]] ssize_t got = ::read(m_iWake, &scratch, sizeof scratch);
            bool hold;
            {
                std::lock_guard lock(m_mutex);
                if (m_bStop)
                    return;
                hold = m_bHold;
            }
            if ((fds[0].revents & POLLIN) != 0)
            {
                Query query;
                char buffer[512];
                socklen_t size = sizeof query.from;
                const ssize_t length = ::recvfrom(m_iSocket, buffer, sizeof buffer, 0,
                                                  reinterpret_cast<sockaddr*>(&query.from), &size);
                if (length > 0)
                    query.packet.assign(buffer, static_cast<size_t>(length));
                if (length > 0 && parse(query))
                {
                    {
                        std::lock_guard lock(m_mutex);
                        ++m_queryCount;
                        // The latest names only: a fuzz target asks without end.
                        if (m_queries.size() == kKeptNames)
                            m_queries.pop_front();
                        m_queries.push_back(query.name);
                    }
                    m_changed.notify_all();
                    held.push_back(query);
                }
            }
            if (hold)
                continue;
            for (const Query& query : held)
                answer(query);
            held.clear();
        }
    }

    void answer(const Query& query)
    {
        const std::string& packet = query.packet;
        const auto known = m_addresses.find(query.name);
        std::string reply = packet.substr(0, query.questionEnd);
        // An answer to a recursive query, "no such name" for a name not known.
        reply[2] = static_cast<char>(0x80 | (packet[2] & 0x01));
        reply[3] = static_cast<char>(0x80 | (known == m_addresses.end() ? 3 : 0));
        reply[4] = 0;
        reply[5] = 1;
        for (int i = 6; i < 12; ++i)
            reply[i] = 0;
        in_addr address{};
        if (known != m_addresses.end() && query.type == 1 &&
            inet_pton(AF_INET, known->second.c_str(), &address) == 1)
        {
            reply[7] = 1;
            // The question's name by reference, type A, class IN, 60 s, four bytes of address.
            const char record[] = {char(0xC0), 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
            reply.append(record, sizeof record);
            reply.append(reinterpret_cast<const char*>(&address), 4);
        }
        ::sendto(m_iSocket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&query.from),
                 sizeof query.from);
    }

    std::map<std::string, std::string> m_addresses;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queries;
    size_t m_queryCount = 0;
    bool m_bHold;
    bool m_bStop = false;
    int m_iSocket = -1;
    int m_iWake = -1;
    uint16_t m_uPort = 0;
    std::optional<std::string> m_previous;
    std::thread m_thread;
};

} // namespace testsupport
