/*
 * Streams RIFF WAVE sound in both directions. For reading, open() walks the chunks to the sample
 * data, readFormat() checks and stores the frame layout, and fetchData() reads one block at a
 * time, which convert() turns into two float channels. For writing, create() puts down a header
 * that counts no samples, writeData() appends interleaved samples, and writeHeaderSizes() patches
 * the two sizes from time to time and at the end. Both directions use the same file and format
 * members; m_writing tells which one is active, and close() ends either.
 */
#include "audiofiles/WAVAudioStream.h"

#include "dsp/src/AudioWave.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/ShownPath.h"
#include "gp/src/ShownPath.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

using QV::GP::IStorage;

namespace
{

// The format tags accepted from a fmt chunk; create() writes the first one.
constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
// Says that the real tag stands further on in the chunk. readFormat() replaces it or refuses the
// file, so m_formatTag does not hold this value after a successful open.
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Compares exactly four bytes, because ids read from the file have no terminating zero.
bool sameId(const char* id, const char* expected)
{
    return std::memcmp(id, expected, 4) == 0;
}

} // namespace

WAVAudioStream::~WAVAudioStream()
{
    // After close() m_isOpen is false, so a header already completed is not written a second time.
    if (m_writing && m_isOpen)
        finishWriting();
}

int WAVAudioStream::getBitRate()
{
    if (!m_isOpen)
        return -1;
    // The fields come from the file: a damaged header must not overflow the product.
    const int64_t bitRate = int64_t{m_bitsPerSample} * m_sampleRate * (m_stereo ? 2 : 1);
    // 16 bits at 44100 Hz in stereo give 1411200 bits per second. A product that does not fit an
    // int is answered with -1, like a closed stream.
    return bitRate >= 0 && bitRate <= INT32_MAX ? static_cast<int>(bitRate) : -1;
}

// Expects the file just behind the chunk's size field and leaves it at the next chunk. The members
// are set only after every check has passed.
bool WAVAudioStream::readFormat(uint32_t chunkSize, int64_t fileSize, const std::string& path)
{
    // The fixed fields read below take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
    if (chunkSize < 16)
    {
        Log::warnf("%s: fmt chunk of %u bytes is too short", path.c_str(), chunkSize);
        return false;
    }
    uint16_t tag = m_file.readU16();
    const uint16_t channels = m_file.readU16();
    const uint32_t rate = m_file.readU32();
    m_file.readU32(); // byte rate
    uint16_t blockAlign = m_file.readU16();
    const uint16_t bits = m_file.readU16();
    uint32_t consumed = 16;
    if (tag == kFormatExtensible && chunkSize >= 40)
    {
        // cbSize, valid bits and channel mask, then the sub-format GUID whose first two bytes are the
        // plain format tag.
        m_file.readU16();
        m_file.readU16();
        m_file.readU32();
        tag = m_file.readU16();
        // 2 + 2 + 4 + 2 bytes were read, so consumed is now 26, and a chunk of 40 bytes leaves 14
        // to skip. The size test above keeps the subtraction below from wrapping.
        consumed += 10;
    }
    // On to the next chunk, always forwards: the caller has checked that the chunk lies inside
    // the file. A missing pad byte at the end of the file is no fault.
    IStorage* storage = m_file.getStorage();
    const int64_t pos = storage->getPos();
    // An odd chunk is followed by a pad byte that its size does not count. The result is capped at
    // the file's end.
    const int64_t next = std::min(pos + (chunkSize - consumed) + (chunkSize & 1), fileSize);
    if (next > pos)
        storage->seek(next, IStorage::eSeekFromStart);
    // The reads above are not checked one by one; this test stands for them and for the seek.
    if (!storage->isUsable())
    {
        Log::warnf("%s: the fmt chunk is cut short", path.c_str());
        return false;
    }

    // 20-bit samples are taken as three-byte samples, and convert() handles them together with
    // 24-bit ones.
    const bool pcm = tag == kFormatPCM && (bits == 8 || bits == 16 || bits == 20 || bits == 24 || bits == 32);
    const bool floats = tag == kFormatFloat && bits == 32;
    if (!pcm && !floats)
    {
        Log::warnf("%s: sample format %u with %u bits is not supported", path.c_str(), tag, bits);
        return false;
    }
    if (channels == 0 || channels > 2 || rate == 0 || rate > kMaxSampleRate)
    {
        Log::warnf("%s: %u channels at %u Hz are not supported", path.c_str(), channels, rate);
        return false;
    }
    // Rounded up to whole bytes: 20 bits take 3 bytes, so a stereo frame needs an alignment of at
    // least 6.
    const int bytesPerSample = (bits + 7) / 8;
    if (blockAlign == 0)
        blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    if (blockAlign < channels * bytesPerSample)
    {
        Log::warnf("%s: block alignment %u is too small for its samples", path.c_str(), blockAlign);
        return false;
    }
    // A frame is its samples, each in at most four bytes (24 bits in 32 are common): a larger
    // alignment is no sound file's, and would size the read buffer to megabytes.
    if (blockAlign > channels * 4)
    {
        Log::warnf("%s: block alignment %u is too large for %u channels", path.c_str(), blockAlign, channels);
        return false;
    }
    // From here on m_blockAlign is not zero, which is how open() knows that a format has been
    // read.
    m_formatTag = tag;
    m_channels = channels;
    m_sampleRate = static_cast<int32_t>(rate);
    m_bitsPerSample = bits;
    m_blockAlign = blockAlign;
    m_stereo = channels == 2;
    return true;
}

