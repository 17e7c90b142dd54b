/*
 * Opens uncompressed AIFF and AIFF-C files and hands their samples out as left and right float
 * frames of 1024 sample frames. open measures the file and has openChunks read the COMM chunk for
 * the format and the SSND chunk for the place of the samples; only when both pass does the stream
 * count as open. A seek just moves m_position and sets m_seekPending, and the next fetchData
 * positions the storage. fetchData then runs readPCMSegmented, which brings the bytes into
 * little-endian order and converts them into the two member sample buffers, from which the
 * caller's buffers are filled.
 */
#include "audiofiles/AIFFAudioStream.h"

#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/ShownPath.h"
#include "gp/src/FourCharCode.h"
#include "gp/src/ShownPath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

using QV::GP::fourCC;
using QV::GP::IStorage;
using QV::GP::Endian::readBE16;
using QV::GP::Endian::readBE32;

namespace
{

// Largest read of one frame: 1024 sample frames of two 24-bit channels.
constexpr int kReadBufferSize = 8192;

} // namespace

// Rebuilds the value from sign, 15-bit exponent and 64-bit mantissa by hand, since a double cannot
// be loaded from the ten bytes directly. For 44100 Hz the exponent field is 0x400E and the
// mantissa begins with 0xAC44.
uint32_t AIFFAudioStream::extendedToRate(const unsigned char bytes[10])
{
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    const uint32_t hi = readBE32(bytes + 2);
    const uint32_t lo = readBE32(bytes + 6);
    if (exponent == 0 && hi == 0 && lo == 0)
        return 0;
    // The result is far above what openChunks accepts, so a file with an infinite rate is refused
    // there.
    if (exponent == 0x7FFF && (hi & 0x7FFFFFFF) == 0 && lo == 0 && !negative)
        return UINT32_MAX; // infinity
    if (exponent == 0x7FFF)
        return 0; // not a number
    // The mantissa stores its leading 1 explicitly: its top bit counts as 1, so hi is scaled by
    // 2^-31 and lo, 32 bits further down, by 2^-63. 44100 Hz gives 1.3458 here.
    double value = std::ldexp(static_cast<double>(hi), -31) + std::ldexp(static_cast<double>(lo), -63);
    // The exponent is biased by 16383: 0x400E is 16398, which leaves 15, and 1.3458 * 2^15 is
    // 44100.
    value = std::ldexp(value, exponent - 16383);
    if (negative)
        value = -value;
    // Clamped before the cast, because converting a double outside the range of uint32_t is
    // undefined. Negative rates become 0.
    value = std::clamp(value, 0.0, 4294967295.0);
    return static_cast<uint32_t>(value);
}

// Bits per second of the uncompressed samples: 44100 Hz, two channels and 16 bits give 1411200.
// The product fits an int because openChunks refuses a rate for which it would not.
int AIFFAudioStream::getBitRate()
{
    if (!m_isOpen)
        return -1;
    return m_sampleRate * m_channels * m_bitsPerSample;
}

float AIFFAudioStream::getMSPerFrame()
{
    // A closed stream has no rate; open refuses a rate of 0.
    if (m_sampleRate == 0)
        return 0.0f;
    // 1024 sample frames times 1000 ms: at 44100 Hz a frame lasts about 23.2 ms.
    return static_cast<float>((1.0 / m_sampleRate) * 1024000.0);
}

// Walks the top-level chunks from the current position until one has the wanted id and an AIFF or
// AIFC form type. On success the storage stands behind the form type, at the first sub-chunk.
bool AIFFAudioStream::findAiffOrAifcFileChunk(AIFF::ChunkInfo& info, int alignment)
{
    while (m_storage.getState() != IStorage::eStateEndReached)
    {
        unsigned char header[12];
        // The 12 bytes are the id, the size and the form type; fewer left means that no further
        // chunk fits.
        if (m_storage.read(header, 12) != 12)
            return false;
        const uint32_t size = readBE32(header + 4);
        info.chunkSize = size;
        info.dataPosition = m_storage.getPos();
        const uint32_t formType = readBE32(header + 8);
        if (readBE32(header) == info.chunkId && (formType == fourCC("AIFF") || formType == fourCC("AIFC")))
        {
            info.formType = formType;
            return true;
        }
        // The size counts from behind the size field, the form type included.
        const int64_t padded = (int64_t(size) + alignment - 1) / alignment * alignment;
        // dataPosition lies 4 bytes behind the point the size counts from. A chunk at 0 with size
        // 5 is padded to 6, so the next one is sought at 12 - 4 + 6 = 14. The result is past the
        // start of the current header even for size 0, so the loop ends.
        const int64_t next = info.dataPosition - 4 + padded;
        if (next > m_fileSize)
            return false;
        m_storage.seek(next, IStorage::eSeekFromStart);
    }
    return false;
}

