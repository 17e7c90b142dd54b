/*
 * Parses the answer as it arrives and hands out the decoded body on request. onSocketEvent first
 * lets the base class write the request, then has receiveHeader collect the header; parseResponse
 * judges it and sets up chunk and gzip decoding. Body bytes stay in the socket until a handler of
 * the content events calls readContent, which takes them through parseChunkSize and
 * readCompressedContent. m_bHeaderAccepted gates all of this: a refused header or a broken body
 * clears it, and no more content is read. The parse state belongs to one connection and is reset
 * when the next one starts.
 */
#include "uia/src/net/HTTPResponseClient.h"

#include "foundation/Log.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace QV::UIA
{

namespace
{
// Bounds what is buffered when a line end never comes.
constexpr size_t sc_nMaxChunkSizeLine = 1024;

std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
} // namespace

HTTPResponseClient::tUncompressor::tUncompressor()
{
    // 15 + 32: a 32 KiB window and a gzip or zlib header recognised by itself.
    m_bReady = inflateInit2(&m_stream, 47) == Z_OK;
}

HTTPResponseClient::tUncompressor::~tUncompressor()
{
    // inflateEnd may only follow a successful inflateInit2.
    if (m_bReady)
        inflateEnd(&m_stream);
}

HTTPResponseClient::HTTPResponseClient() : HTTPRequestClient(true)
{
    resetParseState();
}

HTTPResponseClient::~HTTPResponseClient()
{
    // The socket is detached first because its events use the parse state, including the inflater
    // that resetParseState deletes.
    detachSocket();
    resetParseState();
}

void HTTPResponseClient::sendClientEvent(uint32_t id)
{
    // The data lives on this stack frame, so a handler must not keep a pointer to it.
    HTTPResponseEventData data;
    data.m_pClient = this;
    sendEvent(id, &data);
}

void HTTPResponseClient::processContent()
{
    // Raises the content event without new socket data, so that handlers get another chance to
    // call readContent.
    sendClientEvent(kEventHTTPContent);
}

void HTTPResponseClient::failResponse(const char* why)
{
    Log::warnf("Response from %s refused: %s", getResolvedURL().m_strHost.c_str(), why);
    // Cleared before the connection ends, so that a state event caused by the ending finds no
    // accepted header and delivers no content.
    m_bHeaderAccepted = false;
    terminateConnection();
}

bool HTTPResponseClient::onSocketEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                                       EventData* data)
{
    bool result = HTTPRequestClient::onSocketEvent(handle, target, id, data);
    if (id == kEventSocketState)
    {
        auto* state = static_cast<SocketStateEventData*>(data);
        HTTPSocketStateEventData event;
        event.m_pClient = this;
        event.m_pState = state;
        sendEvent(kEventHTTPSocketState, &event);
        // A client can be used for several requests; what is left of the previous answer must not
        // reach the next one.
        if (state->m_eOldState == eSocketClosed && state->m_eNewState == eSocketConnecting)
            resetParseState();
        if (state->m_eNewState == eSocketDisconnecting)
        {
            // The peer may close right after its last bytes, so what the socket still holds is
            // read before the connection is ended. While a tunnel is pending there is no response
            // to read yet.
            if (state->m_eOldState == eSocketConnected && !isTunnelPending())
            {
                if (!m_bHeaderReceived)
                    receiveHeader();
                if (m_bHeaderReceived && m_bHeaderAccepted)
                {
                    sendClientEvent(kEventHTTPContent);
                    // This follows even when a handler's read failed the response during the
                    // content event before it; isHeaderAccepted then returns false.
                    sendClientEvent(kEventHTTPContentEnded);
                }
                // A refused header or a broken body has already ended the connection and cleared
                // the flag.
                if (m_bHeaderAccepted)
                    terminateConnection();
            }
            else
                terminateConnection();
        }
    }
    else if (id == kEventSocketReadable && !isTunnelPending())
    {
        if (!m_bHeaderReceived)
            receiveHeader();
        // Header and first body bytes often arrive together, so content is announced in the same
        // event instead of waiting for another.
        if (m_bHeaderReceived && m_bHeaderAccepted)
            sendClientEvent(kEventHTTPContent);
    }
    return result;
}

