/*
 * Opens the first audio track of an MP4 file with FFmpeg and hands it out as interleaved 16-bit
 * samples, addressed by frame at the track's own sample rate. movieOpen sets up demuxer, decoder
 * and converter in turn; movieRead copies from one converted block, m_pending, and calls
 * decodeBlock when that block is used up. Blocks are placed by their time stamps, so movieSeek can
 * restart early and movieRead drops what ends before m_position. A failed seek or decode sets
 * m_broken, and reads then fail until a seek succeeds.
 */
#include "platform/mp4/Movie.h"

// The FFmpeg headers are plain C; without C linkage the calls would not link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace plat::mp4
{

namespace
{

// Decoding restarts this many frames before a seek target: the first block a decoder gives after a
// restart lacks its overlap with the block before, so it is decoded and thrown away.
constexpr int64_t kPreroll = 4096;

// MKTAG puts the first character in the lowest byte, the order in which codec_tag holds a code.
constexpr uint32_t tag(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(MKTAG(a, b, c, d));
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Reads from the lowest byte up, so 0x6134706D gives "mp4a". Bytes outside printable ASCII become
// '?', which keeps the error text readable.
std::string fourCC(uint32_t code)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
    {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

bool isProtected(const AVStream* stream)
{
    const uint32_t format = stream->codecpar->codec_tag;
    if (format == tag('d', 'r', 'm', 's') || format == tag('d', 'r', 'm', 'i') ||
        format == tag('e', 'n', 'c', 'a'))
        return true;
    // The sample format alone does not settle it: encryption data attached to the stream also
    // marks the track as protected.
    for (int i = 0; i < stream->nb_side_data; ++i)
        if (stream->side_data[i].type == AV_PKT_DATA_ENCRYPTION_INIT_INFO)
            return true;
    return false;
}

// The coded samples' bytes over the track's length, as the sample index gives them; the sample
// description's own figure where the index is empty (a fragmented movie).
int averageBitRate(AVStream* stream, int64_t frames, int rate)
{
    int64_t bytes = 0;
    const int entries = avformat_index_get_entries_count(stream);
    for (int i = 0; i < entries; ++i)
        if (const AVIndexEntry* entry = avformat_index_get_entry(stream, i))
            bytes += entry->size;
    if (bytes <= 0 || frames <= 0)
        return static_cast<int>(std::clamp<int64_t>(stream->codecpar->bit_rate, 0, INT32_MAX));
    // For example, 1,000,000 bytes over 441,000 frames at 44,100 Hz last 10 seconds, which gives
    // 800,000 bits per second. Adding 0.5 makes the cast round to nearest.
    const long double bits = static_cast<long double>(bytes) * 8.0L * rate / static_cast<long double>(frames);
    return static_cast<int>(std::min<long double>(bits + 0.5L, INT32_MAX));
}

} // namespace

struct Movie
{
    // Each of these calls accepts a pointer that is still null, so movieOpen can return at any
    // step and its unique_ptr frees whatever exists by then.
    ~Movie()
    {
        swr_free(&m_swr);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_decoder);
        avformat_close_input(&m_format);
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_decoder = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_streamIndex = -1;
    AVRational m_timeBase{1, 1};
    int m_sampleRate = 0;
    int m_outChannels = 2;
    // Counted in frames at m_sampleRate, not in units of m_timeBase; movieRead stops here even if
    // the decoder has more.
    int64_t m_duration = 0;

    int64_t m_position = 0;         // the next frame movieRead hands out
    int64_t m_nextDecoded = 0;      // where the next decoded block starts when it carries no time
    std::vector<int16_t> m_pending; // one converted block
    // Track frame of the first sample in m_pending. The block covers m_pendingStart up to, not
    // including, m_pendingStart + m_pendingFrames; a count of 0 means there is no block.
    int64_t m_pendingStart = 0;
    int m_pendingFrames = 0;
    bool m_draining = false; // the file is read to its end; the decoder gives what it holds
    // The decoder has nothing left: movieRead returns what it has instead of asking again.
    bool m_ended = false;
    bool m_broken = false; // an error left the position unknown
};

void startUp()
{
    // The log level is global to the process, so this silences FFmpeg for all its users; failures
    // here are told through the detail strings.
    av_log_set_level(AV_LOG_QUIET);
}

int movieOpen(const std::string& posixPath, Movie** movie, SoundDescription& description, std::string& detail)
{
    *movie = nullptr;
    auto m = std::make_unique<Movie>();

    // Only local files and only the MP4 demuxer: a file that merely looks like a playlist or a
    // concatenation list must not make the library open other files or the network.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", "mov", 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The explicit scheme keeps a path with a colon in it from being taken for another protocol.
    const std::string url = "file:" + posixPath;
    int result = avformat_open_input(&m->m_format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
    {
        detail = errorText(result);
        return (result == AVERROR(ENOENT) || result == AVERROR(EACCES) || result == AVERROR(EISDIR))
                   ? eCannotOpen
                   : eNotAMovie;
    }

    AVStream* stream = nullptr;
    for (unsigned i = 0; i < m->m_format->nb_streams; ++i)
        if (m->m_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        {
            stream = m->m_format->streams[i];
            break;
        }
    if (!stream)
    {
        detail = "the movie has no sound track";
        return eNoSoundTrack;
    }
    m->m_streamIndex = stream->index;
    const AVCodecParameters* params = stream->codecpar;
    // Filled before the protection and decoder checks, so a caller refused by them can still read
    // what the track's format is.
    description.dataFormat = params->codec_tag;
    description.channels = params->ch_layout.nb_channels;
    description.sampleRate = params->sample_rate;
    description.sampleSize = params->bits_per_raw_sample > 0 ? params->bits_per_raw_sample : 16;
    if (isProtected(stream))
    {
        detail = "sample format '" + fourCC(params->codec_tag) + "' is copy-protected";
        return eProtected;
    }
    const AVCodec* codec = avcodec_find_decoder(params->codec_id);
    if (!codec || params->sample_rate <= 0 || params->ch_layout.nb_channels <= 0)
    {
        detail = "no decoder for sample format '" + fourCC(params->codec_tag) + "'";
        return eNoSoundTrack;
    }

    m->m_timeBase = stream->time_base;
    m->m_sampleRate = params->sample_rate;
    const AVRational frames{1, m->m_sampleRate};
    // The track's own length is preferred; the container's, in microseconds, stands in for it.
    // There 2,500,000 at 44,100 Hz gives 110,250 frames.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        m->m_duration = av_rescale_q(stream->duration, stream->time_base, frames);
    else if (m->m_format->duration > 0)
        m->m_duration = av_rescale_q(m->m_format->duration, AV_TIME_BASE_Q, frames);
    if (m->m_duration <= 0)
    {
        detail = "the sound track has no duration";
        return eNotAMovie;
    }
    description.duration = m->m_duration;
    description.bitRate = averageBitRate(stream, m->m_duration, m->m_sampleRate);

    m->m_decoder = avcodec_alloc_context3(codec);
    m->m_packet = av_packet_alloc();
    m->m_frame = av_frame_alloc();
    if (!m->m_decoder || !m->m_packet || !m->m_frame)
        return eOutOfMemory;
    result = avcodec_parameters_to_context(m->m_decoder, params);
    if (result >= 0)
    {
        // Tells the decoder the unit of the packets' time stamps, which it needs to correct them
        // when it trims samples from a block.
        m->m_decoder->pkt_timebase = stream->time_base;
        result = avcodec_open2(m->m_decoder, codec, nullptr);
    }
    if (result < 0)
    {
        detail = "the decoder refused the track: " + errorText(result);
        return eConverterFailed;
    }

    AVChannelLayout in{};
    // A file may give a channel count without saying which speaker each one is; the usual layout
    // for that count is assumed, as the converter needs one to mix down.
    if (m->m_decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, m->m_decoder->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&in, &m->m_decoder->ch_layout);
    // Mono stays mono and anything wider than stereo is mixed down to two channels. The rate is
    // the same on both sides, so one frame in is one frame out.
    m->m_outChannels = std::min(in.nb_channels, 2);
    AVChannelLayout out{};
    av_channel_layout_default(&out, m->m_outChannels);
    result = swr_alloc_set_opts2(&m->m_swr, &out, AV_SAMPLE_FMT_S16, m->m_sampleRate, &in,
                                 m->m_decoder->sample_fmt, m->m_sampleRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (result < 0 || (result = swr_init(m->m_swr)) < 0)
    {
        detail = "no sample converter for the track: " + errorText(result);
        return eConverterFailed;
    }
    *movie = m.release();
    return eNoError;
}

// The pcm buffer given to movieRead must hold this many values for each frame asked for.
int movieOutputChannels(const Movie* movie)
{
    return movie->m_outChannels;
}

int64_t moviePosition(const Movie* movie)
{
    return movie->m_position;
}

int movieSeek(Movie* movie, int64_t frame, std::string& detail)
{
    // A seek to the current position keeps the decoded block, so sequential reading costs nothing.
    // After an error the same seek is carried out in full, since that is what clears m_broken.
    if (frame == movie->m_position && !movie->m_broken)
        return eNoError;
    movie->m_position = std::max<int64_t>(frame, 0);
    movie->m_pendingFrames = 0;
    movie->m_draining = movie->m_ended = false;
    movie->m_broken = true; // until the demuxer and the decoder have followed

    // Not clamped at 0: the encoder's priming packets lie before frame 0, and the decoder needs them
    // to rebuild the first frames exactly.
    const int64_t restart = movie->m_position - kPreroll;
    const int64_t timestamp = av_rescale_q(restart, AVRational{1, movie->m_sampleRate}, movie->m_timeBase);
    // Lands at or before the time asked for. A seek to frame 10,000 aims at 5,904, and movieRead
    // then discards the blocks that end at or before 10,000.
    const int result = av_seek_frame(movie->m_format, movie->m_streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
    {
        detail = "cannot position the track: " + errorText(result);
        return eConverterFailed;
    }
    // Also ends the draining state; without it the decoder would take no more packets after the
    // end of the file was reached.
    avcodec_flush_buffers(movie->m_decoder);
    // Closing drops samples held in the converter but keeps its settings, so swr_init alone
    // restarts it.
    swr_close(movie->m_swr);
    if (swr_init(movie->m_swr) < 0)
    {
        detail = "the sample converter cannot restart";
        return eConverterFailed;
    }
    // Used only if the first block after the seek has no time stamp of its own.
    movie->m_nextDecoded = restart;
    movie->m_broken = false;
    return eNoError;
}

namespace
{

// Decodes the next block into m_pending. eNoError with m_ended set when the track has no more.
int decodeBlock(Movie* m, std::string& detail)
{
    for (;;)
    {
        // Output is asked for before input is fed: one packet may yield several blocks or none,
        // and EAGAIN is the decoder's request for another packet.
        int result = avcodec_receive_frame(m->m_decoder, m->m_frame);
        if (result == 0)
            break;
        if (result == AVERROR_EOF)
        {
            m->m_ended = true;
            return eNoError;
        }
        if (result != AVERROR(EAGAIN))
        {
            detail = "the decoder failed: " + errorText(result);
            return eConverterFailed;
        }
        if (m->m_draining)
        {
            m->m_ended = true;
            return eNoError;
        }
        result = av_read_frame(m->m_format, m->m_packet);
        if (result < 0)
        {
            // The end of the file, or a file cut short: what was read is all there is.
            m->m_draining = true;
            // A null packet makes the decoder release the blocks it still holds; the loop collects
            // them, one per call, until AVERROR_EOF.
            avcodec_send_packet(m->m_decoder, nullptr);
            continue;
        }
        // Packets of other streams are skipped; result then keeps the non-negative value of
        // av_read_frame.
        if (m->m_packet->stream_index == m->m_streamIndex)
            result = avcodec_send_packet(m->m_decoder, m->m_packet);
        av_packet_unref(m->m_packet);
        if (result < 0 && result != AVERROR(EAGAIN))
        {
            detail = "the decoder refused a packet: " + errorText(result);
            return eConverterFailed;
        }
    }

    AVFrame* frame = m->m_frame;
    int64_t start = m->m_nextDecoded;
    if (frame->pts != AV_NOPTS_VALUE)
        start = av_rescale_q(frame->pts, m->m_timeBase, AVRational{1, m->m_sampleRate});
    // An upper bound that includes samples the converter still holds. The block's true length is
    // what swr_convert returns, so m_pending may be larger than m_pendingFrames needs.
    const int capacity = swr_get_out_samples(m->m_swr, frame->nb_samples);
    if (capacity < 0)
    {
        av_frame_unref(frame);
        detail = "the sample converter failed";
        return eConverterFailed;
    }
    m->m_pending.resize(static_cast<size_t>(capacity) * static_cast<size_t>(m->m_outChannels));
    uint8_t* out = reinterpret_cast<uint8_t*>(m->m_pending.data());
    const int converted = swr_convert(m->m_swr, &out, capacity,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    // Only now, since swr_convert reads the frame's own buffers.
    av_frame_unref(frame);
    if (converted < 0)
    {
        detail = "the sample converter failed: " + errorText(converted);
        return eConverterFailed;
    }
    m->m_pendingStart = start;
    m->m_pendingFrames = converted;
    m->m_nextDecoded = start + converted;
    return eNoError;
}

} // namespace

int movieRead(Movie* m, int16_t* pcm, int frames, int& framesRead, std::string& detail)
{
    framesRead = 0;
    if (m->m_broken)
    {
        detail = "the track was not positioned after an error";
        return eConverterFailed;
    }
    const int channels = m->m_outChannels;
    // Success with framesRead below frames means the track has ended.
    while (framesRead < frames && m->m_position < m->m_duration)
    {
        const int64_t pendingEnd = m->m_pendingStart + m->m_pendingFrames;
        // A block of 1,024 frames starting at 8,976 ends at 10,000, so at position 10,000 nothing
        // of it is wanted and the next one is decoded.
        if (m->m_pendingFrames == 0 || pendingEnd <= m->m_position)
        {
            if (m->m_ended)
                break;
            m->m_pendingFrames = 0;
            if (const int result = decodeBlock(m, detail); result != eNoError)
            {
                // Frames copied before the failure stay counted in framesRead, and m_position has
                // moved past them.
                m->m_broken = true;
                return result;
            }
            continue;
        }
        const int64_t want = std::min<int64_t>(frames - framesRead, m->m_duration - m->m_position);
        int16_t* dst = pcm + static_cast<size_t>(framesRead) * static_cast<size_t>(channels);
        int n = 0;
        if (m->m_pendingStart > m->m_position)
        {
            // Frames the file does not hold (a gap in its time stamps) are silence, which keeps
            // every later frame at its place.
            n = static_cast<int>(std::min<int64_t>(want, m->m_pendingStart - m->m_position));
            std::memset(dst, 0, static_cast<size_t>(n) * static_cast<size_t>(channels) * sizeof(int16_t));
        }
        else
        {
            // With a stereo block of 1,024 frames starting at 9,500 and position 10,000, offset is
            // 500: copying starts at value 1,000 of m_pending and at most 524 frames are left.
            const int64_t offset = m->m_position - m->m_pendingStart;
            n = static_cast<int>(std::min<int64_t>(want, m->m_pendingFrames - offset));
            std::memcpy(dst, m->m_pending.data() + offset * channels,
                        static_cast<size_t>(n) * static_cast<size_t>(channels) * sizeof(int16_t));
        }
        framesRead += n;
        m->m_position += n;
    }
    return eNoError;
}

void movieClose(Movie** movie)
{
    // A null *movie is accepted, as delete ignores it, so closing the same variable twice does
    // nothing the second time.
    delete *movie;
    *movie = nullptr;
}

} // namespace plat::mp4