// Searches the parent's sub-chunks for info.chunkId and leaves the storage at the first data byte
// of the match, where openChunks goes on reading.
bool AIFFAudioStream::findFileSubChunk(AIFF::ChunkInfo& info, const AIFF::ChunkInfo& parent, int alignment)
{
    // Each search begins again at the first sub-chunk, so COMM and SSND may stand in either order.
    m_storage.seek(parent.dataPosition, IStorage::eSeekFromStart);
    // The parent's size includes its 4-byte form type, which lies before its recorded position.
    const int64_t end = std::min<int64_t>(parent.dataPosition - 4 + parent.chunkSize, m_fileSize);
    for (;;)
    {
        if (m_storage.getState() == IStorage::eStateEndReached || m_storage.getPos() >= end)
            return false;
        unsigned char header[8];
        if (m_storage.read(header, 8) != 8)
            return false;
        const uint32_t size = readBE32(header + 4);
        info.chunkSize = size;
        info.dataPosition = m_storage.getPos();
        if (readBE32(header) == info.chunkId)
            return true;
        // Chunks start at multiples of the alignment, so an odd size is followed by a pad byte
        // that it does not count. The sum is 64-bit because a size near 4 GB would wrap in 32
        // bits.
        const int64_t padded = (int64_t(size) + alignment - 1) / alignment * alignment;
        const int64_t next = info.dataPosition + padded;
        if (next >= end)
            return false;
        m_storage.seek(next, IStorage::eSeekFromStart);
    }
}

// Closes the previous file first, then leaves the stream either fully open or closed with its
// format cleared. A null path is treated as an empty name.
bool AIFFAudioStream::open(const char* path)
{
    close();
    const QV::GP::FileName name(path ? path : "");
    const std::string where = QV::GP::shownPath(name);
    if (!m_storage.open(name, IStorage::eAccessRead))
    {
        Log::warnf("%s: cannot be opened for reading", where.c_str());
        return false;
    }
    // The size is taken by seeking to the end; the chunk searches and the count of usable sample
    // frames are bounded by it.
    m_storage.seek(0, IStorage::eSeekFromEnd);
    m_fileSize = m_storage.getPos();
    m_storage.seek(0, IStorage::eSeekFromStart);
    if (!openChunks(where.c_str()))
    {
        // close releases the storage only while m_isOpen is set, which it is not yet, so a failed
        // open has to clean up here.
        m_storage.close();
        m_channels = 0;
        m_sampleRate = 0;
        m_sampleFrames = 0;
        return false;
    }
    m_position = 0;
    // openChunks leaves the storage behind the SSND header, which need not be the first sample;
    // the pending seek takes the first fetch to m_dataStart.
    m_seekPending = true;
    m_isOpen = true;
    return true;
}

