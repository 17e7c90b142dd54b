// The host context's URL requests: starting a movie, answering the plug-in's requests, and
// feeding texts, local files and remote resources to it as streams.
#include "uia/src/AppModule.h"
#include "uia/src/plugin/BrowserFunctions.h"
#include "uia/src/plugin/HostContext.h"
#include "uia/src/plugin/HostStream.h"
#include "uia/src/plugin/JScriptObject.h"

#include "gp/src/DebugTrace.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace QV::UIA::NPH
{

namespace
{

// Files go to the plug-in in chunks of at most this size.
constexpr size_t c_fileChunk = 65536;
// Longer addresses are not taken from a plug-in.
constexpr size_t c_maxURLLength = 8192;
// Follows the page location in the text OpenURL sends back for a javascript: request.
constexpr const char* c_uniqueSuffix = "__flashplugin_unique__";

// The comparison is case-sensitive and needs two non-null strings. A text shorter than the prefix
// fails at its own terminating zero, so nothing behind it is read.
bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Bytes are read as unsigned, so UTF-8 bytes from 0x80 up do not turn negative and count as
// control characters.
bool hasControlOrBlank(const char* text)
{
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        if (*c <= 0x20 || *c == 0x7f)
            return true;
    return false;
}

// Gives -1 for anything but a hex digit, which lets filePathOfURL tell a real escape from a stray
// percent sign.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path a file: URL names, percent escapes decoded; empty for another host, a zero byte or a
// control character.
std::string filePathOfURL(const std::string& url)
{
    // Drops "file:". Callers must pass a string with that prefix, since substr throws when the
    // string is shorter than five characters.
    std::string rest = url.substr(5);
    if (rest.compare(0, 2, "//") == 0)
    {
        // For //localhost/tmp/a the slash is found at 11, the host is the nine characters from 2,
        // and /tmp/a remains. Three slashes in a row give an empty host, which also means this
        // machine. A host with no slash after it leaves an empty path.
        const size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && host != "localhost")
            return {};
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i)
    {
        char c = rest[i];
        // %41 becomes 4 * 16 + 1 = 65, the letter A. An escape that is cut short or has a digit
        // outside hex stays in the path as it was written.
        if (c == '%' && i + 2 < rest.size() + 0 && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0)
        {
            c = static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        }
        // Tested after decoding, so %00 and %0a are refused just like the raw bytes. A zero byte
        // let through would end the path early once realpath reads it as a C string.
        if (static_cast<unsigned char>(c) < 0x20)
            return {};
        path += c;
    }
    return path;
}

// The path with every link and "." or ".." resolved; empty when nothing is there.
std::string resolvedPath(const std::string& path)
{
    // realpath fails for a path that does not exist and for an empty one, so an empty result from
    // filePathOfURL stays empty here.
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

} // namespace

void HostContext::setLocation(const std::string& location)
{
    // Kept here as well as in the script object, which may be null, because OpenURL builds its
    // javascript: answer from m_location.
    m_location = location;
    if (m_scriptObject)
        m_scriptObject->setLocation(location);
}

void HostContext::startRemote(const char* url)
{
    // A null address becomes an empty location, and HostStream::start treats null the same way.
    // The request carries no notifyData, so the plug-in gets no urlnotify for it.
    setLocation(url ? url : "");
    streamURLtoPlugin(url, nullptr, nullptr, 0, false);
}

void HostContext::startLocal(const QV::GP::FileName& file, const char* url)
{
    const std::string path = file.getSystemPath(true);
    setLocation(url ? url : path);
    // Must be set before the file is streamed: the plug-in runs inside streamFileToPlugin and may
    // request this same file at once, and allowedLocalFile compares with m_localFile.
    m_localFile = resolvedPath(path);
    streamFileToPlugin(path, m_plugIn ? m_plugIn->m_mimeTypes.c_str() : nullptr, url, nullptr);
}

std::string HostContext::allowedLocalFile(const char* url) const
{
    // Resolving comes before the comparisons, so a link or a ".." that starts in the temporary
    // folder is judged by where it ends.
    const std::string path = resolvedPath(filePathOfURL(url));
    if (path.empty())
        return {};
    if (!m_localFile.empty() && path == m_localFile)
        return path;
    const std::string folder = m_tempFolderCreated ? resolvedPath(m_tempFolderPath) : std::string();
    // The slash test keeps sibling folders out. With the folder /tmp/q, the path /tmp/q/a has a
    // slash at index 6 and passes, while /tmp/q2/a has a 2 there and is refused. The folder itself
    // is too short to pass.
    if (!folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
        path[folder.size()] == '/')
        return path;
    return {};
}

// Chooses the answer by the scheme of the address, and for http and https by the target too. An
// error code means that nothing was started. Texts and local files are delivered before this
// returns, so the plug-in is called back inside its own request; remote data comes later, through
// HostStream's events.
NPError HostContext::OpenURL(const char* url, const char* target, void* notifyData, const char* postData,
                             uint32_t postLength, bool postIsFile)
{
    if (!url || std::strlen(url) > c_maxURLLength)
        return NPERR_INVALID_URL;
    if (startsWith(url, "javascript:"))
    {
        // No script runs here. While m_isFlash is set, the answer is a text made of the location
        // and the suffix; otherwise the request is refused.
        if (!m_isFlash)
            return NPERR_INVALID_URL;
        streamStringToPlugin(m_location + c_uniqueSuffix, url, notifyData);
        return NPERR_NO_ERROR;
    }
    if (startsWith(url, "http:") || startsWith(url, "https:"))
    {
        if (!target)
        {
            if (postData && postIsFile)
            {
                // The body is the named file's contents, and only a file the plug-in may read.
                const std::string named(postData, strnlen(postData, postLength));
                const std::string path = allowedLocalFile(
                    startsWith(named.c_str(), "file:") ? named.c_str() : ("file://" + named).c_str());
                std::ifstream in(path, std::ios::binary);
                if (path.empty() || !in)
                {
                    QV::GP::DebugTrace::outputString("Plug-in post of a file refused\n");
                    return NPERR_FILE_NOT_FOUND;
                }
                const std::string body((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
                // The contents are now plain data, hence false for postIsFile. data() is non-null
                // even for an empty file, so HostStream::start still makes this a POST.
                streamURLtoPlugin(url, notifyData, body.data(), static_cast<uint32_t>(body.size()), false);
                return NPERR_NO_ERROR;
            }
            streamURLtoPlugin(url, notifyData, postData, postLength, postIsFile);
            return NPERR_NO_ERROR;
        }
        if (startsWith(target, "_blank") || startsWith(target, "_new"))
        {
            if (hasControlOrBlank(url))
                return NPERR_INVALID_URL;
            // A repeated request for the same address opens nothing until housekeeping clears
            // m_lastBrowserURL or another address comes between, yet it still reports success.
            if (m_lastBrowserURL != url)
            {
                if (AppModule* module = AppModule::getCurrentModule())
                    module->openURL(url);
            }
            m_lastBrowserURL = url;
            return NPERR_NO_ERROR;
        }
        return NPERR_INVALID_URL;
    }
    if (startsWith(url, "file:"))
    {
        const std::string path = allowedLocalFile(url);
        if (path.empty())
        {
            QV::GP::DebugTrace::outputString("Plug-in file request refused: %s\n", traceableURL(url).c_str());
            return NPERR_INVALID_URL;
        }
        // The type is null because only startLocal has the plug-in's own MIME types to offer;
        // newstream then gets a null type.
        streamFileToPlugin(path, nullptr, url, notifyData);
        return NPERR_NO_ERROR;
    }
    return NPERR_INVALID_URL;
}

void HostContext::streamURLtoPlugin(const char* url, void* notifyData, const char* postData,
                                    uint32_t postLength, bool postIsFile)
{
    if (!m_plugIn)
        return;
    auto stream = std::make_unique<HostStream>(&m_npp, m_plugIn, m_tempFolder);
    // The result can be ignored: a request that fails at once marks itself finished and reports to
    // the plug-in through its own event. The list owns the stream from the next line on, until
    // housekeeping deletes it.
    stream->start(url, notifyData, postData, postLength, postIsFile);
    m_streams.push_back(stream.release());
}

void HostContext::streamStringToPlugin(const std::string& data, const char* url, void* notifyData)
{
    if (!m_plugIn)
        return;
    const NPPluginFuncs& funcs = m_plugIn->m_pluginFuncs;
    NPStream stream{};
    stream.url = url;
    stream.end = static_cast<uint32_t>(data.size());
    stream.notifyData = notifyData;
    uint16_t type = NP_NORMAL;
    NPReason reason = NPRES_NETWORK_ERR;
    // There is no file behind the text, so a plug-in that asks for any delivery but NP_NORMAL gets
    // no data and the reason NPRES_NETWORK_ERR.
    if (funcs.newstream && funcs.newstream(&m_npp, nullptr, &stream, false, &type) == NPERR_NO_ERROR &&
        type == NP_NORMAL)
    {
        size_t offset = 0;
        while (offset < data.size() && funcs.writeready && funcs.write)
        {
            const int32_t ready = funcs.writeready(&m_npp, &stream);
            // Nothing resumes this loop later, so a plug-in that is not ready now ends the
            // delivery as a failure.
            if (ready <= 0)
                break;
            // Only what the plug-in said it can take.
            const int32_t offered =
                static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(ready), data.size() - offset));
            const int32_t written = funcs.write(&m_npp, &stream, static_cast<int32_t>(offset), offered,
                                                const_cast<char*>(data.data() + offset));
            if (written <= 0)
                break;
            // A plug-in that claims 50 of 20 offered bytes moves the offset by 20, which keeps it
            // inside the data.
            offset += static_cast<size_t>(std::min(written, offered));
        }
        // Empty data skips the loop and counts as done, since 0 equals 0.
        reason = offset == data.size() ? NPRES_DONE : NPRES_NETWORK_ERR;
    }
    if (funcs.destroystream)
        funcs.destroystream(&m_npp, &stream, reason);
    if (notifyData && funcs.urlnotify)
        funcs.urlnotify(&m_npp, url, reason, notifyData);
}

void HostContext::streamFileToPlugin(const std::string& path, const char* mimeType, const char* url,
                                     void* notifyData)
{
    if (!m_plugIn)
        return;
    const NPPluginFuncs& funcs = m_plugIn->m_pluginFuncs;
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        // No stream was announced, so there is none to destroy; only the notification is due.
        if (notifyData && funcs.urlnotify)
            funcs.urlnotify(&m_npp, url, NPRES_NETWORK_ERR, notifyData);
        return;
    }
    file.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which becomes a size of 0.
    const uint64_t size = static_cast<uint64_t>(std::max<std::streamoff>(0, file.tellg()));
    file.seekg(0, std::ios::beg);

    NPStream stream{};
    stream.ndata = &file;
    stream.url = url ? url : path.c_str();
    // The stream record holds 32 bits, so a larger file is announced as 4294967295 bytes; size
    // keeps the real length for the check at the end.
    stream.end = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
    stream.notifyData = notifyData;
    uint16_t type = NP_NORMAL;
    // A local copy, because newstream takes a writable character pointer.
    std::string type_text = mimeType ? mimeType : "";
    NPReason reason = NPRES_NETWORK_ERR;
    if (funcs.newstream && funcs.newstream(&m_npp, mimeType ? type_text.data() : nullptr, &stream, false,
                                           &type) == NPERR_NO_ERROR)
    {
        uint64_t total = 0;
        if (type == NP_NORMAL || type == NP_ASFILE)
        {
            std::vector<char> buffer;
            while (funcs.writeready && funcs.write)
            {
                const int32_t ready = funcs.writeready(&m_npp, &stream);
                if (ready <= 0)
                    break;
                const size_t chunk = std::min<size_t>(static_cast<size_t>(ready), c_fileChunk);
                buffer.resize(chunk);
                // Read before the data: a short read puts the file in a failed state, after which
                // tellg gives -1.
                const std::streamoff position = file.tellg();
                file.read(buffer.data(), static_cast<std::streamsize>(chunk));
                const size_t got = static_cast<size_t>(file.gcount());
                const int32_t written = funcs.write(&m_npp, &stream, static_cast<int32_t>(position),
                                                    static_cast<int32_t>(got), buffer.data());
                if (written < 0)
                    break;
                total += static_cast<uint64_t>(std::min<int64_t>(written, static_cast<int64_t>(got)));
                // A short read marks the end of the file. With full chunks, 70000 bytes go as
                // 65536 and 4464; exactly 131072 bytes go as two chunks and a last write of 0
                // bytes.
                if (got < chunk)
                    break;
            }
        }
        else if (type == NP_ASFILEONLY)
            total = size;
        // The host's own handle is closed before asfile gives the plug-in the path. That path is
        // the file itself, not a copy.
        file.close();
        if ((type == NP_ASFILE || type == NP_ASFILEONLY) && funcs.asfile)
            funcs.asfile(&m_npp, &stream, path.c_str());
        // Success needs every byte accepted. NP_ASFILEONLY gets no writes and counts as complete,
        // and so does an empty file.
        reason = total < size ? NPRES_NETWORK_ERR : NPRES_DONE;
        if (funcs.destroystream)
            funcs.destroystream(&m_npp, &stream, reason);
    }
    if (notifyData && funcs.urlnotify)
        funcs.urlnotify(&m_npp, url, reason, notifyData);
}

void HostContext::housekeeping()
{
    // Deletes at most one stream per pass, and does so before the loop below moves new ones in. A
    // stream just moved therefore lives until a later pass, which leaves time for a data event it
    // has already posted.
    if (!m_finishedStreams.empty())
    {
        delete m_finishedStreams.front();
        m_finishedStreams.pop_front();
    }
    for (auto it = m_streams.begin(); it != m_streams.end();)
    {
        if ((*it)->isFinished())
        {
            m_finishedStreams.push_back(*it);
            it = m_streams.erase(it);
        }
        else
            ++it;
    }
    m_lastBrowserURL.clear();
}

} // namespace QV::UIA::NPH
