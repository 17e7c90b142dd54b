// Where the tags of an MP3 file lie (an ID3v2 tag at its start, an ID3v1 tag in its last 128 bytes)
// and the replacement of the file with new tags around its unchanged audio.
#pragma once

#include <cstdint>
#include <string>

namespace QV::GP
{
class FileName;
}

struct ID3FileLayout
{
    std::string head; // the whole ID3v2 tag, header and footer included; empty when there is none
    std::string tail; // the ID3v1 tag; empty when there is none
    uint64_t audioStart = 0;
    uint64_t audioEnd = 0;
};

// False (logged with the file) when the file cannot be read or its ID3v2 header is not sound:
// a wrong version, a size that is not synchsafe or that runs past the end of the file.
bool readID3Layout(const std::string& path, ID3FileLayout& layout);

// Writes head, the old file's audio and tail into a new file beside it that replaces the old one
// in one step, its permissions kept. False (logged) leaves the old file as it was.
bool rewriteID3File(const QV::GP::FileName& name, const ID3FileLayout& old, const std::string& head,
                    const std::string& tail);
