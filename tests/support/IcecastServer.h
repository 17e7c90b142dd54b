// An Icecast server of its own for a test: a configuration in a temporary folder, a free port on
// 127.0.0.1, known passwords, its logs beside the configuration. Header only.
#pragma once

#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace testsupport
{

// A port nobody listens on now (the kernel's choice for an ephemeral bind); TCP unless a UDP port
// (SOCK_DGRAM) is asked for.
inline int freeLoopbackPort(int type = SOCK_STREAM)
{
    int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

inline bool acceptsConnections(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Polls until the condition holds or the time is up; true when it held. Generous time-outs keep a
// loaded machine from failing a test that would pass.
template <class Condition> bool waitFor(Condition condition, int timeoutMs, int stepMs = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}

class IcecastServer
{
public:
    static constexpr const char* sc_sourcePassword = "hackme-source";
    static constexpr const char* sc_adminPassword = "hackme-admin";

    IcecastServer() = default;
    ~IcecastServer() { stop(); }
    IcecastServer(const IcecastServer&) = delete;
    IcecastServer& operator=(const IcecastServer&) = delete;

    static bool available() { return haveTool("icecast2"); }

    // False when the server did not come up. The port is free when chosen but may be taken before
    // the server binds it (tests run side by side): a server that exits is started again on
    // another port.
    bool start()
    {
        for (int attempt = 0; attempt < 5; ++attempt)
            if (startOn(freeLoopbackPort()))
                return true;
        return false;
    }

    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    int port() const { return m_port; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string errorLog() const { return readFile(m_dir / "error.log"); }
    const TempDir& dir() const { return m_dir; }

    // Runs a short Python program with the server's port as its first argument.
    CommandResult python(const std::string& program, const std::vector<std::string>& args = {}) const
    {
        std::vector<std::string> argv{"python3", "-c", program, std::to_string(m_port)};
        argv.insert(argv.end(), args.begin(), args.end());
        return runCommand(argv);
    }

    // Ends the source of a mount through the admin interface; true when the server said so.
    bool killSource(const std::string& mount) const
    {
        // "admin:" and the admin password in Base64.
        const std::string answer =
            request("/admin/killsource?mount=" + mount, "Authorization: Basic YWRtaW46aGFja21lLWFkbWlu\r\n", false);
        return answer.rfind("HTTP/1.", 0) == 0 && answer.find(" 200 ") != std::string::npos &&
               answer.find("Source Removed") != std::string::npos;
    }

    // Whether the mount has a source now (the server's listener answer is 200).
    bool mountLive(const std::string& mount) const
    {
        const std::string answer = request(mount, "", true);
        return answer.rfind("HTTP/1.", 0) == 0 && answer.find(" 200 ") == answer.find(' ');
    }

private:
    // One GET over a socket of the test's own (a Python start-up takes seconds on a loaded
    // machine, longer than a check's patience): the whole answer, or only its status line.
    std::string request(const std::string& path, const std::string& headers, bool statusLineOnly) const
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return {};
        timeval patience{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        std::string answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        {
            const std::string text = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
            if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size()))
            {
                char buffer[4096];
                ssize_t n = 0;
                while ((!statusLineOnly || answer.find("\r\n") == std::string::npos) &&
                       (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                    answer.append(buffer, static_cast<size_t>(n));
            }
        }
        ::close(fd);
        return answer;
    }

    // What this server's status page gives as its location: its folder's name, unique among the
    // servers of every test on the machine.
    std::string location() const { return "test-server-" + m_dir.path().filename().string(); }

    bool startOn(int port)
    {
        m_port = port;
        const std::string dir = m_dir.path().string();
        // Run as root the server changes to an unprivileged user, which must write its logs.
        ::chmod(dir.c_str(), 0777);
        const bool root = ::getuid() == 0;
        std::string config =
            "<icecast>\n"
            "<limits><clients>20</clients><sources>8</sources><source-timeout>120</source-timeout>"
            "<header-timeout>15</header-timeout><burst-size>0</burst-size></limits>\n"
            "<authentication><source-password>" +
            std::string(sc_sourcePassword) +
            "</source-password><admin-user>admin</admin-user><admin-password>" +
            std::string(sc_adminPassword) +
            "</admin-password></authentication>\n"
            "<hostname>127.0.0.1</hostname><location>" +
            location() +
            "</location>\n"
            "<listen-socket><port>" +
            std::to_string(m_port) +
            "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
            "<fileserve>0</fileserve>\n"
            "<paths><basedir>/usr/share/icecast2</basedir><logdir>" +
            dir +
            "</logdir><webroot>/usr/share/icecast2/web</webroot>"
            "<adminroot>/usr/share/icecast2/admin</adminroot></paths>\n"
            "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
            "<loglevel>4</loglevel></logging>\n"
            "<security><chroot>0</chroot>" +
            std::string(root ? "<changeowner><user>nobody</user><group>nogroup</group></changeowner>" : "") +
            "</security>\n</icecast>\n";
        writeFile(m_dir / "icecast.xml", config);
        const std::string configPath = (m_dir / "icecast.xml").string();
        m_pid = ::fork();
        if (m_pid == 0)
        {
            // The server's output would hold the test's own output pipes open.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("icecast2", "icecast2", "-c", configPath.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (m_pid < 0)
            return false;
        // Ready once its status page answers and names this server's location: a port that only
        // accepts may be another test's server, which took the port first (this one then exits
        // on its failed bind, maybe after the check) and may be gone by the time the test runs.
        // The bound only guards against a hang: a loaded machine may take long to start it.
        bool exited = false;
        const bool up = waitFor(
            [&]
            {
                int status = 0;
                exited = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
                return exited ||
                       (acceptsConnections(m_port) &&
                        request("/status-json.xsl", "", false).find(location()) != std::string::npos);
            },
            120000, 50);
        if (exited)
            m_pid = -1;
        else if (!up)
            stop();
        return up && !exited;
    }

    TempDir m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

} // namespace testsupport
