// The second-instance channel's messages, as a peer of the user's own sends them to the running
// program over the real socket: every document handed on is one NUL-terminated path of what
// arrived, in order, and an oversized message hands on nothing.
#include "platform/process/InstanceChannel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr size_t kMaxMessage = 64 * 1024;

struct Received
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> documents;
};

// One running program for the whole process, in a runtime folder of its own.
plat::InstanceChannel& channel(Received& received)
{
    static char folder[] = "/tmp/disqora-fuzz-instance-XXXXXX";
    static plat::InstanceChannel* running = []
    {
        if (!mkdtemp(folder))
            std::abort();
        setenv("XDG_RUNTIME_DIR", folder, 1);
        std::atexit(
            []
            {
                running->close();
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            });
        return new plat::InstanceChannel;
    }();
    static const bool listening = running->listen(
        [&received](const std::string& document)
        {
            std::lock_guard hold(received.lock);
            received.documents.push_back(document);
            received.changed.notify_all();
        });
    if (!listening)
        std::abort();
    return *running;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Received received;
    channel(received);
    const std::string message(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> expected;
    if (size <= kMaxMessage)
        for (size_t start = 0, end; (end = message.find('\0', start)) != std::string::npos; start = end + 1)
            if (end > start)
                expected.push_back(message.substr(start, end - start));

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = plat::InstanceChannel::socketPath();
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    for (size_t sent = 0; sent < size;)
    {
        const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break; // an oversized message is dropped by the program while it is sent
        sent += size_t(n);
    }
    shutdown(fd, SHUT_WR);
    // The program closes its end once it has read the whole message (or dropped it).
    char byte;
    while (recv(fd, &byte, 1, 0) > 0)
    {
    }
    close(fd);

    std::unique_lock hold(received.lock);
    received.changed.wait_for(hold, std::chrono::seconds(5),
                              [&] { return received.documents.size() >= expected.size(); });
    if (received.documents != expected)
        std::abort();
    received.documents.clear();
    return 0;
}
