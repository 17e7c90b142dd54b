/*
 * Turns float blocks into Ogg pages with libvorbis and libogg and writes them to a storage through
 * a write cache. implPutSamples drives the work: it begins a logical stream when none is running,
 * hands the frames to the analysis and lets flushStream move finished packets into pages. The
 * library states in Codec are live only between beginStream and endStream, and m_begun tells
 * whether they are. init must come before the first block, and deInit closes a running stream
 * while its last pages can still be written.
 */
#include "media/OggVorbisEncoderStream.h"

#include "foundation/Log.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace QV::MEDIA
{

// The dsp state keeps a pointer to info and the block one to dsp, so this struct must stay at one
// address while a stream runs.
struct OggVorbisEncoderStream::Codec
{
    ogg_stream_state stream{};
    ogg_page page{};
    ogg_packet packet{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
};

OggVorbisEncoderStream::OggVorbisEncoderStream() : m_serials(std::random_device{}())
{
    Info info;
    info.sampleRate = 44100;
    info.channels = 2;
    info.bitsPerSample = 16;
    info.bitRate = 705600;
    info.samplesPerBlock = 1024;
    setInfo(info);
}

OggVorbisEncoderStream::~OggVorbisEncoderStream()
{
    m_cache.deInit();
}

bool OggVorbisEncoderStream::seekToSample(uint32_t /*sample*/)
{
    return false;
}

bool OggVorbisEncoderStream::init(QV::GP::IStorage* storage, bool randomAccess, bool ownsStorage)
{
    m_codec.reset(new (std::nothrow) Codec);
    if (!m_codec)
        return false;
    if (!m_cache.init(sc_cacheBytes, storage, ownsStorage))
    {
        m_codec.reset();
        return false;
    }
    // The cache takes the ownership of the target; the base gets the cache itself, which is a
    // member and must not be owned by it.
    AudioStream::init(&m_cache, randomAccess, false);
    m_begun = false;
    m_bInitialised = true;
    return true;
}

void OggVorbisEncoderStream::deInit()
{
    if (!m_bInitialised)
        return;
    // endStream needs the codec states and writes through the base's storage pointer, so it runs
    // before those are taken down.
    if (m_begun)
        endStream();
    AudioStream::deInit();
    m_cache.deInit();
    m_codec.reset();
}

int OggVorbisEncoderStream::nextSerial()
{
    // The C library's generator is shared with the whole process and reseeding it by the clock
    // gave two streams begun in the same second one serial: players then take the new link for
    // a continuation of the old one.
    int serial = static_cast<int>(m_serials());
    // m_bHasSerial lets the first serial be any value, 0 included, though m_lastSerial starts at
    // 0.
    while (m_bHasSerial && serial == m_lastSerial)
        serial = static_cast<int>(m_serials());
    m_bHasSerial = true;
    m_lastSerial = serial;
    return serial;
}

void OggVorbisEncoderStream::writePage(const void* header, long headerBytes, const void* body, long bodyBytes)
{
    if (m_pStorage == nullptr || !m_pStorage->isOpen())
        return;
    m_pStorage->write(header, static_cast<uint32_t>(headerBytes));
    m_pStorage->write(body, static_cast<uint32_t>(bodyBytes));
}

bool OggVorbisEncoderStream::beginStream()
{
    if (m_begun)
        return true;
    Codec& c = *m_codec;
    vorbis_info_init(&c.info);
    // Given as maximum, nominal and minimum alike, this asks libvorbis for a constant bit rate.
    const long rate = static_cast<long>(m_info.bitRate);
    // vorbis_encode_init runs the set-up itself; a second vorbis_encode_setup_init would leak it.
    if (vorbis_encode_init(&c.info, static_cast<long>(m_info.channels), static_cast<long>(m_info.sampleRate), rate,
                           rate, rate) != 0)
    {
        vorbis_info_clear(&c.info);
        Log::logf(Log::eError, "Ogg Vorbis encoder: %u Hz, %u channels at %u bit/s refused", m_info.sampleRate,
                  m_info.channels, m_info.bitRate);
        return false;
    }

    vorbis_comment_init(&c.comment);
    vorbis_comment_add_tag(&c.comment, "ENCODER", "Orvane Labs Media Library");
    std::string text;
    if (getMetadata("QV-TrackArtist", text) || getMetadata("QV-AlbumArtist", text))
        vorbis_comment_add_tag(&c.comment, "ARTIST", text.c_str());
    if (getMetadata("QV-TrackName", text) || getMetadata("QV-AlbumName", text))
        vorbis_comment_add_tag(&c.comment, "TITLE", text.c_str());

    vorbis_analysis_init(&c.dsp, &c.info);
    vorbis_block_init(&c.dsp, &c.block);
    ogg_stream_init(&c.stream, nextSerial());

    ogg_packet identification;
    ogg_packet comments;
    ogg_packet codebooks;
    vorbis_analysis_headerout(&c.dsp, &c.comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&c.stream, &identification);
    ogg_stream_packetin(&c.stream, &comments);
    ogg_stream_packetin(&c.stream, &codebooks);
    // The headers go on pages of their own, so audio data starts on a fresh page.
    while (ogg_stream_flush(&c.stream, &c.page) != 0)
        writePage(c.page.header, c.page.header_len, c.page.body, c.page.body_len);

    m_begun = true;
    return true;
}

void OggVorbisEncoderStream::flushStream()
{
    Codec& c = *m_codec;
    while (vorbis_analysis_blockout(&c.dsp, &c.block) == 1)
    {
        // With no packet passed here the block goes through the bitrate management, which may hold
        // packets back and gives them out in the loop below.
        vorbis_analysis(&c.block, nullptr);
        vorbis_bitrate_addblock(&c.block);
        while (vorbis_bitrate_flushpacket(&c.dsp, &c.packet) == 1)
        {
            ogg_stream_packetin(&c.stream, &c.packet);
            while (ogg_stream_pageout(&c.stream, &c.page) != 0)
                writePage(c.page.header, c.page.header_len, c.page.body, c.page.body_len);
        }
    }
}

void OggVorbisEncoderStream::endStream()
{
    if (!m_begun)
        return;
    Codec& c = *m_codec;
    // Zero frames tell libvorbis that the input is over: it then gives out the rest and marks the
    // last packet as the stream's end.
    vorbis_analysis_wrote(&c.dsp, 0);
    flushStream();
    // The last packet may sit in a page pageout keeps back until it is full.
    while (ogg_stream_flush(&c.stream, &c.page) != 0)
        writePage(c.page.header, c.page.header_len, c.page.body, c.page.body_len);
    ogg_stream_clear(&c.stream);
    vorbis_block_clear(&c.block);
    vorbis_dsp_clear(&c.dsp);
    vorbis_comment_clear(&c.comment);
    vorbis_info_clear(&c.info);
    m_begun = false;
}

uint32_t OggVorbisEncoderStream::implPutSamples(const QV::AB::ConstAudioBlock& block)
{
    if (!m_bInitialised || !m_codec)
        return 0;
    if (!m_cache.flushCache(0))
        return 0;
    {
        // Held from the test to clearChanged, so a change made meanwhile by another thread is not
        // cleared before a header has carried it.
        std::lock_guard<std::recursive_mutex> lock(getMetadataLock());
        if (isChanged())
        {
            endStream();
            const bool begun = beginStream();
            // Cleared even after a refusal: m_begun is then false, so the next block tries
            // beginStream again by the other branch.
            clearChanged();
            if (!begun)
                return 0;
        }
        else if (!beginStream())
            return 0;
    }

    const uint32_t frames = block.getNumFrames();
    // An empty block must not reach vorbis_analysis_wrote, where 0 ends the stream.
    if (frames == 0)
        return 0;
    const uint32_t channels = std::min(m_info.channels, block.getNumChannels());
    Codec& c = *m_codec;
    float** buffer = vorbis_analysis_buffer(&c.dsp, static_cast<int>(frames));
    for (uint32_t ch = 0; ch < m_info.channels; ++ch)
    {
        // Each encoder channel must be filled: a mono block in a stereo stream gives channel 0 its
        // samples and channel 1 silence.
        const float* source = ch < channels && !block.m_bSilent ? block.getChannel(ch) : nullptr;
        if (source != nullptr)
            std::memcpy(buffer[ch], source, frames * sizeof(float));
        else
            std::memset(buffer[ch], 0, frames * sizeof(float));
    }
    vorbis_analysis_wrote(&c.dsp, static_cast<int>(frames));
    flushStream();
    return frames;
}

} // namespace QV::MEDIA
