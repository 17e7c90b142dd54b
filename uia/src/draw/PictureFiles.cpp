// TGA, BMP and tagged-chunk files of pictures. Readers decode into a new buffer and take it over
// only when the whole image was read: a malformed or short file leaves the picture as it was.
#include "uia/src/draw/Picture.h"

#include "foundation/Log.h"

#include "gp/src/Endian.h"

#include "gp/src/Stream.h"
#include "gp/src/TaggedReadStream.h"
#include "gp/src/TaggedWriteStream.h"

#include <cstring>
#include <vector>

namespace QV::UIA
{

using QV::GP::Stream;

namespace
{
// The picture chunk encloses the other three, which follow in the order size, properties, pixels.
// writeTS and readTS share these values, so changing one makes pictures already stored unreadable.
constexpr uint32_t kTagPicture = 47331952;
constexpr uint32_t kTagPictureSize = 60963440;
constexpr uint32_t kTagPictureProperties = 61016688;
constexpr uint32_t kTagPicturePixels = 59914864;

constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaRunLength = 10;
// Bit of the TGA descriptor byte. When it is set the file's first row is the top one, as in
// memory; when it is clear the rows run upwards and must be flipped.
constexpr uint8_t kTgaTopDown = 0x20;

// Asks for at most 1 GiB at a time because readRaw counts in 32 bits while the size here may be
// wider. A step that delivers fewer bytes than asked ends the read as a failure, with the buffer
// partly filled. Zero bytes succeed without touching the stream.
bool readExactly(Stream& stream, void* buffer, size_t bytes)
{
    auto* p = static_cast<uint8_t*>(buffer);
    while (bytes > 0)
    {
        const uint32_t step = bytes > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(bytes);
        if (stream.readRaw(p, step) != step)
            return false;
        p += step;
        bytes -= step;
    }
    return true;
}

// Skips by reading into a scratch buffer, so running out of data is noticed at once. A count of
// 600 takes steps of 256, 256 and 88 bytes.
bool skipBytes(Stream& stream, uint32_t count)
{
    uint8_t scratch[256];
    while (count > 0)
    {
        const uint32_t step = count > sizeof scratch ? static_cast<uint32_t>(sizeof scratch) : count;
        if (stream.readRaw(scratch, step) != step)
            return false;
        count -= step;
    }
    return true;
}

// The pixel loops below fetch whole blocks with readRaw and use this to decide whether they must
// swap the bytes of each word themselves.
bool littleEndian(const Stream& stream)
{
    return stream.getByteOrder() == QV::GP::Endian::eLittleEndian;
}
} // namespace

// Decodes into a local picture, which this picture takes over in the last step, so each earlier
// return leaves the pixels alone. The orientation argument is not used; the row order comes from
// the file's descriptor byte.
bool Picture::readTGA(Stream& stream, eOrientation, bool detectAlpha)
{
    const uint8_t idLength = stream.readU8();
    const uint8_t colourMapType = stream.readU8();
    const uint8_t imageType = stream.readU8();
    // Index of the first colour map entry, read only to move on; the two words after the entry
    // size are the image's x and y origin and are passed over too.
    stream.readU16();
    const uint16_t colourMapLength = stream.readU16();
    const uint8_t colourMapEntryBits = stream.readU8();
    stream.readU16();
    stream.readU16();
    const int width = stream.readU16();
    const int height = stream.readU16();
    const uint8_t depth = stream.readU8();
    const uint8_t descriptor = stream.readU8();
    // The header fields are read without single checks, so the storage is asked once here, before
    // any of them is acted upon.
    if (stream.getStorage() == nullptr || !stream.getStorage()->isUsable())
    {
        Log::logf(Log::eError, "Picture: TGA header cut short");
        return false;
    }
    if (imageType != kTgaTrueColour && imageType != kTgaRunLength)
    {
        Log::logf(Log::eError, "Picture: TGA image type %d is not true colour", imageType);
        return false;
    }
    if (depth != 16 && depth != 24 && depth != 32)
    {
        Log::logf(Log::eError, "Picture: TGA pixel depth %d is not supported", depth);
        return false;
    }
    // An image ID or a colour map lies between the header and the pixels.
    const uint32_t mapBytes = colourMapType != 0 ? colourMapLength * ((colourMapEntryBits + 7u) / 8u) : 0;
    // Map entries take whole bytes: 256 entries of 24 bits are 256 × 3 = 768 bytes, and a 15-bit
    // entry rounds up to 2 bytes.
    if (!skipBytes(stream, idLength + mapBytes))
    {
        Log::logf(Log::eError, "Picture: TGA file cut short");
        return false;
    }

    Picture image;
    // The size comes from the file, so it must pass setSize before the pixel count is worked out
    // or a row buffer is allocated.
    if (!image.setSize(width, height, true))
    {
        Log::logf(Log::eError, "Picture: TGA size %d x %d refused", width, height);
        return false;
    }
    const size_t count = static_cast<size_t>(width) * height;
    unsigned int* out = image.m_pPixels;
    bool hasAlpha = false;
    bool ok = true;
    // The packed depths are read row by row: a header that claims more pixels than the file holds
    // fails at its first missing row, not after a buffer of the whole image has been filled.
    const size_t rowPixels = static_cast<size_t>(width);
    if (depth == 24)
    {
        // Run-length packets are not decoded at this depth: the data is read as it lies.
        std::vector<uint8_t> packed(rowPixels * 3);
        // A width of zero skips the loop, so an empty image succeeds without reading pixel data.
        for (size_t row = 0; ok && rowPixels > 0 && row < static_cast<size_t>(height); ++row)
        {
            ok = readExactly(stream, packed.data(), packed.size());
            // The file holds blue, green, red: bytes 0x10, 0x20, 0x30 become 0xFF302010. Alpha is
            // forced to opaque, so hasAlpha stays false at this depth.
            unsigned int* dst = out + row * rowPixels;
            for (size_t i = 0; ok && i < rowPixels; ++i)
                dst[i] = 0xFF000000u | (static_cast<unsigned int>(packed[3 * i + 2]) << 16) |
                         (static_cast<unsigned int>(packed[3 * i + 1]) << 8) | packed[3 * i];
        }
    }
    else if (depth == 16)
    {
        std::vector<uint16_t> packed(rowPixels);
        for (size_t row = 0; ok && rowPixels > 0 && row < static_cast<size_t>(height); ++row)
        {
            ok = readExactly(stream, packed.data(), rowPixels * 2);
            unsigned int* dst = out + row * rowPixels;
            for (size_t i = 0; ok && i < rowPixels; ++i)
            {
                // The word holds five bits each of red, green and blue below an unused top bit. It
                // must be in the right byte order before the fields are cut out.
                uint16_t v = packed[i];
                if (!littleEndian(stream))
                    v = static_cast<uint16_t>((v >> 8) | (v << 8));
                // A word of zero stands for a transparent pixel. Opaque black can still be written
                // as 0x8000, because the top bit makes the word nonzero and is then ignored.
                if (v == 0)
                {
                    dst[i] = 0;
                    hasAlpha = true;
                    continue;
                }
                // Each five-bit value moves to the top of its byte and the low three bits stay 0,
                // so white, 0x7FFF, becomes 0xFFF8F8F8.
                dst[i] = 0xFF000000u | (((v >> 10) & 0x1Fu) << 19) | (((v >> 5) & 0x1Fu) << 11) |
                         ((v & 0x1Fu) << 3);
            }
        }
    }
    else
    {
        if (imageType == kTgaTrueColour)
            ok = readExactly(stream, out, count * 4);
        else
        {
            // Counts pixels over the whole image and not per row, so a packet may run on from one
            // row into the next.
            size_t filled = 0;
            while (ok && filled < count)
            {
                uint8_t header = 0;
                if (!readExactly(stream, &header, 1))
                {
                    ok = false;
                    break;
                }
                // Headers from 0x80 announce a repeated pixel: 0x80 gives 1 and 0xFF gives 128.
                // Lower ones announce literal pixels: 0 gives 1 and 0x7F gives 128. The length is
                // at least 1, so the loop always advances.
                const size_t n = header > 0x7F ? header - 127u : header + 1u;
                // Must come before the packet is stored, since its length is the file's claim. The
                // subtraction cannot wrap because filled is below count inside the loop.
                if (n > count - filled)
                {
                    Log::logf(Log::eError, "Picture: TGA run-length packet runs past the last pixel");
                    ok = false;
                    break;
                }
                if (header > 0x7F)
                {
                    unsigned int pixel = 0;
                    // After a failed read the fill still runs, but it stays within the buffer and
                    // the image is then dropped.
                    ok = readExactly(stream, &pixel, 4);
                    std::fill_n(out + filled, n, pixel);
                }
                else
                    ok = readExactly(stream, out + filled, n * 4);
                filled += n;
            }
        }
        // The swap has to come first, as the alpha byte is on top only in a word of the right
        // order. A single pixel that is not fully opaque is enough to set hasAlpha.
        for (size_t i = 0; ok && i < count; ++i)
        {
            if (!littleEndian(stream))
                out[i] = __builtin_bswap32(out[i]);
            if ((out[i] >> 24) != 0xFF)
                hasAlpha = true;
        }
    }
    if (!ok)
    {
        Log::logf(Log::eError, "Picture: TGA pixel data is cut short or damaged");
        return false;
    }
    // Flips the local image, before it is handed over.
    if ((descriptor & kTgaTopDown) == 0)
        image.flipVertical();

    adoptPixels(std::move(image.m_buffer), image.m_uAllocated, width, height);
    // Without detectAlpha the picture keeps the alpha flag it had before the read.
    if (detectAlpha)
        setAlphaChannel(hasAlpha);
    return true;
}

// Turns the picture's own rows over for the write and back afterwards, which is why it is not
// const. The result is worked out from the size: 10 × 10 pixels give 400 + 18 header bytes, 418.
int Picture::writeTGA(Stream& stream, eOrientation)
{
    flipVertical();
    stream.writeU8(0);
    stream.writeU8(0);
    stream.writeU8(kTgaTrueColour);
    stream.writeU16(0);
    stream.writeU16(0);
    stream.writeU8(0);
    stream.writeU16(0);
    stream.writeU16(0);
    // Sides up to kMaxSide, 16384, fit the header's 16-bit fields.
    stream.writeU16(static_cast<uint16_t>(m_iWidth));
    stream.writeU16(static_cast<uint16_t>(m_iHeight));
    stream.writeU8(32);
    stream.writeU8(0); // rows from the bottom up
    const size_t count = static_cast<size_t>(m_iWidth) * m_iHeight;
    if (count > 0)
        stream.writeRaw(m_pPixels, static_cast<uint32_t>(count * 4));
    // Undoes the first flip; a return added between the two would leave the picture upside down.
    flipVertical();
    return static_cast<int>(count * 4 + 18);
}

bool Picture::readBMP(Stream& stream, eOrientation)
{
    const uint8_t b = stream.readU8();
    const uint8_t m = stream.readU8();
    if (b != 'B' || m != 'M')
    {
        Log::logf(Log::eError, "Picture: not a bitmap file");
        return false;
    }
    stream.readU32();
    stream.readU16();
    stream.readU16();
    const uint32_t pixelOffset = stream.readU32();
    const uint32_t infoSize = stream.readU32();
    if (infoSize != 40)
    {
        Log::logf(Log::eError, "Picture: bitmap information header of %u bytes is not supported", infoSize);
        return false;
    }
    const int32_t width = stream.readS32();
    const int32_t height = stream.readS32();
    stream.readU16();
    const uint16_t bits = stream.readU16();
    // The last six words of the information header: with the size, width, height, plane count and
    // depth before them, 4 + 4 + 4 + 2 + 2 + 24 make the 40 bytes required above.
    for (int i = 0; i < 6; ++i)
        stream.readU32();
    if (stream.getStorage() == nullptr || !stream.getStorage()->isUsable())
    {
        Log::logf(Log::eError, "Picture: bitmap header cut short");
        return false;
    }
    // A negative height marks a bitmap stored from the top down. Refusing it lets the flip at the
    // end apply to whatever is accepted.
    if (width < 0 || height < 0)
    {
        Log::logf(Log::eError, "Picture: bitmap size %d x %d refused", width, height);
        return false;
    }
    if (bits != 24 && bits != 32)
    {
        Log::logf(Log::eError, "Picture: bitmaps of %u bits per pixel are not supported", bits);
        return false;
    }
    Picture image;
    if (!image.setSize(width, height, true))
    {
        Log::logf(Log::eError, "Picture: bitmap size %d x %d refused", width, height);
        return false;
    }
    const size_t count = static_cast<size_t>(width) * height;
    unsigned int* out = image.m_pPixels;
    bool ok = true;
    if (bits == 24)
    {
        stream.getStorage()->seek(static_cast<int>(pixelOffset), QV::GP::IStorage::eSeekFromStart);
        // Fills each row up to a multiple of four bytes: a width of 5 gives 15 + 1 = 16, a width
        // of 3 gives 9 + 3 = 12. The padding is read along with its row, the last one included.
        const uint32_t padding = static_cast<uint32_t>(width) % 4;
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3 + padding);
        for (int y = 0; ok && y < height; ++y)
        {
            ok = readExactly(stream, row.data(), row.size());
            unsigned int* dst = out + static_cast<size_t>(y) * width;
            for (int x = 0; ok && x < width; ++x)
                dst[x] = 0xFF000000u | (static_cast<unsigned int>(row[3 * x + 2]) << 16) |
                         (static_cast<unsigned int>(row[3 * x + 1]) << 8) | row[3 * x];
        }
    }
    else
    {
        ok = readExactly(stream, out, count * 4);
        for (size_t i = 0; ok && !littleEndian(stream) && i < count; ++i)
            out[i] = __builtin_bswap32(out[i]);
    }
    if (!ok)
    {
        Log::logf(Log::eError, "Picture: bitmap pixel data cut short");
        return false;
    }
    // Accepted bitmaps are stored from the bottom row up, so the flip needs no condition.
    image.flipVertical();
    adoptPixels(std::move(image.m_buffer), image.m_uAllocated, width, height);
    return true;
}

