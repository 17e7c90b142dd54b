/*
 * Drives one non-blocking descriptor, with or without TLS, from a thread that polls it and turns
 * what it sees into the socket's events. create opens a new life and starts that thread's inner
 * loop, connect waits for the resolver's answer, and the loop calls waitEvent until the life ends.
 * Readable and writable reports are one-shot: handleEvent disarms one before sending it, and a
 * read or write arms it again. The threads share descriptor, state and flags; TLS reads and writes
 * run under a lock, and the life counter lets a single caller release a connection.
 */
#include "uia/src/net/SocketImplPOSIX.h"
#include "uia/src/net/NoSignalSocketBIO.h"

#include "foundation/Log.h"
#include "gp/src/DebugTrace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace QV::UIA::DETAIL
{

// Guarded by s_contextGuard, like the context below; the destructor that brings it to 0 frees the
// context.
int SocketImplPOSIXBase::s_iInstanceCount = 0;
SSL_CTX* SocketImplPOSIXBase::s_pCtx = nullptr;

namespace
{
// Sockets are made and destroyed by whichever threads own their clients.
std::mutex s_contextGuard;

// The three arguments of ::socket for one of the public socket types.
struct SocketTypeInfo
{
    int family;
    int type;
    int protocol;
};

// Accepts the values 2 to 5 and leaves info untouched for others, so callers must look at the
// result before using it.
bool socketTypeInfo(int32_t type, SocketTypeInfo& info)
{
    switch (type)
    {
    case Socket::eTCPv4:
        info = {AF_INET, SOCK_STREAM, IPPROTO_TCP};
        return true;
    case Socket::eUDPv4:
        info = {AF_INET, SOCK_DGRAM, IPPROTO_UDP};
        return true;
    case Socket::eTCPv6:
        info = {AF_INET6, SOCK_STREAM, IPPROTO_TCP};
        return true;
    case Socket::eUDPv6:
        info = {AF_INET6, SOCK_DGRAM, IPPROTO_UDP};
        return true;
    default:
        return false;
    }
}

// True for a dotted IPv4 or a colon-separated IPv6 literal, false for a name such as localhost.
// The scratch space is sized for the larger IPv6 form and serves both calls.
bool isNumericHost(const std::string& host)
{
    in6_addr scratch;
    return inet_pton(AF_INET, host.c_str(), &scratch) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &scratch) == 1;
}
} // namespace

SocketImplPOSIXBase::SocketImplPOSIXBase(Socket* owner) : SocketImpl(owner)
{
    {
        std::lock_guard guard(s_contextGuard);
        ++s_iInstanceCount;
    }
    m_resolver.installHook(this);
    m_startEvent.create(false);
    m_lock.init();
}

// The derived destructor has already ended the thread; a thread still running would use the event
// and the lock destroyed here.
SocketImplPOSIXBase::~SocketImplPOSIXBase()
{
    m_startEvent.destroy();
    m_lock.deInit();
    std::lock_guard guard(s_contextGuard);
    if (--s_iInstanceCount == 0 && s_pCtx != nullptr)
    {
        SSL_CTX_free(s_pCtx);
        s_pCtx = nullptr;
    }
}

// Lets rearm skip the wake-up when the caller is the polling thread itself. Without a thread
// handle the answer is false.
bool SocketImplPOSIXBase::onSocketThread() const
{
    const pthread_t* handle = getHThread().getOSHandle();
    return handle != nullptr && pthread_equal(*handle, pthread_self());
}

// Sends an event for a real change only. The new state is stored first, so a hook that asks for
// the state while handling the event already gets the new one.
void SocketImplPOSIXBase::setState(tSocketState state, tSocketError error)
{
    tSocketState old = m_eState;
    if (old == state)
        return;
    m_eState = state;
    SocketStateEventData data;
    data.m_pSocket = m_pOwner;
    data.m_eError = error;
    data.m_eNewState = state;
    data.m_eOldState = old;
    sendEvent(kEventSocketState, &data);
}

void SocketImplPOSIXBase::reportFailedAttempt()
{
    // Told as a connection that could not be made (begun, then closed with an error), so that a
    // request for a name that cannot be found ends. The state itself stays closed: the socket
    // thread must never take the unconnected descriptor for one whose connect is under way.
    SocketStateEventData data;
    data.m_pSocket = m_pOwner;
    data.m_eOldState = eSocketClosed;
    data.m_eNewState = eSocketConnecting;
    data.m_eError = eSocketErrorNone;
    sendEvent(kEventSocketState, &data);
    // A listener sees 0 to 2 with error 0, then 2 to 0 with error 4.
    data.m_eOldState = eSocketConnecting;
    data.m_eNewState = eSocketClosed;
    data.m_eError = eSocketErrorOther;
    sendEvent(kEventSocketState, &data);
}

