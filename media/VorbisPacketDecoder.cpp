#include "media/VorbisPacketDecoder.h"

#include "media/VorbisSetupSize.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavcodec/vorbis_parser.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>

namespace QV::MEDIA
{

namespace
{

// Rates and channel counts a deck can play; a header that names others is refused.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;
constexpr int kMaxChannels = 8;

// Encoders write a few dozen codebooks of at most a few thousand entries: the reference encoder's
// largest setups, at any rate, quality and channel count, hold about 20,000 entries and 90,000
// lookup values. The decoder builds a float for every lookup value, so a setup of a few kilobytes
// could cost hundreds of megabytes and seconds at each open; past about 25 times the largest real
// setup it is refused.
constexpr uint64_t kMaxSetupEntries = 1u << 19;
constexpr uint64_t kMaxSetupValues = 1u << 21;

// The headers in Xiph lacing, as the decoder takes them: the count less one, the sizes of all but
// the last, then the packets.
std::vector<uint8_t> laced(const VorbisPacketDecoder::Headers& headers)
{
    std::vector<uint8_t> out{2};
    for (const std::vector<uint8_t>* packet : {&headers.identification, &headers.comment})
    {
        size_t size = packet->size();
        for (; size >= 255; size -= 255)
            out.push_back(255);
        out.push_back(static_cast<uint8_t>(size));
    }
    for (const std::vector<uint8_t>* packet : {&headers.identification, &headers.comment, &headers.setup})
        out.insert(out.end(), packet->begin(), packet->end());
    out.resize(out.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    return out;
}

} // namespace

VorbisPacketDecoder::~VorbisPacketDecoder()
{
    close();
}

void VorbisPacketDecoder::close()
{
    avcodec_free_context(&m_pContext);
    av_vorbis_parse_free(&m_pParser);
    av_packet_free(&m_pPacket);
    av_frame_free(&m_pFrame);
    m_rate = 0;
    m_channels = 0;
    m_bPrimed = false;
}

bool VorbisPacketDecoder::open(const Headers& headers, std::string& reason)
{
    close();
    const VorbisSetupSize books =
        VorbisSetupSize::measure(headers.setup.data(), headers.setup.size(), kMaxSetupEntries, kMaxSetupValues);
    if (books.entries > kMaxSetupEntries || books.values > kMaxSetupValues)
    {
        reason = books.entries > kMaxSetupEntries
                     ? "its setup header asks for more than " + std::to_string(kMaxSetupEntries) + " codebook entries"
                     : "its setup header asks for more than " + std::to_string(kMaxSetupValues) + " codebook values";
        reason += ", far beyond what an encoder writes";
        return false;
    }
    // The decoder needs no comments: an empty comment header keeps pictures in comments out of
    // its set-up.
    Headers plain{headers.identification, {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1},
                  headers.setup};
    const std::vector<uint8_t> extradata = laced(plain);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VORBIS);
    if (!codec)
    {
        reason = "no Vorbis decoder";
        return false;
    }
    av_log_set_level(AV_LOG_QUIET);
    m_pContext = avcodec_alloc_context3(codec);
    m_pPacket = av_packet_alloc();
    m_pFrame = av_frame_alloc();
    if (!m_pContext || !m_pPacket || !m_pFrame)
    {
        reason = "out of memory";
        close();
        return false;
    }
    const int size = static_cast<int>(extradata.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    m_pContext->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size()));
    if (!m_pContext->extradata)
    {
        reason = "out of memory";
        close();
        return false;
    }
    std::memcpy(m_pContext->extradata, extradata.data(), extradata.size());
    m_pContext->extradata_size = size;
    if (avcodec_open2(m_pContext, codec, nullptr) < 0)
    {
        reason = "the decoder refuses its headers";
        close();
        return false;
    }
    const int rate = m_pContext->sample_rate;
    const int channels = m_pContext->ch_layout.nb_channels;
    if (rate < kMinRate || rate > kMaxRate || channels < 1 || channels > kMaxChannels ||
        m_pContext->sample_fmt != AV_SAMPLE_FMT_FLTP)
    {
        reason = "a rate of " + std::to_string(rate) + " Hz with " + std::to_string(channels) + " channels";
        close();
        return false;
    }
    m_pParser = av_vorbis_parse_init(m_pContext->extradata, size);
    if (!m_pParser)
    {
        reason = "its setup header names no usable modes";
        close();
        return false;
    }
    m_rate = static_cast<uint32_t>(rate);
    m_channels = static_cast<uint32_t>(channels);
    m_bPrimed = false;
    return true;
}

uint32_t VorbisPacketDecoder::frames(const uint8_t* packet, size_t bytes)
{
    if (!m_pParser || bytes == 0 || bytes > INT32_MAX || (packet[0] & 1) != 0)
        return 0;
    int flags = 0;
    const int duration = av_vorbis_parse_frame_flags(m_pParser, packet, static_cast<int>(bytes), &flags);
    if (duration < 0)
        return 0;
    if (!m_bPrimed)
    {
        m_bPrimed = true;
        return 0;
    }
    return static_cast<uint32_t>(duration);
}

void VorbisPacketDecoder::restart()
{
    if (m_pContext)
        avcodec_flush_buffers(m_pContext);
    if (m_pParser)
        av_vorbis_parse_reset(m_pParser);
    m_bPrimed = false;
}

void VorbisPacketDecoder::decode(const uint8_t* packet, size_t bytes, uint32_t count,
                                 std::vector<std::vector<float>>& out)
{
    out.resize(m_channels);
    std::vector<size_t> start(m_channels);
    for (uint32_t ch = 0; ch < m_channels; ++ch)
    {
        start[ch] = out[ch].size();
        out[ch].resize(start[ch] + count, 0.0f);
    }
    if (!m_pContext || bytes == 0 || bytes > INT32_MAX)
        return;
    if (av_new_packet(m_pPacket, static_cast<int>(bytes)) < 0)
        return;
    std::memcpy(m_pPacket->data, packet, bytes);
    const int sent = avcodec_send_packet(m_pContext, m_pPacket);
    av_packet_unref(m_pPacket);
    if (sent < 0)
        return;
    uint32_t written = 0;
    while (avcodec_receive_frame(m_pContext, m_pFrame) == 0)
    {
        const uint32_t n = std::min(count - written, static_cast<uint32_t>(std::max(m_pFrame->nb_samples, 0)));
        if (m_pFrame->ch_layout.nb_channels == static_cast<int>(m_channels) && m_pFrame->format == AV_SAMPLE_FMT_FLTP)
            for (uint32_t ch = 0; ch < m_channels; ++ch)
                std::memcpy(out[ch].data() + start[ch] + written, m_pFrame->extended_data[ch], n * sizeof(float));
        written += n;
        av_frame_unref(m_pFrame);
    }
}

} // namespace QV::MEDIA