void HTTPResponseClient::receiveHeader()
{
    char byte;
    // Reading single bytes stops exactly behind the empty line and leaves the body in the socket
    // for readContent. An incomplete header stays in m_strHeader until more data arrives.
    while (!m_bHeaderReceived && readSocket(&byte, 1) == 1)
    {
        m_strHeader += byte;
        if (m_strHeader.size() > sc_nMaxHeaderSize)
        {
            // Counting the header as received, though it is cut off, keeps later events from
            // reading on. Both header events are still sent, so a handler learns of the refusal.
            m_bHeaderReceived = true;
            m_bHeaderAccepted = false;
            Log::warnf("Response header from %s is longer than %zu bytes",
                          getResolvedURL().m_strHost.c_str(), sc_nMaxHeaderSize);
            sendClientEvent(kEventHTTPHeaderReceived);
            terminateConnection();
            sendClientEvent(kEventHTTPHeaderHandled);
            return;
        }
        // The length test comes first because size() - 4 would wrap around on a shorter text.
        if (m_strHeader.size() < 4 || m_strHeader.compare(m_strHeader.size() - 4, 4, "\r\n\r\n") != 0)
            continue;
        m_bHeaderReceived = true;
        // The verdict is stored before the event, so handlers of the received event can already
        // query it and the header lines.
        m_bHeaderAccepted = parseResponse();
        sendClientEvent(kEventHTTPHeaderReceived);
        if (!m_bHeaderAccepted)
            terminateConnection();
        sendClientEvent(kEventHTTPHeaderHandled);
    }
}

bool HTTPResponseClient::parseStatusLine(const std::string& statusLine)
{
    std::string rest;
    if (statusLine.compare(0, 8, "HTTP/1.0") == 0 || statusLine.compare(0, 8, "HTTP/1.1") == 0)
        rest = statusLine.substr(8);
    else if (statusLine.compare(0, 3, "ICY") == 0)
        rest = statusLine.substr(3);
    else
        return false;
    // Only the first digit of the code counts: "HTTP/1.1 200 OK" leaves " 200 OK" and passes,
    // while 302 and 404 are refused.
    if (rest.size() < 2 || rest[0] != ' ')
        return false;
    return rest[1] == '1' || rest[1] == '2';
}

bool HTTPResponseClient::parseResponse()
{
    m_vecHeaderLines.clear();
    m_strStatusLine = m_strHeader.substr(0, m_strHeader.find_first_of("\r\n"));
    if (!parseStatusLine(m_strStatusLine))
    {
        Log::warnf("Response from %s refused: %s", getResolvedURL().m_strHost.c_str(),
                      m_strStatusLine.c_str());
        return false;
    }
    size_t start = 0;
    while (start < m_strHeader.size())
    {
        // Splitting at either character makes each CR LF pair yield an empty piece, which the
        // length test below skips. Lines without a colon, such as a plain status line, are not
        // kept.
        size_t end = m_strHeader.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = m_strHeader.size();
        if (end > start)
        {
            std::string line = m_strHeader.substr(start, end - start);
            if (line.find(':') != std::string::npos)
                m_vecHeaderLines.push_back(line);
        }
        start = end + 1;
    }
    if (m_vecHeaderLines.size() > sc_nMaxHeaderLines)
    {
        Log::warnf("Response header from %s has more than %zu lines", getResolvedURL().m_strHost.c_str(),
                      sc_nMaxHeaderLines);
        m_vecHeaderLines.clear();
        return false;
    }
    m_strChunkSizeLine.clear();
    m_uChunkRemaining = 0;
    std::string value;
    m_bChunked =
        getHeaderLineValue("Transfer-Encoding", value, nullptr) && strcasecmp(value.c_str(), "chunked") == 0;
    if (getHeaderLineValue("Content-Encoding", value, nullptr) && strcasecmp(value.c_str(), "gzip") == 0)
    {
        m_pUncompressor = new tUncompressor;
        // Without a working inflater the body could not be decoded, so the response is refused;
        // resetParseState frees the object later.
        if (!m_pUncompressor->m_bReady)
            return false;
    }
    for (const char* name : {"Set-Cookie", "Set-Cookie2"})
    {
        // The index moves past each line found, so repeated cookie lines are all stored.
        unsigned index = 0;
        while (getHeaderLineValue(name, value, &index))
            setCookie(value);
    }
    return true;
}

