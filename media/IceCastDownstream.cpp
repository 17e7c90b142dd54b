/*
 * Requests an IceCast stream over HTTP and separates the metadata woven into it from the content.
 * streamURL sends the request, onHeaderReceived takes stream type, station data and metadata
 * interval from the answer, and fillBuffer then delivers content while handing each metadata block
 * to parseMetaData. The counters m_untilMeta and m_metaRemaining hold the place in that cycle
 * between calls, so a read may stop anywhere. IceCastDownstreamStorage offers the result as a
 * storage that can be read forward and nothing else.
 */
#include "media/IceCastDownstream.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace QV::MEDIA
{

namespace
{
// The media type alone: parameters (";charset=...") and surrounding blanks dropped.
std::string mediaType(const std::string& value)
{
    // Without a semicolon find returns npos and substr keeps the whole value. " audio/mpeg ;
    // charset=x" gives "audio/mpeg".
    std::string type = value.substr(0, value.find(';'));
    const size_t first = type.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return type.substr(first, type.find_last_not_of(" \t") - first + 1);
}
} // namespace

IceCastDownstream::IceCastDownstream()
{
    m_strClientName = "Orvane Labs IceCast Player";
}

IceCastDownstream::~IceCastDownstream()
{
    detachSocket();
}

bool IceCastDownstream::streamURL(const std::string& url, bool withMetadata)
{
    // Remembered for onHeaderReceived, which looks for an interval only when metadata was asked
    // for.
    m_metadataRequested = withMetadata;
    // Cleared so that a repeated call does not send the lines twice or keep them when metadata is
    // no longer wanted.
    m_vecAdditionalHeaderLines.clear();
    if (withMetadata)
    {
        m_vecAdditionalHeaderLines.push_back("Icy-MetaData:1");
        m_vecAdditionalHeaderLines.push_back("ice-MetaData:1");
    }
    return requestURL(eGET, url);
}

void IceCastDownstream::onHeaderReceived()
{
    std::string value;
    // An answer without a Content-Type is taken as MP3.
    if (!getHeaderLineValue("Content-Type", value, nullptr))
        m_streamType = eStreamMP3;
    else if (strcasecmp(mediaType(value).c_str(), "audio/mpeg") == 0)
        m_streamType = eStreamMP3;
    else if (strcasecmp(mediaType(value).c_str(), "application/ogg") == 0)
        m_streamType = eStreamOggVorbis;
    else
    {
        // Not a stream this system plays (an error page, a playlist): it must not pass for the
        // type of an earlier answer on this connection, nor be cut at an earlier interval.
        m_streamType = eStreamOther;
        setMetaDataInterval(0);
        return;
    }
    // The stored keys and their count are reset together, so the limit in parseMetaData starts
    // afresh with each accepted answer.
    clearMetadata();
    m_otherKeys = 0;
    const struct
    {
        const char* icy;
        const char* ice;
        const char* key;
    } rows[] = {
        {"icy-url", "ice-url", "QV-StreamURL"},
        {"icy-description", "ice-description", "QV-StreamDescription"},
        {"icy-name", "ice-name", "QV-StreamName"},
        {"icy-genre", "ice-genre", "QV-StreamGenre"},
    };
    // The icy- line wins over the ice- line; when both are absent no entry is added.
    for (const auto& row : rows)
        if (getHeaderLineValue(row.icy, value, nullptr) || getHeaderLineValue(row.ice, value, nullptr))
            addMetadata(row.key, value.c_str());
    unsigned number = 0;
    if (getHeaderLineValue("icy-br", number) || getHeaderLineValue("ice-br", number))
        addMetadata("QV-StreamBitrate", static_cast<uint32_t>(number));
    unsigned interval = 0;
    // The interval stays 0, meaning no metadata to cut out, when none was requested or the server
    // names no interval.
    if (m_metadataRequested && !getHeaderLineValue("icy-metaint", interval))
        interval = 0;
    setMetaDataInterval(interval);
}

void IceCastDownstream::setMetaDataInterval(uint32_t interval)
{
    // Starts a new cycle with a full run of content. m_metaLength needs no reset, as it is read
    // from the stream before it is used.
    m_metaInterval = interval;
    m_untilMeta = interval;
    m_metaRemaining = 0;
}

void IceCastDownstream::mapMetadataKey(std::string& key)
{
    if (strcasecmp(key.c_str(), "StreamTitle") == 0)
        key = "QV-TrackName";
    else if (strcasecmp(key.c_str(), "StreamUrl") == 0)
        key = "QV-StreamURL";
}

void IceCastDownstream::parseMetaData(const char* data, uint32_t length)
{
    // The block is padded with zero bytes, so the text ends at the first one or at length.
    const std::string text(data, static_cast<size_t>(std::find(data, data + length, '\0') - data));
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = item.find('=');
        // Needs room for both quotes: "StreamTitle='" has 13 characters and equals is 11, so 13 <
        // 14 rejects it. Otherwise one quote would pass as opening and closing.
        if (equals == std::string::npos || item.size() < equals + 3 || item[equals + 1] != '\'' ||
            item.back() != '\'')
            continue;
        std::string key = item.substr(0, equals);
        // For "StreamTitle='Abc'" equals is 11 and the size 17, so 3 characters from position 13
        // give "Abc".
        const std::string value = item.substr(equals + 2, item.size() - equals - 3);
        mapMetadataKey(key);
        // An empty URL must not replace the one from the header or an earlier block.
        if (strcasecmp(key.c_str(), "QV-StreamURL") == 0 && value.empty())
            continue;
        // Keys other than title and URL are limited to sc_maxOtherKeys, so a long stream cannot
        // pile up ever new ones. A key already stored is still updated and not counted again.
        if (key != "QV-TrackName" && key != "QV-StreamURL")
        {
            std::string known;
            if (!getMetadata(key.c_str(), known))
            {
                if (m_otherKeys >= sc_maxOtherKeys)
                    continue;
                ++m_otherKeys;
            }
        }
        addMetadata(key.c_str(), value.c_str());
    }
}