void SocketImplPOSIXBase::sendSocketEvent(uint32_t id)
{
    SocketEventData data;
    data.m_pSocket = m_pOwner;
    sendEvent(id, &data);
}

void SocketImplPOSIXBase::detachResolver()
{
    m_resolver.deinstallHook(this);
}

// Must run on another thread than the socket's, as it waits for that one to end. The stop flag is
// set before both wake-ups; a thread woken earlier could find it false and go back to sleep.
void SocketImplPOSIXBase::terminateEventLoop()
{
    m_bStop = true;
    // A thread blocked in poll is woken by the pipe, one waiting for create by the start event.
    cancelEventWait();
    m_startEvent.signal();
    getHThread().waitTermination();
    getHThread().close();
}

// The outer loop runs once per start signal, the inner one once per poll. A false from waitEvent
// ends work on the current descriptor and parks the thread until create or accept signals again.
void SocketImplPOSIXBase::run()
{
    while (!m_bStop)
    {
        QV::GP::DebugTrace::outputString("Waiting for socket to be created...\n");
        m_startEvent.wait();
        if (m_bStop)
            break;
        QV::GP::DebugTrace::outputString("Processing on new socket...\n");
        while (!m_bStop && waitEvent())
        {
        }
        QV::GP::DebugTrace::outputString("Socket closed...\n");
    }
    // Frees what OpenSSL keeps for this thread, which must happen on the thread itself.
    OPENSSL_thread_stop();
}

void SocketImplPOSIXBase::handleEvent(tSocketEvent event)
{
    switch (event)
    {
    case eEventConnected:
        if (m_eState != eSocketConnected)
            setState(eSocketConnected, eSocketErrorNone);
        // Begins the handshake at once when TLS is on; for a plain connection this does nothing.
        trySSLConnect();
        break;
    case eEventConnectionWaiting:
        sendSocketEvent(kEventSocketAccept);
        break;
    case eEventReadable:
        if (trySSLConnect())
        {
            // Disarmed before the event goes out: a handler normally reads inside it, and that
            // read arms the flag again. Clearing it afterwards would wipe out the new request and
            // no further report would come.
            m_bReadable = false;
            sendSocketEvent(kEventSocketReadable);
        }
        break;
    case eEventWritable:
        if (trySSLConnect())
        {
            m_bWritable = false;
            sendSocketEvent(kEventSocketWritable);
        }
        break;
    }
}

// Takes the life that the poll belonged to. If the socket has since moved from life 4 to 6, the
// end of the old connection must not touch the new one.
void SocketImplPOSIXBase::peerClosed(uint64_t life)
{
    if (m_uLife.load() != life)
        return;
    if (m_eState != eSocketDisconnecting)
        setState(eSocketDisconnecting, eSocketErrorNone);
    // A listener may have closed the socket during the event above. The life is then 5 instead of
    // 4, the exchange fails and release does not run twice.
    if (m_uLife.compare_exchange_strong(life, life | 1))
        release();
}

// An even life is open, an odd one closed. From 3 this gives 4, and from 4 it gives 6, so a number
// remembered from an earlier connection no longer matches.
void SocketImplPOSIXBase::openNextLife()
{
    m_uLife.store((m_uLife.load() | 1) + 1);
}

// Answers whether application data may pass: true without TLS or after the handshake, false while
// it runs or once it has failed. Events, reads and writes all come through here, so each of them
// may move the handshake on.
bool SocketImplPOSIXBase::trySSLConnect()
{
    if (m_bSSLFailed)
        return false;
    if (!m_bHandshakePending || !m_bUseSSL || m_pSSL == nullptr)
        return true;
    m_lock.enter();
    // Looked at again under the lock, because a close on another thread may have freed the object
    // since the test above.
    if (m_pSSL == nullptr)
    {
        m_lock.leave();
        return false;
    }
    int result = SSL_connect(m_pSSL);
    // The reason must be fetched right after SSL_connect on the same thread, since it depends on
    // that thread's OpenSSL error queue.
    int reason = result == 1 ? SSL_ERROR_NONE : SSL_get_error(m_pSSL, result);
    long verify = SSL_get_verify_result(m_pSSL);
    m_lock.leave();
    if (result == 1)
    {
        m_bHandshakePending = false;
        // Writes tried during the handshake returned 0; this event tells their callers to try
        // again.
        sendSocketEvent(kEventSocketWritable);
        return true;
    }
    if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
    {
        // waitEvent reads this to decide whether the handshake needs POLLOUT.
        m_bSSLWantsWrite = reason == SSL_ERROR_WANT_WRITE;
        return false;
    }
    // A refused certificate or a broken handshake ends the connection: nothing may be sent to a
    // server that was not verified.
    m_bHandshakePending = false;
    m_bSSLFailed = true;
    Log::warnf("TLS handshake with %s failed: %s",
                  m_strSSLHost.empty() ? m_strHost.c_str() : m_strSSLHost.c_str(),
                  verify != X509_V_OK ? X509_verify_cert_error_string(verify) : "protocol error");
    ERR_clear_error();
    if (m_eState != eSocketClosed)
        setState(eSocketClosed, eSocketErrorOther);
    return false;
}

