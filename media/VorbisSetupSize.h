// What a Vorbis setup header's codebooks make a decoder build, read from the header without
// building it: the decoder expands every entry of a book with a lookup table into a vector of the
// book's dimensions, so a few kilobytes of header can ask for hundreds of megabytes and seconds of
// work at every open.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QV::MEDIA
{

struct VorbisSetupSize
{
    uint64_t entries = 0; // of all books
    uint64_t values = 0;  // entries times dimensions, of the books with a lookup table

    // Counts the books of the setup packet up to its end or the first book that cannot be read
    // (the decoder judges those), and stops once entries or values pass the given limits.
    static VorbisSetupSize measure(const uint8_t* setup, size_t bytes, uint64_t maxEntries,
                                   uint64_t maxValues);

private:
    void scan(const uint8_t* setup, size_t bytes, uint64_t maxEntries, uint64_t maxValues);
};

} // namespace QV::MEDIA