uint32_t IceCastDownstream::fillBuffer(void* data, uint32_t length)
{
    char* out = static_cast<char*>(data);
    uint32_t total = 0;
    // Starts at 1 to enter the loop. A read that yields 0 ends it, and the next call resumes in
    // the same state.
    uint32_t last = 1;
    while (last != 0 && total < length)
    {
        if (m_metaInterval == 0)
        {
            last = readContent(out + total, length - total);
            total += last;
            continue;
        }
        const uint32_t want = length - total;
        if (m_untilMeta > 0)
        {
            // Limited to m_untilMeta so the read cannot run into the length byte that follows the
            // content.
            last = readContent(out + total, std::min(want, m_untilMeta));
            total += last;
            m_untilMeta -= last;
        }
        else if (m_metaRemaining > 0)
        {
            // The offset stays inside the buffer: remaining never exceeds 16 times the length byte.
            last = readContent(m_metaBuffer + 16u * m_metaLength - m_metaRemaining, m_metaRemaining);
            // A block may arrive in pieces: with length byte 3 it has 48 bytes; after 20 of them
            // 28 remain, and the next read goes to offset 48 - 28 = 20.
            m_metaRemaining -= last;
            if (m_metaRemaining == 0)
            {
                parseMetaData(m_metaBuffer, 16u * m_metaLength);
                m_untilMeta = m_metaInterval;
            }
        }
        else
        {
            last = readContent(&m_metaLength, 1);
            if (last != 0)
            {
                // The byte counts units of 16. Zero means an empty block: nothing is parsed, the
                // stored metadata stays and the next run of content begins.
                m_metaRemaining = 16u * m_metaLength;
                if (m_metaRemaining == 0)
                    m_untilMeta = m_metaInterval;
            }
        }
    }
    return total;
}

IceCastDownstreamStorage::IceCastDownstreamStorage()
{
    setAccessMode(eAccessRead);
}

IceCastDownstreamStorage::~IceCastDownstreamStorage()
{
    detachSocket();
}

uint32_t IceCastDownstreamStorage::read(void* buffer, uint32_t count)
{
    const uint32_t got = fillBuffer(buffer, count);
    // Metadata bytes are not part of got, so the position counts delivered content alone.
    m_position += got;
    return got;
}

uint32_t IceCastDownstreamStorage::write(const void* /*buffer*/, uint32_t /*count*/)
{
    IStorage::setState(IStorage::eStateError);
    return 0;
}

void IceCastDownstreamStorage::seek(int64_t /*offset*/, eSeekMode /*origin*/)
{
    // Any seek, even to the current position, puts the storage in the error state and leaves
    // m_position as it was.
    IStorage::setState(IStorage::eStateError);
}

} // namespace QV::MEDIA
