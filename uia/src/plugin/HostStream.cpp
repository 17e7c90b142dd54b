/*
 * Fetches one address over HTTP and feeds the answer to a plug-in as a stream. The client's events
 * reach onHookEvent, which gathers bytes in m_buffer under m_lock and posts c_dataEvent; onEvent
 * then opens the stream, writes what the plug-in will take and closes it after the end. m_bEnded
 * says that no more bytes will come, m_bFinished that the connection is over and the owner may
 * retire the object, and m_bClosed that the plug-in has been told the outcome.
 */
#include "uia/src/plugin/HostStream.h"

#include "uia/src/net/HTTPResponseClient.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace QV::UIA::NPH
{

// Shared by all streams and atomic, so two streams do not draw the same number for their temporary
// files.
std::atomic<unsigned> HostStream::s_uTempFileCount{0};

namespace
{

// Pieces read from the client at a time.
constexpr unsigned c_readPiece = 1024;
// An extension taken from an address is letters and digits only, and short.
constexpr size_t c_maxExtension = 16;

// The path of an address: what follows the host.
std::string addressPath(const std::string& url)
{
    size_t at = url.find("://");
    at = at == std::string::npos ? 0 : at + 3;
    const size_t slash = url.find('/', at);
    return slash == std::string::npos ? std::string() : url.substr(slash);
}

} // namespace

// Gives 0, the stream record's value for an unknown length, when the text is blank or holds
// anything but digits between its outer blanks: "12, 12" gives 0, not 12.
uint32_t parseContentLength(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    const size_t last = text.find_last_not_of(" \t");
    uint64_t value = 0;
    for (size_t i = first; i <= last; ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return 0;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        // Checked after each digit, so value fits 32 bits before the next multiplication and the
        // 64-bit sum cannot wrap. 4294967295 passes; 4294967296 gives 0.
        if (value > std::numeric_limits<uint32_t>::max())
            return 0;
    }
    return static_cast<uint32_t>(value);
}

HostStream::HostStream(NPP npp, const PlugInInfo* plugIn, const QV::GP::FileName& tempFolder)
    : m_npp(npp), m_pPlugIn(plugIn), m_tempFolder(tempFolder)
{
}

HostStream::~HostStream()
{
    // The client goes first, so its socket thread no longer reaches this object.
    if (m_pClient)
        m_pClient->deinstallHook(this);
    m_pClient.reset();
    // Still open only if closeStream has not run; the plug-in gets no call from here.
    if (m_pFile)
        std::fclose(m_pFile);
}

bool HostStream::start(const char* url, void* notifyData, const char* postData, uint32_t postLength,
                       bool /*postIsFile*/)
{
    m_bFinished = false;
    m_url = url ? url : "";
    m_stream.notifyData = notifyData;
    m_pClient = std::make_unique<HTTPResponseClient>();
    // Hooked in before the request goes out, so that no early event is missed.
    m_pClient->installHook(this);
    if (postData)
    {
        m_pClient->setAdditionalRequestData(postData, postLength);
        if (m_pClient->requestURL(HTTPRequestClient::ePOST, m_url))
            return true;
    }
    else if (m_pClient->requestURL(HTTPRequestClient::eGET, m_url))
        return true;
    // Nothing will ever arrive: the request is over before it began, and the plug-in hears so
    // from the main loop, as of any failed request.
    m_bFinished = true;
    // m_bEnded without m_bResponded leads onEvent into its no-answer branch.
    m_bEnded = true;
    postEvent(c_dataEvent);
    return false;
}

void HostStream::terminate()
{
    if (m_pClient)
        m_pClient->terminateConnection();
    // Taken only after the connection is told to end, because onHookEvent needs the same lock to
    // store content.
    std::lock_guard lock(m_lock);
    // ndata is set by openStream and cleared by closeStream, so a stream that was not opened or is
    // already closed is left alone.
    if (m_stream.ndata)
        closeStream(NPRES_USER_BREAK);
}

bool HostStream::onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                             EventData* data)
{
    const bool result = EventHook::onHookEvent(handle, target, id, data);
    switch (id)
    {
    case kEventHTTPContent:
    {
        // Set before the event is posted, so onEvent does not take an answered request for a
        // failed one.
        m_bResponded = true;
        auto* client = static_cast<HTTPResponseEventData*>(data)->m_pClient;
        char piece[c_readPiece];
        // Drains the client completely, but locks for one piece at a time and not while reading,
        // so the main thread waits for a short copy at most. One event then covers the whole
        // batch.
        for (unsigned got; (got = client->readContent(piece, sizeof piece)) > 0;)
        {
            std::lock_guard lock(m_lock);
            m_buffer.insert(m_buffer.end(), piece, piece + got);
        }
        postEvent(c_dataEvent);
        return true;
    }
    case kEventHTTPContentEnded:
        // Set here too for an answer without a body: the plug-in then sees a stream open and close
        // with NPRES_DONE instead of a failure.
        m_bResponded = true;
        m_bEnded = true;
        postEvent(c_dataEvent);
        return true;
    case kEventHTTPSocketState:
    {
        // The connection ends through "disconnecting"; a socket closed from its own thread
        // reports nothing further.
        const int state = static_cast<HTTPSocketStateEventData*>(data)->m_pState->m_eNewState;
        if (state == eSocketClosed || state == eSocketDisconnecting)
        {
            m_bFinished = true;
            // A connection that ends without its content's end (refused, cut off, a failed
            // handshake) still ends the request for the plug-in.
            if (!m_bEnded.exchange(true))
                postEvent(c_dataEvent);
        }
        return true;
    }
    default:
        return result;
    }
}

