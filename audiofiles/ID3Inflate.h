// The tag library must never see a compressed frame: TagLib inflates one with no bound on what it
// grows to. Tags are prepared before they reach it.
#pragma once

#include <cstddef>
#include <string>

namespace ID3Inflate
{

// The most one frame, and all frames of a tag together, may inflate to.
constexpr size_t kLargestFrame = size_t(16) << 20;
constexpr size_t kLargestTotal = size_t(64) << 20;

// head: a whole ID3v2 tag as the file holds it (header, frames, padding, footer). Returns it
// unchanged when no frame is compressed. Otherwise ID3v2.3 frames are inflated with zlib, bounded by
// their stated size, and stored uncompressed (the tag's unsynchronisation undone, a group byte
// dropped); a frame that cannot be inflated to exactly its stated size, is encrypted, is an ID3v2.4 frame or would pass the
// bounds is left out with a log line naming `where`.
std::string prepare(const std::string& head, const char* where);

} // namespace ID3Inflate
