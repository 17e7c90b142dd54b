// The bytes of the ID3 tags of a tag as a write stores them.
#pragma once

#include <string>

namespace TagLib::ID3v2
{
class Tag;
}

// An ID3v2.3 tag (no unsynchronisation) of every frame that version holds, frames of ID3v2.4 given
// as their ID3v2.3 counterparts; empty when the tag has no frames.
std::string renderID3v2(const TagLib::ID3v2::Tag& tag);
// The 128-byte ID3v1.1 tag of the title, artist, album, year, comment, track number and genre frames.
std::string renderID3v1(const TagLib::ID3v2::Tag& tag);
