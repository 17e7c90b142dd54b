// A look at a Vorbis setup header before the decoding library sees it. libvorbis takes the
// partition word size of a residue from its classification codebook's dimensions, and the residue
// decode divides by it. A codebook whose code lengths make no whole prefix code fails the
// library's decoder set-up, which leaves that book zeroed (no dimensions) behind; a later start of
// the decoder (after a seek) trusts it, and the residue decode ends the process. The check walks
// the setup header (codebooks, time placeholders, floors, residues) as the format lays it out and
// refuses such codebooks, and a residue whose classification book has no dimensions or no used
// entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace QV::MEDIA
{

enum class VorbisSetup
{
    Usable,     // nothing found that the library would trip over
    Unreadable, // not a setup header, or cut short: the library refuses it on its own
    Refused,    // one the library would accept and then fail on
};

// packet: the third header packet of a logical stream. reason: why a setup is refused.
VorbisSetup checkVorbisSetup(const unsigned char* packet, size_t bytes, std::string& reason);

} // namespace QV::MEDIA
