/*
 * Opens the sending side of an Icecast connection and offers it as a storage. pushStream builds
 * the header lines, sets the login and starts the request; after that fillBuffer hands encoded
 * bytes to the socket. The storage class writes through fillBuffer and mirrors the stream states
 * in its own. Metadata has to be set before pushStream, which reads it once.
 */
#include "media/IceCastUpstream.h"

namespace QV::MEDIA
{

IceCastUpstream::IceCastUpstream()
{
    m_strClientName = "Orvane Labs IceCast Uplink";
}

IceCastUpstream::~IceCastUpstream()
{
    detachSocket();
}

bool IceCastUpstream::pushStream(const std::string& url, const std::string& password, tStreamType type,
                                 unsigned channels, unsigned sampleRate)
{
    // A key without metadata still gets its line, with the fallback text: no QV-StreamName gives
    // "ice-name: Unknown".
    auto described = [this](const char* key, const char* header, const char* absent)
    {
        std::string value;
        if (!getMetadata(key, value))
            value = absent;
        return std::string(header) + ": " + value;
    };
    m_vecAdditionalHeaderLines.clear();
    // The payload is Ogg whatever type the caller names: the server takes the content type from
    // this line to tell its listeners.
    m_vecAdditionalHeaderLines.push_back("content-type: application/ogg");
    m_vecAdditionalHeaderLines.push_back(described("QV-StreamName", "ice-name", "Unknown"));
    m_vecAdditionalHeaderLines.push_back(described("QV-StreamURL", "ice-url", "Unknown"));
    m_vecAdditionalHeaderLines.push_back(described("QV-StreamGenre", "ice-genre", "Unknown"));
    m_vecAdditionalHeaderLines.push_back(described("QV-StreamDescription", "ice-description", "n/a"));
    m_vecAdditionalHeaderLines.push_back("ice-bitrate: Quality 0");
    m_vecAdditionalHeaderLines.push_back("ice-private: 0");
    m_vecAdditionalHeaderLines.push_back("ice-public: 1");
    m_vecAdditionalHeaderLines.push_back("ice-audio-info: ice-samplerate=" + std::to_string(sampleRate) +
                                         ";ice-bitrate=Quality 0;ice-channels=" + std::to_string(channels));
    // An empty password clears the login, so one set by an earlier push is not kept.
    if (!password.empty())
        setAuthentication(eAuthBasic, "source", password);
    else
        setAuthentication(eAuthNone, "", "");
    m_streamType = type;
    return requestURL(eSOURCE, url);
}

unsigned long IceCastUpstream::fillBuffer(const void* data, unsigned long length)
{
    return writeSocket(data, length);
}

IceCastUpstreamStorage::IceCastUpstreamStorage()
{
    setAccessMode(eAccessWrite);
}

IceCastUpstreamStorage::~IceCastUpstreamStorage()
{
    // Detached here as well, because after this destructor a late event would no longer reach this
    // class's setState.
    detachSocket();
}

void IceCastUpstreamStorage::setState(tState state)
{
    // The storage state changes first, so observers called from the base setState already find it.
    // Connecting leaves it as it was.
    if (state == eIceStreaming)
        IStorage::setState(IStorage::eStateOk);
    else if (state == eIceIdle || state == eIceClosed)
        IStorage::setState(IStorage::eStateClosed);
    setAccessMode(eAccessWrite);
    IceCastUpstream::setState(state);
}

uint32_t IceCastUpstreamStorage::write(const void* buffer, uint32_t count)
{
    // The position moves by what the socket took: of 4096 bytes given and 1000 taken, it grows by
    // 1000.
    const auto written = static_cast<uint32_t>(fillBuffer(buffer, count));
    m_position += written;
    return written;
}

uint32_t IceCastUpstreamStorage::read(void* /*buffer*/, uint32_t /*count*/)
{
    IStorage::setState(IStorage::eStateError);
    return 0;
}

void IceCastUpstreamStorage::seek(int64_t /*offset*/, eSeekMode /*origin*/)
{
    IStorage::setState(IStorage::eStateError);
}

} // namespace QV::MEDIA