bool Picture::writeTS(QV::GP::TaggedWriteStream& stream) const
{
    // Writes as many bytes as the argument's type has, so the casts below fix the format: the
    // properties come to 1 + 4 + 4 + 1 + 1 + 16 = 27 bytes. Dropping a cast could change the
    // layout.
    auto writeValue = [&stream](auto value) { return stream.write(&value, sizeof value); };
    stream.descend(kTagPicture);
    stream.descend(kTagPictureSize);
    writeValue(static_cast<int32_t>(m_iWidth));
    writeValue(static_cast<int32_t>(m_iHeight));
    stream.ascend();
    // Field order is part of the format and must match readTS: horizontal before vertical, then
    // left, top, right, bottom.
    stream.descend(kTagPictureProperties);
    writeValue(static_cast<uint8_t>(m_bAlphaChannel ? 1 : 0));
    writeValue(static_cast<int32_t>(m_eOrientation));
    writeValue(static_cast<uint32_t>(m_uNumAnimations));
    writeValue(static_cast<uint8_t>(isHorzResizable() ? 1 : 0));
    writeValue(static_cast<uint8_t>(isVertResizable() ? 1 : 0));
    writeValue(static_cast<int32_t>(m_iFixedLeft));
    writeValue(static_cast<int32_t>(m_iFixedTop));
    writeValue(static_cast<int32_t>(m_iFixedRight));
    writeValue(static_cast<int32_t>(m_iFixedBottom));
    stream.ascend();
    stream.descend(kTagPicturePixels);
    const size_t count = static_cast<size_t>(m_iWidth) * m_iHeight;
    if (count > 0)
        stream.write(m_pPixels, static_cast<uint32_t>(count * 4));
    stream.ascend();
    return stream.ascend();
}

