/*
 * Finds MPEG Layer III frames in a storage, decodes them with the platform decoder and hands out
 * float samples per channel. implGetSamples pulls frames through readFrame, which gets them from
 * findNextFrame, and keeps surplus samples in m_pcm for a later call. With random access, analyse
 * walks the file once and fills m_seekTable with frame positions, which seekToSample uses and
 * extends. These methods share the storage position, the frame counter and the sync state, so code
 * that moves one must keep the others in step. init has to come first.
 */
#include "media/MP3DecoderStream.h"

#include "gp/src/IStorage.h"
#include "media/AudioStreamFactory.h"
#include "platform/mp3/FrameDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QV::MEDIA
{

using QV::GP::IStorage;

namespace
{

// The header bits that hold through a stream: the eleven sync bits, the lower version bit and the
// two sampling rate bits. Bit rate and padding are left out because they may differ from frame to
// frame.
constexpr uint32_t kSyncMask = 0xFFE80C00u;
constexpr uint32_t kMaxScan = 655360;

const uint32_t arrSampleRates[4][3] = {
    {11025, 12000, 8000}, // MPEG 2.5
    {0, 0, 0},            // reserved
    {22050, 24000, 16000},
    {44100, 48000, 32000},
};

const uint32_t arrBitrates[2][15] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}, // MPEG 1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},     // MPEG 2 and 2.5
};

const char* const arrMP3MIMETypes[] = {"audio/mpeg",  "audio/x-mpeg", "audio/mp3",
                                    "audio/x-mp3", "audio/mpeg3",  "audio/x-mpeg3",
                                    "audio/mpg",   "audio/x-mpg",  "audio/x-mpegaudio"};

bool isMono(uint32_t header)
{
    return ((header >> 6) & 3) == 3;
}

// Largest power of two strictly below n; 1 for 0 and 1.
uint32_t powerOfTwoBelow(uint32_t n)
{
    uint32_t p = 1;
    while (p * 2 < n)
        p *= 2;
    return p;
}

} // namespace