SSL_CTX* SocketImplPOSIXBase::getSharedContext()
{
    // Made when the first socket needs TLS (loading the trust store is slow), freed with the last
    // socket.
    std::lock_guard guard(s_contextGuard);
    if (s_pCtx == nullptr)
    {
        OPENSSL_init_ssl(0, nullptr);
        s_pCtx = SSL_CTX_new(TLS_method());
        if (s_pCtx != nullptr)
        {
            // Servers are verified against the system's certificate store (SSL_CERT_FILE and
            // SSL_CERT_DIR may point elsewhere) and, per connection, against the host name.
            SSL_CTX_set_default_verify_paths(s_pCtx);
            // Without a callback, a certificate that does not verify makes the handshake itself
            // fail, which trySSLConnect then reports.
            SSL_CTX_set_verify(s_pCtx, SSL_VERIFY_PEER, nullptr);
            SSL_CTX_set_min_proto_version(s_pCtx, TLS1_2_VERSION);
        }
    }
    return s_pCtx;
}

void SocketImplPOSIXBase::createSSLObject()
{
    // The socket thread may already be waiting on the descriptor and looks at the TLS object
    // under the same lock.
    m_lock.enter();
    // Nothing happens without a descriptor or when the object exists already, so setUseSSL may
    // come before or after create: whichever call is second makes the object.
    if (m_bUseSSL && m_pSSL == nullptr && m_iDescriptor >= 0)
        if (SSL_CTX* context = getSharedContext())
        {
            m_pSSL = SSL_new(context);
            if (m_pSSL != nullptr && !setNoSignalSocket(m_pSSL, m_iDescriptor))
            {
                SSL_free(m_pSSL);
                m_pSSL = nullptr;
            }
        }
    m_lock.leave();
}

// Needs an existing TLS object and must run before its handshake. A numeric host is matched
// against the addresses in the certificate; a name is also sent to the server, which may choose
// its certificate by it. The server name extension carries names only, not addresses.
void SocketImplPOSIXBase::applySSLHost()
{
    const std::string& host = m_strSSLHost.empty() ? m_strHost : m_strSSLHost;
    if (isNumericHost(host))
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_pSSL), host.c_str());
    else
    {
        SSL_set_tlsext_host_name(m_pSSL, host.c_str());
        SSL_set1_host(m_pSSL, host.c_str());
    }
}

// Just stored: it takes effect when connect gets its address or startSSL runs. Behind a proxy it
// matters, as m_strHost is then the proxy and not the server to verify. An empty name brings back
// the host given to connect.
void SocketImplPOSIXBase::setSSLHostName(const std::string& host)
{
    m_strSSLHost = host;
}

void SocketImplPOSIXBase::setUseSSL(bool useSSL)
{
    m_bUseSSL = useSSL;
    createSSLObject();
}

// True means that the handshake was begun, not that it succeeded. Success arrives as a writable
// event, failure as a change to the closed state.
bool SocketImplPOSIXBase::startSSL()
{
    if (m_eState != eSocketConnected)
        return false;
    m_bUseSSL = true;
    createSSLObject();
    if (m_pSSL == nullptr)
        return false;
    applySSLHost();
    m_bHandshakePending = true;
    m_bSSLFailed = false;
    trySSLConnect();
    return true;
}

// Needs the TLS object, so TLS must be on and create done; otherwise the result is 0. Certificate
// and RSA key are DER bytes. The result is 1 when both load and belong together, and accept later
// copies them from this object to each TLS connection.
int SocketImplPOSIXBase::setServerCertificate(const unsigned char* key, long keyLength,
                                              const unsigned char* cert, long certLength)
{
    if (m_pSSL == nullptr)
        return 0;
    int result = SSL_use_certificate_ASN1(m_pSSL, cert, static_cast<int>(certLength));
    if (result <= 0)
        return result;
    result = SSL_use_PrivateKey_ASN1(EVP_PKEY_RSA, m_pSSL, key, keyLength);
    if (result <= 0)
        return result;
    return SSL_check_private_key(m_pSSL);
}

