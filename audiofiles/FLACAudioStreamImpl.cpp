#include "audiofiles/FLACAudioStreamImpl.h"

#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/ShownPath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using QV::GP::IStorage;

namespace
{

// The largest block the format can describe (its block size field holds up to 65536).
constexpr size_t kLargestBlock = 65536;
// The smallest block size the format allows for every block but the last.
constexpr int kSmallestBlockSize = 16;

FLACAudioStreamImpl& impl(void* client)
{
    return *static_cast<FLACAudioStreamImpl*>(client);
}

} // namespace

FLACAudioStreamImpl::~FLACAudioStreamImpl()
{
    releaseDecoder();
}

// The rate the file really takes: its coded frames' bytes over the stream's length, as a player
// shows it. The format's bits per sample would only give the rate of the decoded sound.
int FLACAudioStreamImpl::getBitRate() const
{
    if (!m_isOpen || m_totalSamples == 0 || m_fileSize <= m_audioStart)
        return -1;
    const long double bits = static_cast<long double>(m_fileSize - m_audioStart) * 8.0L * m_sampleRate;
    return static_cast<int>(std::min<long double>(bits / static_cast<long double>(m_totalSamples) + 0.5L, INT_MAX));
}

int FLACAudioStreamImpl::getMaxFrames() const
{
    if (m_blockSize == 0)
        return 0;
    const uint64_t frames = (m_blockSize + m_totalSamples - 1) / static_cast<uint64_t>(m_blockSize);
    return static_cast<int>(std::min<uint64_t>(frames, INT_MAX));
}

int FLACAudioStreamImpl::getNumSamples() const
{
    // The stream's own count, not whole frames: the last block is mostly shorter, and a length
    // rounded up to it would make every file look cut short to the analysis.
    return static_cast<int>(std::min<uint64_t>(m_totalSamples, INT_MAX));
}

float FLACAudioStreamImpl::getMSPerFrame() const
{
    return static_cast<float>(m_blockSize) * 1000.0f / static_cast<float>(m_sampleRate);
}

bool FLACAudioStreamImpl::open(const char* path)
{
    close();
    m_currentFrame = -1;
    const QV::GP::FileName name(path ? path : "");
    const std::string where = QV::GP::shownPath(name);
    if (!FileStream::open(name, IStorage::eAccessRead))
    {
        Log::warnf("%s: cannot be opened for reading", where.c_str());
        return false;
    }
    m_title = name.getNameBody();
    IStorage* storage = getStorage();
    storage->seek(0, IStorage::eSeekFromEnd);
    m_fileSize = storage->getPos();
    storage->seek(0, IStorage::eSeekFromStart);
    m_errorLogged = false;

    if (!startDecoder(where))
    {
        releaseDecoder();
        FileStream::close();
        m_title.clear();
        m_hasStreamInfo = false;
        m_totalSamples = 0;
        m_blockSize = 0;
        m_channels = 0;
        return false;
    }
    m_queueLeft.assign(static_cast<size_t>(m_blockSize) + kLargestBlock, 0.0f);
    m_queueRight.assign(m_queueLeft.size(), 0.0f);
    m_queueStart = 0;
    m_queueCount = 0;
    m_repositionNeeded = false;
    m_currentFrame = 0; // the decoder stands at the first block
    m_isOpen = true;
    return true;
}