bool WAVAudioStream::open(const char* path)
{
    // Ends whatever the object was doing before; a recording still open gets its final header
    // here.
    close();
    m_writing = false;
    m_position = 0;
    // Zero means that no format chunk has been seen. A value left from an earlier file would let a
    // data chunk pass that stands before its format.
    m_blockAlign = 0;
    const QV::GP::FileName name(path ? path : "");
    const std::string where = QV::GP::shownPath(name);
    if (!m_file.open(name, IStorage::eAccessRead))
    {
        Log::warnf("%s: cannot be opened for reading", where.c_str());
        return false;
    }
    // Must come before the first number is read, as the sizes and fields in a RIFF file are
    // little-endian.
    m_file.setByteOrder(QV::GP::Endian::eLittleEndian);
    m_title = name.getNameBody();
    IStorage* storage = m_file.getStorage();

    storage->seek(0, IStorage::eSeekFromEnd);
    // The real length of the file is the limit for what the fmt and data chunks may claim.
    const int64_t fileSize = storage->getPos();
    storage->seek(0, IStorage::eSeekFromStart);

    char id[4] = {};
    m_file.readRaw(id, 4);
    m_file.readU32(); // the RIFF size is not trusted
    char wave[4] = {};
    m_file.readRaw(wave, 4);
    if (!storage->isUsable() || !sameId(id, "RIFF") || !sameId(wave, "WAVE"))
    {
        Log::warnf("%s: not a RIFF WAVE file", where.c_str());
        m_file.close();
        m_title.clear();
        return false;
    }

    // The loop returns from inside at the first data chunk. A short chunk header, or a chunk that
    // reaches past the end of the file, leaves it for the warning below.
    while (storage->getState() == IStorage::eStateOk)
    {
        if (m_file.readRaw(id, 4) != 4)
            break;
        const uint32_t size = m_file.readU32();
        if (!storage->isUsable())
            break;
        if (sameId(id, "fmt "))
        {
            if (storage->getPos() + size > fileSize)
            {
                Log::warnf("%s: fmt chunk of %u bytes runs past the end of the file", where.c_str(), size);
                m_file.close();
                m_title.clear();
                return false;
            }
            if (!readFormat(size, fileSize, where))
            {
                m_file.close();
                m_title.clear();
                return false;
            }
        }
        else if (sameId(id, "data"))
        {
            if (m_blockAlign == 0)
            {
                Log::warnf("%s: data chunk before any format chunk", where.c_str());
                m_file.close();
                m_title.clear();
                return false;
            }
            m_dataPos = storage->getPos();
            // A recording cut short keeps the size it was created with; count only what is there.
            const int64_t present = std::max<int64_t>(0, fileSize - m_dataPos);
            const uint32_t bytes = static_cast<uint32_t>(std::min<int64_t>(size, present));
            // Rounded down to whole frames: 1003 bytes at an alignment of 4 give 250 frames.
            m_sampleFrames = bytes / static_cast<uint32_t>(m_blockAlign);
            // Room for one full block, the most fetchData() asks for: 1024 frames at an alignment
            // of 4 take 4096 bytes.
            m_readBuffer.assign(static_cast<size_t>(m_blockAlign) * kFrameSize, 0);
            // The file already stands at the first sample, so the first fetch needs no seek.
            m_seekPending = false;
            m_isOpen = true;
            return true;
        }
        else
        {
            // Computed in 64 bits, so a huge size cannot wrap round to a place further back in the
            // file. A chunk of 5 bytes moves on by 6, pad byte included.
            const int64_t next = static_cast<int64_t>(storage->getPos()) + size + (size & 1);
            if (next > fileSize)
                break;
            storage->seek(next, IStorage::eSeekFromStart);
        }
    }
    Log::warnf("%s: no playable data chunk", where.c_str());
    m_file.close();
    m_title.clear();
    return false;
}