// Fills in the format from info.header, or returns false with the other fields untouched. Refused
// are reserved versions and rates, layers other than III, and the bit rate indexes 0 (free format,
// which gives no length) and 15. Header FF FB 90 00 means MPEG 1, 128 kbit/s, 44100 Hz: 144 *
// 128000 / 44100 is cut to 417 bytes, of which 413 follow the header; a set padding bit adds one.
bool MP3DecoderStream::decodeHeader(MPEGFrameInfo& info)
{
    const uint32_t h = info.header;
    if ((h & 0xFFE00000u) != 0xFFE00000u)
        return false;
    const uint32_t version = (h >> 19) & 3;
    const uint32_t layer = (h >> 17) & 3;
    const uint32_t bitRateIndex = (h >> 12) & 15;
    const uint32_t rateIndex = (h >> 10) & 3;
    if (version == 1 || layer != 1 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
        return false;
    const uint32_t kbps = arrBitrates[version == 3 ? 0 : 1][bitRateIndex];
    info.samplesPerFrame = version == 3 ? 1152 : 576;
    info.sampleRate = arrSampleRates[version][rateIndex];
    info.channels = isMono(h) ? 1 : 2;
    info.frameLength = ((h >> 9) & 1) + (info.samplesPerFrame / 8) * kbps * 1000 / info.sampleRate;
    info.bodyLength = info.frameLength - 4;
    info.bitRate = kbps * 1000;
    return true;
}

bool MP3DecoderStream::storageUsable() const
{
    return m_pStorage && m_pStorage->isUsable();
}

// On true the storage stands right behind the four header bytes, and the caller has to read or
// skip info.bodyLength bytes before the next search. False means the end of the data, a short
// read, a failed seek or the scan limit.
bool MP3DecoderStream::findNextFrame(MPEGFrameInfo& info)
{
    IStorage* storage = m_pStorage;
    if (!storage)
        return false;
    unsigned char byte = 0;
    uint32_t scanned = 0;
    for (;;)
    {
        if (m_uDataEnd && static_cast<uint64_t>(storage->getPos()) >= m_uDataEnd)
            return false;
        if (storage->read(&byte, 1) != 1)
            return false;
        ++scanned;
        // The last four bytes read stay in info.header between calls, so a header split by a short
        // read from a live stream is completed by the next call.
        info.header = (info.header << 8) | byte;
        const bool candidate =
            m_bSynced ? ((info.header & kSyncMask) == m_uSyncWord && isMono(info.header) == m_bSyncMono)
                      : (info.header & 0xFFE00000u) == 0xFFE00000u;
        if (scanned >= kMaxScan)
            return false;
        if (!candidate || !decodeHeader(info))
            continue;

        const uint64_t position = static_cast<uint64_t>(storage->getPos()) - 4;
        if (m_uDataEnd && position + info.frameLength > m_uDataEnd)
            return false; // a cut-off last frame, or bytes of a trailing tag
        if (m_iVBRFramePos == static_cast<int64_t>(position))
        {
            // The VBR header frame carries no audio and is not part of the frame table.
            storage->seek(static_cast<int>(info.bodyLength), IStorage::eSeekFromCurrent);
            if (!storageUsable())
                return false;
            info.header = 0;
            continue;
        }
        // A chance bit pattern can look like a header, so the first one counts only when the
        // header right behind its body agrees in the masked bits and in mono. This needs seeking
        // back; without random access a header that decodes is taken at once.
        if (!m_bSynced && m_bRandomAccess)
        {
            const uint32_t word = info.header & kSyncMask;
            const bool mono = isMono(info.header);
            storage->seek(static_cast<int>(info.bodyLength), IStorage::eSeekFromCurrent);
            if (!storageUsable())
                return false;
            uint32_t next = 0;
            for (int i = 0; i < 4; ++i)
            {
                if (storage->read(&byte, 1) != 1)
                {
                    // Nothing follows: a single frame at the end is taken as it is.
                    storage->seek(static_cast<int64_t>(position + 4), IStorage::eSeekFromStart);
                    if (!storageUsable() || !m_uDataEnd || position + info.frameLength != m_uDataEnd)
                        return false;
                    next = info.header;
                    break;
                }
                next = (next << 8) | byte;
            }
            storage->seek(static_cast<int64_t>(position + 4), IStorage::eSeekFromStart);
            if (!storageUsable())
                return false;
            if ((next & kSyncMask) != word || isMono(next) != mono)
                continue; // a lone header-like pattern: scan on from the byte after it
            m_uSyncWord = word;
            m_bSyncMono = mono;
            m_bSynced = true;
        }

        info.position = position;
        info.bytesRead = 0;
        info.bytesToRead = info.bodyLength;
        ++m_uFrameCounter;
        // The table grows only when the counter goes one past it, so frames found again after a
        // seek are not entered twice: with 10 entries, frame 10 adds nothing and frame 11 is
        // appended.
        if (m_bRandomAccess && m_uFrameCounter == m_seekTable.size() + 1)
        {
            m_seekTable.push_back(position);
            m_info.seekable = true;
            if (m_info.valid && m_info.numBlocks < m_uFrameCounter)
                m_info.numBlocks = m_uFrameCounter;
        }
        return true;
    }
}

// Can be called again after a short read: state 1 means the header is found and the body
// incomplete. If 200 of 413 body bytes arrive, it returns false with 213 still to read, and the
// next call goes on behind them without a new search.
bool MP3DecoderStream::readFrame(MPEGFrame& frame)
{
    if (m_uReadState != 1)
    {
        if (!findNextFrame(frame.info) || frame.info.bodyLength > MPEGFrame::kMaxBody)
            return false;
        const uint32_t h = frame.info.header;
        frame.bytes[0] = static_cast<unsigned char>(h >> 24);
        frame.bytes[1] = static_cast<unsigned char>(h >> 16);
        frame.bytes[2] = static_cast<unsigned char>(h >> 8);
        frame.bytes[3] = static_cast<unsigned char>(h);
        m_uReadState = 1;
    }
    MPEGFrameInfo& info = frame.info;
    uint32_t got = m_pStorage->read(frame.bytes + 4 + info.bytesRead, info.bytesToRead);
    info.bytesToRead -= got;
    info.bytesRead += got;
    if (info.bytesToRead)
        return false;
    m_uReadState = 2;
    return true;
}

bool MP3DecoderStream::updateInfoData(const MPEGFrameInfo& info)
{
    m_info.valid = true;
    m_info.sampleRate = info.sampleRate;
    m_info.channels = info.channels;
    m_info.bitRate = info.bitRate;
    m_info.bitsPerSample = 16;
    m_info.variableBitRate = false;
    m_info.samplesPerBlock = info.samplesPerFrame;
    m_info.numBlocks = static_cast<uint32_t>(m_seekTable.size());
    m_info.numSamples = static_cast<uint32_t>(m_seekTable.size()) * info.samplesPerFrame;
    m_info.seekable = m_bRandomAccess && !m_seekTable.empty();
    return true;
}

// Sets where the audio ends, so the search does not take tag bytes for a frame. A 128-byte ID3v1
// tag at the end is cut off: 1,000,000 bytes leave 999,872. The value 0 stands for an unknown end
// and turns the end checks off.
void MP3DecoderStream::findDataEnd()
{
    m_uDataEnd = 0;
    m_pStorage->seek(0, IStorage::eSeekFromEnd);
    const int64_t size = m_pStorage->getPos();
    if (!storageUsable() || size <= 0)
        return;
    m_uDataEnd = static_cast<uint64_t>(size);
    if (size >= 128)
    {
        char tag[3] = {};
        m_pStorage->seek(size - 128, IStorage::eSeekFromStart);
        if (m_pStorage->read(tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0)
            m_uDataEnd = static_cast<uint64_t>(size - 128);
    }
}

bool MP3DecoderStream::isVBRHeaderFrame(const MPEGFrameInfo& info)
{
    // The tag follows the side information, whose size depends on version and channels; VBRI sits
    // at a fixed offset. A CRC word moves the first kind by two bytes.
    const uint32_t h = info.header;
    const bool mpeg1 = ((h >> 19) & 3) == 3;
    const uint32_t side = mpeg1 ? (info.channels == 1 ? 17 : 32) : (info.channels == 1 ? 9 : 17);
    const uint32_t crc = (h >> 16) & 1 ? 0 : 2;
    unsigned char body[64] = {};
    const uint32_t want = std::min<uint32_t>(info.bodyLength, sizeof body);
    const int64_t start = m_pStorage->getPos();
    const uint32_t got = m_pStorage->read(body, want);
    m_pStorage->seek(start, IStorage::eSeekFromStart);
    const uint32_t at = side + crc;
    if (at + 4 <= got && (std::memcmp(body + at, "Xing", 4) == 0 || std::memcmp(body + at, "Info", 4) == 0))
        return true;
    return 32 + 4 <= got && std::memcmp(body + 32, "VBRI", 4) == 0;
}

// Builds the seek table and the stream's figures by stepping from header to header without
// decoding, then puts storage and counter back to the start for playback. False without random
// access, when the storage fails or when no audio frame is found.
bool MP3DecoderStream::analyse()
{
    m_seekTable.clear();
    if (!m_bRandomAccess || !m_pStorage)
        return false;

    m_iVBRFramePos = -1;
    findDataEnd();
    // Every ID3v2 tag at the start is passed over: a file tagged again may carry one tag behind
    // another.
    int64_t audioStart = 0;
    for (;;)
    {
        m_pStorage->seek(audioStart, IStorage::eSeekFromStart);
        unsigned char id3[10] = {};
        if (m_pStorage->read(id3, 10) != 10 || std::memcmp(id3, "ID3", 3) != 0)
            break;
        // Four bytes of seven bits each: 00 00 02 01 means 2 * 128 + 1 = 257, so the next look is
        // 267 bytes further on, or 277 with a footer.
        const int64_t size = (id3[6] & 0x7F) * (1 << 21) + (id3[7] & 0x7F) * (1 << 14) +
                             (id3[8] & 0x7F) * (1 << 7) + (id3[9] & 0x7F);
        const int64_t footer = (id3[5] & 0x10) != 0 ? 10 : 0;
        audioStart += 10 + size + footer;
    }
    m_pStorage->seek(audioStart, IStorage::eSeekFromStart);
    m_uFrameCounter = 0;
    if (!storageUsable())
        return false;

    double sum = 0.0;
    uint32_t counted = 0;
    uint32_t average = 0;
    uint32_t lastBitRate = 0;
    MPEGFrameInfo info;
    while (findNextFrame(info))
    {
        if (m_uFrameCounter == 1 && m_iVBRFramePos < 0 && isVBRHeaderFrame(info))
        {
            // Counted neither in the length nor in the bit rate, and never handed to the decoder.
            m_iVBRFramePos = static_cast<int64_t>(info.position);
            // findNextFrame has already entered this frame, so it is taken out again and the
            // counter set back; the next frame becomes number 1.
            m_seekTable.pop_back();
            m_uFrameCounter = 0;
            m_pStorage->seek(static_cast<int>(info.bodyLength), IStorage::eSeekFromCurrent);
            if (!storageUsable())
                break;
            continue;
        }
        if (m_uFrameCounter <= 5)
        {
            updateInfoData(info);
        }
        else
        {
            sum += info.bitRate;
            ++counted;
            average = static_cast<uint32_t>(std::clamp(sum / counted + 0.5, 0.0, 4294967295.0));
        }
        lastBitRate = info.bitRate;
        m_pStorage->seek(static_cast<int>(info.bodyLength), IStorage::eSeekFromCurrent);
        if (!storageUsable())
        {
            m_seekTable.pop_back();
            --m_uFrameCounter;
            break;
        }
    }

    const uint32_t frames = m_uFrameCounter;
    m_uFrameCounter = 0;
    m_pStorage->seek(0, IStorage::eSeekFromStart);
    if (!storageUsable())
    {
        m_seekTable.clear();
        return false;
    }
    if (frames == 0 || m_seekTable.empty())
        return false;
    m_info.numBlocks = frames;
    m_info.numSamples = frames * m_info.samplesPerBlock;
    if (average == lastBitRate)
    {
        m_info.variableBitRate = false;
        m_info.bitRate = lastBitRate;
    }
    else
    {
        m_info.variableBitRate = true;
        m_info.bitRate = average;
    }

    // The decoder is set up from the first audio frames, so implGetSamples need not gather a
    // prebuffer. A full read of 4096 bytes passes on 2048.
    m_pStorage->seek(static_cast<int64_t>(m_seekTable.front()), IStorage::eSeekFromStart);
    unsigned char bytes[4096];
    const uint32_t got = m_pStorage->read(bytes, sizeof bytes);
    plat::mp3::decoderInitInfo(m_pKitDecoder, bytes, powerOfTwoBelow(got));
    m_bKitInfoReady = true;
    m_pStorage->seek(0, IStorage::eSeekFromStart);
    return true;
}

// Returns the sample frames written, fewer than asked when no further frame can be read or
// decoded. Decoded samples the block has no room for stay in m_pcm for the next call.
uint32_t MP3DecoderStream::implGetSamples(QV::AB::AudioBlock& block)
{
    const uint32_t length = block.getNumFrames();
    uint32_t remaining = length;
    int attempts = 4;
    while (remaining)
    {
        if (m_uPcmAvailable == 0)
        {
            if (!readFrame(m_frame))
                break;
            const MPEGFrameInfo& info = m_frame.info;
            if (!m_bKitInfoReady)
            {
                // Until the decoder accepts the start of the stream, each call adds one frame here
                // and returns 0. When the 8192 bytes are full without success, gathering begins
                // anew.
                const uint32_t add = std::min(8192 - m_uPrebufferFill, info.frameLength);
                if (add == 0)
                {
                    m_uPrebufferFill = 0;
                    return 0;
                }
                std::memcpy(m_prebuffer + m_uPrebufferFill, m_frame.bytes, add);
                m_uPrebufferFill += add;
                if (plat::mp3::decoderInitInfo(m_pKitDecoder, m_prebuffer,
                                               powerOfTwoBelow(m_uPrebufferFill)) != 0)
                    return 0;
                m_uPrebufferFill = 0;
                m_bKitInfoReady = true;
            }
            uint32_t values = 0;
            if (plat::mp3::decoderDecodeFrame(m_pKitDecoder, m_frame.bytes, info.frameLength, m_pcm, 2304,
                                              values) != 0)
                values = 0;
            m_info.channels = info.channels;
            if (values == 0 || m_info.channels == 0)
            {
                // The fourth empty frame ends the call. Once a frame has given samples, attempts
                // is 0, so the next empty one ends it and the samples so far are returned.
                if (--attempts <= 0)
                    break;
                continue;
            }
            m_uPcmAvailable = values / m_info.channels;
            m_uPcmPosition = 0;
            attempts = 0;
            if (!m_info.valid)
                updateInfoData(info);
        }
        if (m_uSamplesToSkip)
        {
            // A skip may span frames: with 5392 to skip and 1152 per frame, four frames go whole
            // and 784 samples of the fifth, leaving 368 to deliver.
            const uint32_t k = std::min(m_uPcmAvailable, m_uSamplesToSkip);
            m_uPcmAvailable -= k;
            m_uPcmPosition += k;
            m_uSamplesToSkip -= k;
        }
        const uint32_t n = std::min(m_uPcmAvailable, remaining);
        const uint32_t channels = m_info.channels;
        const uint32_t c = std::min(channels, block.getNumChannels());
        const uint32_t at = length - remaining;
        for (uint32_t ch = 0; ch < c; ++ch)
        {
            float* out = block.getChannel(ch);
            if (!out)
                continue;
            const float* in = m_pcm + m_uPcmPosition * channels + ch;
            for (uint32_t i = 0; i < n; ++i)
                out[at + i] = in[i * channels];
        }
        m_uPcmAvailable -= n;
        m_uPcmPosition += n;
        remaining -= n;
    }
    return length - remaining;
}

bool MP3DecoderStream::seekToSample(uint32_t sample)
{
    if (!m_info.seekable || m_info.samplesPerBlock == 0 || !m_pStorage)
        return false;
    const uint32_t frameIndex = sample / m_info.samplesPerBlock;
    // Layer III frames may draw on data held in earlier frames, so decoding starts up to four
    // frames early and the surplus is dropped. Sample 10000 at 1152 per frame lies 784 into frame
    // 8: reading starts at frame 4 and 784 + 4 * 1152 = 5392 samples are skipped.
    const uint32_t back = std::min<uint32_t>(frameIndex, 4);
    const uint32_t skip = sample % m_info.samplesPerBlock + back * m_info.samplesPerBlock;

    if (frameIndex >= m_seekTable.size())
    {
        const int64_t oldPos = m_pStorage->getPos();
        const uint32_t oldCounter = m_uFrameCounter;
        // Decoder and pending samples are still untouched here, so a target beyond the last frame
        // only needs the storage position and the counter put back.
        auto restore = [&]
        {
            m_pStorage->seek(oldPos, IStorage::eSeekFromStart);
            m_uFrameCounter = oldCounter;
            return false;
        };
        if (!m_seekTable.empty())
        {
            m_pStorage->seek(static_cast<int64_t>(m_seekTable.back()), IStorage::eSeekFromStart);
            // One less than the table size, because the search first finds the last known frame
            // again and counts it.
            m_uFrameCounter = static_cast<uint32_t>(m_seekTable.size()) - 1;
        }
        MPEGFrameInfo info;
        while (frameIndex >= m_seekTable.size())
        {
            if (!findNextFrame(info))
                return restore();
            m_pStorage->seek(static_cast<int>(info.bodyLength), IStorage::eSeekFromCurrent);
            if (!storageUsable())
            {
                m_seekTable.pop_back();
                return restore();
            }
        }
    }

    m_pStorage->seek(static_cast<int64_t>(m_seekTable[frameIndex - back]), IStorage::eSeekFromStart);
    m_uFrameCounter = frameIndex - back;
    if (!storageUsable())
        return false;

    plat::mp3::decoderReset(m_pKitDecoder);
    m_uPrebufferFill = 0;
    m_uReadState = 0;
    // Bytes from the old position must not join the new ones into a false header.
    m_frame.info.header = 0;
    m_bSynced = false;
    m_uPcmAvailable = 0;
    m_uPcmPosition = 0;
    m_uSamplesToSkip = skip;
    return true;
}

// Drops the half-read frame and the pending samples and, unlike seekToSample, has the decoder set
// up anew from the data that follows. Storage position, frame counter and seek table stay as they
// are.
void MP3DecoderStream::reset(uint32_t skip)
{
    plat::mp3::decoderReset(m_pKitDecoder);
    m_uReadState = 0;
    m_bKitInfoReady = false;
    m_uPrebufferFill = 0;
    m_frame.info.header = 0;
    m_bSynced = false;
    m_uPcmAvailable = 0;
    m_uPcmPosition = 0;
    m_uSamplesToSkip = skip;
}

void MP3DecoderStream::setSyncword(uint32_t word)
{
    m_uSyncWord = word & kSyncMask;
    m_bSyncMono = isMono(word);
}

// May be called again with another storage: an existing decoder is kept and reset, while the seek
// table, stream info and sync state start afresh. False when there is no decoder.
bool MP3DecoderStream::init(QV::GP::IStorage* storage, bool randomAccess, bool ownsStorage)
{
    AudioStream::init(storage, randomAccess, ownsStorage);
    m_uFrameCounter = 0;
    if (!m_pKitDecoder)
        plat::mp3::decoderInit(&m_pKitDecoder);
    m_info = Info();
    m_seekTable.clear();
    plat::mp3::decoderReset(m_pKitDecoder);
    m_frame.info.header = 0;
    m_uPcmAvailable = 0;
    m_uPcmPosition = 0;
    m_uSamplesToSkip = 0;
    m_bKitInfoReady = false;
    m_uPrebufferFill = 0;
    m_uReadState = 0;
    m_bSynced = false;
    m_iVBRFramePos = -1;
    m_uDataEnd = 0;
    m_bInitialised = true;
    return m_pKitDecoder != nullptr;
}

void MP3DecoderStream::deInit()
{
    if (!m_bInitialised)
        return;
    AudioStream::deInit();
    plat::mp3::decoderFree(&m_pKitDecoder);
}

AudioDecoderStream* MP3DecoderStream::createDecoder(const char*, bool, void*)
{
    // The caller takes over the new object and has to call init before reading from it.
    return new MP3DecoderStream;
}

// The flag is false for the MIME types and true for the file extension.
void MP3DecoderStream::doRegister()
{
    for (const char* type : arrMP3MIMETypes)
        AudioStreamFactory::registerDecoderStream("MPEG Layer III (Frauenhofer)", type, false, &createDecoder,
                                                  128);
    AudioStreamFactory::registerDecoderStream("MPEG Layer III (Frauenhofer)", "mp3", true, &createDecoder,
                                              128);
}

// Has to name the same types, flags and function as doRegister, or an entry would stay behind.
void MP3DecoderStream::doUnregister()
{
    for (const char* type : arrMP3MIMETypes)
        AudioStreamFactory::unregisterDecoderStream(type, false, &createDecoder);
    AudioStreamFactory::unregisterDecoderStream("mp3", true, &createDecoder);
}

} // namespace QV::MEDIA
