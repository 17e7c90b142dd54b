// The Icecast source connection: one SOURCE request whose ice-* header lines describe the stream,
// then the encoded stream written to the socket as the request's body for as long as the
// connection lives. IceCastUpstreamStorage shows it as a write-only storage that is open exactly
// while the server streams.
#pragma once

#include "gp/src/IStorage.h"
#include "media/IceCastStream.h"

#include <atomic>
#include <string>

namespace QV::MEDIA
{

class IceCastUpstream : public IceCastStream
{
public:
    IceCastUpstream();
    ~IceCastUpstream() override;

    // Main or socket thread. Describes the stream from the metadata keys "QV-StreamName",
    // "QV-StreamURL", "QV-StreamGenre" and "QV-StreamDescription" and sends SOURCE to the URL
    // (host:port/mount, no scheme needed). The password goes only into the Basic authentication
    // of user "source", never into a log line. False, state unchanged, when the URL does not parse
    // or the socket cannot be started; a later lookup or connect failure shows as state 0.
    bool pushStream(const std::string& url, const std::string& password, tStreamType type, unsigned channels,
                    unsigned sampleRate);
    // Any thread: as many stream bytes as the socket takes now, without waiting (a slow server
    // gets fewer bytes than given, and the caller keeps the rest).
    unsigned long fillBuffer(const void* data, unsigned long length);
};

class IceCastUpstreamStorage : public IceCastUpstream, public QV::GP::IStorage
{
public:
    IceCastUpstreamStorage();
    ~IceCastUpstreamStorage() override;

    // Writes go to the socket at once, in any storage state; the position counts what was taken.
    uint32_t write(const void* buffer, uint32_t count) override;
    // A write-only storage: reading and seeking set the error state.
    uint32_t read(void* buffer, uint32_t count) override;
    void seek(int64_t offset, eSeekMode origin) override;
    int64_t getPos() const override { return static_cast<int>(m_position.load()); }
    // The storage state is read by the encoder on the recorder thread while the socket thread
    // changes it; isOpen reads the stream state, which is atomic.
    bool isOpen() const override { return getStreamState() == eIceStreaming; }

protected:
    void setState(tState state) override;

private:
    std::atomic<uint32_t> m_position{0};
};

} // namespace QV::MEDIA