// A frame here is a block of kFrameSize sample frames, so frame 3 is sample position 3072. Only
// the position is noted, and the file moves in the next fetchData(). A frame behind the end is
// accepted and makes that fetch deliver nothing.
int WAVAudioStream::seekToFrame(int frame)
{
    m_position = static_cast<uint32_t>(frame) * kFrameSize;
    m_seekPending = true;
    return frame;
}

// Spreads count interleaved frames over two float buffers; mono goes to both. Integer samples are
// scaled to the range from -1 up to just under 1.
void WAVAudioStream::convert(const unsigned char* bytes, int count, float* left, float* right) const
{
    const int stride = m_blockAlign;
    const int second = m_stereo ? (m_bitsPerSample + 7) / 8 : 0;
    auto sampleAt = [this](const unsigned char* p) -> float
    {
        switch (m_bitsPerSample)
        {
        case 8:
            // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1, and 255 becomes
            // 0.9921875.
            return (static_cast<int>(p[0]) - 128) * 0.0078125f;
        case 16:
            return static_cast<int16_t>(p[0] | (p[1] << 8)) * (1.0f / 32768.0f);
        case 20:
        case 24:
            // The three bytes go into the top of a 32-bit word, so the sign lands in bit 31 and
            // the scale is that of 32-bit samples. The bytes 00 00 40 make 0x40000000, which is
            // 0.5.
            return static_cast<int32_t>((uint32_t(p[2]) << 24) | (uint32_t(p[1]) << 16) |
                                        (uint32_t(p[0]) << 8)) *
                   (1.0f / 2147483648.0f);
        default:
        {
            // Put together byte by byte, so neither the byte order of the machine nor the
            // alignment of the buffer matters.
            uint32_t word =
                uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
            if (m_formatTag == kFormatFloat)
            {
                // The bits are copied, not converted. Float samples are not clamped, so values
                // beyond -1 and 1 pass through.
                float value;
                std::memcpy(&value, &word, sizeof value);
                return value;
            }
            return static_cast<int32_t>(word) * (1.0f / 2147483648.0f);
        }
        }
    };
    for (int i = 0; i < count; ++i)
    {
        const unsigned char* frame = bytes + static_cast<size_t>(i) * stride;
        const float l = sampleAt(frame);
        left[i] = l;
        right[i] = m_stereo ? sampleAt(frame + second) : l;
    }
}

