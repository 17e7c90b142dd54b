// The bytes of an Ogg file on their way to the decoding library, page by page. Each logical
// stream's header packets are gathered as they pass, and a Vorbis setup header the library would
// accept and then fail on (see VorbisSetupCheck.h) stops its stream: the page that completes it,
// and every later page of that stream, reach the library as zero bytes, which it skips as it skips
// any damage. Every other byte passes unchanged and in place, so positions, seeking and the
// library's own handling of damage stay as they were.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <map>
#include <vector>

namespace QV::GP
{
class IStorage;
}

namespace QV::MEDIA
{

class OggHeaderGuard
{
public:
    OggHeaderGuard();
    ~OggHeaderGuard();
    OggHeaderGuard(const OggHeaderGuard&) = delete;
    OggHeaderGuard& operator=(const OggHeaderGuard&) = delete;

    // Reading goes on from the storage's position, which is `position` in the file: at the start
    // and after every seek. What was learnt of the streams' headers stays; headers half gathered
    // stay only where reading goes on from the guard's own position.
    void restart(QV::GP::IStorage* storage, uint64_t position);
    // Forgets the streams too, for a new file.
    void clear();
    // Up to count bytes; fewer when the storage has no more for now.
    uint32_t read(void* to, uint32_t count);
    // The file position of the next byte read hands out.
    uint64_t tell() const { return m_position; }

private:
    enum class Headers
    {
        Gathering,
        Passed,
        Refused,
    };
    struct Stream
    {
        Headers headers = Headers::Gathering;
        int packets = 0;
        ogg_stream_state state{};
    };

    // Moves the next page (or skipped bytes) from the sync buffer to m_ready, reading the storage
    // when it holds none whole; false when nothing more can be had now.
    bool produce();
    // Whether the page reaches the library as it is.
    bool pass(ogg_page& page);
    void gather(uint32_t serial, Stream& stream, ogg_page& page);
    void forget(Stream& stream);

    QV::GP::IStorage* m_pStorage = nullptr;
    ogg_sync_state m_sync{};
    std::vector<unsigned char> m_ready;
    size_t m_readyAt = 0;
    uint64_t m_position = 0;
    std::map<uint32_t, Stream> m_streams;
};

} // namespace QV::MEDIA
