// The plug-in host's streams and URLs: a plug-in asks the host context for an address, and a server
// on 127.0.0.1 answers with the input. The input's first byte chooses how: bit 0 sends http and
// https through that server as the proxy (it then answers for any host, the CONNECT of https
// included), else the address is a path on the server; bit 1 makes the request a POST; bits 2-3
// the stream type the plug-in takes; bit 4 a plug-in ready for 7 bytes at a time. Its first line
// is the address (file: and javascript: ones too), the rest the answer. The request must end with
// the plug-in told, and a stream taken as a file must lie in the host's temporary folder. No host
// name reaches the network: the look-ups ask a name server of the target's own, which knows no
// name, so a name the address gives on a direct request fails at once; through the proxy no name
// may be looked up at all (one asked of that server then is a fault).
#include "fuzz/LoopbackServer.h"
#include "tests/support/NameServerStub.h"

#include "platform/events/EventLoop.h"
#include "uia/src/AsyncEventTargetImpl.h"
#include "uia/src/plugin/HostContext.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace QV::UIA::NPH;

struct PlugIn
{
    uint16_t streamType = NP_NORMAL;
    int32_t ready = 65536;
    bool notified = false;
    std::string tempFolder;
    std::vector<char> received;
};
PlugIn g_plugIn;

NPError newInstance(NPMIMEType, NPP, uint16_t, int16_t, char*[], char*[], NPSavedData*)
{
    return NPERR_NO_ERROR;
}
NPError destroyInstance(NPP, NPSavedData**)
{
    return NPERR_NO_ERROR;
}
NPError setWindow(NPP, NPWindow*)
{
    return NPERR_NO_ERROR;
}
NPError newStream(NPP, NPMIMEType, NPStream*, NPBool, uint16_t* type)
{
    *type = g_plugIn.streamType;
    return NPERR_NO_ERROR;
}
NPError destroyStream(NPP, NPStream*, NPReason)
{
    return NPERR_NO_ERROR;
}
void streamAsFile(NPP, NPStream*, const char* name)
{
    const std::string path = name ? name : "";
    if (path.empty() || path.rfind(g_plugIn.tempFolder + "/", 0) != 0 || path.find("/..") != std::string::npos)
        std::abort(); // a stream's file outside the host's temporary folder
}
int32_t writeReady(NPP, NPStream*)
{
    return g_plugIn.ready;
}
int32_t write(NPP, NPStream*, int32_t, int32_t length, void* buffer)
{
    if (length < 0 || length > g_plugIn.ready)
        std::abort(); // more than the plug-in said it can take
    const char* bytes = static_cast<const char*>(buffer);
    g_plugIn.received.insert(g_plugIn.received.end(), bytes, bytes + length);
    return length;
}
void urlNotify(NPP, const char*, NPReason, void*)
{
    g_plugIn.notified = true;
}

PlugInInfo& plugInInfo()
{
    static PlugInInfo s_info = []
    {
        PlugInInfo info;
        info.m_mimeTypes = c_flashType;
        NPPluginFuncs& f = info.m_pluginFuncs;
        f.size = sizeof f;
        f.newp = newInstance;
        f.destroy = destroyInstance;
        f.setwindow = setWindow;
        f.newstream = newStream;
        f.destroystream = destroyStream;
        f.asfile = streamAsFile;
        f.writeready = writeReady;
        f.write = write;
        f.urlnotify = urlNotify;
        return info;
    }();
    return s_info;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using QV::UIA::ProtocolClient;
    // No peer here has a certificate the system trusts, so the system's store only costs time: the
    // TLS context is made again after each input's last socket, and reading the whole store then
    // took 4-9 s of an input under the sanitizers. An empty store fails every handshake the same.
    static const bool s_emptyTrustStore =
        ::setenv("SSL_CERT_FILE", "/dev/null", 1) == 0 && ::setenv("SSL_CERT_DIR", "/nonexistent", 1) == 0;
    static const bool s_inited = s_emptyTrustStore && QV::UIA::AsyncEventTargetImpl::init();
    static testsupport::NameServerStub s_nameServer;
    if (!s_inited || size == 0)
        return 0;
    const uint8_t flags = data[0];
    const char* const text = reinterpret_cast<const char*>(data) + 1;
    const size_t textSize = size - 1;
    const char* const newline = static_cast<const char*>(std::memchr(text, '\n', textSize));
    const std::string line(text, newline ? static_cast<size_t>(newline - text) : textSize);
    if (line.find('\0') != std::string::npos)
        return 0; // the plug-in hands a C string
    const size_t answerAt = newline ? static_cast<size_t>(newline - text) + 1 : textSize;
    fuzzinput::LoopbackServer* const server =
        fuzzinput::answeringServer(reinterpret_cast<const uint8_t*>(text) + answerAt, textSize - answerAt);
    if (server == nullptr)
        return 0;
    const bool viaProxy = flags & 1;
    const size_t namesAsked = s_nameServer.queryCount();
    for (const auto type : {ProtocolClient::eHTTP, ProtocolClient::eHTTPS})
    {
        if (viaProxy)
            ProtocolClient::setCustomProxyMode(type, "127.0.0.1", server->port());
        else
            ProtocolClient::setProxyMode(type, ProtocolClient::eProxyDirect);
    }
    const std::string url = viaProxy ? line : fuzzinput::loopbackURL(*server, "") + line;

    g_plugIn = PlugIn();
    g_plugIn.streamType = static_cast<uint16_t>(NP_NORMAL + ((flags >> 2) & 3));
    g_plugIn.ready = (flags & 16) ? 7 : 65536;
    {
        HostContext context(nullptr);
        g_plugIn.tempFolder = context.getTempFolder().getSystemPath(true);
        while (g_plugIn.tempFolder.size() > 1 && g_plugIn.tempFolder.back() == '/')
            g_plugIn.tempFolder.pop_back();
        if (!context.openPlugIn(&plugInInfo(), true, 0, nullptr, nullptr))
            std::abort();
        static int s_notifyData;
        // A plug-in's post carries its own header lines before the body.
        const char post[] = "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 10\r\n\r\nname=value";
        const NPError started = (flags & 2) ? context.OpenURL(url.c_str(), nullptr, &s_notifyData, post,
                                                              sizeof post - 1, false)
                                            : context.OpenURL(url.c_str(), nullptr, &s_notifyData, nullptr, 0,
                                                              false);
        if (started == NPERR_NO_ERROR)
        {
            // Every peer is on this machine and no name reaches a resolver: a request ends at once.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!g_plugIn.notified && std::chrono::steady_clock::now() < deadline)
                plat::EventLoop::runOnce(1);
            if (!g_plugIn.notified)
                std::abort(); // the request never ended
        }
    }
    if (viaProxy && s_nameServer.queryCount() != namesAsked)
        std::abort(); // a host name looked up although every request goes through the proxy
    return 0;
}
