// The socket implementation on POSIX sockets, with optional TLS through OpenSSL. Each socket owns
// one thread that waits in poll on the descriptor and on a private control pipe; other threads
// wake it by writing one byte into the pipe.
#pragma once

#include "gp/src/CriticalSection.h"
#include "gp/src/HEvent.h"
#include "gp/src/Thread.h"
#include "uia/src/net/NameServices.h"
#include "uia/src/net/Socket.h"

#include <atomic>
#include <cstdint>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace QV::UIA::DETAIL
{

class SocketImplPOSIXBase : public QV::GP::Thread, public SocketImpl, private EventHook
{
public:
    enum tSocketEvent
    {
        eEventConnected = 0,
        eEventConnectionWaiting = 2,
        eEventReadable = 3,
        eEventWritable = 4,
    };

    explicit SocketImplPOSIXBase(Socket* owner);
    ~SocketImplPOSIXBase() override;

    void setUseSSL(bool useSSL) override;
    bool getUseSSL() const override { return m_bUseSSL; }
    void setSSLHostName(const std::string& host) override;
    bool startSSL() override;
    int setServerCertificate(const unsigned char* key, long keyLength, const unsigned char* cert,
                             long certLength) override;
    bool create(int32_t type) override;
    void close() override;
    bool bind(const char* address, uint16_t port) override;
    bool connect(const std::string& host, uint16_t port) override;
    void engageNotify(bool readable, bool writable) override;
    unsigned long read(void* buffer, unsigned long size) override;
    unsigned long write(const void* bytes, unsigned long count) override;
    int getBytesAvail() override;
    tSocketError listen() override;
    tSocketError accept(SocketImpl* other) override;
    uint16_t getPort() const override { return m_uPort; }
    int getPeerIP(int* parts, int capacity) override;

    // Linux errno to the socket's error codes; unknown numbers are traced.
    static tSocketError mapError(int error);
    static tSocketError getLastSocketError() { return mapError(errno); }
    static bool setBlockingMode(int descriptor, bool blocking);
    // The number of live sockets; the shared TLS context lives while it is above 0.
    static int getInstanceCount() { return s_iInstanceCount; }
    static bool hasSharedContext() { return s_pCtx != nullptr; }

protected:
    void run() override;
    // One poll pass; false when the socket is closed or can no longer be watched.
    virtual bool waitEvent() = 0;
    virtual void cancelEventWait() = 0;
    // Sets the stop flag, wakes the thread wherever it waits and joins it.
    void terminateEventLoop();
    // Waits for an answer being delivered; afterwards the resolver no longer calls this socket.
    void detachResolver();
    void handleEvent(tSocketEvent event);
    // The peer hung up on the connection of that life: it is closed, unless the owner closed it
    // (and perhaps made the next one) in the meantime.
    void peerClosed(uint64_t life);
    // Starts the next life, open (create, accept).
    void openNextLife();
    // The release half of close, for the caller that claimed the close.
    void release();
    bool trySSLConnect();
    unsigned long readBytes(void* buffer, unsigned long size);
    unsigned long writeBytes(int descriptor, const void* bytes, unsigned long count);
    void rearm(std::atomic<bool>& notification);
    void createSSLObject();
    static SSL_CTX* getSharedContext();
    // Server name indication and the name (or address) the certificate must carry.
    void applySSLHost();
    void setState(tSocketState state, tSocketError error);
    void sendSocketEvent(uint32_t id);
    // The events of a connect that failed, for a socket that never left the closed state.
    void reportFailedAttempt();
    bool onSocketThread() const;

    bool onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                     EventData* data) override;

    std::atomic<bool> m_bStop{false};
    uint16_t m_uPort = 0;
    QV::GP::HEvent m_startEvent;
    int32_t m_iType = 0;
    std::atomic<int> m_iDescriptor{-1};
    // The socket's life: bit 0 set while closed, the other bits count the creates. A pass of the
    // socket thread acts on the life it watched only: a socket closed and created again during
    // the pass is never taken for the previous one (its hang-up must not close the new one).
    std::atomic<uint64_t> m_uLife{1};
    std::atomic<bool> m_bReadable{false};
    std::atomic<bool> m_bWritable{false};
    SSL* m_pSSL = nullptr;
    std::atomic<bool> m_bUseSSL{false};
    std::atomic<bool> m_bHandshakePending{true};
    // The handshake failed (an untrusted or wrong certificate): nothing is read or written.
    std::atomic<bool> m_bSSLFailed{false};
    std::atomic<bool> m_bSSLWantsWrite{false};
    std::string m_strHost;
    std::string m_strSSLHost;
    // Held around every use of the TLS object.
    QV::GP::CriticalSection m_lock;
    AsyncNameServices m_resolver;

    static int s_iInstanceCount;
    static SSL_CTX* s_pCtx;
};

class SocketImplPOSIX : public SocketImplPOSIXBase
{
public:
    explicit SocketImplPOSIX(Socket* owner);
    ~SocketImplPOSIX() override;

protected:
    bool waitEvent() override;
    void cancelEventWait() override;

private:
    int m_iPipeRead = -1;
    int m_iPipeWrite = -1;
    // The peer hung up while nobody had asked for readability: the descriptor is left out of the
    // wait until someone does, so the pass does not spin on the hang-up.
    bool m_bHangupParked = false;
};

} // namespace QV::UIA::DETAIL
