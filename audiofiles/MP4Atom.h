// Atom headers of MP4 files as the tag class walks them: a 32-bit big-endian size counting the whole
// atom and a four-character code, read as one big-endian number. Size 0 runs to the end of the
// enclosing container; size 1 is followed by the real size in 64 bits.
#pragma once

#include <cstdint>

namespace QV::GP
{
class Stream;
}

struct MP4Atom
{
    // The text items of the item list; the copyright sign is the byte 0xA9 before three letters.
    static constexpr uint32_t kName = 0xA96E616D;    // ©nam
    static constexpr uint32_t kAlbum = 0xA9616C62;   // ©alb
    static constexpr uint32_t kArtist = 0xA9415254;  // ©ART
    static constexpr uint32_t kGenre = 0xA967656E;   // ©gen
    static constexpr uint32_t kComment = 0xA9636D74; // ©cmt
    static constexpr uint32_t kDay = 0xA9646179;     // ©day

    uint32_t code = 0;
    int64_t size = 0;     // the whole atom, header included
    int headerLength = 8; // 16 with a 64-bit size

    int64_t payloadLength() const { return size - headerLength; }

    // Reads the header at the stream's position inside a container with `remaining` bytes left
    // from there. False when the header cannot be read, for sizes 2 to 7 and for an atom that
    // does not fit into what remains.
    bool read(QV::GP::Stream& in, int64_t remaining);

    static uint32_t readCode(QV::GP::Stream& in);
    static void writeCode(QV::GP::Stream& out, uint32_t code);
    // Writes a 32-bit size at `at` and comes back to where the output was.
    static void patchSize(QV::GP::Stream& out, int64_t at, uint32_t size);
    static bool usable(const QV::GP::Stream& s);
};