// Checks everything before it stores the format: apart from m_byteOrder the members are assigned
// at the very end, so a refused file leaves no half-set format. Each refusal logs its reason under
// the name in where.
bool AIFFAudioStream::openChunks(const char* where)
{
    AIFF::ChunkInfo form;
    form.chunkId = fourCC("FORM");
    if (!findAiffOrAifcFileChunk(form, 2))
    {
        Log::warnf("%s: not an AIFF or AIFF-C file", where);
        return false;
    }
    const bool aifc = form.formType == fourCC("AIFC");

    AIFF::ChunkInfo comm;
    comm.chunkId = fourCC("COMM");
    unsigned char common[22];
    // Channels (2 bytes), sample frames (4), bits (2) and the extended rate (10) make 18 bytes;
    // AIFF-C adds a 4-byte compression code. A longer chunk is accepted and its rest ignored.
    const uint32_t commonSize = aifc ? 22 : 18;
    if (!findFileSubChunk(comm, form, 2) || comm.chunkSize < commonSize ||
        m_storage.read(common, commonSize) != commonSize)
    {
        Log::warnf("%s: no complete COMM chunk", where);
        return false;
    }
    const int channels = readBE16(common);
    const uint32_t frames = readBE32(common + 2);
    const int bits = readBE16(common + 6);
    const uint32_t rate = extendedToRate(common + 8);

    m_byteOrder = QV::GP::Endian::eBigEndian;
    if (aifc)
    {
        const uint32_t compression = readBE32(common + 18);
        if (compression == fourCC("sowt"))
        {
            // "sowt" holds the same integer samples with the low byte first, so readPCMSegmented
            // skips its swap.
            m_byteOrder = QV::GP::Endian::eLittleEndian;
        }
        else if (compression != fourCC("NONE"))
        {
            const char code[5] = {char(common[18]), char(common[19]), char(common[20]), char(common[21]), 0};
            Log::warnf("%s: AIFF-C compression '%s' is not supported", where, code);
            return false;
        }
    }
    // The sample buffers exist for left and right only, and there are converters for just these
    // three depths.
    if (channels < 1 || channels > 2 || (bits != 8 && bits != 16 && bits != 24))
    {
        Log::warnf("%s: %d channels of %d bits are not supported", where, channels, bits);
        return false;
    }
    // A rate of 0 would make the frame duration infinite; one whose bit rate overflows is no audio.
    if (rate == 0 || int64_t(rate) * channels * bits > INT_MAX)
    {
        Log::warnf("%s: sample rate %u Hz is not supported", where, rate);
        return false;
    }

    AIFF::ChunkInfo sound;
    sound.chunkId = fourCC("SSND");
    unsigned char soundHeader[8];
    if (!findFileSubChunk(sound, form, 2) || m_storage.read(soundHeader, 8) != 8)
    {
        Log::warnf("%s: no SSND chunk", where);
        return false;
    }
    // The offset is the number of bytes between the 8-byte SSND header and the first sample frame.
    const uint32_t offset = readBE32(soundHeader);
    const int frameBytes = bits / 8 * channels;
    const int64_t dataStart = m_storage.getPos() + offset;
    // Count only the sample frames the chunk and the file really hold: a file cut short, or a COMM
    // count larger than the sound data, would otherwise play the bytes behind the data.
    const int64_t chunkBytes = int64_t(sound.chunkSize) - 8 - offset;
    // With 16-bit stereo, a chunk of 4008 bytes and offset 0 promise 4000 bytes; if the file ends
    // after 3000 of them, 3000 / 4 = 750 sample frames remain. An offset beyond the chunk or the
    // file makes this negative, which counts as none.
    const int64_t present = std::min(chunkBytes, m_fileSize - dataStart);
    const int64_t available = std::max<int64_t>(0, present) / frameBytes;
    // Frames are counted in an int: sound data of more frames plays its first INT_MAX.
    const int64_t usable = std::min<int64_t>({frames, available, INT_MAX});
    if (usable <= 0)
    {
        Log::warnf("%s: the sound data is empty", where);
        return false;
    }
    if (usable < frames)
        Log::warnf("%s: holds %lld of %u sample frames", where, static_cast<long long>(usable), frames);

    // The narrowing casts below lose nothing: the depth is at most 24, and the rate and the frame
    // count were limited to INT_MAX above.
    m_channels = channels;
    m_bitsPerSample = static_cast<uint8_t>(bits);
    m_sampleRate = static_cast<int32_t>(rate);
    m_sampleFrames = static_cast<int32_t>(usable);
    m_dataStart = dataStart;
    return true;
}

// Takes the index of a 1024-sample frame, not a sample position: frame 3 is position 3072. The
// storage is not touched until the next fetchData, so repeated seeks cost no file access.
int AIFFAudioStream::seekToFrame(int frame)
{
    // A frame outside the file (or whose sample position overflows) is past the data.
    if (frame < 0 || frame > INT_MAX / kFrameSize)
        m_position = m_sampleFrames;
    else
        m_position = frame * kFrameSize;
    m_seekPending = true;
    return frame;
}

// Scales by 1/128, so -128 becomes -1.0 and 127 about 0.992. Unsigned bytes are centred on 128
// first. Mono input fills the left buffer only, as in the 16 and 24-bit converters.
void AIFFAudioStream::convert8BitNoRes(const unsigned char* data, int length, bool isSigned)
{
    const int frames = length / m_channels;
    for (int i = 0; i < frames; ++i)
    {
        for (int c = 0; c < m_channels; ++c)
        {
            const unsigned char byte = data[i * m_channels + c];
            const int value = isSigned ? static_cast<signed char>(byte) : byte - 128;
            (c == 0 ? m_leftSamples : m_rightSamples)[i] = static_cast<float>(value) * 0.0078125f;
        }
    }
}

// Expects the low byte first, the order readPCMSegmented has established: the bytes 00 80 are
// -32768 and become -1.0.
void AIFFAudioStream::convert16BitNoRes(const unsigned char* data, int length)
{
    const int frames = length / (2 * m_channels);
    for (int i = 0; i < frames; ++i)
    {
        for (int c = 0; c < m_channels; ++c)
        {
            const unsigned char* p = data + 2 * (i * m_channels + c);
            const int16_t value = static_cast<int16_t>(p[0] | (p[1] << 8));
            (c == 0 ? m_leftSamples : m_rightSamples)[i] = static_cast<float>(value) * (1.0f / 32768.0f);
        }
    }
}

