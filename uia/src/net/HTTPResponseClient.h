// Receives the answer to a request: checks the status line, keeps the header lines, stores the
// cookies and delivers the body with chunked and gzip coding undone. Runs on the socket's thread
// and reports through its own events 2020 to 2024.
#pragma once

#include "gp/src/RingBuffer.h"
#include "uia/src/net/HTTPRequestClient.h"

#include <string>
#include <vector>
#include <zlib.h>

namespace QV::UIA
{

class HTTPResponseClient;

enum : uint32_t
{
    kEventHTTPSocketState = 2020,    // HTTPSocketStateEventData
    kEventHTTPHeaderReceived = 2021, // HTTPResponseEventData
    kEventHTTPHeaderHandled = 2022,  // HTTPResponseEventData
    kEventHTTPContent = 2023,        // HTTPResponseEventData
    kEventHTTPContentEnded = 2024,   // HTTPResponseEventData
};

struct HTTPResponseEventData : EventData
{
    HTTPResponseClient* m_pClient;
};

struct HTTPSocketStateEventData : EventData
{
    HTTPResponseClient* m_pClient;
    SocketStateEventData* m_pState;
};

class HTTPResponseClient : public HTTPRequestClient, public HookableEventTarget
{
public:
    // A longer header fails the request.
    static constexpr size_t sc_nMaxHeaderSize = 65536;
    static constexpr size_t sc_nMaxHeaderLines = 256;

    HTTPResponseClient();
    ~HTTPResponseClient() override;

    // Body bytes written to the buffer; 0 when none are available now. Called from the handlers of
    // 2023 and 2024.
    unsigned readContent(void* buffer, unsigned long size);
    bool getHeaderLineValue(const std::string& name, std::string& value, unsigned* index) const;
    // The first line of that name as a decimal number; false when missing or not a number.
    bool getHeaderLineValue(const std::string& name, unsigned& value) const;
    void processContent();

    const std::string& getStatusLine() const { return m_strStatusLine; }
    bool isHeaderReceived() const { return m_bHeaderReceived; }
    bool isHeaderAccepted() const { return m_bHeaderAccepted; }

    static bool parseStatusLine(const std::string& statusLine);

protected:
    bool onSocketEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                       EventData* data) override;

private:
    struct tUncompressor
    {
        tUncompressor();
        ~tUncompressor();
        QV::GP::RingBuffer<unsigned char> m_ring{1024, 1};
        z_stream m_stream{};
        bool m_bReady = false;
        bool m_bEnded = false; // the gzip stream is complete
    };

    void receiveHeader();
    bool parseResponse();
    // False when the chunk-size line is not a hexadecimal number (the response is then broken).
    bool parseChunkSize();
    unsigned readCompressedContent(char* buffer, unsigned long size, unsigned long& remaining);
    void resetParseState();
    void sendClientEvent(uint32_t id);
    // A response that cannot be read on: the connection ends and no more content is delivered.
    void failResponse(const char* why);

    std::string m_strHeader;
    std::vector<std::string> m_vecHeaderLines;
    std::string m_strChunkSizeLine;
    std::string m_strStatusLine;
    tUncompressor* m_pUncompressor = nullptr;
    bool m_bHeaderReceived = false;
    bool m_bHeaderAccepted = false;
    bool m_bChunked = false;
    unsigned long m_uChunkRemaining = 0;
};

} // namespace QV::UIA