bool SocketImplPOSIXBase::create(int32_t type)
{
    SocketTypeInfo info;
    if (!socketTypeInfo(type, info))
        return false;
    int descriptor = ::socket(info.family, info.type | SOCK_CLOEXEC, info.protocol);
    if (descriptor < 0)
        return false;
    if (!setBlockingMode(descriptor, false))
    {
        ::close(descriptor);
        return false;
    }
    // Descriptor and life must both be in place before the start signal. A thread woken earlier
    // would find an odd life or no descriptor, leave waitEvent with false and wait for another
    // signal.
    m_iDescriptor = descriptor;
    m_bSSLFailed = false;
    m_bHandshakePending = true;
    engageNotify(true, true);
    openNextLife();
    m_startEvent.signal();
    m_iType = type;
    createSSLObject();
    return true;
}

// Of several callers only the one that turns the life odd goes on to release. From life 4 the
// winner stores 5 and still holds 4 in its local copy; a later caller loads 5, skips the loop body
// and does nothing.
void SocketImplPOSIXBase::close()
{
    uint64_t life = m_uLife.load();
    while ((life & 1) == 0 && !m_uLife.compare_exchange_weak(life, life | 1))
    {
    }
    if ((life & 1) == 0)
        release();
}

void SocketImplPOSIXBase::release()
{
    m_lock.enter();
    if (m_pSSL != nullptr)
    {
        // The TLS goodbye is sent only after a completed handshake; OpenSSL treats a shutdown in
        // the middle of one as an error.
        if (!m_bHandshakePending && !m_bSSLFailed)
            SSL_shutdown(m_pSSL);
        SSL_free(m_pSSL);
        m_pSSL = nullptr;
    }
    m_lock.leave();
    int descriptor = m_iDescriptor.exchange(-1);
    if (descriptor >= 0)
    {
        ::shutdown(descriptor, SHUT_RDWR);
        QV::GP::DebugTrace::outputString("Waiting for connection to close...\n");
        cancelEventWait();
        ::close(descriptor);
    }
    // Reported last, so a listener that creates the socket again from this event finds the old
    // descriptor gone.
    if (m_eState != eSocketClosed)
        setState(eSocketClosed, eSocketErrorNone);
}

