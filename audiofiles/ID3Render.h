// The bytes of the ID3 tags of an id3lib tag. Rendered frame by frame here rather than by id3lib's
// tag renderer, which copies every frame through an iterator it deletes with the wrong type.
#pragma once

#include <string>

class ID3_Tag;

// An ID3v2.3 tag (no padding, no unsynchronisation) of every frame id3lib knows; empty when the tag
// has no frames.
std::string renderID3v2(const ID3_Tag& tag);
// The 128-byte ID3v1.1 tag of the title, artist, album, year, comment, track number and genre frames.
std::string renderID3v1(const ID3_Tag& tag);