bool Picture::readTS(QV::GP::TaggedReadStream& stream)
{
    // Reads as many bytes as the variable has, so the types of the locals must match the casts in
    // writeTS.
    auto readValue = [&stream](auto& value) { return stream.read(&value, sizeof value); };
    int32_t width = 0;
    int32_t height = 0;
    stream.descend(kTagPicture);
    stream.descend(kTagPictureSize);
    readValue(width);
    readValue(height);
    stream.ascend();

    stream.descend(kTagPictureProperties);
    uint8_t alpha = 0, horz = 0, vert = 0;
    int32_t orientation = 0;
    uint32_t animations = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    readValue(alpha);
    // A flag byte must be 0 or 1. A bad one only raises the stream's error flag, and reading goes
    // on to the end of the chunk, where the flag is examined.
    if (alpha > 1)
        stream.setStreamError(true);
    setAlphaChannel(alpha != 0);
    readValue(orientation);
    setAnimationOrientation(static_cast<eOrientation>(orientation));
    readValue(animations);
    setNumAnimations(animations);
    readValue(horz);
    if (horz > 1)
        stream.setStreamError(true);
    setHorzResizable(horz != 0);
    readValue(vert);
    if (vert > 1)
        stream.setStreamError(true);
    setVertResizable(vert != 0);
    readValue(left);
    readValue(top);
    readValue(right);
    readValue(bottom);
    // The setters below ignore a bad border by themselves; raising the flag makes the whole read
    // fail as well.
    if (!isValidBorder(left) || !isValidBorder(top) || !isValidBorder(right) || !isValidBorder(bottom))
        stream.setStreamError(true);
    setFixedLeft(left);
    setFixedTop(top);
    setFixedRight(right);
    setFixedBottom(bottom);
    const bool propertiesOk = stream.ascend();
    // Puts the error flag back to false and takes the call's result as the verdict on the checks
    // above.
    if (stream.setStreamError(false) || !propertiesOk)
    {
        Log::logf(Log::eError, "Picture: tagged picture properties are damaged");
        return false;
    }

    Picture image;
    if (!image.setSize(width, height, true))
    {
        Log::logf(Log::eError, "Picture: tagged picture size %d x %d refused", width, height);
        stream.setStreamError(true);
        return false;
    }
    stream.descend(kTagPicturePixels);
    const size_t count = static_cast<size_t>(width) * height;
    bool ok = count == 0 || stream.read(image.m_pPixels, static_cast<uint32_t>(count * 4));
    // ascend stands on the left so that it runs even after a failed read; the pixel chunk and the
    // picture chunk around it are both left either way.
    ok = stream.ascend() && ok;
    ok = stream.ascend() && ok;
    if (!ok)
        return false;
    // Saved before the takeover and put back after it, so the properties read above stand whatever
    // adoptPixels does to them. The assignment goes past the setters and so does not call
    // propertiesChanged.
    const PictureProperties properties = *this;
    adoptPixels(std::move(image.m_buffer), image.m_uAllocated, width, height);
    static_cast<PictureProperties&>(*this) = properties;
    return true;
}

} // namespace QV::UIA