// Needs create first, which sets the type. A null address means every local interface, and a given
// one must be of the socket's family: an IPv6 address on an eTCPv4 socket returns false.
bool SocketImplPOSIXBase::bind(const char* address, uint16_t port)
{
    SocketTypeInfo info;
    if (!socketTypeInfo(m_iType, info) || m_iDescriptor < 0)
        return false;
    NetworkAddressOS local;
    if (address != nullptr)
    {
        if (!NameServices::parseAddress(address, local) || local.getFamily() != info.family)
            return false;
    }
    else if (info.family == AF_INET)
    {
        local.m_in4.sin_family = AF_INET;
        local.m_in4.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    else
    {
        local.m_in6.sin6_family = AF_INET6;
        local.m_in6.sin6_addr = in6addr_any;
    }
    if (info.family == AF_INET)
        local.m_in4.sin_port = htons(port);
    else
        local.m_in6.sin6_port = htons(port);
    socklen_t size = static_cast<socklen_t>(NameServices::getAddressStorageSize(local));
    if (::bind(m_iDescriptor, &local.m_addr, size) != 0)
        return false;
    // Port 0 lets the system choose, so the real number is asked for and kept for getPort.
    if (port == 0)
    {
        if (getsockname(m_iDescriptor, &local.m_addr, &size) != 0)
            return false;
        port = ntohs(info.family == AF_INET ? local.m_in4.sin_port : local.m_in6.sin6_port);
    }
    m_uPort = port;
    return true;
}

// Only starts the look-up; onHookEvent makes the connect call when the answer comes. The
// descriptor must exist by then, or the attempt is reported as failed.
bool SocketImplPOSIXBase::connect(const std::string& host, uint16_t port)
{
    m_uPort = port;
    m_strHost = host;
    m_resolver.resolveAsync(host, false);
    return true;
}

bool SocketImplPOSIXBase::onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                                      EventData* data)
{
    bool result = callNextHook(handle, target, id, data);
    if (id != kEventNameResolved)
        return result;
    auto* resolved = static_cast<NameResolvedEventData*>(data);
    if (resolved->m_result != eResolveOK)
    {
        Log::warnf("Cannot resolve host %s", m_strHost.c_str());
        // With the state already closed, setState would send nothing and the caller would wait on,
        // hence the separate report.
        if (m_eState != eSocketClosed)
            setState(eSocketClosed, eSocketErrorOther);
        else
            reportFailedAttempt();
        return true;
    }
    NetworkAddressOS address;
    int size = NameServices::getAddressStorageSize(*resolved->m_pAddress);
    // The port is written into a copy, leaving the address in the event as it was delivered.
    std::memcpy(&address.m_storage, &resolved->m_pAddress->m_storage, static_cast<size_t>(size));
    if (address.getFamily() == AF_INET)
        address.m_in4.sin_port = htons(m_uPort);
    else
        address.m_in6.sin6_port = htons(m_uPort);
    int descriptor = m_iDescriptor;
    int answer = descriptor < 0 ? -1 : ::connect(descriptor, &address.m_addr, static_cast<socklen_t>(size));
    tSocketError error = answer == 0 ? eSocketErrorNone : getLastSocketError();
    // The state follows the connect call: the socket thread takes a descriptor in state 2 as one
    // whose connect is under way, and an unconnected one would look connected to it.
    if (m_eState != eSocketConnecting)
        setState(eSocketConnecting, eSocketErrorNone);
    // A non-blocking connect normally answers EINPROGRESS, which counts as would-block here. That
    // case and an immediate success both end in waitEvent, which finds the descriptor writable and
    // moves the state to connected.
    if (answer == 0 || error == eSocketErrorWouldBlock)
    {
        if (m_bUseSSL && m_pSSL != nullptr)
        {
            applySSLHost();
            m_bHandshakePending = true;
        }
        // The socket thread may be parked without the descriptor in its wait set.
        cancelEventWait();
        return true;
    }
    Log::warnf("Cannot connect to %s:%u", m_strHost.c_str(), m_uPort);
    if (m_eState != eSocketClosed)
        setState(eSocketClosed, error == eSocketErrorRefused ? eSocketErrorRefused : eSocketErrorOther);
    return true;
}

// Only arms: a false argument leaves its flag as it was. The wake-up makes a poll already under
// way start again with the new set of events.
void SocketImplPOSIXBase::engageNotify(bool readable, bool writable)
{
    if (readable)
        m_bReadable = true;
    if (writable)
        m_bWritable = true;
    cancelEventWait();
}

// Gives 0 alike for no data yet, a running handshake, an error and a closed socket. The caller
// tells them apart by the events that follow.
unsigned long SocketImplPOSIXBase::read(void* buffer, unsigned long size)
{
    unsigned long got = readBytes(buffer, size);
    // Re-armed after the bytes are taken: armed before, another thread's read could race the
    // socket thread into reporting bytes this read then takes, and no later report would follow.
    rearm(m_bReadable);
    return got;
}

unsigned long SocketImplPOSIXBase::readBytes(void* buffer, unsigned long size)
{
    if (!trySSLConnect())
        return 0;
    int descriptor = m_iDescriptor;
    if (descriptor < 0 || size == 0)
        return 0;
    long result;
    // With TLS on but no TLS object the result is 0; it never falls back to plain bytes. The size
    // is capped at 1 << 30 because SSL_read takes an int.
    if (m_bUseSSL)
    {
        // The lock keeps a close on another thread from freeing the TLS object under us.
        m_lock.enter();
        result = m_pSSL == nullptr
                     ? 0
                     : SSL_read(m_pSSL, buffer, static_cast<int>(std::min<unsigned long>(size, 1 << 30)));
        if (result <= 0)
            ERR_clear_error();
        m_lock.leave();
        return result <= 0 ? 0 : static_cast<unsigned long>(result);
    }
    result = ::recv(descriptor, buffer, size, 0);
    if (result < 0)
    {
        getLastSocketError();
        return 0;
    }
    return static_cast<unsigned long>(result);
}

// Only the step from unarmed to armed wakes the poll. Of two reads in a row with no report between
// them, the second finds the flag set and writes nothing to the pipe.
void SocketImplPOSIXBase::rearm(std::atomic<bool>& notification)
{
    // The socket thread picks the flag up on its next pass; another thread wakes it.
    if (!notification.exchange(true) && !onSocketThread())
        cancelEventWait();
}