bool FLACAudioStreamImpl::startDecoder(const std::string& where)
{
    m_decoder = FLAC__stream_decoder_new();
    if (!m_decoder)
    {
        Log::warnf("%s: no FLAC decoder could be made", where.c_str());
        return false;
    }
    FLAC__stream_decoder_set_metadata_ignore_all(m_decoder);
    FLAC__stream_decoder_set_metadata_respond(m_decoder, FLAC__METADATA_TYPE_STREAMINFO);
    if (FLAC__stream_decoder_init_stream(m_decoder, readCallback, seekCallback, tellCallback, lengthCallback,
                                         eofCallback, writeCallback, metadataCallback, errorCallback,
                                         this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        Log::warnf("%s: the FLAC decoder cannot start", where.c_str());
        return false;
    }
    FLAC__stream_decoder_process_until_end_of_metadata(m_decoder);
    FLAC__uint64 firstFrame = 0;
    m_audioStart = FLAC__stream_decoder_get_decode_position(m_decoder, &firstFrame)
                       ? static_cast<int64_t>(firstFrame)
                       : 0;
    if (!m_hasStreamInfo)
    {
        Log::warnf("%s: not a FLAC file (no stream information)", where.c_str());
        return false;
    }
    if (m_blockSize < kSmallestBlockSize || m_sampleRate <= 0 || m_channels <= 0)
    {
        Log::warnf("%s: stream information out of range (block size %d, %d Hz, %d channels)",
                         where.c_str(), m_blockSize, m_sampleRate, m_channels);
        return false;
    }
    // A file cut short (a copy or a download that stopped) has fewer samples than its stream
    // information gives: its length is where its last whole frame ends, so a deck, the collection
    // and the analysis all take what decodes. A whole file's tail shows that at once.
    const uint64_t stated = m_totalSamples;
    if (!findLength(stated == 0 ? 256 * 1024 : 64 * 1024))
    {
        if (stated == 0)
        {
            Log::warnf("%s: no FLAC audio frames found", where.c_str());
            return false;
        }
        m_totalSamples = stated;
    }
    else if (stated > 0 && m_totalSamples >= stated)
        m_totalSamples = stated;
    else if (stated > 0)
        Log::warnf("%s: its frames end after %llu of the %llu samples its stream information gives; its length is "
                   "what decodes",
                   where.c_str(), static_cast<unsigned long long>(m_totalSamples),
                   static_cast<unsigned long long>(stated));
    return true;
}

// Where the last frame ends: the frames of the file's tail are decoded, from a window that widens
// until it holds a whole frame, and the decoder goes back to the first frame. A stream information
// block may give 0 samples, the format's "unknown" (encoders fed from a pipe write it); a cut file
// gives more than its frames hold.
bool FLACAudioStreamImpl::findLength(int64_t firstWindow)
{
    FLAC__uint64 firstFrame = 0;
    if (!FLAC__stream_decoder_get_decode_position(m_decoder, &firstFrame))
        return false;
    IStorage* storage = getStorage();
    m_scanning = true;
    m_scanEnd = 0;
    for (int64_t window = firstWindow;; window *= 4)
    {
        const int64_t from = std::max<int64_t>(static_cast<int64_t>(firstFrame), m_fileSize - window);
        storage->seek(from, IStorage::eSeekFromStart);
        if (!FLAC__stream_decoder_flush(m_decoder))
            break;
        while (FLAC__stream_decoder_get_state(m_decoder) != FLAC__STREAM_DECODER_END_OF_STREAM &&
               FLAC__stream_decoder_process_single(m_decoder))
        {
        }
        if (m_scanEnd > 0 || from == static_cast<int64_t>(firstFrame))
            break;
    }
    m_scanning = false;
    storage->seek(static_cast<int64_t>(firstFrame), IStorage::eSeekFromStart);
    if (!FLAC__stream_decoder_flush(m_decoder))
        return false;
    m_totalSamples = m_scanEnd;
    return m_totalSamples > 0;
}

void FLACAudioStreamImpl::releaseDecoder()
{
    if (m_decoder)
    {
        FLAC__stream_decoder_finish(m_decoder);
        FLAC__stream_decoder_delete(m_decoder);
        m_decoder = nullptr;
    }
}

void FLACAudioStreamImpl::close()
{
    if (m_isOpen)
    {
        m_hasStreamInfo = false;
        releaseDecoder();
        FileStream::close();
        m_title.clear();
        m_currentFrame = -1;
        m_totalSamples = 0;
        m_blockSize = 0;
        m_channels = 0;
        m_queueLeft.clear();
        m_queueLeft.shrink_to_fit();
        m_queueRight.clear();
        m_queueRight.shrink_to_fit();
        m_queueCount = 0;
    }
    m_isOpen = false;
}

bool FLACAudioStreamImpl::seekDecoder(int frame)
{
    const uint64_t sample = static_cast<uint64_t>(frame) * static_cast<uint64_t>(m_blockSize);
    // Beyond the end the decoder refuses anyway; asking it would only disturb its position.
    if (frame < 0 || (m_totalSamples > 0 && sample >= m_totalSamples))
        return false;
    m_queueStart = 0;
    m_queueCount = 0;
    // The block holding the sample is delivered, cut to start there, through the write callback.
    if (FLAC__stream_decoder_seek_absolute(m_decoder, sample))
    {
        m_repositionNeeded = false;
        return true;
    }
    if (FLAC__stream_decoder_get_state(m_decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
        FLAC__stream_decoder_flush(m_decoder);
    m_queueCount = 0;
    m_repositionNeeded = true;
    return false;
}

int FLACAudioStreamImpl::seekToFrame(int frame)
{
    if (!m_isOpen || (frame == m_currentFrame && !m_repositionNeeded))
        return m_currentFrame;
    if (seekDecoder(frame))
        m_currentFrame = frame;
    return m_currentFrame;
}

int FLACAudioStreamImpl::fetchData(float* left, float* right)
{
    const size_t frameSize = static_cast<size_t>(m_blockSize);
    size_t count = 0;
    if (m_isOpen && (!m_repositionNeeded || seekDecoder(m_currentFrame)))
    {
        const uint64_t frameStart = uint64_t(m_currentFrame) * frameSize;
        while (m_queueCount < frameSize)
        {
            // Nothing is decoded past the length: the tail of a cut file is not audio.
            if (frameStart + m_queueCount >= m_totalSamples)
                break;
            if (FLAC__stream_decoder_get_state(m_decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            {
                const uint64_t end = uint64_t(m_currentFrame) * frameSize + m_queueCount;
                if (!m_errorLogged && end < m_totalSamples)
                {
                    Log::warnf("%s: ends after %llu of %llu samples",
                                     QV::GP::shownPath(getFileStorage().getName()).c_str(),
                                     static_cast<unsigned long long>(end),
                                     static_cast<unsigned long long>(m_totalSamples));
                    m_errorLogged = true;
                }
                break;
            }
            const size_t before = m_queueCount;
            if (!FLAC__stream_decoder_process_single(m_decoder))
            {
                if (!m_errorLogged)
                    Log::warnf("%s: decoding stopped (%s)",
                                     QV::GP::shownPath(getFileStorage().getName()).c_str(),
                                     FLAC__stream_decoder_get_resolved_state_string(m_decoder));
                m_errorLogged = true;
                // Found again from the current frame next time, rather than left aborted.
                FLAC__stream_decoder_flush(m_decoder);
                m_repositionNeeded = true;
                break;
            }
            if (m_queueCount == before &&
                FLAC__stream_decoder_get_state(m_decoder) != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC &&
                FLAC__stream_decoder_get_state(m_decoder) != FLAC__STREAM_DECODER_READ_FRAME)
                break;
        }
        count = std::min<size_t>({m_queueCount, frameSize, size_t(m_totalSamples - std::min(frameStart, m_totalSamples))});
        std::copy_n(m_queueLeft.data() + m_queueStart, count, left);
        std::copy_n(m_queueRight.data() + m_queueStart, count, right);
        m_queueStart += count;
        m_queueCount -= count;
        if (count > 0)
            ++m_currentFrame;
    }
    // A short last frame carries only its own samples: the rest is silence, never an older block.
    if (m_blockSize > 0)
    {
        std::fill(left + count, left + frameSize, 0.0f);
        std::fill(right + count, right + frameSize, 0.0f);
    }
    return static_cast<int>(count);
}

// The decoder's callbacks hand over to the member forms, which answer true for success; the
// callbacks turn that into libFLAC's status codes.

FLAC__StreamDecoderReadStatus FLACAudioStreamImpl::readCallback(const FLAC__StreamDecoder*,
                                                                FLAC__byte buffer[], size_t* bytes,
                                                                void* client)
{
    FLACAudioStreamImpl& self = impl(client);
    if (self.readCallbackImpl(buffer, bytes))
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    // A read that moved nothing left the position where it was.
    return self.eofCallbackImpl() ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                                  : FLAC__STREAM_DECODER_READ_STATUS_ABORT;
}

bool FLACAudioStreamImpl::readCallbackImpl(FLAC__byte buffer[], size_t* bytes)
{
    const uint32_t want = static_cast<uint32_t>(std::min<size_t>(*bytes, UINT32_MAX));
    *bytes = getStorage()->read(buffer, want);
    return *bytes > 0;
}

FLAC__StreamDecoderSeekStatus FLACAudioStreamImpl::seekCallback(const FLAC__StreamDecoder*,
                                                                FLAC__uint64 offset, void* client)
{
    return impl(client).seekCallbackImpl(offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                 : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

bool FLACAudioStreamImpl::seekCallbackImpl(FLAC__uint64 offset)
{
    IStorage* storage = getStorage();
    if (offset > static_cast<FLAC__uint64>(INT64_MAX))
        return false;
    storage->seek(static_cast<int64_t>(offset), IStorage::eSeekFromStart);
    return storage->isUsable();
}

FLAC__StreamDecoderTellStatus FLACAudioStreamImpl::tellCallback(const FLAC__StreamDecoder*,
                                                                FLAC__uint64* offset, void* client)
{
    return impl(client).tellCallbackImpl(offset) ? FLAC__STREAM_DECODER_TELL_STATUS_OK
                                                 : FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
}

bool FLACAudioStreamImpl::tellCallbackImpl(FLAC__uint64* offset)
{
    const int64_t pos = getStorage()->getPos();
    if (pos < 0)
        return false;
    *offset = static_cast<FLAC__uint64>(pos);
    return true;
}

FLAC__StreamDecoderLengthStatus FLACAudioStreamImpl::lengthCallback(const FLAC__StreamDecoder*,
                                                                    FLAC__uint64* length, void* client)
{
    return impl(client).lengthCallbackImpl(length) ? FLAC__STREAM_DECODER_LENGTH_STATUS_OK
                                                   : FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
}

bool FLACAudioStreamImpl::lengthCallbackImpl(FLAC__uint64* length)
{
    if (m_fileSize < 0)
        return false;
    *length = static_cast<FLAC__uint64>(m_fileSize);
    return true;
}

FLAC__bool FLACAudioStreamImpl::eofCallback(const FLAC__StreamDecoder*, void* client)
{
    return impl(client).eofCallbackImpl();
}

bool FLACAudioStreamImpl::eofCallbackImpl()
{
    return getStorage()->getPos() >= m_fileSize;
}

FLAC__StreamDecoderWriteStatus FLACAudioStreamImpl::writeCallback(const FLAC__StreamDecoder*,
                                                                  const FLAC__Frame* frame,
                                                                  const FLAC__int32* const buffer[],
                                                                  void* client)
{
    return impl(client).writeCallbackImpl(frame, buffer) ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                                         : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

bool FLACAudioStreamImpl::writeCallbackImpl(const FLAC__Frame* frame, const FLAC__int32* const buffer[])
{
    const unsigned channels = frame->header.channels;
    const size_t samples = frame->header.blocksize;
    if (m_scanning)
    {
        const uint64_t first = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                   ? frame->header.number.sample_number
                                   : uint64_t(frame->header.number.frame_number) * samples;
        m_scanEnd = std::max<uint64_t>(m_scanEnd, first + samples);
        return true;
    }
    if (channels == 0 || m_queueLeft.empty())
        return false;
    // Fewer than a frame is queued when a block is decoded; move it to the front when the block would
    // not fit behind it.
    if (m_queueStart + m_queueCount + samples > m_queueLeft.size())
    {
        std::memmove(m_queueLeft.data(), m_queueLeft.data() + m_queueStart,
                     m_queueCount * sizeof(float));
        std::memmove(m_queueRight.data(), m_queueRight.data() + m_queueStart,
                     m_queueCount * sizeof(float));
        m_queueStart = 0;
        if (m_queueCount + samples > m_queueLeft.size())
            return false;
    }
    if (!m_errorLogged && (int32_t(channels) != m_channels ||
                                int32_t(frame->header.bits_per_sample) != m_bitsPerSample))
    {
        // Played as the frames say; the stream information is wrong.
        Log::warnf("%s: frames of %u channels and %u bits disagree with the stream information (%d, %d)",
                         QV::GP::shownPath(getFileStorage().getName()).c_str(), channels,
                         frame->header.bits_per_sample, m_channels, m_bitsPerSample);
        m_errorLogged = true;
    }
    const float scale = std::ldexp(1.0f, -static_cast<int>(frame->header.bits_per_sample - 1));
    float* left = m_queueLeft.data() + m_queueStart + m_queueCount;
    float* right = m_queueRight.data() + m_queueStart + m_queueCount;
    const FLAC__int32* first = buffer[0];
    const FLAC__int32* second = channels > 1 ? buffer[1] : buffer[0];
    for (size_t i = 0; i < samples; ++i)
    {
        left[i] = static_cast<float>(first[i]) * scale;
        right[i] = static_cast<float>(second[i]) * scale;
    }
    m_queueCount += samples;
    return true;
}

void FLACAudioStreamImpl::metadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                                           void* client)
{
    impl(client).metadataCallbackImpl(metadata);
}

void FLACAudioStreamImpl::metadataCallbackImpl(const FLAC__StreamMetadata* metadata)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    m_blockSize = static_cast<int32_t>(info.min_blocksize);
    m_totalSamples = info.total_samples;
    m_channels = static_cast<int32_t>(info.channels);
    m_bitsPerSample = static_cast<int32_t>(info.bits_per_sample);
    m_sampleRate = static_cast<int32_t>(info.sample_rate);
    m_hasStreamInfo = true;
}

void FLACAudioStreamImpl::errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                                        void* client)
{
    impl(client).errorCallbackImpl(status);
}

void FLACAudioStreamImpl::errorCallbackImpl(FLAC__StreamDecoderErrorStatus status)
{
    // While opening, a file that is not FLAC at all gets its one line from open.
    if (!m_isOpen || m_errorLogged)
        return;
    m_errorLogged = true;
    Log::warnf("%s: damaged FLAC data (%s)", QV::GP::shownPath(getFileStorage().getName()).c_str(),
                     FLAC__StreamDecoderErrorStatusString[status]);
}
