// One address a plug-in asked for, fetched with the HTTP response client and fed to the plug-in
// as a stream. The network side runs on the client's socket thread and only buffers; every call
// into the plug-in is made on the main thread, from a posted event. A plug-in that takes the
// stream also as a file (type 3) gets the bytes written to a file in the host's temporary folder.
#pragma once

#include "gp/src/FileName.h"
#include "uia/src/AsyncEventTarget.h"
#include "uia/src/events/EventHook.h"
#include "uia/src/plugin/NPAPI.h"
#include "uia/src/plugin/PlugInInfo.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QV::UIA
{
class HTTPResponseClient;
}

namespace QV::UIA::NPH
{

class HostStream : public AsyncEventTarget<EventTarget>, private EventHook
{
public:
    // The event the socket side posts to itself when data or the end arrived.
    static constexpr uint32_t c_dataEvent = 1000000;

    // Main thread. The temporary folder is the host context's (private to this process).
    HostStream(NPP npp, const PlugInInfo* plugIn, const QV::GP::FileName& tempFolder);
    // Does not call the plug-in.
    ~HostStream() override;

    // Main thread. Requests the address: POST with the given body, GET without one. The body is
    // sent as the bytes given; the file flag is the caller's business (it reads the file first).
    bool start(const char* url, void* notifyData, const char* postData, uint32_t postLength, bool postIsFile);
    // Main thread: ends the transfer and, when the stream is open to the plug-in, closes it as
    // broken off by the user.
    void terminate();
    // Any thread: the connection has ended (or never started); the stream may be deleted.
    bool isFinished() const { return m_bFinished.load(); }

    bool onEvent(uint32_t id, EventData* data) override;

    // The numbering of temporary files, shared by every stream of the process.
    static unsigned getTempFileCount() { return s_uTempFileCount.load(); }

private:
    bool onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                     EventData* data) override;
    bool openStream();
    bool writeAuxBuffer();
    void closeStream(NPReason reason);
    std::string getTempFileName();

    std::unique_ptr<HTTPResponseClient> m_pClient;
    NPStream m_stream{};
    NPP m_npp;
    const PlugInInfo* m_pPlugIn;
    std::recursive_mutex m_lock; // the buffer and the delivery state
    uint32_t m_uBytesDelivered = 0;
    std::vector<char> m_buffer;
    std::string m_url;
    std::string m_mimeType;
    bool m_bError = false;
    std::atomic<bool> m_bFinished{true};
    std::atomic<bool> m_bEnded{false};
    std::atomic<bool> m_bResponded{false}; // the server's answer began
    bool m_bClosed = false;
    std::FILE* m_pFile = nullptr;
    std::string m_filePath;
    QV::GP::FileName m_tempFolder;

    static std::atomic<unsigned> s_uTempFileCount;
};

// The Content-Length header as a bounded decimal: digits only (blanks around them allowed), at
// most 4 GiB - 1; anything else is unknown (0).
uint32_t parseContentLength(const std::string& text);

} // namespace QV::UIA::NPH