// May take fewer bytes than given, or 0, and the caller keeps the rest for the next writable
// event. That event is armed even when nothing was sent. Under TLS, OpenSSL by default expects a
// write that had to wait to be repeated with the same buffer and length.
unsigned long SocketImplPOSIXBase::write(const void* bytes, unsigned long count)
{
    int descriptor = m_iDescriptor;
    if (m_eState != eSocketConnected || descriptor < 0)
        return 0;
    unsigned long sent = writeBytes(descriptor, bytes, count);
    rearm(m_bWritable);
    return sent;
}

unsigned long SocketImplPOSIXBase::writeBytes(int descriptor, const void* bytes, unsigned long count)
{
    // A length of 0 is stopped here, as SSL_write leaves its behaviour undefined.
    if (!trySSLConnect() || count == 0)
        return 0;
    long result;
    if (m_bUseSSL)
    {
        m_lock.enter();
        result = m_pSSL == nullptr
                     ? 0
                     : SSL_write(m_pSSL, bytes, static_cast<int>(std::min<unsigned long>(count, 1 << 30)));
        if (result <= 0)
            ERR_clear_error();
        m_lock.leave();
        return result <= 0 ? 0 : static_cast<unsigned long>(result);
    }
    // MSG_NOSIGNAL: a peer that went away gives EPIPE, not a signal that ends the process.
    result = ::send(descriptor, bytes, count, MSG_NOSIGNAL);
    if (result < 0)
    {
        getLastSocketError();
        return 0;
    }
    return static_cast<unsigned long>(result);
}

// With TLS the bytes on the descriptor are still encrypted, so the sum tells whether there is
// something to read, not how much. Nothing on the descriptor and 300 decrypted bytes give 300.
// waitEvent relies on 0 to recognise the end of a connection.
int SocketImplPOSIXBase::getBytesAvail()
{
    int descriptor = m_iDescriptor;
    int count = 0;
    if (descriptor < 0 || ioctl(descriptor, FIONREAD, &count) != 0)
        count = 0;
    // Bytes TLS has already taken off the descriptor and decrypted count too.
    m_lock.enter();
    if (m_pSSL != nullptr && !m_bHandshakePending)
        count += SSL_pending(m_pSSL);
    m_lock.leave();
    return count;
}

tSocketError SocketImplPOSIXBase::listen()
{
    if (::listen(m_iDescriptor, 128) != 0)
        return getLastSocketError();
    // The state changes before the wake-up below, because waitEvent uses it to tell a waiting
    // connection from arriving data.
    if (m_eState != eSocketListening)
        setState(eSocketListening, eSocketErrorNone);
    // Readability now means a waiting connection.
    engageNotify(true, false);
    return eSocketErrorNone;
}

// The other socket should have no connection of its own, since its descriptor and TLS object are
// overwritten. With TLS the handshake runs here and holds up the calling thread.
tSocketError SocketImplPOSIXBase::accept(SocketImpl* otherImpl)
{
    auto* other = static_cast<SocketImplPOSIXBase*>(otherImpl);
    int descriptor = ::accept4(m_iDescriptor, nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor < 0)
        return getLastSocketError();
    if (m_bUseSSL && m_pSSL != nullptr)
    {
        // The server side finishes its handshake below, so trySSLConnect must not start a client
        // handshake on this connection.
        other->m_bHandshakePending = false;
        other->m_bUseSSL = true;
        other->m_pSSL = SSL_new(getSharedContext());
        // The shared context verifies peers, which on a server would mean asking clients for a
        // certificate.
        SSL_set_verify(other->m_pSSL, SSL_VERIFY_NONE, nullptr);
        SSL_use_certificate(other->m_pSSL, SSL_get_certificate(m_pSSL));
        SSL_use_PrivateKey(other->m_pSSL, SSL_get_privatekey(m_pSSL));
        setNoSignalSocket(other->m_pSSL, descriptor);
        // The descriptor is still blocking here; a silent peer is given five seconds.
        timeval limit{5, 0};
        setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        int result = SSL_accept(other->m_pSSL);
        timeval none{0, 0};
        setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
        if (result != 1)
        {
            ERR_clear_error();
            SSL_free(other->m_pSSL);
            other->m_pSSL = nullptr;
            ::close(descriptor);
            return eSocketErrorOther;
        }
    }
    other->m_bReadable = true;
    other->m_bWritable = true;
    other->m_iDescriptor = descriptor;
    other->m_uPort = m_uPort;
    other->m_iType = m_iType;
    if (!setBlockingMode(descriptor, false))
    {
        // close acts only on an even life, so one is opened first; otherwise the new descriptor
        // would stay open.
        other->openNextLife();
        other->close();
        return getLastSocketError();
    }
    // The state comes before the life and the signal: a thread that still saw the closed state
    // would poll without the descriptor.
    if (other->m_eState != eSocketConnected)
        other->setState(eSocketConnected, eSocketErrorNone);
    other->openNextLife();
    other->m_startEvent.signal();
    return eSocketErrorNone;
}

