// The base of the framework's network clients: URL parsing, the proxy choice and the socket.
#pragma once

#include "uia/src/net/Socket.h"

#include <atomic>
#include <string>

namespace QV::UIA
{

class ProtocolClient : protected EventHook
{
public:
    enum tProtocolType : int32_t
    {
        eHTTP = 0,
        eFTP = 1,
        eHTTPS = 2,
        eFTPS = 3,
        eNone = 4,
    };
    enum tProxyMode : int32_t
    {
        eProxyDirect = 0,
        eProxySystem = 1,
        eProxyCustom = 2,
    };
    struct tProxyData
    {
        tProxyMode m_eMode = eProxySystem;
        char m_szHost[1024] = {};
        unsigned m_uPort = 0;
    };

    struct tResolvedURL
    {
        std::string m_strHost;
        std::string m_strPath; // begins with "/", query included
        unsigned m_uPort = 0;
        tProtocolType m_eProtocol = eNone;
        // User information written before the host ("user:password@host"); never logged.
        std::string m_strUser;
        std::string m_strPassword;

        // False for an empty URL, an unknown scheme, a port outside 1 to 65535, or a URL holding
        // control characters or spaces (they could split the request line).
        bool parse(std::string url, tProtocolType defaultType);
    };

    explicit ProtocolClient(tProtocolType defaultType);
    virtual ~ProtocolClient();

    static const char* getProtocolId(tProtocolType type);
    static unsigned getStandardPort(tProtocolType type);
    static bool isSSLProtocol(tProtocolType type) { return type == eHTTPS || type == eFTPS; }
    static void setProxyMode(tProtocolType type, tProxyMode mode);
    static bool setCustomProxyMode(tProtocolType type, const char* host, unsigned port);
    // The system's proxy for a URL of that type and host: http_proxy, https_proxy or ftp_proxy
    // (either case), unless no_proxy names the host. An empty host means none.
    static void fetchGlobalProxySettings(tProtocolType type, const std::string& targetHost, std::string& host,
                                         unsigned& port);

    bool resolveURL(const std::string& url);
    bool openSocket();
    unsigned long readSocket(void* buffer, unsigned long size) { return m_socket.readSocket(buffer, size); }
    unsigned long writeSocket(const void* buffer, unsigned long size)
    {
        return m_socket.writeSocket(buffer, size);
    }
    void terminateConnection() { m_socket.close(); }

    const tResolvedURL& getResolvedURL() const { return m_resolvedURL; }
    const std::string& getConnectHost() const { return m_strConnectHost; }
    unsigned getConnectPort() const { return m_uConnectPort; }
    bool isViaProxy() const { return m_bViaProxy; }
    // A TLS connection through a proxy that has not finished its CONNECT exchange and handshake.
    bool isTunnelPending() const { return m_eTunnel == eTunnelRequested || m_eTunnel == eTunnelWaiting; }

    static tProxyData s_ProxyData[4];

protected:
    // Socket events reach derived clients here, after the proxy tunnel has taken what is its own.
    virtual bool onSocketEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                               EventData* data)
    {
        return callNextHook(handle, target, id, data);
    }
    // Called first by the destructor of every class that overrides onSocketEvent: after it, no
    // socket event reaches the client (a delivery on the socket thread is waited for).
    void detachSocket();

    Socket m_socket;
    tProtocolType m_eDefaultType;
    tResolvedURL m_resolvedURL;
    unsigned m_uConnectPort = 0;
    std::string m_strConnectHost;
    bool m_bViaProxy = false;

private:
    bool onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id, EventData* data) final;
    // True when the event belonged to the tunnel set-up.
    bool handleTunnelEvent(uint32_t id);

    enum eTunnel
    {
        eTunnelNone,
        eTunnelRequested, // the CONNECT request is to be written
        eTunnelWaiting,   // waiting for the proxy's answer
        eTunnelOpen,
    };
    // Set by the thread that opens a connection; read by the socket thread, which may still be
    // reporting the end of the previous connection when a new one opens.
    std::atomic<eTunnel> m_eTunnel{eTunnelNone};
    std::string m_strTunnelAnswer;
};

} // namespace QV::UIA
