// Where the ID3 tags of a file lie (an MP3 file: an ID3v2 tag at its start, an ID3v1 tag in its last
// 128 bytes; an AIFF file: an ID3v2 tag in its "ID3 " chunk) and the replacement of the file with new
// tags around its unchanged audio.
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
    // An MP3 file: the bytes between the tags. An AIFF file: the old "ID3 " chunk, header and pad
    // byte included; both at the end of the file when it has none.
    uint64_t audioStart = 0;
    uint64_t audioEnd = 0;
    bool aiff = false; // an AIFF file never has an ID3v1 tag
};

// False (logged with the file) when the file cannot be read or its ID3v2 header is not sound:
// a wrong version, a size that is not synchsafe or that runs past the end of the file (or its
// chunk), or an AIFF file's chunks run past its end.
bool readID3Layout(const std::string& path, ID3FileLayout& layout);

// Writes head, the old file's audio and tail into a new file beside it that replaces the old one
// in one step, its permissions kept; in an AIFF file head goes in place of the old "ID3 " chunk (no
// chunk when it is empty). False (logged) leaves the old file as it was.
bool rewriteID3File(const QV::GP::FileName& name, const ID3FileLayout& old, const std::string& head,
                    const std::string& tail);