// A null array asks for the size needed, 4 or 8. IPv4 gives one number per byte, IPv6 one per
// pair: the bytes 0x20 and 0x01 become 0x2001. The result is 0 when not connected or when the
// array is too small.
int SocketImplPOSIXBase::getPeerIP(int* parts, int capacity)
{
    if (m_eState != eSocketConnected || m_iDescriptor < 0)
        return 0;
    bool v6 = m_iType == Socket::eTCPv6 || m_iType == Socket::eUDPv6;
    int needed = v6 ? 8 : 4;
    if (parts == nullptr)
        return needed;
    if (capacity < needed)
        return 0;
    NetworkAddressOS peer;
    socklen_t size = sizeof peer.m_storage;
    if (getpeername(m_iDescriptor, &peer.m_addr, &size) != 0)
        return 0;
    if (!v6 && peer.getFamily() == AF_INET)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&peer.m_in4.sin_addr);
        for (int i = 0; i < 4; ++i)
            parts[i] = bytes[i];
        return 4;
    }
    if (v6 && peer.getFamily() == AF_INET6)
    {
        const unsigned char* bytes = peer.m_in6.sin6_addr.s6_addr;
        for (int i = 0; i < 8; ++i)
            parts[i] = (bytes[2 * i] << 8) | bytes[2 * i + 1];
        return 8;
    }
    return 0;
}

tSocketError SocketImplPOSIXBase::mapError(int error)
{
    switch (error)
    {
    case 0:
        return eSocketErrorNone;
    case EBADF:
        return eSocketErrorBadDescriptor;
    case EPIPE:
    case ECONNRESET:
        return eSocketErrorBroken;
    // EAGAIN from a read or write and EINPROGRESS from a connect both mean not yet, so callers can
    // treat them as waiting instead of failure.
    case EAGAIN:
    case EINPROGRESS:
        return eSocketErrorWouldBlock;
    case ECONNREFUSED:
        return eSocketErrorRefused;
    default:
        QV::GP::DebugTrace::outputString("Unhandled socket error %d\n", error);
        return eSocketErrorOther;
    }
}

bool SocketImplPOSIXBase::setBlockingMode(int descriptor, bool blocking)
{
    // The present flags are read first so that only O_NONBLOCK changes.
    int flags = fcntl(descriptor, F_GETFL);
    if (flags == -1)
        return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(descriptor, F_SETFL, flags) != -1;
}

SocketImplPOSIX::SocketImplPOSIX(Socket* owner) : SocketImplPOSIXBase(owner)
{
    int ends[2];
    // Both ends are non-blocking: a full pipe must not hold up the thread that wakes, and the loop
    // that empties it must end when nothing is left.
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0)
    {
        m_iPipeRead = ends[0];
        m_iPipeWrite = ends[1];
    }
    // Started last, and here instead of in the base: the thread uses the pipe and calls this
    // class's waitEvent.
    Thread::create(Priority(ePriorityNormal), 0, false);
}

SocketImplPOSIX::~SocketImplPOSIX()
{
    // The resolver must not call into a socket that is going away; this waits for an answer
    // being delivered.
    detachResolver();
    close();
    terminateEventLoop();
    // The pipe goes after the thread has ended, since terminateEventLoop writes to it and the
    // thread polls it.
    if (m_iPipeRead >= 0)
        ::close(m_iPipeRead);
    if (m_iPipeWrite >= 0)
        ::close(m_iPipeWrite);
}

void SocketImplPOSIX::cancelEventWait()
{
    if (m_iPipeWrite < 0)
        return;
    char byte = 0;
    // The result may be ignored: if the pipe is full, the bytes in it already end the wait. The
    // value of the byte means nothing.
    [[maybe_unused]] ssize_t written = ::write(m_iPipeWrite, &byte, 1);
}

