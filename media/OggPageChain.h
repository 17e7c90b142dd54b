// The page structure of a whole Ogg file, read from its first byte. A sound file is one unbroken
// chain of pages with valid checksums, and no page hides inside another's bytes. libvorbisfile's
// seeking (a bisection that syncs on any "OggS" it meets) trusts that: crafted files whose pages
// overlap make it corrupt its own heap. Files that fail the check are read front to back only.
#pragma once

#include <cstdint>

namespace QV::GP
{
class IStorage;
}

namespace QV::MEDIA
{

struct OggPageChain
{
    bool clean = false;      // every byte belongs to a valid page (a cut-off last page allowed)
    uint64_t brokenAt = 0;   // where the chain breaks, when it is not clean
};

// Reads storage from its start to its end; the caller restores the position it needs.
OggPageChain checkOggPageChain(QV::GP::IStorage& storage);

} // namespace QV::MEDIA