bool HTTPResponseClient::getHeaderLineValue(const std::string& name, std::string& value,
                                            unsigned* index) const
{
    value.clear();
    // The index is both the place to start and, after a hit, the line behind it. It stays
    // unchanged when nothing is found.
    for (size_t i = index != nullptr ? *index : 0; i < m_vecHeaderLines.size(); ++i)
    {
        const std::string& line = m_vecHeaderLines[i];
        if (line.size() < name.size() || strncasecmp(line.c_str(), name.c_str(), name.size()) != 0)
            continue;
        // For "Content-Length: 42 " this cuts off the name and the colon, leaving " 42 "; the two
        // erasures then reduce it to "42".
        value = line.size() > name.size() ? line.substr(name.size() + 1) : std::string();
        value.erase(0, value.find_first_not_of(": "));
        value.erase(value.find_last_not_of(' ') + 1);
        if (value.find_first_not_of(": ") == std::string::npos)
            value.clear();
        if (index != nullptr)
            *index = static_cast<unsigned>(i + 1);
        return true;
    }
    return false;
}

bool HTTPResponseClient::getHeaderLineValue(const std::string& name, unsigned& value) const
{
    value = 0;
    std::string text;
    if (!getHeaderLineValue(name, text, nullptr))
        return false;
    text = trimmed(text);
    // strtoul would accept a sign and ignore trailing text, so "-1" and "12abc" are turned away
    // here.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    unsigned long number = std::strtoul(text.c_str(), nullptr, 10);
    // unsigned long can be wider than unsigned; 4294967296 would otherwise be stored as 0.
    if (errno != 0 || number > UINT_MAX)
        return false;
    value = static_cast<unsigned>(number);
    return true;
}

unsigned HTTPResponseClient::readContent(void* buffer, unsigned long size)
{
    if (!m_bHeaderAccepted)
        return 0;
    char* out = static_cast<char*>(buffer);
    if (!m_bChunked)
    {
        // Without chunks no length is enforced here; the body runs until the connection ends.
        unsigned long unlimited = ULONG_MAX;
        return readCompressedContent(out, size, unlimited);
    }
    unsigned total = 0;
    while (total < size && m_bHeaderAccepted)
    {
        if (m_uChunkRemaining == 0)
        {
            // What the inflater still holds of earlier chunks comes first.
            if (m_pUncompressor != nullptr)
            {
                // A remaining count of zero keeps the call from touching the socket, where the
                // next chunk-size line is waiting.
                unsigned long none = 0;
                total += readCompressedContent(out + total, size - total, none);
                if (total == size || !m_bHeaderAccepted)
                    break;
            }
            // A true result with a count still at zero means that no further complete size line
            // has arrived, or that the last chunk was reached.
            if (!parseChunkSize() || m_uChunkRemaining == 0)
                break;
        }
        total += readCompressedContent(out + total, size - total, m_uChunkRemaining);
        // Part of the chunk is left because the buffer is full, the socket has nothing more now or
        // decoding stopped. Only a finished chunk leads on to the next size line.
        if (m_uChunkRemaining != 0)
            break;
    }
    return total;
}

