// The listener side of Internet radio: a GET that asks for in-band metadata, HTTP or ICY answers,
// the station's icy-* (else ice-*) header lines as stream metadata, and the metadata blocks the
// server puts between the audio bytes taken out and parsed as they pass.
// IceCastDownstreamStorage shows the remaining audio bytes as a readable storage.
#pragma once

#include "gp/src/IStorage.h"
#include "media/IceCastStream.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace QV::MEDIA
{

// Everything runs on the connection's socket thread (streamURL also on the thread that opens
// it); the metadata has its own lock, so any thread may read it.
class IceCastDownstream : public IceCastStream
{
public:
    static constexpr uint32_t sc_metaBufferBytes = 255 * 16;
    // Keys other than the stream title and URL kept from the blocks of one answer; a station
    // sending ever new keys does not grow the metadata without end.
    static constexpr uint32_t sc_maxOtherKeys = 32;

    IceCastDownstream();
    ~IceCastDownstream() override;

    // False when the URL does not parse or the socket cannot be started.
    bool streamURL(const std::string& url, bool withMetadata);
    // Renames "StreamTitle" and "StreamUrl" (any case) to the stream's metadata keys.
    static void mapMetadataKey(std::string& key);
    // One in-band block: StreamTitle='...';StreamUrl='...'; up to the first NUL.
    void parseMetaData(const char* data, uint32_t length);
    // Up to length audio bytes that have arrived, the metadata blocks between them consumed.
    uint32_t fillBuffer(void* data, uint32_t length);
    uint32_t getMetaDataInterval() const { return m_metaInterval; }

protected:
    void onHeaderReceived() override;

private:
    void setMetaDataInterval(uint32_t interval);

    bool m_metadataRequested = false;
    uint8_t m_metaLength = 0;
    uint32_t m_otherKeys = 0;
    char m_metaBuffer[sc_metaBufferBytes] = {};
};

class IceCastDownstreamStorage : public IceCastDownstream, public QV::GP::IStorage
{
public:
    IceCastDownstreamStorage();
    ~IceCastDownstreamStorage() override;

    // Reads work whatever the storage state; the position counts the audio bytes delivered.
    uint32_t read(void* buffer, uint32_t count) override;
    // A read-only storage: writing and seeking set the error state.
    uint32_t write(const void* buffer, uint32_t count) override;
    void seek(int64_t offset, eSeekMode origin) override;
    int64_t getPos() const override { return static_cast<int>(m_position & 0x7FFFFFFF); }
    uint64_t getDelivered() const { return m_position; }

private:
    std::atomic<uint64_t> m_position{0};
};

} // namespace QV::MEDIA
