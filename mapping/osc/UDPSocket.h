// A non-blocking IPv4 datagram socket with broadcast enabled. With a callback it owns a thread
// that waits for incoming datagrams and calls the callback whenever one can be read.
#pragma once

#include "gp/src/Thread.h"
#include "mapping/osc/UDPAddress.h"

#include <atomic>
#include <cstddef>

namespace mapping::osc
{

class TUDPSocket : public QV::GP::Thread
{
public:
    using tCallback = void (*)(void* argument);

    TUDPSocket() = default;
    // Stops and joins the thread at once (it waits on an event descriptor beside the socket),
    // then closes the socket. Never call it from the socket's own thread.
    ~TUDPSocket() override;

    static bool initialize();
    static bool release();
    static std::atomic<bool> sInitFlag;

    static int addressSet(TUDPAddress* address, const char* name, uint32_t port);
    static int addressSet(TUDPAddress* address, TUDPAddress::tSymbolicAddress symbolic, uint32_t port);

    // Main thread, once per object: creates the socket, binds it when bindAddress is given and
    // starts the thread when a callback is given. 0 or an error code.
    int open(const TUDPAddress* bindAddress, tCallback callback, void* argument);
    // Any thread, no lock, no allocation: bytes sent, eWouldBlock or eUnknown.
    int send(const void* bytes, size_t length, const TUDPAddress* to);
    // Several datagrams in one system call (the audio thread's per-block send): how many the
    // system took from the start of the list (at least 1), or eWouldBlock or eUnknown for the
    // first. Each entry: bytes, length, destination.
    struct tDatagram
    {
        const void* m_pBytes;
        size_t m_uLength;
        const TUDPAddress* m_pTo;
    };
    int sendMany(const tDatagram* datagrams, unsigned count);
    // The socket's thread: one datagram of at most size bytes; its length, eWouldBlock when none
    // waits, eUnknown on failure. fullLength, when given, receives the datagram's real length,
    // which exceeds size when it was cut.
    int recv(void* buffer, size_t size, TUDPAddress* from, size_t* fullLength = nullptr);

    // The port the socket is bound to (the system's choice for an unbound one after its first send).
    uint32_t getLocalPort() const;
    bool isOpen() const { return m_iSocket > 0; }

    void run() override;

private:
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStop{false};
    tCallback m_pCallback = nullptr;
    void* m_pArgument = nullptr;
    int m_iSocket = 0;
    int m_iWake = -1; // eventfd that ends the wait of the thread
};

} // namespace mapping::osc