// Makes one pass: choose the events, poll, report. True asks run for another pass; false ends work
// on this descriptor. The life is noted before the descriptor is read and compared after the poll,
// so results of an earlier connection are dropped.
bool SocketImplPOSIX::waitEvent()
{
    const uint64_t life = m_uLife.load();
    int descriptor = m_iDescriptor;
    if ((life & 1) != 0 || descriptor < 0)
        return false;
    tSocketState state = m_eState;
    m_lock.enter();
    // Bytes that TLS has already decrypted no longer make the descriptor readable. The poll then
    // only takes a quick look with timeout 0, and POLLIN is added by hand.
    bool pendingTLS = m_bReadable && m_pSSL != nullptr && !m_bHandshakePending && SSL_pending(m_pSSL) > 0;
    m_lock.leave();
    pollfd fds[2] = {};
    short events = POLLPRI;
    if (m_bReadable || state == eSocketListening)
        events |= POLLIN;
    if (m_bWritable || state == eSocketConnecting)
        events |= POLLOUT;
    if (state == eSocketConnected && m_bUseSSL && m_bHandshakePending && !m_bSSLFailed)
    {
        // During the handshake the wait follows what TLS asks for; a writable descriptor alone
        // would wake every pass while TLS waits for the server.
        events = static_cast<short>(POLLPRI | POLLIN | (m_bSSLWantsWrite ? POLLOUT : 0));
    }
    // A descriptor that is neither connecting, connected nor listening reports a hang-up at once;
    // it is watched from the moment the connect starts (the resolver wakes this wait).
    if (state == eSocketClosed || (m_bHangupParked && (events & POLLIN) == 0))
        fds[0].fd = -1;
    else
    {
        fds[0].fd = descriptor;
        // A parked descriptor returns once POLLIN is wanted. poll reports a hang-up even when not
        // asked to, so watching one that nobody reads would end each wait at once.
        m_bHangupParked = false;
    }
    fds[0].events = events;
    fds[1].fd = m_iPipeRead;
    fds[1].events = POLLIN;
    int answer = poll(fds, 2, pendingTLS ? 0 : -1);
    // Closed, or closed and created again: what the poll saw was the previous connection's. A
    // new socket's start is still to be taken by the thread.
    if (m_uLife.load() != life)
        return false;
    if (answer < 0)
    {
        if (errno != EINTR)
            getLastSocketError();
        return true;
    }
    short got = fds[0].revents;
    if (pendingTLS)
        got |= POLLIN;
    if ((got & POLLNVAL) != 0)
        return false;
    // A descriptor that becomes writable only shows that the connect has ended; SO_ERROR tells
    // how. An ECONNREFUSED there is reported as eSocketErrorRefused, other errors as
    // eSocketErrorOther.
    if (state == eSocketConnecting && (got & (POLLOUT | POLLERR | POLLHUP)) != 0)
    {
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0)
        {
            Log::warnf("Cannot connect to %s:%u: %s", m_strHost.c_str(), m_uPort, std::strerror(error));
            setState(eSocketClosed,
                     mapError(error) == eSocketErrorRefused ? eSocketErrorRefused : eSocketErrorOther);
            return false;
        }
        handleEvent(eEventConnected);
        // These bits belonged to the connect. The first writable report is left to a later pass,
        // while a POLLIN seen together with them is still handled below.
        got &= ~(POLLOUT | POLLHUP | POLLERR);
    }
    bool readable = (got & (POLLIN | POLLHUP | POLLERR)) != 0;
    if (readable)
    {
        if (state == eSocketListening)
        {
            handleEvent(eEventConnectionWaiting);
            return true;
        }
        // Readable with nothing to read is how a stream shows that the peer has finished.
        if (getBytesAvail() == 0)
        {
            peerClosed(life);
            return false;
        }
        if (m_bReadable)
            handleEvent(eEventReadable);
        else if (m_bHandshakePending)
            trySSLConnect();
        else if ((got & (POLLHUP | POLLERR)) != 0)
            m_bHangupParked = true;
    }
    // The state is read afresh, since a handler called above may have closed the connection.
    if ((got & POLLOUT) != 0 && m_eState == eSocketConnected)
        handleEvent(eEventWritable);
    if ((got & POLLPRI) != 0)
    {
        // An exceptional condition: the connection is given up; the descriptor stays until close.
        if (m_eState != eSocketClosed)
            setState(eSocketClosed, eSocketErrorOther);
        return false;
    }
    if ((fds[1].revents & POLLIN) != 0)
    {
        char scratch[64];
        // Empties the pipe, so any number of wake-ups costs one pass. What was left would end the
        // next poll at once.
        while (::read(m_iPipeRead, scratch, sizeof scratch) > 0)
        {
        }
    }
    // A handler may have closed the socket, or closed and created it again; the thread then goes
    // back for the start signal.
    return m_uLife.load() == life;
}

} // namespace QV::UIA::DETAIL
