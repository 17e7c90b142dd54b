// A TCP or UDP endpoint driven by a thread of its own, reporting what happens to it as events
// 2000 to 2003 through the hook chain of its implementation.
#pragma once

#include <atomic>

#include "uia/src/events/EventHook.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace QV::UIA
{

class Socket;

enum : uint32_t
{
    kEventSocketState = 2000,    // SocketStateEventData
    kEventSocketReadable = 2001, // SocketEventData
    kEventSocketWritable = 2002, // SocketEventData
    kEventSocketAccept = 2003,   // SocketEventData
};

enum tSocketState : int32_t
{
    eSocketClosed = 0,
    eSocketListening = 1,
    eSocketConnecting = 2,
    eSocketConnected = 3,
    eSocketDisconnecting = 4,
};

enum tSocketError : int32_t
{
    eSocketErrorNone = 0,
    eSocketErrorRefused = 2,
    eSocketErrorBroken = 3,
    eSocketErrorOther = 4,
    eSocketErrorBadDescriptor = 5,
    eSocketErrorWouldBlock = 6,
};

// Valid only during the call.
struct SocketStateEventData : EventData
{
    Socket* m_pSocket;
    tSocketError m_eError;
    tSocketState m_eNewState;
    tSocketState m_eOldState;
};

struct SocketEventData : EventData
{
    Socket* m_pSocket;
};

namespace DETAIL
{

// The interface of a socket implementation. Events go through its hook chain.
class SocketImpl : public HookableEventTarget
{
public:
    ~SocketImpl() override = default;

    virtual void setUseSSL(bool useSSL) = 0;
    virtual bool getUseSSL() const = 0;
    // The name the server's certificate must carry; by default the host given to connect.
    virtual void setSSLHostName(const std::string& host) = 0;
    // Starts TLS on a connection that is already established (after a proxy tunnel is set up).
    virtual bool startSSL() = 0;
    virtual int setServerCertificate(const unsigned char* key, long keyLength, const unsigned char* cert,
                                     long certLength) = 0;
    virtual bool create(int32_t type) = 0;
    virtual void close() = 0;
    virtual bool bind(const char* address, uint16_t port) = 0;
    virtual bool connect(const std::string& host, uint16_t port) = 0;
    virtual void engageNotify(bool readable, bool writable) = 0;
    virtual unsigned long read(void* buffer, unsigned long size) = 0;
    virtual unsigned long write(const void* bytes, unsigned long count) = 0;
    virtual int getBytesAvail() = 0;
    virtual tSocketError listen() = 0;
    virtual tSocketError accept(SocketImpl* other) = 0;
    virtual uint16_t getPort() const = 0;
    virtual int getPeerIP(int* parts, int capacity) = 0;

    tSocketState getState() const { return m_eState; }

protected:
    explicit SocketImpl(Socket* owner) : m_pOwner(owner) {}

    // Written by several threads; a read is a snapshot.
    // Set on the socket thread, read by the owner's thread.
    std::atomic<tSocketState> m_eState{eSocketClosed};
    Socket* m_pOwner;
};
} // namespace DETAIL

class Socket
{
public:
    enum tSocketType : int32_t
    {
        eTCPv4 = 2,
        eUDPv4 = 3,
        eTCPv6 = 4,
        eUDPv6 = 5,
    };

    Socket();
    // Ends the socket's thread; an open connection is closed first.
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool create(int32_t type) { return m_pImpl->create(type); }
    void setUseSSL(bool useSSL) { m_pImpl->setUseSSL(useSSL); }
    bool getUseSSL() const { return m_pImpl->getUseSSL(); }
    void setSSLHostName(const std::string& host) { m_pImpl->setSSLHostName(host); }
    bool startSSL() { return m_pImpl->startSSL(); }
    // Always true: the host is resolved on the resolver thread and failures arrive as event 2000.
    bool connect(const std::string& host, uint16_t port) { return m_pImpl->connect(host, port); }
    bool bind(const char* address, uint16_t port) { return m_pImpl->bind(address, port); }
    tSocketError listen() { return m_pImpl->listen(); }
    tSocketError accept(Socket& other) { return m_pImpl->accept(other.m_pImpl); }
    unsigned long readSocket(void* buffer, unsigned long size) { return m_pImpl->read(buffer, size); }
    unsigned long writeSocket(const void* bytes, unsigned long count) { return m_pImpl->write(bytes, count); }
    void close() { m_pImpl->close(); }
    void engageNotify(bool readable, bool writable) { m_pImpl->engageNotify(readable, writable); }
    int getBytesAvail() { return m_pImpl->getBytesAvail(); }
    uint16_t getPort() const { return m_pImpl->getPort(); }
    int getPeerIP(int* parts, int capacity) { return m_pImpl->getPeerIP(parts, capacity); }
    tSocketState getState() const { return m_pImpl->getState(); }
    void installHook(EventHook* hook) { m_pImpl->installHook(hook); }
    void deinstallHook(EventHook* hook) { m_pImpl->deinstallHook(hook); }
    int setServerCertificate(const unsigned char* key, long keyLength, const unsigned char* cert,
                             long certLength)
    {
        return m_pImpl->setServerCertificate(key, keyLength, cert, certLength);
    }

private:
    DETAIL::SocketImpl* m_pImpl;
};

} // namespace QV::UIA