bool HostStream::onEvent(uint32_t id, EventData* data)
{
    if (id == c_dataEvent)
    {
        // Held through the plug-in calls below, since write gets a pointer into m_buffer, and an
        // insert by the socket thread could move that memory.
        std::lock_guard lock(m_lock);
        if (m_bEnded && !m_bResponded && !m_bClosed)
        {
            // No answer came: no stream opens, and the plug-in is told the request failed.
            const NPPluginFuncs& funcs = m_pPlugIn->m_pluginFuncs;
            if (m_stream.notifyData && funcs.urlnotify)
                funcs.urlnotify(m_npp, m_url.c_str(), NPRES_NETWORK_ERR, m_stream.notifyData);
            m_bClosed = true;
        }
        // The first data event opens the stream; later ones find ndata set and go straight to
        // writing. Bytes the plug-in does not take wait in the buffer for the next event.
        if (!m_bClosed && !m_bError && (m_stream.ndata || openStream()))
            writeAuxBuffer();
        if (m_bEnded && m_stream.ndata && !m_bClosed && !m_bError)
        {
            // What is left gets one more try, and then the stream closes either way. If the write
            // itself failed, writeAuxBuffer has already closed the stream and set m_bError, so it
            // is not closed twice.
            const bool delivered = writeAuxBuffer();
            if (delivered && m_buffer.empty())
                closeStream(NPRES_DONE);
            else if (!m_bError)
                closeStream(NPRES_NETWORK_ERR);
        }
    }
    return AsyncEventTarget<EventTarget>::onEvent(id, data);
}

bool HostStream::openStream()
{
    m_stream.ndata = this;
    m_stream.url = m_url.empty() ? nullptr : m_url.c_str();
    std::string value;
    // Without a Content-Type header the plug-in gets a null type, not an empty string.
    const bool typed = m_pClient && m_pClient->getHeaderLineValue("Content-Type", value, nullptr);
    m_mimeType = value;
    if (m_pClient && m_pClient->getHeaderLineValue("Content-Length", value, nullptr))
        m_stream.end = parseContentLength(value);
    uint16_t type = NP_NORMAL;
    const NPPluginFuncs& funcs = m_pPlugIn->m_pluginFuncs;
    const NPError result =
        funcs.newstream ? funcs.newstream(m_npp, typed ? m_mimeType.data() : nullptr, &m_stream, false, &type)
                        : NPError(NPERR_GENERIC_ERROR);
    if (result != NPERR_NO_ERROR)
        m_bError = true;
    else if (type == NP_ASFILE && !m_tempFolder.getSystemPath(true).empty())
    {
        // The plug-in wants a file as well as the writes, so a copy grows beside them. If it
        // cannot be opened, m_pFile stays null and the writes go on without it.
        m_filePath = getTempFileName();
        m_pFile = std::fopen(m_filePath.c_str(), "wb");
    }
    return !m_bError;
}

