// One Vorbis logical stream's audio packets decoded to float samples by libavcodec's Vorbis decoder,
// with each packet's sample count taken from the packet itself (its block sizes), not from what the
// decoder made of it. A packet decodes to exactly that many frames (silence where the decoder
// fails), so positions counted from packets hold whatever a hostile packet holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVVorbisParseContext;

namespace QV::MEDIA
{

class VorbisPacketDecoder
{
public:
    // The three header packets, whole.
    struct Headers
    {
        std::vector<uint8_t> identification, comment, setup;
    };

    VorbisPacketDecoder() = default;
    ~VorbisPacketDecoder();
    VorbisPacketDecoder(const VorbisPacketDecoder&) = delete;
    VorbisPacketDecoder& operator=(const VorbisPacketDecoder&) = delete;

    // False (with the reason) for headers the decoder refuses; the previous stream is closed either way.
    bool open(const Headers& headers, std::string& reason);
    void close();
    bool isOpen() const { return m_pContext != nullptr; }
    uint32_t rate() const { return m_rate; }
    uint32_t channels() const { return m_channels; }

    // The frames the packet adds to the output: none for the first packet after open or restart,
    // whose block only starts the overlap, and none for a packet that is not audio.
    uint32_t frames(const uint8_t* packet, size_t bytes);
    // Forgets the overlap, as after a seek or lost data.
    void restart();
    // Decodes the packet into `out` (channels() planes), `count` frames from frames(packet).
    void decode(const uint8_t* packet, size_t bytes, uint32_t count, std::vector<std::vector<float>>& out);

private:
    AVCodecContext* m_pContext = nullptr;
    AVVorbisParseContext* m_pParser = nullptr;
    AVPacket* m_pPacket = nullptr;
    AVFrame* m_pFrame = nullptr;
    uint32_t m_rate = 0;
    uint32_t m_channels = 0;
    bool m_bPrimed = false;
};

} // namespace QV::MEDIA
