/*
 * Reads an atom header and checks it against the bytes its container has left, and writes codes
 * and sizes in the same big-endian layout.
 */
#include "audiofiles/MP4Atom.h"

#include "gp/src/Stream.h"


using QV::GP::IStorage;
using QV::GP::Stream;

bool MP4Atom::read(Stream& in, int64_t remaining)
{
    if (remaining < 8)
        return false;
    const uint32_t size32 = in.readU32();
    code = readCode(in);
    if (!usable(in))
        return false;
    headerLength = 8;
    if (size32 == 0)
        size = remaining;
    else if (size32 == 1)
    {
        headerLength = 16;
        const uint64_t high = in.readU32();
        const uint64_t wide = (high << 32) | in.readU32();
        // Compared as unsigned numbers, so a 64-bit size with its top bit set is refused before
        // the cast could make it negative.
        if (!usable(in) || wide < 16 || wide > uint64_t(remaining))
            return false;
        size = int64_t(wide);
    }
    else
        size = size32;
    return size >= headerLength && size <= remaining;
}

uint32_t MP4Atom::readCode(Stream& in)
{
    // Zeroed first, so that a short read still gives a defined code.
    unsigned char bytes[4] = {};
    in.readRaw(bytes, 4);
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

void MP4Atom::writeCode(Stream& out, uint32_t code)
{
    const unsigned char bytes[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8),
                                    uint8_t(code)};
    out.writeRaw(bytes, 4);
}

void MP4Atom::patchSize(Stream& out, int64_t at, uint32_t size)
{
    // The end position is saved before seeking back, so later output continues there instead of
    // overwriting what follows the patched size.
    IStorage* storage = out.getStorage();
    const int64_t end = storage->getPos();
    storage->seek(at, IStorage::eSeekFromStart);
    out.writeU32(size);
    storage->seek(end, IStorage::eSeekFromStart);
}

bool MP4Atom::usable(const Stream& s)
{
    return s.getStorage()->isUsable();
}