bool HTTPResponseClient::parseChunkSize()
{
    char byte;
    // A partial line stays in m_strChunkSizeLine, so a size split over two socket events is put
    // together again. A size of 0 keeps the loop running, which also consumes the trailer.
    while (m_uChunkRemaining == 0 && readSocket(&byte, 1) == 1)
    {
        m_strChunkSizeLine += byte;
        if (m_strChunkSizeLine.size() > sc_nMaxChunkSizeLine)
        {
            failResponse("chunk size line too long");
            return false;
        }
        if (m_strChunkSizeLine.size() < 2 ||
            m_strChunkSizeLine.compare(m_strChunkSizeLine.size() - 2, 2, "\r\n") != 0)
            continue;
        std::string line = m_strChunkSizeLine.substr(0, m_strChunkSizeLine.size() - 2);
        m_strChunkSizeLine.clear();
        // The empty line after a chunk's data, and the last chunk's trailer lines, read as size 0.
        if (line.empty() || line.find(':') != std::string::npos)
            continue;
        char* end = nullptr;
        errno = 0;
        unsigned long long value = std::strtoull(line.c_str(), &end, 16);
        // "1A;x=1" gives 26, since an extension may follow the number. The first character is
        // tested separately because strtoull would also accept blanks and a sign.
        if (!std::isxdigit(static_cast<unsigned char>(line[0])) || errno != 0 || value > 0x7FFFFFFF ||
            (*end != 0 && *end != ';' && *end != ' ' && *end != '\t'))
        {
            failResponse("bad chunk size");
            return false;
        }
        m_uChunkRemaining = static_cast<unsigned long>(value);
    }
    return true;
}

unsigned HTTPResponseClient::readCompressedContent(char* buffer, unsigned long size, unsigned long& remaining)
{
    if (m_pUncompressor == nullptr)
    {
        // Reading past the chunk would take the next size line for body data.
        unsigned long wanted = std::min(size, remaining);
        if (wanted == 0)
            return 0;
        unsigned long got = readSocket(buffer, wanted);
        remaining -= got;
        return static_cast<unsigned>(got);
    }
    z_stream& stream = m_pUncompressor->m_stream;
    QV::GP::RingBuffer<unsigned char>& ring = m_pUncompressor->m_ring;
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    // avail_out is narrower than unsigned long on many platforms, so a huge buffer is used only in
    // part.
    stream.avail_out = static_cast<uInt>(std::min<unsigned long>(size, UINT_MAX));
    uInt outputSize = stream.avail_out;
    while (stream.avail_out > 0 && !m_pUncompressor->m_bEnded)
    {
        // Inflate is called even with no input: it may still hold output from earlier input.
        for (;;)
        {
            uint32_t readable = ring.getReadableSize();
            stream.next_in = readable > 0 ? ring.getReadPointer(0) : nullptr;
            stream.avail_in = readable;
            int answer = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible, for example without input; more
            // data can cure it.
            if (answer != Z_OK && answer != Z_STREAM_END && answer != Z_BUF_ERROR)
            {
                failResponse("gzip body cannot be inflated");
                return 0;
            }
            // avail_in is what inflate left over: of 300 readable bytes with 20 left, 280 are
            // released from the ring.
            ring.didRead(readable - stream.avail_in);
            if (answer == Z_STREAM_END)
            {
                m_pUncompressor->m_bEnded = true;
                break;
            }
            // Another round is worthwhile only when this input is used up, output space is left
            // and the ring has more bytes to show.
            if (stream.avail_out == 0 || stream.avail_in > 0 || ring.getReadableSize() == 0)
                break;
        }
        if (stream.avail_out == 0 || remaining == 0 || m_pUncompressor->m_bEnded)
            break;
        uint32_t space = ring.getWritableSize();
        if (space == 0)
            break;
        // The limit counts compressed bytes, so the inflater's input never runs over the end of
        // the chunk.
        unsigned long got = readSocket(ring.getWritePointer(0), std::min<unsigned long>(space, remaining));
        if (got == 0)
            break;
        remaining -= got;
        ring.didWrite(static_cast<uint32_t>(got));
    }
    // The result counts inflated bytes: 4096 offered with 96 still free gives 4000.
    return outputSize - stream.avail_out;
}

void HTTPResponseClient::resetParseState()
{
    delete m_pUncompressor;
    // A null pointer marks a body without gzip, so it must not survive into a response that has
    // none.
    m_pUncompressor = nullptr;
    m_uChunkRemaining = 0;
    m_bHeaderReceived = false;
    m_bChunked = false;
    m_bHeaderAccepted = false;
    m_strHeader.clear();
    m_vecHeaderLines.clear();
    m_strChunkSizeLine.clear();
    m_strStatusLine.clear();
}

} // namespace QV::UIA