// Expects the low byte first as well: FF FF FF becomes 0xFFFFFF00 in the word and -1 after the
// shift.
void AIFFAudioStream::convert24BitNoRes(const unsigned char* data, int length)
{
    const int frames = length / (3 * m_channels);
    for (int i = 0; i < frames; ++i)
    {
        for (int c = 0; c < m_channels; ++c)
        {
            const unsigned char* p = data + 3 * (i * m_channels + c);
            // Into the top of a 32-bit word so that the sign comes along, then back down.
            const int32_t value = static_cast<int32_t>((uint32_t(p[2]) << 24) | (uint32_t(p[1]) << 16) |
                                                       (uint32_t(p[0]) << 8)) >>
                                  8;
            (c == 0 ? m_leftSamples : m_rightSamples)[i] = static_cast<float>(value) * (1.0f / 8388608.0f);
        }
    }
}

// Reads from the storage's current position and returns the whole sample frames converted. count
// must not exceed kFrameSize: 1024 frames of 24-bit stereo take 6144 bytes of the buffer, and the
// member sample buffers hold 1024 values.
int AIFFAudioStream::readPCMSegmented(int count)
{
    unsigned char buffer[kReadBufferSize];
    const int bytesPerSample = m_bitsPerSample / 8;
    const uint32_t want = static_cast<uint32_t>(count * m_channels * bytesPerSample);
    const int got = static_cast<int>(m_storage.read(buffer, want));
    if (m_byteOrder == QV::GP::Endian::eBigEndian && bytesPerSample > 1)
    {
        // Swapping the outer two bytes reverses 16-bit and 24-bit samples alike, as the middle
        // byte of three stays in place. An incomplete sample at the end is left alone.
        for (int i = 0; i + bytesPerSample <= got; i += bytesPerSample)
            std::swap(buffer[i], buffer[i + bytesPerSample - 1]);
    }
    switch (m_bitsPerSample)
    {
    case 8:
        convert8BitNoRes(buffer, got, true);
        break;
    case 16:
        convert16BitNoRes(buffer, got);
        break;
    default:
        convert24BitNoRes(buffer, got);
        break;
    }
    // A sample frame that was only partly read is dropped by the division.
    return got / (bytesPerSample * m_channels);
}

// Consecutive fetches read on from where the storage stands; only a seek, an open or a short read
// causes repositioning.
int AIFFAudioStream::fetchData(float* left, float* right)
{
    if (!m_isOpen)
        return 0;
    if (m_seekPending)
    {
        m_storage.seek(m_dataStart + int64_t(m_position) * (m_bitsPerSample / 8) * m_channels,
                       IStorage::eSeekFromStart);
        m_seekPending = false;
    }
    int count;
    // Full frames with more data behind them take this branch. With 2500 sample frames, positions
    // 0 and 1024 do; position 2048 takes the other one and delivers the remaining 452.
    if (m_position < m_sampleFrames - kFrameSize)
    {
        m_position += kFrameSize;
        count = kFrameSize;
    }
    else
    {
        const int64_t remaining = int64_t(m_sampleFrames) - m_position;
        // After a seek beyond the end the remainder is negative and nothing is delivered.
        count = remaining >= 0 && remaining <= kFrameSize ? static_cast<int>(remaining) : 0;
        // Past the data: a further fetch without a seek delivers nothing rather than the bytes
        // behind the sound data.
        m_position = m_sampleFrames;
    }
    if (count == 0)
        return 0;

    const int converted = readPCMSegmented(count);
    if (converted < count)
    {
        // The file ended or failed inside the data: deliver what came and silence for the rest of
        // the frame, never the previous frame's samples; position the file afresh next time.
        Log::warnf("%s: read %d of %d sample frames", QV::GP::shownPath(m_storage.getName()).c_str(),
                   converted, count);
        std::fill(m_leftSamples + converted, m_leftSamples + count, 0.0f);
        std::fill(m_rightSamples + converted, m_rightSamples + count, 0.0f);
        m_seekPending = true;
    }
    std::copy(m_leftSamples, m_leftSamples + count, left);
    // A mono file plays its one channel on both sides.
    std::copy(m_channels == 2 ? m_rightSamples : m_leftSamples,
              (m_channels == 2 ? m_rightSamples : m_leftSamples) + count, right);
    return converted;
}

// May be called repeatedly. The cleared sample rate is what makes getMSPerFrame return 0 on a
// closed stream.
void AIFFAudioStream::close()
{
    m_position = 0;
    if (m_isOpen)
    {
        m_storage.close();
        m_channels = 0;
        m_sampleRate = 0;
        m_sampleFrames = 0;
    }
    m_isOpen = false;
}