// Returns the number of sample frames read from the file, at most kFrameSize. The last block is
// filled up with silence; a closed or writing stream returns 0 and leaves the buffers as they
// were.
int WAVAudioStream::fetchData(float* left, float* right)
{
    if (!m_isOpen || m_writing)
        return 0;
    IStorage* storage = m_file.getStorage();
    if (m_seekPending)
    {
        // Position 3072 at an alignment of 4 lies 12288 bytes behind the first sample. The product
        // is made in 64 bits because it can pass what 32 bits hold.
        storage->seek(m_dataPos + static_cast<int64_t>(m_position) * m_blockAlign, IStorage::eSeekFromStart);
        m_seekPending = false;
    }
    int count;
    const uint32_t end = m_position + kFrameSize;
    // A block that ends exactly with the data takes the other branch, where remaining is 1024, the
    // count is full and no silence is added.
    if (end < m_sampleFrames)
    {
        m_position = end;
        count = kFrameSize;
    }
    else
    {
        // Unsigned on purpose of the test below: after a seek behind the end the difference wraps.
        // Position 3072 with 2500 sample frames gives 4294966724, more than kFrameSize, so the
        // count becomes 0.
        const uint32_t remaining = m_sampleFrames - m_position;
        count = remaining > kFrameSize ? 0 : static_cast<int>(remaining);
        // Past the data: a further fetch without a seek delivers nothing rather than the bytes
        // behind the data chunk.
        m_position = m_sampleFrames;
        std::fill(left + count, left + kFrameSize, 0.0f);
        std::fill(right + count, right + kFrameSize, 0.0f);
    }
    if (count == 0)
        return 0;

    const uint32_t want = static_cast<uint32_t>(count * m_blockAlign);
    const uint32_t got = m_file.readRaw(m_readBuffer.data(), want);
    if (got < want)
    {
        // The file ended or failed inside the data: deliver the whole frames that came, silence for
        // the rest, and position the file afresh next time.
        const int whole = static_cast<int>(got / static_cast<uint32_t>(m_blockAlign));
        Log::warnf("%s: read %u of %u bytes inside the data chunk",
                   QV::GP::shownPath(m_file.getFileStorage().getName()).c_str(), got, want);
        std::fill(left + whole, left + count, 0.0f);
        std::fill(right + whole, right + count, 0.0f);
        count = whole;
        // m_position has already moved past this block, so the pending seek leads to the block
        // after it; the missing samples are not tried again.
        m_seekPending = true;
    }
    convert(m_readBuffer.data(), count, left, right);
    return count;
}

bool WAVAudioStream::create(const QV::GP::FileName& name, unsigned sampleRate, unsigned bitsPerSample)
{
    close();
    // Set before the checks, but m_isOpen stays false until the file is open. After a failed
    // create(), writeData() and close() therefore do nothing.
    m_writing = true;
    m_writeFailed = false;
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
    {
        Log::warnf("%s: cannot write %u-bit samples", QV::GP::shownPath(name).c_str(), bitsPerSample);
        return false;
    }
    if (!m_file.open(name, IStorage::eAccessWrite))
    {
        Log::warnf("%s: cannot be created", QV::GP::shownPath(name).c_str());
        return false;
    }
    m_writtenBytes = 0;
    m_headerBytes = 0;
    m_sampleRate = static_cast<int32_t>(sampleRate);
    m_stereo = true;
    m_channels = 2;
    m_isOpen = true;
    m_bitsPerSample = static_cast<int32_t>(bitsPerSample);
    m_file.setByteOrder(QV::GP::Endian::eLittleEndian);
    m_title = name.getNameBody();

    // Bytes in one stereo frame: 24-bit samples give 6, so 48000 Hz makes 288000 bytes per second
    // in the header.
    const uint16_t blockAlign = static_cast<uint16_t>(2 * ((bitsPerSample + 7) / 8));
    // The header is 44 bytes long, with its sizes at offsets 4 and 40. writeHeaderSizes() depends
    // on these places, so a chunk added in front of the data would have to change it too.
    m_file.writeRaw("RIFF", 4);
    // Counts what follows this field: 44 bytes of header less the first 8. It is right for a file
    // with no samples and grows with them later.
    m_file.writeU32(36);
    m_file.writeRaw("WAVE", 4);
    m_file.writeRaw("fmt ", 4);
    m_file.writeU32(16);
    m_file.writeU16(kFormatPCM);
    m_file.writeU16(2);
    m_file.writeU32(sampleRate);
    m_file.writeU32(sampleRate * blockAlign);
    m_file.writeU16(blockAlign);
    m_file.writeU16(static_cast<uint16_t>(bitsPerSample));
    m_file.writeRaw("data", 4);
    m_file.writeU32(0);
    if (!m_file.getStorage()->isUsable())
    {
        Log::warnf("%s: the header could not be written", QV::GP::shownPath(name).c_str());
        m_file.close();
        m_isOpen = false;
        return false;
    }
    return true;
}