// Answers whether the buffer was emptied. False means that the plug-in stopped taking data for now
// or, with m_bError set, that it failed and the stream is closed.
bool HostStream::writeAuxBuffer()
{
    const NPPluginFuncs& funcs = m_pPlugIn->m_pluginFuncs;
    while (!m_buffer.empty())
    {
        const int32_t ready = funcs.writeready ? funcs.writeready(m_npp, &m_stream) : 0;
        if (ready <= 0)
            break;
        // Only what the plug-in said it can take.
        const int32_t offered = static_cast<int32_t>(
            std::min<size_t>({static_cast<size_t>(ready), m_buffer.size(),
                              static_cast<size_t>(std::numeric_limits<int32_t>::max())}));
        // With 3000 bytes buffered and 1024 taken, the next round offers the remaining 1976 at
        // offset 1024. A missing write function counts as a failed write.
        const int32_t written = funcs.write
                                    ? funcs.write(m_npp, &m_stream, static_cast<int32_t>(m_uBytesDelivered),
                                                  offered, m_buffer.data())
                                    : -1;
        if (written < 0)
        {
            closeStream(NPRES_NETWORK_ERR);
            m_bError = true;
            return false;
        }
        // A plug-in claiming more than it was offered took what it was offered.
        const size_t taken = std::min<size_t>(static_cast<size_t>(written), static_cast<size_t>(offered));
        // Only accepted bytes are copied, so the file holds what the plug-in has received, in the
        // same order.
        if (m_pFile && taken > 0)
            std::fwrite(m_buffer.data(), 1, taken, m_pFile);
        m_uBytesDelivered += static_cast<uint32_t>(taken);
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(taken));
        // Without this, a plug-in that reports itself ready but takes nothing would keep the loop
        // running forever.
        if (taken == 0)
            break;
    }
    return m_buffer.empty();
}

// Callers hold m_lock. The file is closed first, so its contents are flushed before asfile names
// it; destroystream and urlnotify follow, and ndata is cleared last, so the record stays intact
// during these calls.
void HostStream::closeStream(NPReason reason)
{
    const NPPluginFuncs& funcs = m_pPlugIn->m_pluginFuncs;
    if (m_pFile)
    {
        std::fclose(m_pFile);
        m_pFile = nullptr;
        if (funcs.asfile)
            funcs.asfile(m_npp, &m_stream, m_filePath.c_str());
    }
    if (funcs.destroystream)
        funcs.destroystream(m_npp, &m_stream, reason);
    if (m_stream.notifyData && funcs.urlnotify)
        funcs.urlnotify(m_npp, m_url.c_str(), reason, m_stream.notifyData);
    m_stream.ndata = nullptr;
    m_bClosed = true;
}

std::string HostStream::getTempFileName()
{
    const unsigned count = ++s_uTempFileCount;
    std::string name = "qvnph" + std::to_string(count);
    const std::string path = addressPath(m_url);
    const size_t dot = path.find('.');
    if (dot != std::string::npos)
    {
        std::string extension;
        // Stops at the first character that is not a letter or digit, so a query or a slash from
        // the address cannot get into the file name. As the third file, /clip.swf?v=2 becomes
        // qvnph3.swf.
        for (size_t i = dot + 1; i < path.size() && std::isalnum(static_cast<unsigned char>(path[i])) &&
                                 extension.size() < c_maxExtension;
             ++i)
            extension += path[i];
        if (!extension.empty())
            name += "." + extension;
    }
    std::string folder = m_tempFolder.getSystemPath(true);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}

} // namespace QV::UIA::NPH