int WAVAudioStream::writeData(AudioWave* left, AudioWave* right)
{
    if (!m_isOpen || !m_writing || !left || !right)
        return 0;
    AudioWave::eSampleFormat format = m_bitsPerSample == 16   ? AudioWave::eS16
                                      : m_bitsPerSample == 24 ? AudioWave::eS24
                                                              : AudioWave::eS32;
    // The size comes from the left buffer alone; 1024 samples at 24 bits make 1024 * 2 * 3 = 6144
    // bytes.
    const uint32_t size = left->getSize() * 2 * static_cast<uint32_t>((m_bitsPerSample + 7) / 8);
    // Kept between calls: the recorder writes blocks of the same size, so this allocates once.
    if (m_writeBuffer.size() < size)
        m_writeBuffer.resize(size);
    left->outDataStereoC(*right, m_writeBuffer.data(), format);
    const uint32_t written = m_file.writeRaw(m_writeBuffer.data(), size);
    if (written != size || !m_file.getStorage()->isUsable())
    {
        // Only the first failure is logged, as a full disk would otherwise bring a message with
        // every block.
        if (!m_writeFailed)
            Log::warnf("%s: writing the recording failed (disk full?)",
                       QV::GP::shownPath(m_file.getFileStorage().getName()).c_str());
        m_writeFailed = true;
        // Only whole sample frames count towards the header, so what is there stays readable.
        const uint32_t frameBytes = static_cast<uint32_t>(2 * ((m_bitsPerSample + 7) / 8));
        // At 24 bits a frame is 6 bytes, so 100 bytes written count as 96.
        m_writtenBytes += written - written % frameBytes;
        return -1;
    }
    m_writtenBytes += size;
    const uint32_t bytesPerSecond = static_cast<uint32_t>(m_sampleRate) * 2 * static_cast<uint32_t>((m_bitsPerSample + 7) / 8);
    // Compares the bytes added since the last header update with one second of audio, 176400 bytes
    // at 44100 Hz and 16 bits.
    if (m_writtenBytes - m_headerBytes >= bytesPerSecond && !writeHeaderSizes())
        return -1;
    return static_cast<int>(size);
}

bool WAVAudioStream::writeHeaderSizes()
{
    IStorage* storage = m_file.getStorage();
    storage->seek(4, IStorage::eSeekFromStart);
    m_file.writeU32(m_writtenBytes + 36);
    storage->seek(40, IStorage::eSeekFromStart);
    m_file.writeU32(m_writtenBytes);
    // Back to the end, or the next writeData() would overwrite the samples.
    storage->seek(0, IStorage::eSeekFromEnd);
    if (!storage->isUsable() || m_file.flush() != 0)
    {
        if (!m_writeFailed)
            Log::warnf("%s: the header sizes could not be written",
                       QV::GP::shownPath(m_file.getFileStorage().getName()).c_str());
        m_writeFailed = true;
        return false;
    }
    // Moves on only after success, so a failed update is tried again with the next block.
    m_headerBytes = m_writtenBytes;
    return true;
}

void WAVAudioStream::finishWriting()
{
    // Cleared so that a failure of this last update is logged even when an earlier one was already
    // reported.
    m_writeFailed = false;
    writeHeaderSizes();
    m_file.close();
}

// Also the first step of open() and create(). A second call finds m_isOpen false and leaves the
// file alone.
void WAVAudioStream::close()
{
    if (m_isOpen && m_writing)
    {
        finishWriting();
    }
    else if (m_isOpen)
    {
        m_file.close();
        m_readBuffer.clear();
        // clear() alone would keep the memory allocated.
        m_readBuffer.shrink_to_fit();
        m_title.clear();
        m_position = 0;
        m_sampleFrames = 0;
    }
    m_isOpen = false;
}
